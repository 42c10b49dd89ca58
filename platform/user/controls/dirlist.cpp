// Directory listings over the native file system: LB_DIR's entries, DlgDirList (which
// makes the folder current, fills a list box and shows the current path in a static) and
// DlgDirSelect (which reads the selection back).
//
// Entries, as the 16-bit platform shows them:
//   files        by name, matching the pattern's wild cards ("*", "?") without regard to
//                case; "*.*" matches every name.  Ordinary files are listed unless
//                DDL_EXCLUSIVE; DDL_READONLY adds (with DDL_EXCLUSIVE: lists only) files
//                that cannot be written, DDL_HIDDEN names starting with ".".
//   folders      DDL_DIRECTORY: "[name]" for each subfolder, whatever the pattern, and
//                "[..]" for the parent of any folder but the root
//   drives       DDL_DRIVES: this platform has one drive, C:, the root of the file system
//                (the kernel's DOS services say the same), shown "[-c-]"
// Files and folders are each listed by name, without regard to case.  The path that
// DlgDirList shows is shortened to the width of its static: the root, "...", and as many
// of the last folders as fit, so that it gives way at a folder, never inside a name.
// A path pattern is a folder part and a pattern; "\" and "/" both separate, and a leading "C:" is
// the root.  A path pattern that names a folder lists that folder with "*.*".
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/paths.h"
#include "user/controls/dialog.h"
#include "user/internal.h"

namespace win16 {
namespace {

bool wild_match(const char* pattern, const char* name) {
    if (std::strcmp(pattern, "*.*") == 0) return true;
    for (; *pattern; ++pattern, ++name) {
        if (*pattern == '*') {
            for (const char* rest = name;; ++rest) {
                if (wild_match(pattern + 1, rest)) return true;
                if (!*rest) return false;
            }
        }
        if (!*name) return false;
        if (*pattern != '?' &&
            std::tolower(static_cast<unsigned char>(*pattern)) != std::tolower(static_cast<unsigned char>(*name)))
            return false;
    }
    return *name == '\0';
}

bool is_folder(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Splits a filespec into an existing native folder (empty when it does not exist) and a pattern.
void split_filespec(const std::string& filespec, std::string& folder, std::string& pattern) {
    std::string native = native_path(filespec.c_str());
    if (native.empty() && !filespec.empty()) {
        folder.clear();  // another drive letter: no such drive
        return;
    }
    if (native.empty()) native = "*.*";
    std::string found = find_existing(native);
    if (is_folder(found)) {
        folder = found;
        pattern = "*.*";
        return;
    }
    size_t slash = native.find_last_of('/');
    if (slash == std::string::npos) {
        folder = ".";
        pattern = native;
    } else {
        std::string dir = slash == 0 ? "/" : native.substr(0, slash);
        folder = find_existing(dir);
        if (!is_folder(folder)) folder.clear();
        pattern = native.substr(slash + 1);
    }
    if (pattern.empty()) pattern = "*.*";
}

std::string current_folder() {
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) ? buffer : "";
}

bool less_nocase(const std::string& a, const std::string& b) {
    const int c = strcasecmp(a.c_str(), b.c_str());
    return c != 0 ? c < 0 : a < b;
}

// `path` as it fits the client width of `control` in the control's font: whole, or
// "/.../" and the last folders that fit (at least the last one).
std::string fit_path(HWND control, const std::string& path) {
    RECT rc;
    GetClientRect(control, &rc);
    HDC hdc = GetDC(control);
    if (!hdc) return path;
    HFONT font = control_hfont(control);
    HFONT old = font ? SelectObject(hdc, font) : HFONT();
    auto width = [&](const std::string& t) {
        return static_cast<INT>(LOWORD(GetTextExtent(hdc, t.c_str(), static_cast<INT>(t.size()))));
    };
    std::string shown = path;
    if (width(path) > rc.right) {
        const std::string lead = "/...";
        size_t cut = path.find_last_of('/');
        shown = lead + path.substr(cut == std::string::npos ? 0 : cut);
        while (cut != std::string::npos && cut > 0) {
            const size_t before = path.find_last_of('/', cut - 1);
            if (before == std::string::npos || before == 0) break;
            const std::string longer = lead + path.substr(before);
            if (width(longer) > rc.right) break;
            shown = longer;
            cut = before;
        }
    }
    if (old) SelectObject(hdc, old);
    ReleaseDC(control, hdc);
    return shown;
}

}  // namespace

bool list_directory(const std::string& filespec, UINT attributes, std::vector<std::string>& out) {
    std::string folder, pattern;
    split_filespec(filespec, folder, pattern);
    if (folder.empty()) return false;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    const bool exclusive = attributes & DDL_EXCLUSIVE;
    std::vector<std::string> files, folders;
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "/" + name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0) continue;
        const bool hidden = name[0] == '.';
        if (S_ISDIR(st.st_mode)) {
            if ((attributes & DDL_DIRECTORY) && (!hidden || (attributes & DDL_HIDDEN)))
                folders.push_back("[" + name + "]");
            continue;
        }
        if (!S_ISREG(st.st_mode) || !wild_match(pattern.c_str(), name.c_str())) continue;
        if (hidden && !(attributes & DDL_HIDDEN)) continue;
        const bool read_only = access(path.c_str(), W_OK) != 0;
        bool listed = !exclusive;
        if ((attributes & DDL_READONLY) && read_only) listed = true;
        if ((attributes & DDL_HIDDEN) && hidden) listed = true;
        if (exclusive && (attributes & DDL_READONLY) && !read_only && !(hidden && (attributes & DDL_HIDDEN)))
            listed = false;
        if (listed) files.push_back(name);
    }
    closedir(dir);
    std::sort(files.begin(), files.end(), less_nocase);
    std::sort(folders.begin(), folders.end(), less_nocase);
    if ((attributes & DDL_DIRECTORY) && absolute_path(folder) != "/") folders.insert(folders.begin(), "[..]");
    out.insert(out.end(), files.begin(), files.end());
    out.insert(out.end(), folders.begin(), folders.end());
    if (attributes & DDL_DRIVES) out.push_back("[-c-]");
    return true;
}

}  // namespace win16

