// Controls in a modeless dialog: list sorting, selection and search, LB_DIR and
// DlgDirList / DlgDirSelect over a scratch folder, the edit control's selection, typing,
// limit and notifications.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "user/dialog_fixture.h"

namespace win16::test {
namespace {

// Each id ties a template item to the test calls that reach it by number, and panel_proc records
// the same number from wParam, so a test can count what one control reported.
enum : WORD { kEdit = 101, kFiles = 102, kDirs = 103, kPath = 104 };

// LBS_SORT on both lists makes the tests expect sorted order, not the order of adding. LBS_NOTIFY
// on kFiles is what lets selection changes and double clicks reach panel_proc.
const DialogItemTemplate kItems[] = {
    {"EDIT", "", kEdit, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 4, 4, 100, 12},
    {"LISTBOX", "", kFiles, WS_VISIBLE | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_SORT, 4, 20, 60, 60},
    {"LISTBOX", "", kDirs, WS_VISIBLE | WS_BORDER | LBS_NOTIFY | LBS_SORT, 70, 20, 60, 60},
    {"STATIC", "", kPath, WS_VISIBLE | SS_LEFT, 4, 84, 130, 8},
};
const DialogTemplate kPanel{WS_POPUP | WS_VISIBLE | WS_CAPTION, 10, 10, 140, 100, "Panel", nullptr, 0, kItems};
const ModuleResource kResources[] = {{RT_DIALOG, "PANEL", &kPanel}};

// Pairs of control id and notification code. It is a global because the dialog procedure is a
// plain function and cannot reach the fixture.
std::vector<std::pair<WORD, WORD>> g_commands;

// In the 16-bit WM_COMMAND layout the id is in wParam and the notification code in the high word
// of lParam. The result is TRUE just for WM_INITDIALOG, so other messages get the dialog manager's
// default handling.
BOOL panel_proc(HWND, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND) g_commands.emplace_back(static_cast<WORD>(wParam), HIWORD(lParam));
    return msg == WM_INITDIALOG;
}

class ControlTest : public DialogTest {
protected:
    // The record is cleared before the dialog exists, so notifications sent during its creation
    // stay in it; a test that counts edit notifications has to clear it again.
    void SetUp() override {
        DialogTest::SetUp();
        g_commands.clear();
        load_module(kResources);
        m_dlg = CreateDialog(m_instance, "PANEL", HWND(), panel_proc);
        ASSERT_TRUE(m_dlg);
        pump();
    }
    // The dialog goes first, while the module that holds its template is still registered; the
    // base class unregisters it.
    void TearDown() override {
        DestroyWindow(m_dlg);
        DialogTest::TearDown();
    }
    // LB_GETTEXT takes no buffer size, so an item must stay shorter than 256 characters with its
    // terminator.
    std::vector<std::string> items(WORD id) {
        std::vector<std::string> out;
        LRESULT n = SendDlgItemMessage(m_dlg, id, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < n; ++i) {
            char buffer[256];
            SendDlgItemMessage(m_dlg, id, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer));
            out.push_back(buffer);
        }
        return out;
    }
    // Talks to kFiles whatever the message; `text` becomes lParam unchanged, so it can also carry
    // another pointer, as the RECT for LB_GETITEMRECT does.
    LRESULT lb(UINT msg, WPARAM w = 0, const char* text = nullptr) {
        return SendDlgItemMessage(m_dlg, kFiles, msg, w, reinterpret_cast<LPARAM>(text));
    }
    int count_of(WORD id, WORD code) {
        int n = 0;
        for (auto [i, c] : g_commands) n += i == id && c == code;
        return n;
    }
    HWND m_dlg;
};

