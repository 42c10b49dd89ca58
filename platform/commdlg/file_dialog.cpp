// GetOpenFileName and GetSaveFileName: the Open and Save As dialogs over the native file
// system, modal on the platform's dialog manager.
//
// The dialog: the file name edit (edt1) over the files of the folder that match the
// current pattern (lst1), the folder's path (stc1) over its subfolders and its parent
// (lst2, made by DlgDirList), the filter combo box (cmb1) and the drive combo box (cmb2),
// OK, Cancel, Help (shown with OFN_SHOWHELP) and Read Only (hidden with OFN_HIDEREADONLY).
// The folder being shown is the current directory (DlgDirList makes it so); when the
// dialog ends it is put back if it was cancelled or OFN_NOCHANGEDIR was given.
//
// OK (Enter, or a double click on a file) takes the edit's text:
//   a pattern ("*.txt", "sub/*.c")   becomes the pattern, in its folder
//   a folder                         is opened
//   a name                           gets the default extension when it has none, is
//                                    checked (OFN_PATHMUSTEXIST, OFN_FILEMUSTEXIST, and
//                                    for Save As OFN_OVERWRITEPROMPT asks before replacing
//                                    a file: No keeps the dialog open) and is the result
// With the focus in the folder list, Enter opens the selected folder, as a double click
// does.  A hook (OFN_ENABLEHOOK) sees every message first; OFN_ENABLETEMPLATE takes the
// dialog from hInstance's resources (it must use the same control ids).
//
// State: one FileDialog per running dialog, found by its window.  Start reading at
// run_file_dialog.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "commdlg/file_name.h"
#include "kernel/loader.h"
#include "kernel/paths.h"
#include "user/controls/dialog.h"
#include "win16/commdlg.h"

