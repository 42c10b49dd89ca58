// The framework's start-up and run loop, each case in a child process (one application
// object per process, and a fresh message queue): the order of InitApplication,
// InitInstance, Run and ExitInstance, the quit rule for a program without a main window,
// the exit codes, and the application name taken from the module's resources.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include <win16/framework.h>

#include "framework/framework_fixture.h"
#include "kernel/loader.h"
#include "support/check.h"

namespace {

using win16::test::in_child;

// The program's table overlaps the framework's on purpose: it replaces AFX_IDS_ALLFILTER but has
// no AFX_IDS_UNTITLED, so the string lookup test can tell which side answered.
const win16::StringResource kStrings[] = {
    {AFX_IDS_APP_TITLE, "Framework Test Title"},
    {AFX_IDS_ALLFILTER, "Every File"},  // the program's own text for a framework string
};
const win16::StringTable kStringTable = kStrings;
// The entry holds the address of kStringTable, so that table must live as long as the modules that
// use it.
const win16::ModuleResource kResources[] = {{RT_STRING, MAKEINTRESOURCE(1), &kStringTable}};
const win16::ModuleDefinition kTitledModule = {"FWTEST", "framework test", 1024, 4096, {}, kResources};
const win16::ModuleDefinition kBareModule = {"FWBARE", "framework test", 1024, 4096, {}, {}};

// Picks what InitInstance returns. Fails also serves tests that only need start-up done, since
// AfxWinMain then returns without entering the message loop.
enum class Init { Succeeds, Fails };

// Each override appends its word and a trailing space to m_log, so comparing the whole string
// checks the order of the calls and that none is missing or repeated.
class CTestApp : public CWinApp {
public:
    explicit CTestApp(Init init, LPCSTR name = nullptr) : CWinApp(name), m_init(init) {}
    BOOL InitApplication() override {
        m_log += "app ";
        return TRUE;
    }
    BOOL InitInstance() override {
        m_log += "instance ";
        // The quit message waits in the queue until Run's loop fetches it. Zero is a valid exit
        // code, so only a negative value means that nothing is posted.
        if (m_quit_code >= 0) PostQuitMessage(m_quit_code);
        return m_init == Init::Succeeds;
    }
    INT Run() override {
        m_log += "run ";
        return CWinApp::Run();
    }
    INT ExitInstance() override {
        m_log += "exit ";
        return CWinApp::ExitInstance();
    }

