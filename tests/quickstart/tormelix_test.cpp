// TORMELIX end to end: the built program run with WINDIR set to a fresh folder per test,
// and the same start-up in a forked child of this process where the platform's own state
// (its handle table, its fault injection) can be looked at.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <win16/framework.h>
#include <win16/windows.h>

#include "kernel/faults.h"
#include "kernel/handle_table.h"
#include "kernel/loader.h"
#include "support/check.h"
#include "support/files.h"

namespace fs = std::filesystem;

namespace {

using win16::test::read_file;
using win16::test::write_file;

const char kEntryFile[] = "[VELDRA2]\nQuickstart=No Show\n";

std::string without_cr(std::string text) {
    std::erase(text, '\r');
    return text;
}

enum class Display { Unset, Missing };
enum class User { Same, Unprivileged };

class Tormelix : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tormelix-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        chmod(m_root.c_str(), 0755);
        m_windir = m_root / "windows";
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(m_windir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_root, ec);
    }

    fs::path ini() const { return m_windir / "ZEP.INI"; }
    fs::path errors() const { return m_root / "stderr.txt"; }

    // Runs the built program; its exit status, or -1 when it did not exit normally.
    int run(const std::vector<std::string>& args = {}, Display display = Display::Unset, User user = User::Same) {
        std::vector<std::string> env_text;
        for (char** e = environ; *e; ++e) {
            std::string var = *e;
            if (var.rfind("WINDIR=", 0) == 0 || var.rfind("DISPLAY=", 0) == 0) continue;
            env_text.push_back(var);
        }
        env_text.push_back("WINDIR=" + m_windir.string());
        if (display == Display::Missing) env_text.push_back("DISPLAY=:99");

        std::vector<char*> argv{const_cast<char*>(TORMELIX_PATH)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& e : env_text) envp.push_back(e.data());
        envp.push_back(nullptr);

        fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            alarm(30);  // a program that never ends fails the test instead of hanging it
            if (FILE* err = std::fopen(errors().c_str(), "w")) dup2(fileno(err), 2);
            if (user == User::Unprivileged && geteuid() == 0) {
                // Permissions bind root only through another user.
                const passwd* nobody = getpwnam("nobody");
                if (nobody == nullptr || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) _exit(125);
            }
            execve(argv[0], argv.data(), envp.data());
            _exit(126);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path m_root;
    fs::path m_windir;
};

TEST_F(Tormelix, MissingFileIsCreatedWithJustTheEntryAndASecondRunChangesNothing) {
    fs::create_directories(m_windir);
    ASSERT_EQ(run(), 0);
    std::string first = read_file(ini());
    EXPECT_EQ(without_cr(first), kEntryFile);
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(read_file(ini()), first);
}

TEST_F(Tormelix, MissingWindowsDirectoryIsCreated) {
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(without_cr(read_file(ini())), kEntryFile);
}

TEST_F(Tormelix, OtherSectionsKeysAndCommentsSurviveByteForByte) {
    fs::create_directories(m_windir);
    const std::string before =
        "; settings of the suite\r\n"
        "[Options]\r\n"
        "Colour = blue  \r\n"
        "\r\n"
        "[veldra2]\r\n"
        "; keep this comment\r\n"
        "Splash=1\r\n"
        "QUICKSTART=Show\r\n"
        "Tail=x\r\n"
        "[Last]\r\n"
        "k=v";
    write_file(ini(), before);
    ASSERT_EQ(run(), 0);
    std::string after = read_file(ini());
    // Only the entry's own line differs; the key keeps the file's section and spelling or
    // takes the program's, as the profile writer decides, but its value is the new one.
    size_t at = before.find("QUICKSTART=Show\r\n");
    ASSERT_GE(after.size(), at);
    EXPECT_EQ(after.substr(0, at), before.substr(0, at));
    std::string rest = after.substr(at);
    size_t eol = rest.find("\r\n");
    ASSERT_NE(eol, std::string::npos);
    std::string line = rest.substr(0, eol);
    EXPECT_TRUE(line == "QUICKSTART=No Show" || line == "Quickstart=No Show") << line;
    EXPECT_EQ(rest.substr(eol), before.substr(at + std::string("QUICKSTART=Show").size()));
}

