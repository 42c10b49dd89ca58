// CWinApp and the framework's start-up.  Start reading at AfxWinMain: it initialises the
// framework (AfxWinInit), runs InitApplication, InitInstance and Run, and cleans up.  Run
// is the message loop; its first act is the rule that a program with no main window,
// started by a user, posts its own quit message.
#include <cstring>
#include <new>

#include "framework/state.h"
#include "win16/commdlg.h"
#include "win16/kernel.h"

using win16::framework::state;

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
ON_COMMAND(ID_APP_EXIT, CWinApp::OnAppExit)
END_MESSAGE_MAP()

static_assert(AFX_WM_COMMAND == WM_COMMAND, "the command maps use the WM_COMMAND number");

CWinApp* AfxGetApp() { return state().m_app; }

HINSTANCE AfxGetInstanceHandle() {
    CWinApp* app = AfxGetApp();
    return app ? app->m_hInstance : HINSTANCE();
}

LPCSTR AfxGetAppName() {
    CWinApp* app = AfxGetApp();
    return app ? app->m_pszAppName : nullptr;
}

INT AfxMessageBox(LPCSTR lpszText, UINT nType) {
    CWinApp* app = AfxGetApp();
    HWND owner = app && app->m_pMainWnd ? app->m_pMainWnd->m_hWnd : HWND();
    return MessageBox(owner, lpszText, AfxGetAppName(), nType);
}

CWinApp::CWinApp(LPCSTR lpszAppName)
    : m_pszAppName(nullptr),
      m_pszExeName(nullptr),
      m_hPrevInstance(),
      m_lpCmdLine(nullptr),
      m_nCmdShow(0),
      m_pMainWnd(nullptr) {
    auto& s = state();
    // A second application object would silently take over the first one's start-up.
    if (s.m_app != nullptr) throw CException();
    s.m_app = this;
    if (lpszAppName != nullptr) {
        m_strAppName = lpszAppName;
        m_pszAppName = m_strAppName.c_str();
    }
}

CWinApp::~CWinApp() {
    for (CDocTemplate* t : m_templateList) delete t;
    m_templateList.clear();
    auto& s = state();
    if (s.m_app == this) s.m_app = nullptr;
}

BOOL CWinApp::InitApplication() { return TRUE; }
BOOL CWinApp::InitInstance() { return TRUE; }

BOOL CWinApp::OnIdle(LONG) {
    // The framework keeps no idle work of its own (no temporary objects, no command-UI
    // updates): no more idle time is wanted.
    return FALSE;
}

INT CWinApp::ExitInstance() { return (INT)m_msgCur.wParam; }

INT CWinApp::Run() {
    if (m_pMainWnd == nullptr && AfxOleGetUserCtrl()) {
        // Started by a user and nothing to show: nobody could ever end this program.
        PostQuitMessage(0);
    }
    for (;;) {
        LONG idle_count = 0;
        while (!PeekMessage(&m_msgCur, HWND(), 0, 0, PM_NOREMOVE) && OnIdle(idle_count++)) {}
        if (!PumpMessage()) return ExitInstance();
    }
}

BOOL CWinApp::PumpMessage() {
    if (!GetMessage(&m_msgCur, HWND(), 0, 0)) return FALSE;
    if (!PreTranslateMessage(&m_msgCur)) {
        TranslateMessage(&m_msgCur);
        DispatchMessage(&m_msgCur);
    }
    return TRUE;
}

BOOL CWinApp::PreTranslateMessage(MSG* pMsg) {
    // The window the message is for and its parents, then the main window.
    bool main_seen = false;
    for (HWND h = pMsg->hwnd; h; h = ::GetParent(h)) {
        CWnd* w = CWnd::FromHandlePermanent(h);
        if (w == nullptr) continue;
        if (w == m_pMainWnd) main_seen = true;
        if (w->PreTranslateMessage(pMsg)) return TRUE;
    }
    return !main_seen && m_pMainWnd != nullptr && m_pMainWnd->PreTranslateMessage(pMsg);
}

void CWinApp::AddDocTemplate(CDocTemplate* pTemplate) {
    if (pTemplate == nullptr) return;
    m_templateList.push_back(pTemplate);
}

CDocument* CWinApp::OpenDocumentFile(LPCSTR lpszFileName) {
    if (m_templateList.empty() || lpszFileName == nullptr) return nullptr;
    // The template whose filter extension ends the name, else the first one.
    CDocTemplate* chosen = m_templateList.front();
    size_t name_length = std::strlen(lpszFileName);
    for (CDocTemplate* t : m_templateList) {
        std::string ext;
        if (!t->GetDocString(ext, CDocTemplate::filterExt) || ext.size() > name_length) continue;
        if (lstrcmpi(lpszFileName + name_length - ext.size(), ext.c_str()) == 0) {
            chosen = t;
            break;
        }
    }
    return chosen->OpenDocumentFile(lpszFileName);
}