    Init m_init;
    // Set it before AfxWinMain, because InitInstance reads it.
    INT m_quit_code = -1;
    std::string m_log;
};

// Registers the module and makes it current. Used as an argument of AfxWinMain, it finishes before
// the framework starts, so names and strings are looked up in this module.
HINSTANCE start(const win16::ModuleDefinition& def, const char* path) {
    HINSTANCE instance = win16::register_module(def, path);
    win16::set_current_instance(instance);
    return instance;
}

TEST(StartUp, NoMainWindowUnderUserControlQuitsAtOnceWithCodeZero) {
    EXPECT_EQ(in_child([] {
                  CTestApp app(Init::Succeeds);
                  HINSTANCE instance = start(kTitledModule, "/opt/fw/fwtest.exe");
                  char cmd[] = "ignored words";
                  INT result = AfxWinMain(instance, HINSTANCE(), cmd, SW_SHOWNORMAL);
                  CHECK(app.m_log == "app instance run exit ");
                  // Compares addresses, not text: the application must keep the caller's own
                  // command line pointer.
                  CHECK(app.m_lpCmdLine == cmd);
                  CHECK(app.m_hInstance == instance);
                  return result == 0 ? 0 : 12;
              }),
              0);
}

TEST(StartUp, FailedInitInstanceRunsExitInstanceAndReportsFailure) {
    EXPECT_EQ(in_child([] {
                  CTestApp app(Init::Fails);
                  INT result = AfxWinMain(start(kTitledModule, "fwtest"), HINSTANCE(), nullptr, 1);
                  CHECK(app.m_log == "app instance exit ");
                  // A process exit status keeps only eight bits, so -1 is checked inside the child
                  // and turned into 0 or 11.
                  return result == -1 ? 0 : 11;
              }),
              0);
}

TEST(StartUp, WithoutUserControlTheLoopWaitsForTheProgramsOwnQuit) {
    EXPECT_EQ(in_child([] {
                  CTestApp app(Init::Succeeds);
                  app.m_quit_code = 7;
                  // Must come before the loop starts. With user control off, the missing main
                  // window does not end the program, and the 7 posted by InitInstance becomes the
                  // result.
                  AfxOleSetUserCtrl(FALSE);
                  return AfxWinMain(start(kTitledModule, "fwtest"), HINSTANCE(), nullptr, 1);
              }),
              7);
}

TEST(StartUp, SecondInstanceSkipsInitApplication) {
    EXPECT_EQ(in_child([] {
                  CTestApp app(Init::Succeeds);
                  HINSTANCE instance = start(kTitledModule, "fwtest");
                  // A previous instance that is not null marks a second start, so the program's
                  // own handle will do.
                  INT result = AfxWinMain(instance, instance, nullptr, 1);
                  return result == 0 && app.m_log == "instance run exit " ? 0 : 1;
              }),
              0);
}

TEST(StartUp, ApplicationNameComesFromTheTitleStringOrTheModuleFile) {
    struct Case {
        const win16::ModuleDefinition* module;
        const char* path;
        const char* explicit_name;
        const char* app_name;
        const char* exe_name;
    };
    // The rows cover the title string, a module without resources, and a constructor name that
    // beats the title. The executable name loses folder and extension but keeps its case, as in
    // FWBARE.EXE to FWBARE.
    const Case cases[] = {
        {&kTitledModule, "/opt/fw/fwtest.exe", nullptr, "Framework Test Title", "fwtest"},
        {&kBareModule, "/opt/fw/FWBARE.EXE", nullptr, "FWBARE", "FWBARE"},
        {&kTitledModule, "/opt/fw/fwtest.exe", "Given", "Given", "fwtest"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(in_child([&c] {
                      CTestApp app(Init::Fails, c.explicit_name);
                      AfxWinMain(start(*c.module, c.path), HINSTANCE(), nullptr, 1);
                      CHECK(std::string(AfxGetAppName()) == c.app_name);
                      // The null test comes first because building a std::string from a null
                      // pointer is undefined.
                      return app.m_pszExeName && std::string(app.m_pszExeName) == c.exe_name ? 0 : 2;
                  }),
                  0)
            << c.path;
    }
}

TEST(StartUp, StringsComeFromTheProgramThenTheFramework) {
    EXPECT_EQ(in_child([] {
                  CTestApp app(Init::Fails);
                  AfxWinMain(start(kTitledModule, "fwtest"), HINSTANCE(), nullptr, 1);
                  struct Case {
                      UINT id;
                      const char* text;
                  };
                  const Case cases[] = {
                      {AFX_IDS_APP_TITLE, "Framework Test Title"},  // only the program has it
                      {AFX_IDS_UNTITLED, "Untitled"},               // only the framework has it
                      {AFX_IDS_ALLFILTER, "Every File"},            // the program's wins
                      {0x1234, ""},                                 // neither
                  };
                  int failures = 0;
                  for (const Case& c : cases) {
                      // Starts as "x" so that the unknown id 0x1234 passes only if the call really
                      // empties the buffer.
                      char text[64] = "x";
                      INT n = AfxLoadString(c.id, text, sizeof text);
                      // Adds one per wrong case, so the child's result is the number of failures.
                      // The returned length excludes the terminator: 8 for "Untitled".
                      failures += std::string(text) != c.text || n != (INT)std::strlen(c.text);
                  }
                  failures += AfxFormatString1(AFX_IDP_ASK_TO_SAVE, "a.txt") != "Save changes to a.txt?";
                  return failures;
              }),
              0);
}

}  // namespace
