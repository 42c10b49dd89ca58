// What the tests of the viewer's own file dialog share: a small folder tree to list, a
// program that runs the dialog through DlgOpenFile as often as the test asks, and readers of
// the dialog's controls.  Scenarios run in a child process (the dialog changes the current
// directory) and report a failed check on standard error with its line.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/check.h"
#include "testing/driver.h"
#include "viewer/dlgopen.h"

namespace win16::test {

// A fresh folder, made current:
//   a.bmp b.dib c.rle notes.txt a_rather_long_file_name_here.bmp
//   sub/s1.bmp   my.dir/pic.bmp
struct DlgTree {
    std::filesystem::path root;
    DlgTree() {
        char tmpl[] = "/tmp/dlgopen_XXXXXX";
        root = mkdtemp(tmpl);
        for (const char* f : {"a.bmp", "b.dib", "c.rle", "notes.txt", "a_rather_long_file_name_here.bmp", "sub/s1.bmp",
                              "my.dir/pic.bmp"}) {
            std::filesystem::create_directories((root / f).parent_path());
            std::ofstream(root / f) << f;
        }
        std::filesystem::current_path(root);
    }
    ~DlgTree() {
        std::error_code ec;
        std::filesystem::current_path("/", ec);
        std::filesystem::remove_all(root, ec);
    }
    std::string cwd() const { return std::filesystem::current_path().string(); }
};

// One run of the dialog: what goes in, and what came out.
struct DlgRun {
    const char* tmpl = "DLGOPENBOX";
    DWORD flags = OF_READ;
    std::string ext = "*.BMP; *.DIB";
    std::string name;  // in with DLGOPEN_SAVE
    WORD opt = 0;
    const char* title = nullptr;
    // Results.
    INT result = 12345;
    char nameOut[DLGOPEN_CBNAMEBUF];
    char canary1[8];
    char extOut[DLGOPEN_CBEXTBUF];
    char canary2[8];
    WORD optOut = 0;
    bool canaries_intact() const {
        return std::all_of(canary1, canary1 + 8, [](char c) { return c == 'Z'; }) &&
               std::all_of(canary2, canary2 + 8, [](char c) { return c == 'Z'; });
    }
};

// Starts a program that runs the dialog once for each of `runs`, in order, from the viewer's
// module, owned by a window of its own.
inline void start_dialogs(win16::testing::Driver& d, std::vector<DlgRun>& runs) {
    d.start([&runs] {
        HINSTANCE inst = register_module(win16_module, "quilmet");
        WNDCLASS wc{};
        wc.lpfnWndProc = DefWindowProc;
        wc.hInstance = inst;
        wc.lpszClassName = "DlgOwner";
        RegisterClass(&wc);
        HWND owner = CreateWindow("DlgOwner", "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480, HWND(),
                                  HMENU(), inst, nullptr);
        for (DlgRun& r : runs) {
            std::memset(r.canary1, 'Z', sizeof r.canary1);
            std::memset(r.canary2, 'Z', sizeof r.canary2);
            lstrcpyn(r.nameOut, r.name.c_str(), sizeof r.nameOut);
            lstrcpyn(r.extOut, r.ext.c_str(), sizeof r.extOut);
            r.optOut = r.opt;
            r.result = DlgOpenFile(inst, owner, r.tmpl, r.flags, r.extOut, r.nameOut, &r.optOut, r.title);
        }
        DestroyWindow(owner);
        return 0;
    });
}

inline std::string text_of(HWND hwnd) {
    char buffer[512] = "";
    GetWindowText(hwnd, buffer, sizeof buffer);
    return buffer;
}

inline std::string field(HWND dlg) { return text_of(GetDlgItem(dlg, IDD_FILENAME)); }

inline std::vector<std::string> items(HWND dlg, INT id) {
    HWND list = GetDlgItem(dlg, id);
    std::vector<std::string> out;
    const LRESULT n = SendMessage(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        char buffer[512] = "";
        SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer));
        out.emplace_back(buffer);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The screen point at the middle of a control, or of one list item.
inline POINT middle(HWND hwnd) {
    RECT r;
    GetWindowRect(hwnd, &r);
    return POINT{static_cast<INT>((r.left + r.right) / 2), static_cast<INT>((r.top + r.bottom) / 2)};
}

inline bool item_point(HWND dlg, INT id, const char* text, POINT& pt) {
    HWND list = GetDlgItem(dlg, id);
    const LRESULT i = SendMessage(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
    if (i == LB_ERR) return false;
    SendMessage(list, LB_SETTOPINDEX, static_cast<WPARAM>(i), 0);
    RECT r;
    if (SendMessage(list, LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r)) == LB_ERR) return false;
    pt = POINT{static_cast<INT>((r.left + r.right) / 2), static_cast<INT>((r.top + r.bottom) / 2)};
    ClientToScreen(list, &pt);
    return true;
}

inline bool click_item(win16::testing::Driver& d, HWND dlg, INT id, const char* text) {
    POINT pt;
    if (!item_point(dlg, id, text, pt)) return false;
    d.click(pt.x, pt.y);
    return true;
}

inline bool double_click_item(win16::testing::Driver& d, HWND dlg, INT id, const char* text) {
    POINT pt;
    if (!item_point(dlg, id, text, pt)) return false;
    d.double_click(pt.x, pt.y);
    return true;
}

inline void click(win16::testing::Driver& d, HWND dlg, INT id) {
    POINT p = middle(GetDlgItem(dlg, id));
    d.click(p.x, p.y);
}

// Replaces the field's text as a user would, and presses Enter.
inline void enter(win16::testing::Driver& d, HWND dlg, std::string_view text) {
    SetFocus(GetDlgItem(dlg, IDD_FILENAME));
    SendDlgItemMessage(dlg, IDD_FILENAME, EM_SETSEL, 0, MAKELPARAM(0, 0x7FFF));
    d.type(text);
    d.key(VK_RETURN);
}

inline INT format_control(WORD bit) { return static_cast<INT>(static_cast<WORD>(FOPT_CONTROL | bit)); }

inline int beeps(const win16::testing::Driver& d) {
    return static_cast<int>(
        std::count_if(d.log().begin(), d.log().end(), [](const host::LogEntry& e) { return e.kind == "beep"; }));
}

}  // namespace win16::test
