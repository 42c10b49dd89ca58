// The viewer's own file dialog, driven as a user drives it: the lists of a pattern list,
// typed patterns, directories and drives chosen or typed, OK with a file name and its
// extension rules, the options of the flags, the format panel and its radio buttons, and
// Cancel.  Each scenario runs in a child process on a fresh folder tree (dlgopen_fixture.h).
#include <gtest/gtest.h>

#include "dlgopen_fixture.h"

namespace win16::test {
namespace {

using win16::testing::Driver;
using win16::testing::run_in_child;
using Names = std::vector<std::string>;

TEST(DlgOpen, ListsThePatternsAndTakesATypedPatternList) {
    const int rc = run_in_child([] {
        DlgTree tree;
        Driver d;
        std::vector<DlgRun> runs(1);
        start_dialogs(d, runs);
        HWND dlg = GetActiveWindow();
        CHECK(text_of(dlg) == "File Open");
        CHECK(field(dlg) == "*.BMP; *.DIB");
        CHECK(items(dlg, IDD_FILES) == (Names{"a.bmp", "a_rather_long_file_name_here.bmp", "b.dib"}));
        CHECK(items(dlg, IDD_DIRS) == (Names{"[-c-]", "[..]", "[my.dir]", "[sub]"}));
        CHECK(text_of(GetDlgItem(dlg, IDD_PATH)) == tree.cwd());
        CHECK(GetFocus() == GetDlgItem(dlg, IDD_FILENAME));

        // Typing over the selected field replaces it; a pattern list stays in the dialog.
        d.type("*.rle;  *.TXT ;x*.none");
        d.key(VK_RETURN);
        CHECK(IsWindow(dlg));
        CHECK(items(dlg, IDD_FILES) == (Names{"c.rle", "notes.txt"}));
        CHECK(field(dlg) == "*.rle;  *.TXT ;x*.none");

        // A pattern longer than a DOS name, and one with a long native directory part.
        enter(d, dlg, "a_rather_long_file*.bmp");
        CHECK(items(dlg, IDD_FILES) == (Names{"a_rather_long_file_name_here.bmp"}));
        enter(d, dlg, (tree.root / "sub" / "*.bmp").string());
        CHECK(tree.cwd() == (tree.root / "sub").string());
        CHECK(items(dlg, IDD_FILES) == (Names{"s1.bmp"}));
        CHECK(field(dlg) == "*.bmp");

        d.key(VK_ESCAPE);
        CHECK(d.finished());
        CHECK(runs[0].result == 0);
        CHECK(std::string(runs[0].extOut) == "*.bmp");
        CHECK(runs[0].canaries_intact());
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

TEST(DlgOpen, DirectoriesAndDrivesChosenOrTyped) {
    const int rc = run_in_child([] {
        DlgTree tree;
        Driver d;
        std::vector<DlgRun> runs(1);
        start_dialogs(d, runs);
        HWND dlg = GetActiveWindow();

        // A double click on a directory takes it at once.
        CHECK(double_click_item(d, dlg, IDD_DIRS, "[sub]"));
        CHECK(tree.cwd() == (tree.root / "sub").string());
        CHECK(items(dlg, IDD_FILES) == (Names{"s1.bmp"}));
        CHECK(text_of(GetDlgItem(dlg, IDD_PATH)) == tree.cwd());
        CHECK(field(dlg) == "*.BMP; *.DIB");

        // The parent entry puts ".." in the field; OK takes it.
        CHECK(click_item(d, dlg, IDD_DIRS, "[..]"));
        CHECK(field(dlg) == "..");
        d.key(VK_RETURN);
        CHECK(tree.cwd() == tree.root.string());
        CHECK(items(dlg, IDD_FILES).size() == 3);

        // The drive: letter, colon and a dot; OK lists its current directory.
        CHECK(click_item(d, dlg, IDD_DIRS, "[-c-]"));
        CHECK(field(dlg) == "c:.");
        d.key(VK_RETURN);
        CHECK(tree.cwd() == tree.root.string());
        CHECK(items(dlg, IDD_FILES).size() == 3);

        // Typed: a directory with a trailing separator, a drive and directory, a pattern
        // whose only separator follows the drive's colon (the current directory).
        enter(d, dlg, "my.dir\\");
        CHECK(tree.cwd() == (tree.root / "my.dir").string());
        CHECK(items(dlg, IDD_FILES) == (Names{"pic.bmp"}));
        enter(d, dlg, "C:" + (tree.root / "sub").string());
        CHECK(tree.cwd() == (tree.root / "sub").string());
        enter(d, dlg, "c:\\*.bmp");
        CHECK(tree.cwd() == (tree.root / "sub").string());
        CHECK(items(dlg, IDD_FILES) == (Names{"s1.bmp"}));

        // The root can be typed: its separator is kept.
        enter(d, dlg, "/");
        CHECK(tree.cwd() == "/");
        CHECK(IsWindow(dlg));

        d.key(VK_ESCAPE);
        CHECK(runs[0].result == 0);
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

// OK with a file name, once a run: the default extension, the path returned, failures.
TEST(DlgOpen, OkOpensTheNameWithItsExtensionRules) {
    const int rc = run_in_child([] {
        DlgTree tree;
        struct Case {
            const char* typed;
            const char* opened;  // the file expected open (relative to the tree), or null
            const char* tried;   // with no file: the name left in the buffer
        };
        const Case cases[] = {
            {"a", "a.bmp", nullptr},      // the first pattern's extension
            {"b.dib", "b.dib", nullptr},  // its own extension
            {".\\a", "a.bmp", nullptr},   // a leading relative part has no extension
            {"sub/s1", "sub/s1.bmp", nullptr},
            {"my.dir/pic", "my.dir/pic.bmp", nullptr},  // a dot in a directory is no extension
            {"missing", nullptr, "MISSING.BMP"},
            {"d:", nullptr, "D:.BMP"},  // no such drive: taken as a name
            {"nodir\\x.bmp", nullptr, "NODIR\\X.BMP"},
        };
        Driver d;
        std::vector<DlgRun> runs(std::size(cases));
        start_dialogs(d, runs);
        for (const Case& c : cases) {
            HWND dlg = GetActiveWindow();
            CHECK(GetDlgItem(dlg, IDD_FILENAME));
            enter(d, dlg, c.typed);
            CHECK(!IsWindow(dlg));
        }
        CHECK(d.finished());
        for (size_t i = 0; i < std::size(cases); ++i) {
            const DlgRun& r = runs[i];
            CHECK(r.canaries_intact());
            if (!cases[i].opened) {
                CHECK(r.result == HFILE_ERROR);
                CHECK(std::string(r.nameOut) == cases[i].tried);
                continue;
            }
            CHECK(r.result > 0);
            CHECK(std::filesystem::equivalent(r.nameOut, tree.root / cases[i].opened));
            char first[16] = "";
            CHECK(_lread(r.result, first, sizeof first) == std::strlen(cases[i].opened));
            CHECK(std::string(first, std::strlen(cases[i].opened)) == cases[i].opened);
            CHECK(_lclose(r.result) == 0);
        }
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

TEST(DlgOpen, OptionsOfTheFlags) {
    const int rc = run_in_child([] {
        DlgTree tree;
        Driver d;
        std::vector<DlgRun> runs(4);
        runs[0].flags = DLGOPEN_SAVE | OF_CREATE | OF_WRITE;
        runs[0].name = "b.dib";
        runs[0].title = "Save Bitmap";
        runs[1].flags = DLGOPEN_SAVE | DLGOPEN_OPEN | DLGOPEN_NOFORMAT;
        runs[1].name = "c.rle";
        runs[2].flags = DLGOPEN_NOSHOWSPEC | DLGOPEN_MUSTOPEN;
        runs[3].title = "";
        start_dialogs(d, runs);

        // Save: the given name is in the field and selected in the list.
        HWND dlg = GetActiveWindow();
        CHECK(text_of(dlg) == "Save Bitmap");
        CHECK(text_of(GetDlgItem(dlg, IDOK)) == "&Save");
        CHECK(field(dlg) == "b.dib");
        HWND files = GetDlgItem(dlg, IDD_FILES);
        char selected[64] = "";
        SendMessage(files, LB_GETTEXT, static_cast<WPARAM>(SendMessage(files, LB_GETCURSEL, 0, 0)),
                    reinterpret_cast<LPARAM>(selected));
        CHECK(std::string(selected) == "b.dib");
        CHECK(IsWindowEnabled(GetDlgItem(dlg, IDD_FORMAT)));
        // The OpenFile style of the flags' low word: a new file is made.
        enter(d, dlg, "new");
        CHECK(runs[0].result > 0);
        CHECK(_lwrite(runs[0].result, "xy", 2) == 2);
        CHECK(_lclose(runs[0].result) == 0);
        CHECK(std::filesystem::file_size(tree.root / "NEW.BMP") == 2);

        // "&Open" wins over "&Save", which still puts the name in; Format>> disabled.
        dlg = GetActiveWindow();
        CHECK(text_of(GetDlgItem(dlg, IDOK)) == "&Open");
        CHECK(!IsWindowEnabled(GetDlgItem(dlg, IDD_FORMAT)));
        CHECK(field(dlg) == "c.rle");
        d.key(VK_ESCAPE);
        CHECK(runs[1].result == 0);

        // Empty field: OK is disabled and Enter does nothing; typing enables it, erasing
        // disables it again.  A directory taken empties the field.
        dlg = GetActiveWindow();
        CHECK(field(dlg).empty());
        CHECK(!IsWindowEnabled(GetDlgItem(dlg, IDOK)));
        d.key(VK_RETURN);
        CHECK(IsWindow(dlg));
        d.type("s");
        CHECK(IsWindowEnabled(GetDlgItem(dlg, IDOK)));
        d.key(VK_BACK);
        CHECK(!IsWindowEnabled(GetDlgItem(dlg, IDOK)));
        d.type("sub");
        d.key(VK_RETURN);
        CHECK(tree.cwd() == (tree.root / "sub").string());
        CHECK(field(dlg).empty());
        // A file that cannot be opened beeps and keeps the dialog.
        const int before = beeps(d);
        enter(d, dlg, "missing");
        CHECK(IsWindow(dlg));
        CHECK(beeps(d) == before + 1);
        CHECK(std::string(runs[2].nameOut) == "MISSING.BMP");
        enter(d, dlg, "s1");
        CHECK(runs[2].result > 0);
        CHECK(_lclose(runs[2].result) == 0);

        // An empty title keeps the template's caption; the system menu's Close is Cancel.
        dlg = GetActiveWindow();
        CHECK(text_of(dlg) == "File Open");
        CHECK(text_of(GetDlgItem(dlg, IDOK)) == "Ok");
        PostMessage(dlg, WM_SYSCOMMAND, SC_CLOSE, 0);
        d.run_until_idle();
        CHECK(d.finished());
        CHECK(runs[3].result == 0);
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

// A pattern list with a directory part: that directory is listed and made current, and the
// list keeps its patterns, which give the field and the default extension.
TEST(DlgOpen, StartingPatternWithADirectoryPart) {
    const int rc = run_in_child([] {
        DlgTree tree;
        Driver d;
        std::vector<DlgRun> runs(1);
        runs[0].ext = "sub\\*.bmp;*.dib";
        start_dialogs(d, runs);
        HWND dlg = GetActiveWindow();
        CHECK(tree.cwd() == (tree.root / "sub").string());
        CHECK(items(dlg, IDD_FILES) == (Names{"s1.bmp"}));
        CHECK(field(dlg) == "*.bmp;*.dib");
        enter(d, dlg, "s1");
        CHECK(runs[0].result > 0);
        CHECK(std::filesystem::equivalent(runs[0].nameOut, tree.root / "sub" / "s1.bmp"));
        CHECK(std::string(runs[0].extOut) == "*.bmp;*.dib");
        CHECK(_lclose(runs[0].result) == 0);
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

// The format panel: Format>> toggles the width, RLE 4 and RLE 8 allow one depth each, RGB
// all, and OK reads the buttons back into the option word.
TEST(DlgOpen, FormatPanelAndOptionWord) {
    const int rc = run_in_child([] {
        DlgTree tree;
        Driver d;
        std::vector<DlgRun> runs(3);
        runs[0].opt = FOPT_8BPP | FOPT_RGB | 0x0100;  // a bit without a control
        runs[1].opt = FOPT_24BPP | FOPT_RLE8;
        runs[1].tmpl = "XDLGOPENBOX";
        runs[2].opt = FOPT_1BPP | FOPT_RLE4;
        start_dialogs(d, runs);

        HWND dlg = GetActiveWindow();
        auto width = [&] {
            RECT r;
            GetWindowRect(dlg, &r);
            return r.right - r.left;
        };
        auto edge = [&](INT id) {
            RECT r, rd;
            GetWindowRect(GetDlgItem(dlg, id), &r);
            GetWindowRect(dlg, &rd);
            return r.left - rd.left;
        };
        auto checked = [&](WORD bit) { return IsDlgButtonChecked(dlg, format_control(bit)) != 0; };
        auto enabled = [&](WORD bit) { return IsWindowEnabled(GetDlgItem(dlg, format_control(bit))) != 0; };

        CHECK(width() == edge(IDD_COLLAPSED));
        CHECK(checked(FOPT_8BPP) && checked(FOPT_RGB) && !checked(FOPT_4BPP) && !checked(FOPT_RLE4));
        click(d, dlg, IDD_FORMAT);
        CHECK(width() == edge(IDD_EXPANDED));

        // RLE 4 with 8 bpp checked: 4 bpp takes the check, 1, 8 and 24 bpp are disabled.
        click(d, dlg, format_control(FOPT_RLE4));
        CHECK(checked(FOPT_RLE4) && !checked(FOPT_RGB));
        CHECK(checked(FOPT_4BPP) && !checked(FOPT_8BPP));
        CHECK(enabled(FOPT_4BPP) && !enabled(FOPT_1BPP) && !enabled(FOPT_8BPP) && !enabled(FOPT_24BPP));
        // RLE 8: only 8 bpp, which takes the check from 4 bpp.
        click(d, dlg, format_control(FOPT_RLE8));
        CHECK(checked(FOPT_8BPP) && !checked(FOPT_4BPP));
        CHECK(enabled(FOPT_8BPP) && !enabled(FOPT_1BPP) && !enabled(FOPT_4BPP) && !enabled(FOPT_24BPP));
        // RGB enables every depth and keeps the check where it is.
        click(d, dlg, format_control(FOPT_RGB));
        CHECK(enabled(FOPT_1BPP) && enabled(FOPT_4BPP) && enabled(FOPT_8BPP) && enabled(FOPT_24BPP));
        CHECK(checked(FOPT_8BPP));
        click(d, dlg, format_control(FOPT_24BPP));
        CHECK(checked(FOPT_24BPP) && !checked(FOPT_8BPP));
        click(d, dlg, IDD_FORMAT);
        CHECK(width() == edge(IDD_COLLAPSED));
        enter(d, dlg, "a");
        CHECK(runs[0].result > 0);
        CHECK(runs[0].optOut == (FOPT_24BPP | FOPT_RGB));
        _lclose(runs[0].result);

        // The small template has no RLE 8: its bit is cleared after OK; "RLE" is RLE 4.
        dlg = GetActiveWindow();
        CHECK(!GetDlgItem(dlg, format_control(FOPT_RLE8)));
        CHECK(text_of(GetDlgItem(dlg, format_control(FOPT_RLE4))) == "RLE");
        CHECK(width() == edge(IDD_COLLAPSED));
        click(d, dlg, IDD_FORMAT);
        CHECK(width() == edge(IDD_EXPANDED));
        click(d, dlg, format_control(FOPT_RLE4));
        CHECK(checked(FOPT_4BPP) && !checked(FOPT_24BPP) && !enabled(FOPT_24BPP));
        enter(d, dlg, "a");
        CHECK(runs[1].optOut == (FOPT_4BPP | FOPT_RLE4));
        _lclose(runs[1].result);

        // The start shows the word as given, even a combination the compression forbids;
        // Cancel leaves the word as it was.
        dlg = GetActiveWindow();
        CHECK(checked(FOPT_1BPP) && checked(FOPT_RLE4) && enabled(FOPT_1BPP));
        click(d, dlg, IDD_FORMAT);
        click(d, dlg, format_control(FOPT_RGB));
        click(d, dlg, IDCANCEL);
        CHECK(d.finished());
        CHECK(runs[2].result == 0);
        CHECK(runs[2].optOut == (FOPT_1BPP | FOPT_RLE4));
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

// Every name the dialog copies stays inside its buffer.
TEST(DlgOpen, LongNamesStayInsideTheBuffers) {
    const int rc = run_in_child([] {
        DlgTree tree;
        Driver d;
        std::vector<DlgRun> runs(2);
        start_dialogs(d, runs);

        // A typed name over 127 characters is cut to 127, then given its extension.
        HWND dlg = GetActiveWindow();
        enter(d, dlg, std::string(300, 'n'));
        CHECK(runs[0].result == HFILE_ERROR);
        CHECK(std::string(runs[0].nameOut) == std::string(DLGOPEN_CCHNAME - 1, 'N') + ".BMP");
        CHECK(runs[0].canaries_intact());

        // A long pattern list: the pattern buffer holds it whole up to 127 characters.
        dlg = GetActiveWindow();
        std::string patterns = "*.bmp";
        while (patterns.size() < 200) patterns += ";*.zzzzzzzzzz";
        enter(d, dlg, patterns);
        CHECK(items(dlg, IDD_FILES) == (Names{"a.bmp", "a_rather_long_file_name_here.bmp"}));
        CHECK(std::strlen(runs[1].extOut) == DLGOPEN_CCHNAME - 1);
        CHECK(runs[1].canaries_intact());
        // A long list item goes into the field whole.
        CHECK(click_item(d, dlg, IDD_FILES, "a_rather_long_file_name_here.bmp"));
        CHECK(field(dlg) == "a_rather_long_file_name_here.bmp");
        d.key(VK_RETURN);
        CHECK(runs[1].result > 0);
        _lclose(runs[1].result);
        CHECK(d.finished());
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace win16::test
