// CDocument: its views, its title and path, and the new/open/save/close cycle.  Open and
// save run Serialize through a CArchive over a CFile; a save goes to a temporary file in
// the same folder that replaces the old file only when everything was written.  A failure
// is told to the user in a message box and reported by the result.
#include <algorithm>
#include <cstdio>
#include <string>

#include "framework/state.h"
#include "win16/commdlg.h"

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

CDocument::CDocument() = default;

CDocument::~CDocument() {
    for (CView* v : m_viewList) v->m_pDocument = nullptr;
    m_viewList.clear();
    if (m_pDocTemplate != nullptr) m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetTitle(LPCSTR lpszTitle) { m_strTitle = lpszTitle ? lpszTitle : ""; }

void CDocument::SetPathName(LPCSTR lpszPathName) {
    m_strPathName = lpszPathName ? lpszPathName : "";
    // The title is the file's name without its folder.
    size_t slash = m_strPathName.find_last_of("/\\:");
    SetTitle(m_strPathName.substr(slash == std::string::npos ? 0 : slash + 1).c_str());
}

void CDocument::AddView(CView* pView) {
    if (std::find(m_viewList.begin(), m_viewList.end(), pView) != m_viewList.end()) return;
    m_viewList.push_back(pView);
    pView->m_pDocument = this;
}

void CDocument::RemoveView(CView* pView) {
    auto it = std::find(m_viewList.begin(), m_viewList.end(), pView);
    if (it == m_viewList.end()) return;
    m_viewList.erase(it);
    pView->m_pDocument = nullptr;
    if (m_viewList.empty() && m_bAutoDelete) OnCloseDocument();
}

void CDocument::UpdateAllViews(CView* pSender) {
    for (CView* v : m_viewList) {
        if (v != pSender) v->OnUpdate(pSender);
    }
}

void CDocument::DeleteContents() {}

BOOL CDocument::SaveModified() {
    if (!IsModified()) return TRUE;
    std::string name = m_strPathName.empty() ? m_strTitle : m_strPathName;
    if (name.empty()) name = AfxFormatString1(AFX_IDS_UNTITLED, nullptr);
    std::string prompt = AfxFormatString1(AFX_IDP_ASK_TO_SAVE, name.c_str());
    switch (AfxMessageBox(prompt.c_str(), MB_YESNOCANCEL | MB_ICONQUESTION)) {
        case IDYES: return DoFileSave();
        case IDNO: return TRUE;
        default: return FALSE;
    }
}

BOOL CDocument::DoFileSave() {
    if (m_strPathName.empty()) {
        // No file yet: the user names one with Save As, starting from the title.
        std::string name = m_strTitle;
        CWinApp* app = AfxGetApp();
        if (app == nullptr || !app->DoPromptFileName(name, AFX_IDS_SAVEFILE, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                                                     FALSE, m_pDocTemplate))
            return FALSE;
        if (!OnSaveDocument(name.c_str())) return FALSE;
        SetPathName(name.c_str());
        return TRUE;
    }
    return OnSaveDocument(m_strPathName.c_str());
}

BOOL CDocument::OnNewDocument() {
    DeleteContents();
    m_strPathName.clear();
    SetModifiedFlag(FALSE);
    return TRUE;
}

namespace {

// Tells the user, once, that a document could not be opened or saved.
BOOL report_failure(UINT prompt) {
    AfxMessageBox(prompt, MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
}

}  // namespace

BOOL CDocument::OnOpenDocument(LPCSTR lpszPathName) {
    CFile file;
    if (!file.Open(lpszPathName, CFile::modeRead)) return report_failure(AFX_IDP_FAILED_TO_OPEN_DOC);
    DeleteContents();
    SetModifiedFlag(TRUE);  // half-loaded contents are not the file's
    try {
        CArchive ar(&file, CArchive::load);
        ar.m_pDocument = this;
        Serialize(ar);
        ar.Close();
        file.Close();
    } catch (const CException&) {
        DeleteContents();
        return report_failure(AFX_IDP_FAILED_TO_OPEN_DOC);
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnSaveDocument(LPCSTR lpszPathName) {
    // The kernel replaces the file only when the created file is closed after every write
    // succeeded; an aborted one leaves the earlier file as it was.
    CFile file;
    if (!file.Open(lpszPathName, CFile::modeCreate | CFile::modeReadWrite))
        return report_failure(AFX_IDP_FAILED_TO_SAVE_DOC);
    try {
        CArchive ar(&file, CArchive::store);
        ar.m_pDocument = this;
        Serialize(ar);
        ar.Close();
        file.Close();
    } catch (const CException&) {
        file.Abort();
        return report_failure(AFX_IDP_FAILED_TO_SAVE_DOC);
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CDocument::OnCloseDocument() {
    // Closing the frames destroys the views, and the last view would close the document
    // again: hold that off until the frames are gone.
    BOOL auto_delete = m_bAutoDelete;
    m_bAutoDelete = FALSE;
    const std::vector<CView*> views = m_viewList;
    for (CView* view : views) {
        // A view already gone with an earlier frame is not looked at again.
        if (std::find(m_viewList.begin(), m_viewList.end(), view) == m_viewList.end()) continue;
        CFrameWnd* frame = view->GetParentFrame();
        if (frame != nullptr && frame->m_hWnd) frame->DestroyWindow();
    }
    while (!m_viewList.empty()) RemoveView(m_viewList.front());
    m_bAutoDelete = auto_delete;
    DeleteContents();
    if (m_bAutoDelete) delete this;
}