TEST_F(ControlTest, SortedListAddFindSelect) {
    // The expected order ignores case between different words, so banana comes before Cherry.
    for (const char* s : {"pear", "Apple", "banana", "apple", "Cherry"}) lb(LB_ADDSTRING, 0, s);
    EXPECT_EQ(items(kFiles), (std::vector<std::string>{"Apple", "apple", "banana", "Cherry", "pear"}));
    EXPECT_EQ(lb(LB_INSERTSTRING, 0, "zz"), 0);  // inserting does not sort
    EXPECT_EQ(lb(LB_INSERTSTRING, 99, "x"), LB_ERR);
    EXPECT_EQ(lb(LB_GETCURSEL), LB_ERR);
    // A start of -1 searches from item 0. With zz in front the list is zz, Apple, apple, banana,
    // Cherry, pear, so the prefix CH finds Cherry at 4 whatever its case.
    EXPECT_EQ(lb(LB_SELECTSTRING, static_cast<WPARAM>(-1), "CH"), 4);
    EXPECT_EQ(lb(LB_GETCURSEL), 4);
    EXPECT_EQ(lb(LB_FINDSTRING, 4, "p"), 5);  // after the start, wrapping
    EXPECT_EQ(lb(LB_FINDSTRING, 5, "zz"), 0);
    // The whole text must match but case does not count, so the first of the two apples, at 1, is
    // the answer.
    EXPECT_EQ(lb(LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), "APPLE"), 1);
    EXPECT_EQ(lb(LB_FINDSTRING, static_cast<WPARAM>(-1), "q"), LB_ERR);
    // Deleting returns the number of items left, 5, and Cherry slides from 4 to 3.
    EXPECT_EQ(lb(LB_DELETESTRING, 0), 5);
    EXPECT_EQ(lb(LB_GETCURSEL), 3);  // the selection moved with its item
    // An index past the end is an error that also removes the selection, as the next check shows.
    EXPECT_EQ(lb(LB_SETCURSEL, 9), LB_ERR);
    EXPECT_EQ(lb(LB_GETCURSEL), LB_ERR);
    EXPECT_EQ(count_of(kFiles, LBN_SELCHANGE), 0);  // the program's changes are not notified
    lb(LB_RESETCONTENT);
    EXPECT_EQ(lb(LB_GETCOUNT), 0);
}

TEST_F(ControlTest, KeysAndClicksChangeTheSelectionWithNotifications) {
    for (const char* s : {"one", "two", "three"}) lb(LB_ADDSTRING, 0, s);
    HWND list = GetDlgItem(m_dlg, kFiles);
    SetFocus(list);
    // Nothing is selected yet, so the first Down selects item 0 and the second item 1.
    key(VK_DOWN);
    key(VK_DOWN);
    pump();
    EXPECT_EQ(lb(LB_GETCURSEL), 1);  // one, three, two
    // The letter search starts after the current item: from three at 1 it reaches two at 2.
    type("t");
    pump();
    EXPECT_EQ(lb(LB_GETCURSEL), 2);
    RECT r;
    // The rectangle is in the list's client coordinates, while click takes screen coordinates,
    // hence the conversion below.
    lb(LB_GETITEMRECT, 0, reinterpret_cast<const char*>(&r));
    POINT p{static_cast<INT>(r.left + 3), static_cast<INT>(r.top + 2)};
    ClientToScreen(list, &p);
    // Two clicks at one spot with no pump between them make a double click.
    click(p.x, p.y);
    click(p.x, p.y);
    pump();
    EXPECT_EQ(lb(LB_GETCURSEL), 0);
    // Two Downs, the letter and the first click make four; the second click of the pair reports
    // LBN_DBLCLK instead.
    EXPECT_EQ(count_of(kFiles, LBN_SELCHANGE), 4);
    EXPECT_EQ(count_of(kFiles, LBN_DBLCLK), 1);
}

class DirListTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        // mkdtemp writes the final name over the X's, so this must be a writable array.
        char tmpl[] = "/tmp/dirlistXXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        m_root = tmpl;
        // The names cover both cases of one extension, two other extensions, and a dot file that
        // the listings must leave out.
        for (const char* f : {"b.bmp", "A.BMP", "c.dib", "notes.txt", ".hidden.bmp"})
            std::fclose(std::fopen((m_root + "/" + f).c_str(), "w"));
        mkdir((m_root + "/sub").c_str(), 0755);
        mkdir((m_root + "/Pics").c_str(), 0755);
        char cwd[4096];
        // DlgDirList changes the process's current folder, so the old one is kept for TearDown.
        m_cwd = getcwd(cwd, sizeof cwd);
    }
    void TearDown() override {
        // Step out of the scratch folder before deleting it, or later tests would run in a folder
        // that is gone.
        if (chdir(m_cwd.c_str()) != 0) ADD_FAILURE();
        std::filesystem::remove_all(m_root);
        ControlTest::TearDown();
    }
    std::string m_root, m_cwd;
};

TEST_F(DirListTest, LbDirListsByPatternAndAttributes) {
    EXPECT_GE(lb(LB_DIR, 0, (m_root + "/*.bmp").c_str()), 0);
    EXPECT_EQ(items(kFiles), (std::vector<std::string>{"A.BMP", "b.bmp"}));
    lb(LB_RESETCONTENT);
    // Folders are added whatever the pattern: *.dib matches neither sub nor Pics, yet both appear
    // in brackets beside the parent entry.
    lb(LB_DIR, DDL_DIRECTORY, (m_root + "/*.dib").c_str());
    EXPECT_EQ(items(kFiles), (std::vector<std::string>{"[..]", "[Pics]", "[sub]", "c.dib"}));
    lb(LB_RESETCONTENT);
    // DDL_EXCLUSIVE drops the ordinary files that *.* would otherwise list.
    lb(LB_DIR, DDL_EXCLUSIVE | DDL_DIRECTORY | DDL_DRIVES, (m_root + "/*.*").c_str());
    EXPECT_EQ(items(kFiles), (std::vector<std::string>{"[-c-]", "[..]", "[Pics]", "[sub]"}));
    EXPECT_EQ(lb(LB_DIR, 0, "/no/such/folder/*.*"), LB_ERR);
}

TEST_F(DirListTest, DlgDirListMakesTheFolderCurrentAndDlgDirSelectReadsBack) {
    char filespec[256];
    std::snprintf(filespec, sizeof filespec, "%s\\*.bmp", m_root.c_str());
    ASSERT_TRUE(DlgDirList(m_dlg, filespec, kDirs, kPath, DDL_EXCLUSIVE | DDL_DIRECTORY | DDL_DRIVES));
    // The call cuts the path off the caller's buffer and leaves the pattern, which the later call
    // for kFiles relies on.
    EXPECT_STREQ(filespec, "*.bmp");
    char cwd[4096];
    // getcwd reports a path with links resolved, so the root is made canonical before comparing.
    // The call also fills cwd for the check of the label below.
    EXPECT_EQ(std::filesystem::path(getcwd(cwd, sizeof cwd)), std::filesystem::canonical(m_root));
    char shown[256];
    GetDlgItemText(m_dlg, kPath, shown, sizeof shown);
    EXPECT_EQ(std::string(shown), std::string(cwd));

    char out[128];
    // Folders come back without brackets and with a trailing backslash, drives as letter and
    // colon, so a pattern can be appended directly.
    const struct {
        const char* item;
        const char* result;
        BOOL dir;
    } kCases[] = {{"[sub]", "sub\\", TRUE}, {"[..]", "..\\", TRUE}, {"[-c-]", "c:", TRUE}};
    for (const auto& c : kCases) {
        SendDlgItemMessage(m_dlg, kDirs, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(c.item));
        EXPECT_EQ(DlgDirSelect(m_dlg, out, kDirs), c.dir) << c.item;
        EXPECT_STREQ(out, c.result);
    }
    // The pattern is now relative to the scratch folder made current above. An id of 0 for the
    // label means there is no path text to update.
    ASSERT_TRUE(DlgDirList(m_dlg, filespec, kFiles, 0, 0));
    lb(LB_SETCURSEL, 0);
    EXPECT_FALSE(DlgDirSelect(m_dlg, out, kFiles));
    EXPECT_STREQ(out, "A.BMP");
    char missing[] = "/no/such/folder/*.*";
    EXPECT_FALSE(DlgDirList(m_dlg, missing, kFiles, 0, 0));
}