namespace win16::commdlg {
namespace {

DWORD g_error = 0;

enum class Kind { Open, Save };

// Columns: class, text, id, style, x, y, cx, cy (dialog units).
const DialogItemTemplate kItems[] = {
    {"STATIC", "File &Name:", stc3, WS_VISIBLE | SS_LEFT, 6, 6, 76, 9},
    {"EDIT", "", edt1, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 6, 16, 90, 12},
    {"LISTBOX", "", lst1, WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_SORT | LBS_NOTIFY, 6, 32, 90, 68},
    {"STATIC", "&Directories:", static_cast<WORD>(-1), WS_VISIBLE | SS_LEFT, 110, 6, 92, 9},
    {"STATIC", "", stc1, WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 110, 18, 92, 9},
    {"LISTBOX", "", lst2, WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY, 110, 32, 92, 68},
    {"STATIC", "List Files of &Type:", stc2, WS_VISIBLE | SS_LEFT, 6, 104, 90, 9},
    {"COMBOBOX", "", cmb1, WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST, 6, 114, 90, 36},
    {"STATIC", "Dri&ves:", stc4, WS_VISIBLE | SS_LEFT, 110, 104, 92, 9},
    {"COMBOBOX", "", cmb2, WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST, 110, 114, 92, 68},
    {"BUTTON", "OK", IDOK, WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON, 208, 6, 50, 14},
    {"BUTTON", "Cancel", IDCANCEL, WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_PUSHBUTTON, 208, 24, 50, 14},
    {"BUTTON", "&Help", psh15, WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_PUSHBUTTON, 208, 46, 50, 14},
    {"BUTTON", "&Read Only", chx1, WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_AUTOCHECKBOX, 208, 68, 50, 12},
};
const DialogTemplate kTemplate{
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 36, 24, 264, 134, "", "Helv", 8, kItems};

struct FileDialog {
    OPENFILENAME* m_ofn = nullptr;
    Kind m_kind = Kind::Open;
    std::vector<Filter> m_filters;
    std::string m_patterns = "*.*";  // the patterns the file list shows
    std::string m_initial_name;      // the name lpstrFile held, when not a pattern
};

std::unordered_map<uint16_t, FileDialog*>& running() {
    static std::unordered_map<uint16_t, FileDialog*> r;
    return r;
}

std::string current_folder() {
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) ? buffer : "/";
}

bool is_folder(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_file(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string item_text(HWND dlg, INT id) {
    char buffer[1024];
    GetDlgItemText(dlg, id, buffer, sizeof buffer);
    std::string t = buffer;
    const size_t a = t.find_first_not_of(' '), b = t.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : t.substr(a, b - a + 1);
}

std::string list_text(HWND dlg, INT id, LRESULT index) {
    LRESULT n = SendDlgItemMessage(dlg, id, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (n < 0) return {};
    std::string t(static_cast<size_t>(n) + 1, '\0');
    SendDlgItemMessage(dlg, id, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(t.data()));
    t.resize(static_cast<size_t>(n));
    return t;
}

void fill_files(HWND dlg, const FileDialog& fd) {
    HWND list = GetDlgItem(dlg, lst1);
    SendMessage(list, WM_SETREDRAW, FALSE, 0);
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    for (const std::string& pattern : split_patterns(fd.m_patterns)) {
        std::vector<std::string> names;
        if (!list_directory(pattern, DDL_READWRITE | DDL_READONLY, names)) continue;
        for (const std::string& n : names)
            if (SendMessage(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(n.c_str())) ==
                LB_ERR)
                SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n.c_str()));
    }
    SendMessage(list, WM_SETREDRAW, TRUE, 0);
}

// Shows a folder: it becomes the current directory, its subfolders and files are listed.
bool show_folder(HWND dlg, FileDialog& fd, const std::string& folder) {
    std::string found = find_existing(folder);
    if (!is_folder(found) || chdir(found.c_str()) != 0) return false;
    char filespec[8] = "*.*";
    DlgDirList(dlg, filespec, lst2, stc1, DDL_DIRECTORY | DDL_EXCLUSIVE);
    fill_files(dlg, fd);
    SendDlgItemMessage(dlg, cmb2, CB_RESETCONTENT, 0, 0);
    SendDlgItemMessage(dlg, cmb2, CB_DIR, DDL_DRIVES | DDL_EXCLUSIVE, reinterpret_cast<LPARAM>("*.*"));
    SendDlgItemMessage(dlg, cmb2, CB_SETCURSEL, 0, 0);
    return true;
}

void say(HWND dlg, const FileDialog& fd, const std::string& text) {
    MessageBox(dlg, text.c_str(), fd.m_kind == Kind::Save ? "Save As" : "Open", MB_OK | MB_ICONEXCLAMATION);
}

void open_selected_folder(HWND dlg, FileDialog& fd) {
    char name[128];
    if (!DlgDirSelect(dlg, name, lst2)) return;
    std::string folder = native_path(name);
    if (!folder.empty() && folder.back() == '/' && folder.size() > 1) folder.pop_back();
    if (!show_folder(dlg, fd, folder)) say(dlg, fd, folder + "\nPath does not exist.");
}

void set_filter(HWND dlg, FileDialog& fd, LRESULT index) {
    if (index < 0 || static_cast<size_t>(index) >= fd.m_filters.size()) return;
    fd.m_patterns = fd.m_filters[static_cast<size_t>(index)].m_patterns;
    SetDlgItemText(dlg, edt1, fd.m_patterns.c_str());
    fill_files(dlg, fd);
}

// OK: what the edit holds decides (see the top of this file).
void on_ok(HWND dlg, FileDialog& fd) {
    OPENFILENAME& ofn = *fd.m_ofn;
    if (GetFocus() == GetDlgItem(dlg, lst2)) {
        open_selected_folder(dlg, fd);
        return;
    }
    const std::string typed = item_text(dlg, edt1);
    if (typed.empty()) {
        MessageBeep(0);
        return;
    }
    const std::string path = resolve(current_folder(), typed);
    if (has_wildcards(typed)) {
        const size_t slash = path.find_last_of('/');
        const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
        if (!show_folder(dlg, fd, folder)) {
            say(dlg, fd, typed + "\nPath does not exist.\nCheck the path and try again.");
            return;
        }
        fd.m_patterns = path.substr(slash + 1);
        SetDlgItemText(dlg, edt1, fd.m_patterns.c_str());
        fill_files(dlg, fd);
        return;
    }
    if (is_folder(find_existing(path))) {
        show_folder(dlg, fd, path);
        SetDlgItemText(dlg, edt1, fd.m_patterns.c_str());
        return;
    }
    std::string chosen = with_default_extension(path, ofn.lpstrDefExt);
    const std::string existing = find_existing(chosen);
    const bool exists = is_file(existing);
    if (exists) chosen = existing;  // the name as the file system spells it
    const size_t slash = chosen.find_last_of('/');
    const std::string parent = slash == 0 ? "/" : chosen.substr(0, slash);
    if ((ofn.Flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !is_folder(find_existing(parent))) {
        say(dlg, fd, typed + "\nPath does not exist.\nCheck the path and try again.");
        return;
    }
    if ((ofn.Flags & OFN_FILEMUSTEXIST) && !exists) {
        say(dlg, fd, typed + "\nFile not found.\nPlease verify the correct filename was given.");
        return;
    }
    if (fd.m_kind == Kind::Save && (ofn.Flags & OFN_OVERWRITEPROMPT) && exists) {
        const std::string question = chosen.substr(slash + 1) + " already exists.\nDo you want to replace it?";
        if (MessageBox(dlg, question.c_str(), "Save As", MB_YESNO | MB_ICONEXCLAMATION) != IDYES) return;
    }
    if (write_result(ofn, chosen) == Written::BufferTooSmall) {
        g_error = FNERR_BUFFERTOOSMALL;
        EndDialog(dlg, FALSE);
        return;
    }
    ofn.Flags &= ~(OFN_READONLY | OFN_EXTENSIONDIFFERENT);
    if (IsDlgButtonChecked(dlg, chx1)) ofn.Flags |= OFN_READONLY;
    if (ofn.lpstrDefExt && *ofn.lpstrDefExt) {
        const char* ext = ofn.lpstrFile + ofn.nFileExtension;
        if (strncasecmp(ext, ofn.lpstrDefExt, 3) != 0 || std::strlen(ext) != strnlen(ofn.lpstrDefExt, 3))
            ofn.Flags |= OFN_EXTENSIONDIFFERENT;
    }
    const LRESULT filter = SendDlgItemMessage(dlg, cmb1, CB_GETCURSEL, 0, 0);
    if (filter >= 0) ofn.nFilterIndex = static_cast<DWORD>(filter + 1);
    EndDialog(dlg, TRUE);
}

void init(HWND dlg, FileDialog& fd) {
    OPENFILENAME& ofn = *fd.m_ofn;
    if (ofn.lpstrTitle) SetWindowText(dlg, ofn.lpstrTitle);
    else SetWindowText(dlg, fd.m_kind == Kind::Save ? "Save As" : "Open");
    if (fd.m_kind == Kind::Save) SetDlgItemText(dlg, IDOK, "OK");
    if (ofn.Flags & OFN_HIDEREADONLY) ShowWindow(GetDlgItem(dlg, chx1), SW_HIDE);
    if (!(ofn.Flags & OFN_SHOWHELP)) ShowWindow(GetDlgItem(dlg, psh15), SW_HIDE);
    CheckDlgButton(dlg, chx1, (ofn.Flags & OFN_READONLY) ? 1 : 0);
    for (const Filter& f : fd.m_filters)
        SendDlgItemMessage(dlg, cmb1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.m_description.c_str()));
    if (!fd.m_filters.empty()) {
        const size_t index =
            ofn.nFilterIndex >= 1 && ofn.nFilterIndex <= fd.m_filters.size() ? ofn.nFilterIndex - 1 : 0;
        SendDlgItemMessage(dlg, cmb1, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        fd.m_patterns = fd.m_filters[index].m_patterns;
    }
    // The folder: the initial one, else the one the initial name is in, else the current.
    std::string name = fd.m_initial_name;
    std::string folder = ofn.lpstrInitialDir && *ofn.lpstrInitialDir ? native_path(ofn.lpstrInitialDir) : std::string();
    if (!name.empty()) {
        const std::string path = resolve(folder.empty() ? current_folder() : folder, name);
        const size_t slash = path.find_last_of('/');
        const std::string dir = slash == 0 ? "/" : path.substr(0, slash);
        if (has_wildcards(name)) {
            fd.m_patterns = path.substr(slash + 1);
            name.clear();
            folder = dir;
        } else if (is_folder(find_existing(dir))) {
            folder = dir;
            name = path.substr(slash + 1);
        }
    }
    if (folder.empty() || !show_folder(dlg, fd, folder)) show_folder(dlg, fd, current_folder());
    SetDlgItemText(dlg, edt1, name.empty() ? fd.m_patterns.c_str() : name.c_str());
    if (ofn.nMaxFile > 1)
        SendDlgItemMessage(dlg, edt1, EM_LIMITTEXT, static_cast<WPARAM>(std::min<DWORD>(ofn.nMaxFile - 1, 0x7FFE)), 0);
}

BOOL file_dialog_proc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) running()[dlg.value] = reinterpret_cast<FileDialog*>(lParam);
    auto it = running().find(dlg.value);
    if (it == running().end()) return FALSE;
    FileDialog& fd = *it->second;
    OPENFILENAME& ofn = *fd.m_ofn;
    const bool hooked = (ofn.Flags & OFN_ENABLEHOOK) && ofn.lpfnHook;
    if (msg == WM_INITDIALOG) {
        init(dlg, fd);
        // The hook hears of the structure itself.
        if (hooked) return ofn.lpfnHook(dlg, msg, wParam, reinterpret_cast<LPARAM>(&ofn)) ? TRUE : FALSE;
        return TRUE;
    }
    if (hooked && ofn.lpfnHook(dlg, msg, wParam, lParam)) return TRUE;
    switch (msg) {
        case WM_COMMAND: {
            const WORD code = HIWORD(lParam);
            switch (wParam) {
                case IDOK: on_ok(dlg, fd); return TRUE;
                case IDCANCEL: EndDialog(dlg, FALSE); return TRUE;
                case lst1:
                    if (code == LBN_SELCHANGE || code == LBN_DBLCLK) {
                        const LRESULT sel = SendDlgItemMessage(dlg, lst1, LB_GETCURSEL, 0, 0);
                        if (sel >= 0) SetDlgItemText(dlg, edt1, list_text(dlg, lst1, sel).c_str());
                        if (code == LBN_DBLCLK) on_ok(dlg, fd);
                    }
                    return TRUE;
                case lst2:
                    if (code == LBN_DBLCLK) open_selected_folder(dlg, fd);
                    return TRUE;
                case cmb1:
                    if (code == CBN_SELCHANGE) set_filter(dlg, fd, SendDlgItemMessage(dlg, cmb1, CB_GETCURSEL, 0, 0));
                    return TRUE;
                case cmb2:
                    // The one drive is the root of the file system.
                    if (code == CBN_SELCHANGE) show_folder(dlg, fd, "/");
                    return TRUE;
                default: return FALSE;
            }
        }
        case WM_NCDESTROY: running().erase(dlg.value); return FALSE;
        default: return FALSE;
    }
}

BOOL run_file_dialog(LPOPENFILENAME ofn, Kind kind) {
    g_error = 0;
    if (!ofn) {
        g_error = CDERR_INITIALIZATION;
        return FALSE;
    }
    if (ofn->lStructSize != kOpenFileNameSize16 && ofn->lStructSize != sizeof(OPENFILENAME)) {
        g_error = CDERR_STRUCTSIZE;
        return FALSE;
    }
    if (!ofn->lpstrFile || ofn->nMaxFile == 0) {
        g_error = CDERR_INITIALIZATION;
        return FALSE;
    }
    if ((ofn->Flags & OFN_ENABLEHOOK) && !ofn->lpfnHook) {
        g_error = CDERR_NOHOOK;
        return FALSE;
    }
    const DialogTemplate* tmpl = &kTemplate;
    if (ofn->Flags & OFN_ENABLETEMPLATEHANDLE) {
        // FIXME: a template in a memory handle needs the binary dialog template format,
        // which resources here do not use; only named templates (OFN_ENABLETEMPLATE) work.
        g_error = CDERR_NOTEMPLATE;
        return FALSE;
    }
    if (ofn->Flags & OFN_ENABLETEMPLATE) {
        if (!ofn->hInstance) {
            g_error = CDERR_NOHINSTANCE;
            return FALSE;
        }
        tmpl = static_cast<const DialogTemplate*>(find_resource(ofn->hInstance, RT_DIALOG, ofn->lpTemplateName));
        if (!tmpl) {
            g_error = CDERR_FINDRESFAILURE;
            return FALSE;
        }
    }
    FileDialog fd;
    fd.m_ofn = ofn;
    fd.m_kind = kind;
    fd.m_filters = parse_filters(ofn->lpstrFilter);
    fd.m_initial_name.assign(ofn->lpstrFile, strnlen(ofn->lpstrFile, ofn->nMaxFile));
    const std::string folder_before = current_folder();

    HINSTANCE instance = ofn->hInstance ? ofn->hInstance : HINSTANCE();
    const INT result =
        run_modal_dialog(instance, *tmpl, ofn->hwndOwner, file_dialog_proc, reinterpret_cast<LPARAM>(&fd));
    if (result == -1) {
        g_error = CDERR_DIALOGFAILURE;
        return FALSE;
    }
    // Browsing moved the current directory; it stays only for a name that was chosen.
    if (result != TRUE || (ofn->Flags & OFN_NOCHANGEDIR)) {
        if (chdir(folder_before.c_str()) != 0) {
            // The folder went away meanwhile: the current directory stays where it is.
        }
    }
    return result == TRUE ? TRUE : FALSE;
}

}  // namespace
}  // namespace win16::commdlg

using namespace win16::commdlg;

BOOL GetOpenFileName(LPOPENFILENAME ofn) { return run_file_dialog(ofn, Kind::Open); }
BOOL GetSaveFileName(LPOPENFILENAME ofn) { return run_file_dialog(ofn, Kind::Save); }
DWORD CommDlgExtendedError(void) { return g_error; }
