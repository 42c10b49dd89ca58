// The Open and Save As dialogs under the test driver, over a scratch folder: a typed name
// and Enter, a file picked from the list, a folder opened, the filters, the default
// extension, OFN_FILEMUSTEXIST refusing a missing file, OFN_OVERWRITEPROMPT asking, the
// cancel path, a buffer too small and a wrong structure size; and, in a child process
// with no driver, the dialog cancelled as a headless program has no user.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commdlg/file_name.h"
#include "support/check.h"
#include "testing/driver.h"
#include "win16/windows.h"

namespace {

namespace fs = std::filesystem;
using win16::testing::Driver;

// Pairs of description and patterns, each string ended by a zero. The literal's own closing zero,
// after the written one, forms the empty string that ends the list. The space after the semicolon
// is deliberate test data: split_patterns must drop it.
constexpr char kFilter[] = "Bitmaps\0*.BMP; *.DIB\0All Files\0*.*\0";

struct Call {
    OPENFILENAME ofn{};
    char file[128] = "";
    char title[32] = "";
    // Starts as neither TRUE nor FALSE, and error as a value that no test expects, so a call that
    // never returned cannot pass for a cancelled one.
    BOOL result = -1;
    DWORD error = 0xDEAD;
    std::vector<std::string> files;  // what each call of a run chose
    std::vector<DWORD> flags;        // and the flags it returned
};
// Shared by the program that run() starts and the test body that checks it. The ofn inside points
// into this object's own buffers, so SetUp has to set those pointers again after each reset.
Call g_call;

// SetUp fills g_call, a test adjusts it and calls run(), which comes back while the dialog is
// still open. The test then reads the dialog's controls and sends keys until the driver reports
// the program finished, and only then looks at the results in g_call.
class FileDialog : public ::testing::Test {
protected:
    void SetUp() override {
        char cwd[4096];
        // Kept because a dialog without OFN_NOCHANGEDIR leaves the process in the folder it last
        // showed.
        m_cwd = getcwd(cwd, sizeof cwd);
        m_dir = fs::path(testing::TempDir()) / ("filedlg-" + std::to_string(getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "sub");
        for (const char* name : {"a.bmp", "b.DIB", "c.txt", "sub/d.bmp"}) std::ofstream(m_dir / name) << "x";
        // Expected paths are compared as text with what the dialog and getcwd give, so symbolic
        // links in the temporary folder's path must be resolved first. This needs the folder to
        // exist already.
        m_dir = fs::canonical(m_dir);
        g_call = Call{};
        g_call.ofn.lStructSize = kOpenFileNameSize16;
        g_call.ofn.lpstrFilter = kFilter;
        g_call.ofn.nFilterIndex = 1;
        g_call.ofn.lpstrFile = g_call.file;
        g_call.ofn.nMaxFile = sizeof g_call.file;
        g_call.ofn.lpstrFileTitle = g_call.title;
        g_call.ofn.nMaxFileTitle = sizeof g_call.title;
        // The structure holds only a pointer to this text, so it lives in a member that outlasts
        // the dialog.
        m_initial = m_dir.string();
        g_call.ofn.lpstrInitialDir = m_initial.c_str();
    }
    void TearDown() override {
        // A test that stopped at a failed assertion may leave its dialog open; Esc cancels it.
        if (!m_driver.finished()) m_driver.key(VK_ESCAPE);
        // Must come before the removal: a process left inside a deleted folder would get no answer
        // from the next getcwd.
        if (chdir(m_cwd.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << m_cwd;
        fs::remove_all(m_dir);
    }

    // The program: `times` dialogs one after the other, each starting with an empty name.
    void run(bool save, int times = 1) {
        // The arguments are captured by value because run() returns before the program has ended.
        m_driver.start([save, times] {
            const DWORD flags = g_call.ofn.Flags;
            for (int i = 0; i < times; ++i) {
                if (i) g_call.file[0] = '\0';
                // Flags carries results as well as requests, so the caller's value is put back;
                // otherwise what the first dialog reported would be input to the second.
                g_call.ofn.Flags = flags;
                g_call.result = save ? GetSaveFileName(&g_call.ofn) : GetOpenFileName(&g_call.ofn);
                g_call.error = CommDlgExtendedError();
                // result and error keep only the last call, whereas files and flags gain one entry
                // per call, with an empty name for a dialog that chose nothing.
                g_call.files.push_back(g_call.result ? g_call.file : "");
                g_call.flags.push_back(g_call.ofn.Flags);
            }
            return 0;
        });
    }
    // Keys for the text, '.' included.
    void type(const std::string& text) {
        // One key per character keeps the order of typing: "*.txt" goes out as VK_MULTIPLY, 0xBE,
        // then t, x and t.
        for (char c : text) {
            if (c == '.') m_driver.key(0xBE);
            else if (c == '/') m_driver.key(0xBF);
            else if (c == '*') m_driver.key(VK_MULTIPLY);
            else m_driver.type(std::string(1, c));
        }
    }
    void enter_name(const std::string& name) {
        HWND edit = item(edt1);
        SetFocus(edit);
        // Selects all the text present, so that the typed name replaces it instead of being added
        // to it. This is the 16-bit form of the message, with start and end packed in lParam.
        SendMessage(edit, EM_SETSEL, 0, MAKELPARAM(0, 0x7FFF));
        type(name);
        m_driver.key(VK_RETURN);
    }
    static HWND dialog() { return GetActiveWindow(); }
    // Looked up afresh on each use, since the second dialog of a run has windows of its own.
    static HWND item(INT id) { return GetDlgItem(GetActiveWindow(), id); }
    static std::vector<std::string> entries(INT id) {
        std::vector<std::string> out;
        const LRESULT n = SendMessage(item(id), LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < n; ++i) {
            char buffer[256];
            SendMessage(item(id), LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer));
            out.push_back(buffer);
        }
        return out;
    }
    void double_click_entry(INT id, const char* text) {
        // Starting from -1 searches the whole list. The result is negative when the text is not
        // there, which the assertion below catches; that assertion leaves only this helper, not
        // the calling test.
        const LRESULT at =
            SendMessage(item(id), LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
        ASSERT_GE(at, 0) << text;
        RECT r;
        SendMessage(item(id), LB_GETITEMRECT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&r));
        // A point 5 pixels in from the left edge and halfway down the entry. The rectangle is in
        // the list's client coordinates, whereas the driver clicks at screen coordinates.
        POINT p{static_cast<INT>(r.left + 5), static_cast<INT>((r.top + r.bottom) / 2)};
        ClientToScreen(item(id), &p);
        m_driver.double_click(p.x, p.y);
    }
    std::string path(const char* name) { return (m_dir / name).string(); }

    Driver m_driver;
    fs::path m_dir;
    std::string m_cwd, m_initial;
};

TEST_F(FileDialog, TypedNameAndEnterGiveThePathWithItsOffsets) {
    run(false);
    ASSERT_FALSE(m_driver.finished());
    char caption[32];
    GetWindowText(dialog(), caption, sizeof caption);
    EXPECT_STREQ(caption, "Open");
    EXPECT_EQ(entries(lst1), (std::vector<std::string>{"a.bmp", "b.DIB"}));  // the first filter, any case
    EXPECT_EQ(entries(lst2), (std::vector<std::string>{"[..]", "[sub]"}));
    EXPECT_FALSE(IsWindowVisible(item(psh15)));
    EXPECT_TRUE(IsWindowVisible(item(chx1)));
    // This name does not match the chosen filter: the filter limits what is listed, not what may
    // be typed.
    enter_name("c.txt");
    ASSERT_TRUE(m_driver.finished());
    EXPECT_EQ(g_call.result, TRUE);
    EXPECT_EQ(g_call.error, 0u);
    const std::string want = path("c.txt");
    EXPECT_EQ(std::string(g_call.file), want);
    // Both offsets count from the start of the path: "c.txt" is its last 5 characters and "txt"
    // its last 3.
    EXPECT_EQ(g_call.ofn.nFileOffset, want.size() - 5);
    EXPECT_EQ(g_call.ofn.nFileExtension, want.size() - 3);
    EXPECT_STREQ(g_call.title, "c.txt");
    EXPECT_EQ(g_call.ofn.nFilterIndex, 1u);
}

TEST_F(FileDialog, FolderOpensByDoubleClickAndAFileIsPickedFromTheList) {
    run(false);
    double_click_entry(lst2, "[sub]");
    EXPECT_EQ(entries(lst1), (std::vector<std::string>{"d.bmp"}));
    char shown[256];
    GetDlgItemText(dialog(), stc1, shown, sizeof shown);
    EXPECT_EQ(std::string(shown), path("sub"));
    double_click_entry(lst1, "d.bmp");
    ASSERT_TRUE(m_driver.finished());
    EXPECT_EQ(g_call.result, TRUE);
    EXPECT_EQ(std::string(g_call.file), path("sub/d.bmp"));
    char cwd[4096];
    EXPECT_EQ(std::string(getcwd(cwd, sizeof cwd)), path("sub"));  // the folder stays current
}

// Folders are listed by name, without regard to case, whatever order the file system keeps;
// a path too long for its static gives way at a folder, keeping the last ones whole.
TEST_F(FileDialog, FoldersAreSortedAndALongPathGivesWayAtAFolder) {
    const fs::path deep = m_dir / "a folder with a long name" / "and another one" / "Pictures";
    for (const char* name : {"zeta", "Alpha", "mid", "beta", "Omega", "delta", "gamma", "Kappa", "epsilon"})
        fs::create_directories(deep / name);
    m_initial = deep.string();
    // Assigning to m_initial may move its text, so the pointer set in SetUp cannot be relied on
    // any more.
    g_call.ofn.lpstrInitialDir = m_initial.c_str();
    run(false);
    ASSERT_FALSE(m_driver.finished());
    EXPECT_EQ(entries(lst2), (std::vector<std::string>{"[..]", "[Alpha]", "[beta]", "[delta]", "[epsilon]", "[gamma]",
                                                       "[Kappa]", "[mid]", "[Omega]", "[zeta]"}));
    char shown[256];
    GetDlgItemText(dialog(), stc1, shown, sizeof shown);
    const std::string text = shown, tail = "/and another one/Pictures";
    // The shortened form is "/..." followed by the end of the real path from a slash on, so
    // text.substr(4) is the part that was kept.
    EXPECT_EQ(text.substr(0, 5), "/.../") << text;
    EXPECT_TRUE(deep.string().ends_with(text.substr(4))) << text;
    EXPECT_TRUE(text.ends_with("/Pictures")) << text;
    // It fits the static, and one more folder would not.
    HWND st = item(stc1);
    RECT rc;
    GetClientRect(st, &rc);
    HDC hdc = GetDC(st);
    // Widths mean something only in the font the static draws with; a fresh device context has the
    // system font selected.
    SelectObject(hdc, HFONT(static_cast<uint16_t>(SendMessage(st, WM_GETFONT, 0, 0))));
    auto width = [&](const std::string& t) {
        return LOWORD(GetTextExtent(hdc, t.c_str(), static_cast<INT>(t.size())));
    };
    EXPECT_LE(width(text), rc.right);
    // The part of the path that was cut away. With /t/a/b/Pictures shown as /.../Pictures, it is
    // 15 - 13 + 4 = 6 characters, "/t/a/b"; its last folder "/b" put back gives /.../b/Pictures,
    // which must be too wide.
    const std::string rest = deep.string().substr(0, deep.string().size() - text.size() + 4);
    const std::string longer = "/..." + rest.substr(rest.find_last_of('/')) + text.substr(4);
    EXPECT_GT(width(longer), rc.right) << longer;
    ReleaseDC(st, hdc);
}

TEST_F(FileDialog, NoChangeDirPutsTheFolderBackAndEnterOpensAFolderTyped) {
    g_call.ofn.Flags = OFN_NOCHANGEDIR;
    char before[4096];
    ASSERT_TRUE(getcwd(before, sizeof before));
    run(false);
    // A folder's name with Enter opens that folder and keeps the dialog up, so the next name is
    // taken relative to it.
    enter_name("sub");
    ASSERT_FALSE(m_driver.finished());
    EXPECT_EQ(entries(lst1), (std::vector<std::string>{"d.bmp"}));
    enter_name("d.bmp");
    ASSERT_TRUE(m_driver.finished());
    EXPECT_EQ(std::string(g_call.file), path("sub/d.bmp"));
    char after[4096];
    EXPECT_STREQ(getcwd(after, sizeof after), before);
}

TEST_F(FileDialog, FilterComboAndTypedPatternsChangeTheFileList) {
    run(false);
    SetFocus(item(cmb1));
    m_driver.key(VK_DOWN);  // "All Files"
    EXPECT_EQ(entries(lst1), (std::vector<std::string>{"a.bmp", "b.DIB", "c.txt"}));
    char edit[64];
    GetDlgItemText(dialog(), edt1, edit, sizeof edit);
    EXPECT_STREQ(edit, "*.*");
    enter_name("*.txt");
    ASSERT_FALSE(m_driver.finished());
    EXPECT_EQ(entries(lst1), (std::vector<std::string>{"c.txt"}));
    enter_name("a.bmp");
    ASSERT_TRUE(m_driver.finished());
    // The index counts from 1. The typed "*.txt" narrowed the list but left the combo's second
    // filter as the chosen one.
    EXPECT_EQ(g_call.ofn.nFilterIndex, 2u);
}

TEST_F(FileDialog, SaveAppendsTheDefaultExtensionOnlyToANameWithout) {
    g_call.ofn.lpstrDefExt = "bmp";
    // Two dialogs in a row: the first name closes one, and the second name is typed into the next.
    run(true, 2);
    char caption[32];
    GetWindowText(dialog(), caption, sizeof caption);
    EXPECT_STREQ(caption, "Save As");
    enter_name("new");
    enter_name("new.txt");
    ASSERT_TRUE(m_driver.finished());
    EXPECT_EQ(g_call.files, (std::vector<std::string>{path("new.bmp"), path("new.txt")}));
    EXPECT_FALSE(g_call.flags[0] & OFN_EXTENSIONDIFFERENT);
    // The flag reports an extension other than lpstrDefExt: "txt" against "bmp" sets it, while the
    // appended "bmp" does not.
    EXPECT_TRUE(g_call.flags[1] & OFN_EXTENSIONDIFFERENT);
}

TEST_F(FileDialog, FileMustExistRefusesAMissingFileAndCancelReturnsFalse) {
    g_call.ofn.Flags = OFN_FILEMUSTEXIST;
    run(false);
    enter_name("missing.bmp");
    ASSERT_FALSE(m_driver.finished());
    ASSERT_EQ(m_driver.message_boxes().size(), 1u);
    EXPECT_NE(m_driver.message_boxes()[0].find("missing.bmp"), std::string::npos);
    EXPECT_TRUE(IsWindow(item(edt1)));  // still open
    m_driver.key(VK_ESCAPE);
    ASSERT_TRUE(m_driver.finished());
    EXPECT_EQ(g_call.result, FALSE);
    // Zero tells a cancelled dialog from a failed one, as both return FALSE.
    EXPECT_EQ(g_call.error, 0u);
    EXPECT_STREQ(g_call.file, "");
}

TEST_F(FileDialog, OverwritePromptAsksAndNoKeepsTheDialogOpen) {
    g_call.ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
    g_call.ofn.lpstrDefExt = "";
    run(true, 2);
    EXPECT_FALSE(IsWindowVisible(item(chx1)));
    // The answer is set beforehand because the box comes up while Enter is being handled.
    m_driver.answer_message_box(IDNO);
    enter_name("a.bmp");
    ASSERT_FALSE(m_driver.finished());
    ASSERT_EQ(m_driver.message_boxes().size(), 1u);
    EXPECT_NE(m_driver.message_boxes()[0].find("already exists"), std::string::npos);
    m_driver.answer_message_box(IDYES);
    enter_name("a.bmp");
    ASSERT_EQ(g_call.files.size(), 1u);
    EXPECT_EQ(g_call.files[0], path("a.bmp"));
    // A new name is not asked about; a missing folder is refused.
    enter_name("nofolder/x.bmp");
    ASSERT_FALSE(m_driver.finished());
    // One box for the No, one for the Yes and one for the missing folder, which OFN_PATHMUSTEXIST
    // refuses. The new name below must leave the count at 3.
    EXPECT_EQ(m_driver.message_boxes().size(), 3u);
    enter_name("fresh.bmp");
    ASSERT_TRUE(m_driver.finished());
    EXPECT_EQ(m_driver.message_boxes().size(), 3u);
    EXPECT_EQ(g_call.files[1], path("fresh.bmp"));
}

TEST_F(FileDialog, BufferTooSmallFailsWithTheSizeNeeded) {
    g_call.ofn.nMaxFile = 8;
    run(false);
    enter_name("a.bmp");
    ASSERT_TRUE(m_driver.finished());
    EXPECT_EQ(g_call.result, FALSE);
    EXPECT_EQ(g_call.error, static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
    // The size includes the closing zero and comes back in the first two bytes of the buffer, low
    // byte first: a path of 299 characters needs 300, stored as 44 and 1. The uint8_t casts keep
    // bytes above 127 from turning negative.
    const size_t need = path("a.bmp").size() + 1;
    EXPECT_EQ(static_cast<uint8_t>(g_call.file[0]) | (static_cast<uint8_t>(g_call.file[1]) << 8),
              static_cast<int>(need));
}

TEST_F(FileDialog, StructureSizeIsChecked) {
    for (DWORD size : {DWORD(60), DWORD(0), DWORD(kOpenFileNameSize16 + 4)}) {
        g_call.ofn.lStructSize = size;
        // Called directly, without run(): a wrong size is refused before any dialog opens, so
        // there is nothing to drive.
        EXPECT_FALSE(GetOpenFileName(&g_call.ofn));
        EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE)) << size;
    }
    // The native size is taken too (and the dialog runs: Esc cancels it).
    g_call.ofn.lStructSize = sizeof(OPENFILENAME);
    run(false);
    ASSERT_FALSE(m_driver.finished());
    m_driver.key(VK_ESCAPE);
    ASSERT_TRUE(m_driver.finished());
    EXPECT_EQ(g_call.result, FALSE);
    EXPECT_EQ(g_call.error, 0u);
}

TEST(FileDialogHeadless, WithNoUserTheDialogIsCancelled) {
    const int code = win16::testing::run_in_child([] {
        char file[128] = "";
        OPENFILENAME ofn{};
        ofn.lStructSize = kOpenFileNameSize16;
        ofn.lpstrFile = file;
        ofn.nMaxFile = sizeof file;
        ofn.lpstrFilter = kFilter;
        CHECK(!GetOpenFileName(&ofn));
        // The exit code carries the verdict to the parent: 2 means the call returned FALSE but
        // left an error, which is not a cancel.
        return CommDlgExtendedError() == 0 ? 0 : 2;
    });
    EXPECT_EQ(code, 0);
}

TEST(FileNames, FiltersPatternsAndResults) {
    auto filters = win16::commdlg::parse_filters(kFilter);
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(filters[0].m_description, "Bitmaps");
    EXPECT_EQ(win16::commdlg::split_patterns(filters[0].m_patterns), (std::vector<std::string>{"*.BMP", "*.DIB"}));
    // A description without its pattern at the end, and a filter cut off by the limit.
    EXPECT_EQ(win16::commdlg::parse_filters("One\0*.1\0Two\0", 64).size(), 1u);
    // Ten characters hold "Bitmaps", its zero and "*.", so not even the first pair is complete.
    EXPECT_EQ(win16::commdlg::parse_filters(kFilter, 10).size(), 0u);

    // offset is where the file name starts and extension where the text after its last dot starts.
    // With no dot, or nothing after it, extension is the index of the closing zero: 10 for
    // /tmp/noext, 9 for "/tmp/dot.". A dot in a folder name does not count, as /x.y/z shows.
    struct Case {
        const char* path;
        UINT offset, extension;
    } kCases[] = {
        {"/tmp/a.bmp", 5, 7},
        {"/tmp/noext", 5, 10},
        {"/tmp/dot.", 5, 9},
        {"/x.y/z", 5, 6},
    };
    for (const Case& c : kCases) {
        char buffer[32];
        OPENFILENAME ofn{};
        ofn.lpstrFile = buffer;
        ofn.nMaxFile = sizeof buffer;
        ASSERT_EQ(win16::commdlg::write_result(ofn, c.path), win16::commdlg::Written::Ok);
        EXPECT_STREQ(buffer, c.path);
        EXPECT_EQ(ofn.nFileOffset, c.offset) << c.path;
        EXPECT_EQ(ofn.nFileExtension, c.extension) << c.path;
    }
    // Only the first three characters of a default extension are used, so "bmpx" adds ".bmp".
    EXPECT_EQ(win16::commdlg::with_default_extension("/a/b", "bmpx"), "/a/b.bmp");
    EXPECT_EQ(win16::commdlg::with_default_extension("/a.d/b.c", "bmp"), "/a.d/b.c");
    EXPECT_EQ(win16::commdlg::with_default_extension("/a.d/b", "bmp"), "/a.d/b.bmp");
    EXPECT_EQ(win16::commdlg::with_default_extension("/a/b", ""), "/a/b");
}

}  // namespace