TEST_F(Tormelix, CommandLineAndDisplayChangeNothing) {
    fs::create_directories(m_windir);
    struct Case {
        std::vector<std::string> args;
        Display display;
    };
    const Case cases[] = {
        {{}, Display::Unset},
        {{}, Display::Missing},  // a display that does not exist is never opened
        {{"/show", "C:\\OTHER.INI", "--help"}, Display::Unset},
        {{"[VELDRA2]", "Quickstart=Show"}, Display::Missing},
    };
    for (const Case& c : cases) {
        fs::remove(ini());
        EXPECT_EQ(run(c.args, c.display), 0);
        EXPECT_EQ(without_cr(read_file(ini())), kEntryFile);
    }
}

TEST_F(Tormelix, AnIniReaderReadsTheEntryBack) {
    fs::create_directories(m_windir);
    write_file(ini(), "[Other]\nkey=1\n");
    ASSERT_EQ(run(), 0);
    std::string command =
        "python3 -c \"import configparser, sys; c = configparser.ConfigParser(); "
        "c.optionxform = str; c.read(sys.argv[1]); "
        "print(c['VELDRA2']['Quickstart'] + '|' + c['Other']['key'])\" '" +
        ini().string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char out[256] = "";
    size_t n = fread(out, 1, sizeof out - 1, pipe);
    out[n] = '\0';
    ASSERT_EQ(pclose(pipe), 0) << out;
    EXPECT_STREQ(out, "No Show|1\n");
}

TEST_F(Tormelix, ReadOnlyFileOrFolderKeepsTheFileAndFailsTheRun) {
    struct Case {
        const char* name;
        fs::perms file_perms;
        fs::perms folder_perms;
    };
    const Case cases[] = {
        {"read-only file", fs::perms(0444), fs::perms(0777)},
        {"read-only folder", fs::perms(0644), fs::perms(0555)},
    };
    const std::string before = "[VELDRA2]\r\nQuickstart=Show\r\n";
    for (const Case& c : cases) {
        fs::create_directories(m_windir);
        fs::permissions(m_windir, fs::perms(0777));
        fs::remove(ini());
        write_file(ini(), before);
        fs::permissions(ini(), c.file_perms);
        fs::permissions(m_windir, c.folder_perms);
        int status = run({}, Display::Unset, User::Unprivileged);
        if (status == 125) GTEST_SKIP() << "no unprivileged user to run as";
        if (status == 126) GTEST_SKIP() << "the program cannot be started as that user here";
        EXPECT_NE(status, 0) << c.name;
        EXPECT_NE(status, -1) << c.name << ": the program crashed";
        EXPECT_EQ(read_file(ini()), before) << c.name;
        EXPECT_NE(
            read_file(errors()).find("could not write Quickstart=No Show into section [VELDRA2] of " + ini().string()),
            std::string::npos)
            << c.name << ": " << read_file(errors());
        fs::permissions(m_windir, fs::perms(0777));
    }
}

// ---------------------------------------------------------------------------------------
// In-process: the program's objects are linked into this test, so the start-up runs here
// (in a child, for a fresh platform) and the platform's state can be checked afterwards.