TEST_F(ControlTest, EditTypingSelectionAndNotifications) {
    HWND edit = GetDlgItem(m_dlg, kEdit);
    SetFocus(edit);
    // Drops what creation and the focus change reported, so counting starts at the first key.
    g_commands.clear();
    type("hello");
    pump();
    EXPECT_EQ(count_of(kEdit, EN_CHANGE), 5);
    // The low word is the start of the selection and the high word its end; equal values mean just
    // a caret.
    EXPECT_EQ(SendMessage(edit, EM_GETSEL, 0, 0), MAKELONG(5, 5));
    chord(VK_SHIFT, VK_LEFT);
    chord(VK_SHIFT, VK_LEFT);
    pump();
    EXPECT_EQ(SendMessage(edit, EM_GETSEL, 0, 0), MAKELONG(3, 5));
    // Typing replaces the selected "lo", turning hello into helP.
    type("P");
    pump();
    char text[32];
    GetWindowText(edit, text, sizeof text);
    EXPECT_STREQ(text, "helP");
    // The end is cut to the text length, so 0x7FFF becomes 4.
    SendMessage(edit, EM_SETSEL, 0, MAKELPARAM(0, 0x7FFF));
    EXPECT_EQ(SendMessage(edit, EM_GETSEL, 0, 0), MAKELONG(0, 4));
    chord(VK_CONTROL, VK_INSERT);  // copy: the selection goes on the clipboard as CF_TEXT
    pump();
    ASSERT_TRUE(OpenClipboard(HWND()));
    // The handle still belongs to the clipboard, so it is unlocked afterwards but not freed.
    HGLOBAL copied = handle_cast<HGLOBAL>(GetClipboardData(CF_TEXT));
    ASSERT_TRUE(copied);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(copied)), "helP");
    GlobalUnlock(copied);
    CloseClipboard();
    // End drops the selection, so the paste appends and gives helPhelP; Home and Delete then
    // remove the first h.
    key(VK_END);
    chord(VK_SHIFT, VK_INSERT);  // paste
    key(VK_HOME);
    key(VK_DELETE);
    key(VK_BACK);  // nothing before the caret
    pump();
    GetWindowText(edit, text, sizeof text);
    EXPECT_STREQ(text, "elPhelP");
    SendMessage(edit, EM_LIMITTEXT, 8, 0);
    g_commands.clear();
    // Seven characters are there and the limit is 8: x fits and reports EN_CHANGE, y is refused
    // and reports EN_MAXTEXT.
    key(VK_END);
    type("xy");
    pump();
    GetWindowText(edit, text, sizeof text);
    EXPECT_STREQ(text, "elPhelPx");
    EXPECT_EQ(count_of(kEdit, EN_MAXTEXT), 1);
    EXPECT_EQ(count_of(kEdit, EN_CHANGE), 1);
    SetWindowText(edit, "");
    // No pump is needed, because the notification is sent during SetWindowText.
    EXPECT_EQ(count_of(kEdit, EN_CHANGE), 2);  // setting the text notifies too
    EXPECT_EQ(GetWindowTextLength(edit), 0);

    // Text that another window put on the clipboard pastes in.
    HGLOBAL block = GlobalAlloc(GHND, 4);
    // Four bytes are the three letters and the zero that ends CF_TEXT.
    std::memcpy(GlobalLock(block), "xyz", 4);
    GlobalUnlock(block);
    ASSERT_TRUE(OpenClipboard(HWND()));
    EmptyClipboard();
    // From here the clipboard owns the block, so the test must not free it.
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();
    chord(VK_SHIFT, VK_INSERT);
    pump();
    GetWindowText(edit, text, sizeof text);
    EXPECT_STREQ(text, "xyz");
}

}  // namespace
}  // namespace win16::test
