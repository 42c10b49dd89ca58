// The file dialog's name helpers on their own: the default extension of AddExt and its
// bound, the wild-card test, and CHDIR over the kernel's drive and directory services.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dlgopen_fixture.h"
#include "viewer/dlgopena.h"

namespace win16::test {
namespace {

TEST(DlgOpenNames, AddExtGivesTheFirstPatternsExtensionToANameWithoutOne) {
    struct Case {
        const char* name;
        const char* ext;
        const char* expected;
    };
    const Case cases[] = {
        {"A", "*.BMP; *.DIB", "A.BMP"},
        {"A.DIB", "*.BMP", "A.DIB"},    // its own extension
        {"A.", "*.BMP", "A."},          // an empty one is its own too
        {".\\A", "*.BMP", ".\\A.BMP"},  // leading relative parts are no extension
        {"..\\A", "*.BMP", "..\\A.BMP"},
        {"../A", "*.BMP", "../A.BMP"},
        {"..\\..\\A", "*.BMP", "..\\..\\A.BMP"},
        {"..\\B.RLE", "*.BMP", "..\\B.RLE"},
        {"MY.DIR\\A", "*.BMP", "MY.DIR\\A.BMP"},  // a dot in a directory is no extension
        {"/tmp/a.b/C", "*.RLE;*.BMP", "/tmp/a.b/C.RLE"},
        {"A", "*", "A"},  // no "." in the patterns: nothing to add
        {"A", "PIC.BMP", "A.BMP"},
        {"A", "*.*", "A"},  // a wild extension is none
        {"A", "*.B?P", "A"},
        {"A", "*.abcdefghijklmnopqr", "A.abcdefghijklmnopqr"},  // 19 characters fit
        {"A", "*.abcdefghijklmnopqrs", "A"},                    // 20 do not
    };
    for (const Case& c : cases) {
        char buffer[DLGOPEN_CBNAMEBUF];
        lstrcpy(buffer, c.name);
        EXPECT_TRUE(AddExt(buffer, c.ext, sizeof buffer)) << c.name << " " << c.ext;
        EXPECT_STREQ(buffer, c.expected) << c.name << " " << c.ext;
    }
}

TEST(DlgOpenNames, AddExtNeverWritesPastTheBuffer) {
    char buffer[8 + 4] = "ABCDEFG";  // 7 characters and the terminator in the first 8
    std::memset(buffer + 8, 'Z', 4);
    EXPECT_FALSE(AddExt(buffer, "*.BMP", 8));
    EXPECT_STREQ(buffer, "ABCDEFG");
    EXPECT_EQ(std::string(buffer + 8, 4), "ZZZZ");
    char fits[12] = "ABCDEFG";  // 7 + ".BMP" + terminator = 12
    EXPECT_TRUE(AddExt(fits, "*.BMP", sizeof fits));
    EXPECT_STREQ(fits, "ABCDEFG.BMP");
}

// A pattern list longer than the pattern buffer is refused before any dialog is made.
TEST(DlgOpenNames, TheOpenerRefusesAPatternListTooLongForItsBuffer) {
    char ext[DLGOPEN_CBEXTBUF + 1];
    std::memset(ext, 'e', DLGOPEN_CBEXTBUF);
    ext[DLGOPEN_CBEXTBUF] = '\0';
    char name[DLGOPEN_CBNAMEBUF] = "";
    WORD opt = FOPT_RGB;
    EXPECT_EQ(DlgOpenFile(HINSTANCE(), HWND(), "DLGOPENBOX", 0, ext, name, &opt, nullptr), HFILE_ERROR);
    EXPECT_EQ(opt, FOPT_RGB);
    EXPECT_EQ(FindWindow(nullptr, "File Open"), HWND());
}

TEST(DlgOpenNames, FSearchSpecFindsWildCards) {
    EXPECT_TRUE(FSearchSpec("*.BMP"));
    EXPECT_TRUE(FSearchSpec("A?.BMP"));
    EXPECT_TRUE(FSearchSpec("SUB\\A.BMP;*.DIB"));
    EXPECT_FALSE(FSearchSpec("A.BMP"));
    EXPECT_FALSE(FSearchSpec(""));
}

TEST(DlgOpenNames, ChdirChangesDriveAndDirectory) {
    const int rc = testing::run_in_child([] {
        DlgTree tree;
        const std::string root = tree.cwd(), sub = (tree.root / "sub").string();
        struct Case {
            std::string path;
            BOOL expected;
            std::string cwd;  // afterwards
        };
        const Case cases[] = {
            {"c:", TRUE, root},  // the drive alone: its directory stays
            {"C:sub", TRUE, sub},      {"..", TRUE, root},      {"sub", TRUE, sub},
            {"c:" + root, TRUE, root}, {"d:", FALSE, root},      // no such drive
            {"d:sub", FALSE, root},    {"c:nope", FALSE, root},  // the drive exists, the directory does not
            {"nope", FALSE, root},     {"a.bmp", FALSE, root},   // a file is no directory
            {"", FALSE, root},         {"1:sub", FALSE, root},   // no letter, no drive
            {"c:\\", TRUE, "/"},
        };
        for (const Case& c : cases) {
            if (CHDIR(c.path.c_str()) != c.expected || tree.cwd() != c.cwd) {
                std::fprintf(stderr, "CHDIR(\"%s\") gave a wrong result or left %s\n", c.path.c_str(),
                             tree.cwd().c_str());
                return 1;
            }
        }
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace win16::test
