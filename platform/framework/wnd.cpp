// CWnd, CFrameWnd and CView: windows owned by C++ objects.  Start reading at AfxWndProc,
// the one window procedure of every window the framework makes: it attaches the object
// being created to its handle on the window's first message, then hands each message to
// the object's WindowProc.  A frame owns its view; both delete themselves after their
// window's last message (PostNcDestroy).
#include <string>

#include "framework/state.h"
#include "win16/kernel.h"

using win16::framework::state;

IMPLEMENT_DYNAMIC(CDC, CObject)
IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)
IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)
IMPLEMENT_DYNAMIC(CView, CWnd)

namespace {

// The child id of a frame's view.
constexpr WORD kFirstPaneId = 0xE900;

constexpr const char* kWndClass = "AfxWnd";

// The framework's class for plain windows and views, registered once per instance.
LPCSTR framework_class() {
    WNDCLASS wc{};
    HINSTANCE instance = AfxGetInstanceHandle();
    if (GetClassInfo(instance, kWndClass, &wc)) return kWndClass;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = AfxWndProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(HINSTANCE(), IDC_ARROW);
    wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    wc.lpszClassName = kWndClass;
    if (!RegisterClass(&wc)) return nullptr;
    state().m_registered_classes.push_back(kWndClass);
    return kWndClass;
}

}  // namespace

// ---------------------------------------------------------------------------------------

LRESULT AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto& s = state();
    CWnd* wnd = CWnd::FromHandlePermanent(hWnd);
    if (wnd == nullptr && s.m_wnd_in_creation != nullptr) {
        wnd = s.m_wnd_in_creation;
        s.m_wnd_in_creation = nullptr;
        wnd->m_hWnd = hWnd;
        s.m_windows[hWnd.value] = wnd;
    }
    if (wnd == nullptr) return DefWindowProc(hWnd, message, wParam, lParam);
    return wnd->WindowProc(message, wParam, lParam);
}

CWnd::CWnd() : m_hWnd() {}

CWnd::~CWnd() {
    if (m_hWnd) DestroyWindow();
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd) {
    auto& windows = state().m_windows;
    auto it = windows.find(hWnd.value);
    return it == windows.end() ? nullptr : it->second;
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, INT x, INT y,
                    INT nWidth, INT nHeight, HWND hWndParent, HMENU nIDorHMenu, CCreateContext* pContext) {
    if (m_hWnd) return FALSE;  // one window per object
    if (lpszClassName == nullptr) lpszClassName = framework_class();
    if (lpszClassName == nullptr) return FALSE;
    auto& s = state();
    CWnd* outer = s.m_wnd_in_creation;
    s.m_wnd_in_creation = this;
    m_bInCreate = TRUE;
    HWND h = CreateWindowEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, x, y, nWidth, nHeight, hWndParent,
                            nIDorHMenu, AfxGetInstanceHandle(), pContext);
    m_bInCreate = FALSE;
    if (s.m_wnd_in_creation == this) s.m_wnd_in_creation = outer;
    if (!h) {
        // Any window that came to life went again; the object belongs to its creator.
        if (m_hWnd) {
            state().m_windows.erase(m_hWnd.value);
            m_hWnd = HWND();
        }
        return FALSE;
    }
    if (!m_hWnd) {  // a class whose procedure is not the framework's
        m_hWnd = h;
        s.m_windows[h.value] = this;
    }
    return TRUE;
}

BOOL CWnd::DestroyWindow() {
    if (!m_hWnd) return FALSE;
    HWND h = m_hWnd;
    BOOL ok = ::DestroyWindow(h);
    // WM_NCDESTROY detaches the object (and may delete it).  Should the window have gone
    // without that message, detach it here.
    auto& windows = state().m_windows;
    auto it = windows.find(h.value);
    if (it != windows.end() && it->second == this && !IsWindow(h)) {
        windows.erase(it);
        m_hWnd = HWND();
        PostNcDestroy();
    }
    return ok;
}

