// The framework's own resources: the standard strings that come with every framework
// program (window-command prompts, file-dialog titles, error prompts) and the dialog in
// which File New asks for a document type when there are several.  They live in a module
// of their own, registered with the kernel on first use; AfxLoadString looks in the
// program's resources first, so a program can replace any string.
#include <cstring>

#include "framework/state.h"
#include "kernel/loader.h"

namespace {

// id, text
const win16::StringResource kStrings[] = {
    {AFX_IDS_SCSIZE, "Change the window size"},
    {AFX_IDS_SCMOVE, "Change the window position"},
    {AFX_IDS_SCMINIMIZE, "Reduce the window to an icon"},
    {AFX_IDS_SCMAXIMIZE, "Enlarge the window to full size"},
    {AFX_IDS_SCNEXTWINDOW, "Switch to the next document window"},
    {AFX_IDS_SCPREVWINDOW, "Switch to the previous document window"},
    {AFX_IDS_SCCLOSE, "Close the active window and prompt to save the documents"},
    {AFX_IDS_SCRESTORE, "Restore the window to normal size"},
    {AFX_IDS_SCTASKLIST, "Activate the Task List"},
    {AFX_IDS_OPENFILE, "Open"},
    {AFX_IDS_SAVEFILE, "Save As"},
    {AFX_IDS_ALLFILTER, "All Files (*.*)"},
    {AFX_IDS_UNTITLED, "Untitled"},
    {AFX_IDP_INVALID_FILENAME, "Invalid filename."},
    {AFX_IDP_FAILED_TO_OPEN_DOC, "Failed to open document."},
    {AFX_IDP_FAILED_TO_SAVE_DOC, "Failed to save document."},
    {AFX_IDP_ASK_TO_SAVE, "Save changes to %1?"},
    {AFX_IDP_FAILED_TO_CREATE_DOC, "Failed to create empty document."},
    {AFX_IDP_FILE_TOO_LARGE, "The file is too large to open."},
};
const win16::StringTable kStringTable = kStrings;

// The File New chooser: a list of the templates' new-document names.
constexpr WORD kNewTypeDialog = 30721;
constexpr WORD kNewTypeList = 100;

// class, text, id, style, x, y, cx, cy (dialog units)
const win16::DialogItemTemplate kNewTypeItems[] = {
    {"STATIC", "&New", 0xFFFF, WS_VISIBLE | SS_LEFT, 6, 5, 123, 8},
    {"LISTBOX", "", kNewTypeList, WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY, 6, 15, 123, 48},
    {"BUTTON", "OK", IDOK, WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON, 137, 6, 36, 14},
    {"BUTTON", "Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP, 137, 23, 36, 14},
};
const win16::DialogTemplate kNewType = {
    DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 9, 26, 183, 70, "New", nullptr, 0, kNewTypeItems,
};

// type, id, data
const win16::ModuleResource kResources[] = {
    {RT_STRING, MAKEINTRESOURCE(1), &kStringTable},
    {RT_DIALOG, MAKEINTRESOURCE(kNewTypeDialog), &kNewType},
};

const win16::ModuleDefinition kFrameworkModule = {
    "AFXRES", "application framework resources", 0, 0, {}, kResources,
};

HINSTANCE framework_resources() {
    static const HINSTANCE instance = win16::register_module(kFrameworkModule, "afxres");
    return instance;
}

}  // namespace

INT AfxLoadString(UINT nID, LPSTR lpszBuf, INT nMaxBuf) {
    if (lpszBuf == nullptr || nMaxBuf <= 0) return 0;
    lpszBuf[0] = '\0';
    if (HINSTANCE program = AfxGetInstanceHandle()) {
        INT n = LoadString(program, nID, lpszBuf, nMaxBuf);
        if (n > 0) return n;
    }
    return LoadString(framework_resources(), nID, lpszBuf, nMaxBuf);
}

std::string AfxFormatString1(UINT nID, LPCSTR lpsz1) {
    char text[512];
    INT n = AfxLoadString(nID, text, (INT)sizeof text);
    std::string result(text, n > 0 ? (size_t)n : 0);
    const std::string with = lpsz1 ? lpsz1 : "";
    for (size_t at = result.find("%1"); at != std::string::npos; at = result.find("%1", at + with.size()))
        result.replace(at, 2, with);
    return result;
}

INT AfxMessageBox(UINT nIDPrompt, UINT nType) {
    char text[512];
    AfxLoadString(nIDPrompt, text, (INT)sizeof text);
    return AfxMessageBox(text, nType);
}

// ---------------------------------------------------------------------------------------

namespace {

// The chooser's state while it runs (one modal dialog at a time).
struct NewTypeChoice {
    std::vector<CDocTemplate*> listed;  // in list order
    const std::vector<CDocTemplate*>* templates = nullptr;
    CDocTemplate* chosen = nullptr;
};
NewTypeChoice* g_choice = nullptr;

BOOL new_type_proc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            for (CDocTemplate* t : *g_choice->templates) {
                std::string name;
                if (!t->GetDocString(name, CDocTemplate::fileNewName)) continue;  // not offered
                SendDlgItemMessage(dlg, kNewTypeList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
                g_choice->listed.push_back(t);
            }
            SendDlgItemMessage(dlg, kNewTypeList, LB_SETCURSEL, 0, 0);
            return TRUE;
        case WM_COMMAND:
            if (wParam == IDOK || (wParam == kNewTypeList && HIWORD(lParam) == LBN_DBLCLK)) {
                LRESULT index = SendDlgItemMessage(dlg, kNewTypeList, LB_GETCURSEL, 0, 0);
                if (index >= 0 && (size_t)index < g_choice->listed.size()) {
                    g_choice->chosen = g_choice->listed[(size_t)index];
                    EndDialog(dlg, IDOK);
                }
                return TRUE;
            }
            if (wParam == IDCANCEL) {
                EndDialog(dlg, IDCANCEL);
                return TRUE;
            }
            return FALSE;
        default: return FALSE;
    }
}

}  // namespace

namespace win16::framework {

CDocTemplate* choose_new_type(const std::vector<CDocTemplate*>& templates) {
    NewTypeChoice choice;
    choice.templates = &templates;
    NewTypeChoice* outer = g_choice;
    g_choice = &choice;
    CWinApp* app = AfxGetApp();
    HWND owner = app && app->m_pMainWnd ? app->m_pMainWnd->m_hWnd : HWND();
    INT result = DialogBoxParam(framework_resources(), MAKEINTRESOURCE(kNewTypeDialog), owner, new_type_proc, 0);
    g_choice = outer;
    return result == IDOK ? choice.chosen : nullptr;
}

}  // namespace win16::framework