int start_in_child(const fs::path& windir, const std::function<void()>& before) {
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        alarm(30);
        setenv("WINDIR", windir.c_str(), 1);
        unsetenv("DISPLAY");
        before();
        char arg0[] = "tormelix";
        char arg1[] = "some text";
        char* argv[] = {arg0, arg1, nullptr};
        int result = win16::start_program(win16_module, 2, argv, WinMain);
        // The desktop is the one window there may be (made here if nothing made it).
        GetDesktopWindow();
        if (win16::HandleTable::instance().count(win16::HandleKind::Window) != 1) _exit(100);
        _exit(result & 0xFF);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(Tormelix, NoWindowIsLeftAndTheExitCodeIsZero) {
    EXPECT_EQ(start_in_child(m_windir, [] {}), 0);
    EXPECT_EQ(without_cr(read_file(ini())), kEntryFile);
}

TEST_F(Tormelix, AFailedWriteLeavesTheFileAndEndsWithAFailureCode) {
    // The disk fills up on the first or the second line of the new file.
    for (uint32_t nth : {1u, 2u}) {
        fs::create_directories(m_windir);
        const std::string before = "[A]\nx=1\n[VELDRA2]\nQuickstart=Show\n";
        write_file(ini(), before);
        // WIN.INI is there already, so the injected fault hits the write of ZEP.INI.
        write_file(m_windir / "WIN.INI", "[windows]\n");
        int status = start_in_child(m_windir, [nth] { win16::fail_nth_file_write(nth); });
        EXPECT_NE(status, 0) << nth;
        EXPECT_NE(status, 100) << nth;
        EXPECT_NE(status, -1) << nth;
        EXPECT_EQ(read_file(ini()), before) << nth;
    }
}

// The program never opens its document, but its template must be able to: File New
// through the application's command map makes the frame, document and view of the
// program's classes from its resources (menu, icon and strings of id 2).
int check_template_path() {
    HINSTANCE instance = win16::register_module(win16_module, "tormelix");
    win16::set_current_instance(instance);
    char cmd[] = "";
    CHECK(AfxWinInit(instance, HINSTANCE(), cmd, SW_SHOWNORMAL));
    CWinApp* app = AfxGetApp();
    CHECK(app != nullptr);
    CHECK(std::string(app->m_pszAppName) == "Tormelix Windows Application");
    CHECK(app->InitInstance());
    CHECK(app->m_pMainWnd == nullptr);
    CHECK(app->GetDocTemplates().size() == 1);
    CDocTemplate* t = app->GetDocTemplates().front();
    CHECK(t->GetResourceID() == 2);
    CHECK(std::string(t->m_pDocClass->m_lpszClassName) == "CTormelixDoc");
    CHECK(std::string(t->m_pFrameClass->m_lpszClassName) == "CMainFrame");
    CHECK(std::string(t->m_pViewClass->m_lpszClassName) == "CTormelixView");

    CHECK(app->OnCmdMsg(ID_FILE_NEW, 0));
    CWnd* main = app->m_pMainWnd;
    CHECK(main != nullptr);
    CHECK(main->IsKindOf(CRuntimeClass::FromName("CMainFrame")));
    auto* frame = static_cast<CFrameWnd*>(main);
    CDocument* doc = frame->GetActiveDocument();
    CHECK(doc != nullptr);
    CHECK(doc->IsKindOf(CRuntimeClass::FromName("CTormelixDoc")));
    CHECK(doc->GetTitle() == "Tormel");
    CHECK(frame->GetActiveView()->IsKindOf(CRuntimeClass::FromName("CTormelixView")));
    char text[64] = "";
    GetWindowText(frame->m_hWnd, text, sizeof text);
    CHECK(std::string(text) == "Tormelix Windows Application");
    CHECK(GetClassWord(frame->m_hWnd, GCW_HICON) != 0);

    HMENU menu = GetMenu(frame->m_hWnd);
    CHECK(menu);
    CHECK(GetMenuItemCount(menu) == 3);
    GetMenuString(menu, 2, text, sizeof text, MF_BYPOSITION);
    CHECK(std::string(text) == "&Help");
    HMENU file = GetSubMenu(menu, 0);
    CHECK(GetMenuItemCount(file) == 8);
    CHECK(GetMenuItemID(file, 7) == ID_APP_EXIT);
    CHECK(GetMenuState(file, ID_FILE_MRU_FILE1, MF_BYCOMMAND) & MF_GRAYED);

    // The About command is the application's; the Exit command closes the main window.
    CHECK(app->OnCmdMsg(ID_APP_ABOUT, 0));
    SendMessage(frame->m_hWnd, WM_COMMAND, ID_APP_EXIT, 0);
    CHECK(app->m_pMainWnd == nullptr);
    CHECK(app->Run() == 0);
    return 0;
}

TEST_F(Tormelix, TheTemplateMakesFrameDocumentAndViewFromTheResources) {
    EXPECT_EQ(start_in_child(m_windir, [] { _exit(check_template_path()); }), 0);
}

}  // namespace