BOOL CWnd::ShowWindow(INT nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
void CWnd::UpdateWindow() { ::UpdateWindow(m_hWnd); }
CWnd* CWnd::GetParent() const { return FromHandlePermanent(::GetParent(m_hWnd)); }

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::DefWindowProc(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: {
            auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
            return OnCreate(static_cast<CCreateContext*>(cs->lpCreateParams)) == -1 ? -1 : 0;
        }
        case WM_COMMAND:
            if (OnCommand(wParam, lParam)) return 0;
            break;
        case WM_PAINT: OnPaint(); return 0;
        case WM_CLOSE: OnClose(); return 0;
        case WM_DESTROY: OnDestroy(); return 0;
        case WM_NCDESTROY: {
            LRESULT result = DefWindowProc(message, wParam, lParam);
            state().m_windows.erase(m_hWnd.value);
            m_hWnd = HWND();
            PostNcDestroy();  // may delete this
            return result;
        }
        default: break;
    }
    return DefWindowProc(message, wParam, lParam);
}

INT CWnd::OnCreate(CCreateContext*) { return 0; }

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    // A menu or an accelerator (no control) is a plain command; a control's notification
    // code is in the high word.
    HWND control(LOWORD(lParam));
    INT code = control ? (INT)HIWORD(lParam) : 0;
    return OnCmdMsg(wParam, code);
}

void CWnd::OnPaint() { DefWindowProc(WM_PAINT, 0, 0); }
void CWnd::OnClose() { DefWindowProc(WM_CLOSE, 0, 0); }
void CWnd::OnDestroy() { DefWindowProc(WM_DESTROY, 0, 0); }
void CWnd::PostNcDestroy() {}

// ---------------------------------------------------------------------------------------

CFrameWnd::CFrameWnd() : m_hAccelTable(), m_hMenuDefault() {}
CFrameWnd::~CFrameWnd() = default;

BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext) {
    HINSTANCE instance = AfxGetInstanceHandle();
    m_nIDHelp = nIDResource;

    // One class per frame resource, so that each carries its own icon.
    std::string class_name = "AfxFrame:" + std::to_string(nIDResource);
    WNDCLASS wc{};
    if (!GetClassInfo(instance, class_name.c_str(), &wc)) {
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = AfxWndProc;
        wc.hInstance = instance;
        wc.hIcon = LoadIcon(instance, MAKEINTRESOURCE(nIDResource));
        wc.hCursor = LoadCursor(HINSTANCE(), IDC_ARROW);
        wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
        wc.lpszClassName = class_name.c_str();
        if (!RegisterClass(&wc)) return FALSE;
        state().m_registered_classes.push_back(class_name);
    }

    // The title is the first field of the document string, else the application's name.
    std::string title;
    char text[512];
    INT n = LoadString(instance, nIDResource, text, (INT)sizeof text);
    if (n > 0) title.assign(text, (size_t)n);
    title = title.substr(0, title.find('\n'));
    if (title.empty() && AfxGetAppName() != nullptr) title = AfxGetAppName();

    m_hMenuDefault = LoadMenu(instance, MAKEINTRESOURCE(nIDResource));
    HWND parent = pParentWnd ? pParentWnd->m_hWnd : HWND();
    if (!CreateEx(0, class_name.c_str(), title.c_str(), dwDefaultStyle, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                  CW_USEDEFAULT, parent, m_hMenuDefault, pContext)) {
        if (m_hMenuDefault) DestroyMenu(m_hMenuDefault);
        m_hMenuDefault = HMENU();
        return FALSE;
    }
    m_hAccelTable = LoadAccelerators(instance, MAKEINTRESOURCE(nIDResource));
    return TRUE;
}

INT CFrameWnd::OnCreate(CCreateContext* pContext) {
    if (pContext == nullptr || pContext->m_pNewViewClass == nullptr) return 0;
    CObject* object = pContext->m_pNewViewClass->CreateObject();
    if (object == nullptr) return -1;
    if (!object->IsKindOf(RUNTIME_CLASS(CView))) {
        delete object;
        return -1;
    }
    auto* view = static_cast<CView*>(object);
    RECT rc;
    GetClientRect(m_hWnd, &rc);
    if (!view->CreateEx(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, rc.right, rc.bottom, m_hWnd,
                        HMENU(kFirstPaneId), pContext)) {
        delete view;
        return -1;
    }
    m_pViewActive = view;
    return 0;
}

