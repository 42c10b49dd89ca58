// Document templates: a resource id tied to a document, a frame and a view class, which
// CWinApp::OnFileNew and OpenDocumentFile use to make the three together.  The template's
// document string (string resource of the template's id) has seven fields separated by
// newlines; see CDocTemplate::DocStringIndex.
#include "framework/state.h"

// Makes documents and frames from run-time class records and ties them together. Opening goes in a
// fixed order: get a document, get a frame for it, fill the document, then run the frame's initial
// update. The single-document template keeps its document in m_pOnlyDoc, while the document points
// back through m_pDocTemplate; AddDocument and RemoveDocument change both, and a dying document
// calls RemoveDocument itself.
IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CSingleDocTemplate, CDocTemplate)

// Frame styles of the templates' frames.
static constexpr DWORD kFrameStyle = WS_OVERLAPPEDWINDOW;

CDocTemplate::CDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                           CRuntimeClass* pViewClass)
    : m_pDocClass(pDocClass), m_pFrameClass(pFrameClass), m_pViewClass(pViewClass), m_nIDResource(nIDResource) {}

CDocTemplate::~CDocTemplate() = default;

BOOL CDocTemplate::GetDocString(std::string& rString, DocStringIndex index) const {
    // Cleared first, so a failed lookup leaves the caller an empty string.
    rString.clear();
    char text[512];
    INT n = LoadString(AfxGetInstanceHandle(), m_nIDResource, text, (INT)sizeof text);
    if (n <= 0) return FALSE;
    std::string all(text, (size_t)n);
    size_t start = 0;
    // Each pass skips one field. In "App\nDoc\n\nX", index 1 starts at 4 and gives "Doc"; index 2
    // finds a newline at once and returns FALSE, as an empty field counts as missing.
    for (int field = 0; field < (int)index; ++field) {
        size_t nl = all.find('\n', start);
        if (nl == std::string::npos) return FALSE;
        start = nl + 1;
    }
    size_t end = all.find('\n', start);
    rString = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return !rString.empty();
}

void CDocTemplate::AddDocument(CDocument* pDoc) { pDoc->m_pDocTemplate = this; }

void CDocTemplate::RemoveDocument(CDocument* pDoc) { pDoc->m_pDocTemplate = nullptr; }

CDocument* CDocTemplate::CreateNewDocument() {
    if (m_pDocClass == nullptr) return nullptr;
    CObject* object = m_pDocClass->CreateObject();
    if (object == nullptr) return nullptr;
    // The class record may make any CObject, so the kind is checked before the static_cast relies
    // on it.
    if (!object->IsKindOf(RUNTIME_CLASS(CDocument))) {
        delete object;
        return nullptr;
    }
    auto* doc = static_cast<CDocument*>(object);
    AddDocument(doc);
    return doc;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* pDoc, CFrameWnd*) {
    if (m_pFrameClass == nullptr) return nullptr;
    CObject* object = m_pFrameClass->CreateObject();
    if (object == nullptr) return nullptr;
    if (!object->IsKindOf(RUNTIME_CLASS(CFrameWnd))) {
        delete object;
        return nullptr;
    }
    auto* frame = static_cast<CFrameWnd*>(object);
    // The view is not made here: the context hands its class and the document to LoadFrame. It
    // lives on the stack, so it must not be used after that call.
    CCreateContext context;
    context.m_pNewViewClass = m_pViewClass;
    context.m_pCurrentDoc = pDoc;
    context.m_pNewDocTemplate = this;
    if (!frame->LoadFrame(m_nIDResource, kFrameStyle, nullptr, &context)) {
        delete frame;  // a frame that never got its window is still ours
        return nullptr;
    }
    return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible) {
    pFrame->InitialUpdateFrame(pDoc, bMakeVisible);
}

// ---------------------------------------------------------------------------------------

CSingleDocTemplate::CSingleDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                                       CRuntimeClass* pViewClass)
    : CDocTemplate(nIDResource, pDocClass, pFrameClass, pViewClass) {}

CSingleDocTemplate::~CSingleDocTemplate() {
    if (m_pOnlyDoc != nullptr) {
        CDocument* doc = m_pOnlyDoc;
        // Both links are cut before the delete, so the document's destructor finds no template and
        // does not call back into this one while it is being destroyed.
        m_pOnlyDoc = nullptr;
        CDocTemplate::RemoveDocument(doc);
        delete doc;
    }
}

void CSingleDocTemplate::AddDocument(CDocument* pDoc) {
    CDocTemplate::AddDocument(pDoc);
    m_pOnlyDoc = pDoc;
}

void CSingleDocTemplate::RemoveDocument(CDocument* pDoc) {
    CDocTemplate::RemoveDocument(pDoc);
    if (m_pOnlyDoc == pDoc) m_pOnlyDoc = nullptr;
}

void CSingleDocTemplate::CloseAllDocuments(BOOL) {
    // Closing may delete the document, so its pointer must not be used after this call.
    if (m_pOnlyDoc != nullptr) m_pOnlyDoc->OnCloseDocument();
}

void CSingleDocTemplate::SetDefaultTitle(CDocument* pDocument) {
    std::string name;
    // An absent or empty docName field falls back to the framework's untitled string.
    if (!GetDocString(name, docName)) name = AfxFormatString1(AFX_IDS_UNTITLED, nullptr);
    pDocument->SetTitle(name.c_str());
}

// A null path makes a new document, any other path opens that file. Returns null on failure, and
// also when the user cancels the prompt to save the present document.
CDocument* CSingleDocTemplate::OpenDocumentFile(LPCSTR lpszPathName, BOOL bMakeVisible) {
    CDocument* doc = m_pOnlyDoc;
    CFrameWnd* frame = nullptr;
    bool created = false;
    if (doc != nullptr) {
        // The one document is reused: its frame stays, its contents are replaced.
        if (!doc->SaveModified()) return nullptr;
        // If the document has no view, frame stays null and a new frame is made for it below.
        if (!doc->GetViews().empty()) frame = doc->GetViews().front()->GetParentFrame();
    } else {
        doc = CreateNewDocument();
        if (doc == nullptr) {
            AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC, MB_OK | MB_ICONEXCLAMATION);
            return nullptr;
        }
        created = true;
    }
    if (frame == nullptr) {
        frame = CreateNewFrame(doc, nullptr);
        if (frame == nullptr) {
            // Only a document made in this call is deleted; a reused one is kept.
            if (created) delete doc;
            AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC, MB_OK | MB_ICONEXCLAMATION);
            return nullptr;
        }
    }

    BOOL ok;
    if (lpszPathName == nullptr) {
        SetDefaultTitle(doc);
        ok = doc->OnNewDocument();
    } else {
        ok = doc->OnOpenDocument(lpszPathName);
        // The path, and the title taken from it, change only after a successful open.
        if (ok) doc->SetPathName(lpszPathName);
    }
    if (!ok) {
        // A new frame goes, and with its view the new document; an old one stays open.
        if (created) {
            // Destroying the frame can remove the last view and so delete the document, which
            // clears m_pOnlyDoc. After this doc may dangle, so the next line only compares the
            // pointer before deciding to delete.
            frame->DestroyWindow();
            if (m_pOnlyDoc == doc) delete doc;  // it had no view to take it along
        }
        return nullptr;
    }

    CWinApp* app = AfxGetApp();
    // The first frame becomes the main window; one already set is not replaced.
    if (created && app != nullptr && app->m_pMainWnd == nullptr) app->m_pMainWnd = frame;
    // Runs last, so the initial update sees the document already filled.
    InitialUpdateFrame(frame, doc, bMakeVisible);
    return doc;
}