using namespace win16;

INT DlgDirList(HWND dlg, LPSTR path, INT id_list, INT id_static, UINT attributes) {
    std::string filespec = path && *path ? path : "*.*";
    std::string folder, pattern;
    split_filespec(filespec, folder, pattern);
    if (folder.empty() || chdir(folder.c_str()) != 0) return FALSE;
    // The filespec is cut to its pattern, as the caller's buffer can hold it.
    if (path && pattern.size() <= filespec.size()) std::memcpy(path, pattern.c_str(), pattern.size() + 1);
    if (id_list) {
        HWND list = GetDlgItem(dlg, id_list);
        if (!list) return FALSE;
        SendMessage(list, LB_RESETCONTENT, 0, 0);
        if (SendMessage(list, LB_DIR, attributes & ~DDL_POSTMSGS, reinterpret_cast<LPARAM>(pattern.c_str())) == LB_ERR)
            return FALSE;
    }
    if (id_static) {
        HWND shown = GetDlgItem(dlg, id_static);
        if (shown) SetWindowText(shown, fit_path(shown, current_folder()).c_str());
    }
    return TRUE;
}

BOOL DlgDirSelect(HWND dlg, LPSTR out, INT id_list) {
    if (out) out[0] = '\0';
    HWND list = GetDlgItem(dlg, id_list);
    if (!list || !out) return FALSE;
    LRESULT sel = SendMessage(list, LB_GETCURSEL, 0, 0);
    LRESULT len = sel == LB_ERR ? LB_ERR : SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(sel), 0);
    if (len == LB_ERR) return FALSE;
    std::string text(static_cast<size_t>(len), '\0');
    SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(text.data()));
    // A drive "[-c-]" gives "c:", a folder "[name]" gives "name\", a file its name.
    // FIXME: the caller's buffer size is not passed (the 16-bit call has none); at most
    // 127 characters and the terminator are written, the size of a DOS path.
    std::string result;
    BOOL is_dir = FALSE;
    if (text.size() >= 5 && text.compare(0, 2, "[-") == 0 && text.compare(text.size() - 2, 2, "-]") == 0) {
        result = text.substr(2, text.size() - 4) + ":";
        is_dir = TRUE;
    } else if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
        result = text.substr(1, text.size() - 2) + "\\";
        is_dir = TRUE;
    } else {
        result = text;
    }
    result.resize(std::min<size_t>(result.size(), 127));
    std::memcpy(out, result.c_str(), result.size() + 1);
    return is_dir;
}