LRESULT CFrameWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SIZE && m_pViewActive != nullptr && m_pViewActive->m_hWnd) {
        // The view fills the client area.
        MoveWindow(m_pViewActive->m_hWnd, 0, 0, (INT)LOWORD(lParam), (INT)HIWORD(lParam), TRUE);
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

CDocument* CFrameWnd::GetActiveDocument() { return m_pViewActive ? m_pViewActive->GetDocument() : nullptr; }

void CFrameWnd::InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible) {
    if (pDoc != nullptr) {
        for (CView* v : pDoc->GetViews()) {
            if (v->GetParentFrame() == this) v->OnInitialUpdate();
        }
    }
    if (bMakeVisible) {
        CWinApp* app = AfxGetApp();
        ShowWindow(app && app->m_pMainWnd == this ? app->m_nCmdShow : SW_SHOWNORMAL);
        UpdateWindow();
    }
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, INT nCode) {
    if (m_pViewActive != nullptr && m_pViewActive->OnCmdMsg(nID, nCode)) return TRUE;
    if (CWnd::OnCmdMsg(nID, nCode)) return TRUE;
    CWinApp* app = AfxGetApp();
    return app != nullptr && app->OnCmdMsg(nID, nCode);
}

BOOL CFrameWnd::PreTranslateMessage(MSG* pMsg) {
    if (!m_hAccelTable || pMsg->message < WM_KEYFIRST || pMsg->message > WM_KEYLAST) return FALSE;
    return TranslateAccelerator(m_hWnd, m_hAccelTable, pMsg) != 0;
}

void CFrameWnd::OnClose() {
    CWinApp* app = AfxGetApp();
    CDocument* doc = GetActiveDocument();
    if (doc != nullptr && !doc->SaveModified()) return;
    if (app != nullptr && app->m_pMainWnd == this) {
        // Closing the main window ends the application: its documents go with it, and
        // they may take this frame along.
        HWND self = m_hWnd;
        for (CDocTemplate* t : app->GetDocTemplates()) t->CloseAllDocuments(FALSE);
        if (!IsWindow(self)) return;  // this object is gone with its window
    }
    DestroyWindow();
}

void CFrameWnd::OnDestroy() {
    CWinApp* app = AfxGetApp();
    if (app != nullptr && app->m_pMainWnd == this) {
        app->m_pMainWnd = nullptr;
        PostQuitMessage(0);
    }
    m_pViewActive = nullptr;  // the child goes before the frame's last message
    CWnd::OnDestroy();
}

void CFrameWnd::PostNcDestroy() {
    if (!m_bInCreate) delete this;
}

// ---------------------------------------------------------------------------------------

CView::~CView() {
    if (m_pDocument != nullptr) m_pDocument->RemoveView(this);
}

CFrameWnd* CView::GetParentFrame() const {
    if (!m_hWnd) return nullptr;
    for (HWND h = ::GetParent(m_hWnd); h; h = ::GetParent(h)) {
        CWnd* w = CWnd::FromHandlePermanent(h);
        if (w != nullptr && w->IsKindOf(RUNTIME_CLASS(CFrameWnd))) return static_cast<CFrameWnd*>(w);
    }
    return nullptr;
}

INT CView::OnCreate(CCreateContext* pContext) {
    if (pContext != nullptr && pContext->m_pCurrentDoc != nullptr) pContext->m_pCurrentDoc->AddView(this);
    return 0;
}

void CView::OnInitialUpdate() { OnUpdate(nullptr); }

void CView::OnUpdate(CView*) { InvalidateRect(m_hWnd, nullptr, TRUE); }

BOOL CView::OnCmdMsg(UINT nID, INT nCode) {
    if (CWnd::OnCmdMsg(nID, nCode)) return TRUE;
    return m_pDocument != nullptr && m_pDocument->OnCmdMsg(nID, nCode);
}

void CView::OnPaint() {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(m_hWnd, &ps);
    CDC dc(hdc);
    OnDraw(&dc);
    EndPaint(m_hWnd, &ps);
}

void CView::PostNcDestroy() {
    if (!m_bInCreate) delete this;
}