void CWinApp::OnFileNew() {
    if (m_templateList.empty()) return;
    CDocTemplate* chosen = m_templateList.front();
    if (m_templateList.size() > 1) {
        // Several kinds of document: the user picks one, or none.
        chosen = win16::framework::choose_new_type(m_templateList);
        if (chosen == nullptr) return;
    }
    chosen->OpenDocumentFile(nullptr);
}

void CWinApp::OnFileOpen() {
    if (m_templateList.empty()) return;
    std::string name;
    if (!DoPromptFileName(name, AFX_IDS_OPENFILE, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, TRUE, nullptr)) return;
    OpenDocumentFile(name.c_str());
}

BOOL CWinApp::DoPromptFileName(std::string& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog,
                               CDocTemplate* pTemplate) {
    // The filter: "name\0*.ext\0" per document type, then all files, then the final NUL.
    std::string filter, default_ext;
    auto add_type = [&](CDocTemplate* t) {
        std::string name, ext;
        if (!t->GetDocString(name, CDocTemplate::filterName) || name.empty()) return;
        if (!t->GetDocString(ext, CDocTemplate::filterExt) || ext.empty()) return;
        filter += name + '\0' + '*' + ext + '\0';
        if (default_ext.empty()) default_ext = ext[0] == '.' ? ext.substr(1) : ext;
    };
    if (pTemplate != nullptr) {
        add_type(pTemplate);
    } else {
        for (CDocTemplate* t : m_templateList) add_type(t);
    }
    filter += AfxFormatString1(AFX_IDS_ALLFILTER, nullptr) + '\0' + "*.*" + '\0';

    std::string title = AfxFormatString1(nIDSTitle, nullptr);
    char file[OFS_MAXPATHNAME] = {};
    lstrcpyn(file, fileName.c_str(), sizeof(file));

    OPENFILENAME ofn{};
    ofn.lStructSize = kOpenFileNameSize16;
    ofn.hwndOwner = m_pMainWnd != nullptr ? m_pMainWnd->m_hWnd : HWND();
    ofn.hInstance = m_hInstance;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof(file);
    ofn.lpstrTitle = title.c_str();
    ofn.Flags = lFlags;
    ofn.lpstrDefExt = default_ext.empty() ? nullptr : default_ext.c_str();
    BOOL chosen = bOpenFileDialog ? GetOpenFileName(&ofn) : GetSaveFileName(&ofn);
    if (chosen) fileName = file;
    return chosen;
}

void CWinApp::OnAppExit() {
    if (m_pMainWnd != nullptr && m_pMainWnd->m_hWnd) SendMessage(m_pMainWnd->m_hWnd, WM_CLOSE, 0, 0);
    else PostQuitMessage(0);
}

// ---------------------------------------------------------------------------------------

namespace {

// The file name of a path without its folder and extension.
std::string base_name(const char* path) {
    const char* start = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '/' || *p == '\\' || *p == ':') start = p + 1;
    }
    std::string name(start);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

}  // namespace

BOOL AfxWinInit(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, INT nCmdShow) {
    CWinApp* app = AfxGetApp();
    if (app == nullptr) return FALSE;
    app->m_hInstance = hInstance;
    app->m_hPrevInstance = hPrevInstance;
    app->m_lpCmdLine = lpCmdLine;
    app->m_nCmdShow = nCmdShow;

    char path[260] = "";
    if (GetModuleFileName(hInstance, path, (INT)sizeof path) > 0) {
        app->m_strExeName = base_name(path);
        app->m_pszExeName = app->m_strExeName.c_str();
    }
    if (app->m_pszAppName == nullptr) {
        char title[256];
        if (LoadString(hInstance, AFX_IDS_APP_TITLE, title, (INT)sizeof title) > 0) app->m_strAppName = title;
        else app->m_strAppName = app->m_strExeName;
        app->m_pszAppName = app->m_strAppName.c_str();
    }
    return TRUE;
}

void AfxWinTerm() {
    // The classes the framework registered go with it.  Windows are not destroyed here: a
    // window the program left behind is the program's fault, and stays visible as one.
    auto& s = state();
    for (const std::string& name : s.m_registered_classes) UnregisterClass(name.c_str(), AfxGetInstanceHandle());
    s.m_registered_classes.clear();
    s.m_wnd_in_creation = nullptr;
}

INT AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, INT nCmdShow) {
    INT result = -1;
    CWinApp* app = AfxGetApp();
    try {
        if (AfxWinInit(hInstance, hPrevInstance, lpCmdLine, nCmdShow) && (hPrevInstance || app->InitApplication())) {
            if (app->InitInstance()) {
                result = app->Run();
            } else {
                if (app->m_pMainWnd != nullptr) app->m_pMainWnd->DestroyWindow();
                app->ExitInstance();
            }
        }
    } catch (const CException&) {
        result = -1;  // out of memory or another failure nobody caught: the start failed
    } catch (const std::bad_alloc&) {
        result = -1;
    }
    AfxWinTerm();
    return result;
}
