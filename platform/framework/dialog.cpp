// CDialog and data exchange.  DoModal runs the platform's modal dialog on the template
// m_nIDTemplate with AfxDlgProc as its procedure; AfxDlgProc attaches the CDialog at
// WM_INITDIALOG and hands commands to its command map, where IDOK and IDCANCEL end it.
#include <string>

#include "framework/state.h"

using win16::framework::state;

IMPLEMENT_DYNAMIC(CDialog, CWnd)
IMPLEMENT_DYNAMIC(CUserException, CException)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, CDialog::OnOK)
ON_COMMAND(IDCANCEL, CDialog::OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

CDialog::~CDialog() {
    // A modal dialog's window is gone when DoModal returns; never destroy it from here.
    if (m_hWnd) {
        state().m_windows.erase(m_hWnd.value);
        m_hWnd = HWND();
    }
}

BOOL AfxDlgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* dialog = reinterpret_cast<CDialog*>(lParam);
        dialog->m_hWnd = hWnd;
        state().m_windows[hWnd.value] = dialog;
        return dialog->OnInitDialog();
    }
    CWnd* wnd = CWnd::FromHandlePermanent(hWnd);
    if (wnd == nullptr || !wnd->IsKindOf(RUNTIME_CLASS(CDialog))) return FALSE;
    auto* dialog = static_cast<CDialog*>(wnd);
    switch (message) {
        case WM_COMMAND: return dialog->OnCommand(wParam, lParam);
        case WM_NCDESTROY:
            state().m_windows.erase(hWnd.value);
            dialog->m_hWnd = HWND();
            return FALSE;
        default: return FALSE;
    }
}

INT CDialog::DoModal() {
    HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : HWND();
    CWinApp* app = AfxGetApp();
    if (!owner && app != nullptr && app->m_pMainWnd != nullptr) owner = app->m_pMainWnd->m_hWnd;
    return DialogBoxParam(AfxGetInstanceHandle(), MAKEINTRESOURCE(m_nIDTemplate), owner, AfxDlgProc,
                          reinterpret_cast<LPARAM>(this));
}

void CDialog::EndDialog(INT nResult) { ::EndDialog(m_hWnd, nResult); }

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;  // the focus goes to the first control
}

void CDialog::OnOK() {
    if (!UpdateData(TRUE)) return;  // the dialog stays open on the failed control
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam) { return CWnd::OnCommand(wParam, lParam); }

BOOL CDialog::UpdateData(BOOL bSaveAndValidate) {
    CDataExchange dx(this, bSaveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (const CUserException&) {
        return FALSE;
    }
    return TRUE;
}

// ---------------------------------------------------------------------------------------

HWND CDataExchange::PrepareCtrl(INT nIDC) {
    HWND control = GetDlgItem(m_pDlgWnd->m_hWnd, nIDC);
    if (!control) Fail();  // a control id the dialog does not have
    m_hWndLastControl = control;
    return control;
}

void CDataExchange::Fail() {
    if (m_bSaveAndValidate && m_hWndLastControl) SetFocus(m_hWndLastControl);
    throw CUserException();
}

void DDX_Text(CDataExchange* pDX, INT nIDC, std::string& value) {
    HWND control = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        INT length = GetWindowTextLength(control);
        std::string text((size_t)(length > 0 ? length : 0) + 1, '\0');
        INT n = GetWindowText(control, text.data(), (INT)text.size());
        text.resize((size_t)(n > 0 ? n : 0));
        value = text;
    } else {
        SetWindowText(control, value.c_str());
    }
}
