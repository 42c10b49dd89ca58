// Modules and the loader: resource ids, exports by name and ordinal, procedure instances,
// resources, the start of a program, the system flags and MessageBeep.
#include <string>
#include <vector>

#include <win16/kernel.h>
#include <win16/module.h>

#include "kernel/loader.h"
#include "kernel/proc_instances.h"
#include "kernel_fixture.h"

namespace win16 {
namespace {

using test::Environment;

// A small module described by constant tables is registered by the fixture around each of its
// tests, which then query its names, exports and resources. The start-up test needs no fixture,
// since start_program registers the module itself and calls a recording WinMain. Results travel
// through globals: g_calls is reset before it is checked, and the g_seen variables are overwritten
// by each run.
INT g_calls = 0;
void first_proc() { ++g_calls; }
// Adds 10 where first_proc adds 1, so the total tells which of them ran.
void second_proc() { g_calls += 10; }

// The tests compare the addresses of these objects, not their values.
const int kMenuData = 1, kDialogData = 2, kIconData = 3;
const ModuleExport kExports[] = {
    {"WNDPROC", 1, first_proc},
    {"AbortProc", 2, second_proc},
};
const ModuleResource kResources[] = {
    {RT_MENU, "QUILMET", &kMenuData},
    {RT_DIALOG, MAKEINTRESOURCE(100), &kDialogData},
    {RT_ICON, "QuilIcon", &kIconData},
};
const ModuleDefinition kModule = {"TESTMOD", "A test module", 1024, 4096, kExports, kResources};

class Module : public ::testing::Test {
protected:
    void SetUp() override { m_instance = register_module(kModule, "/opt/test/testmod"); }
    void TearDown() override { unregister_module(m_instance); }
    HINSTANCE m_instance;
};

TEST(ResourceIds, NumbersNamesAndHashNumbers) {
    EXPECT_TRUE(resource_id_equal(MAKEINTRESOURCE(100), MAKEINTRESOURCE(100)));
    EXPECT_FALSE(resource_id_equal(MAKEINTRESOURCE(100), MAKEINTRESOURCE(101)));
    EXPECT_TRUE(resource_id_equal("PrtDlg", "PRTDLG"));
    // A number sign followed by digits stands for the numeric id, on either side of the
    // comparison. Without the sign, or with a character that is no digit as in "#1x", the text is
    // an ordinary name.
    EXPECT_TRUE(resource_id_equal("#100", MAKEINTRESOURCE(100)));
    EXPECT_TRUE(resource_id_equal(MAKEINTRESOURCE(100), "#100"));
    EXPECT_FALSE(resource_id_equal("100", MAKEINTRESOURCE(100)));
    EXPECT_FALSE(resource_id_equal("#1x", MAKEINTRESOURCE(1)));
}

TEST_F(Module, ExportsByNameAndOrdinal) {
    ASSERT_TRUE(m_instance);
    EXPECT_EQ(GetProcAddress(m_instance, "wndproc"), FARPROC(first_proc));
    EXPECT_EQ(GetProcAddress(m_instance, MAKEINTRESOURCE(2)), FARPROC(second_proc));
    // The module handle is accepted in place of the instance handle.
    EXPECT_EQ(GetProcAddress(module_of(m_instance), "ABORTPROC"), FARPROC(second_proc));
    EXPECT_EQ(GetProcAddress(m_instance, "Nothing"), nullptr);
    EXPECT_EQ(GetProcAddress(m_instance, MAKEINTRESOURCE(3)), nullptr);
    EXPECT_EQ(GetProcAddress(HINSTANCE(), "WNDPROC"), nullptr);
    EXPECT_EQ(GetModuleHandle("testmod"), module_of(m_instance));
    // The folder and the extension are ignored, as is case, so the whole path still matches
    // TESTMOD.
    EXPECT_EQ(GetModuleHandle("C:\\BIN\\TESTMOD.EXE"), module_of(m_instance));
    EXPECT_EQ(GetModuleHandle("othermod"), HMODULE());
    char path[64];
    EXPECT_EQ(GetModuleFileName(m_instance, path, sizeof path), 17);
    EXPECT_STREQ(path, "/opt/test/testmod");
    // The result is the number of characters stored without the terminator: size 5 leaves room for
    // the four of "/opt", while the full path has 17.
    EXPECT_EQ(GetModuleFileName(m_instance, path, 5), 4);
    EXPECT_STREQ(path, "/opt");
}

TEST_F(Module, ProcInstancesAreCallableAndTracked) {
    // Both counters cover the whole process, so the checks compare them with their starting
    // values.
    size_t live = live_proc_instances(), bad = bad_proc_instance_frees();
    FARPROC a = MakeProcInstance(first_proc, m_instance);
    // A second instance of the same procedure is counted separately and needs its own free.
    FARPROC b = MakeProcInstance(first_proc, m_instance);
    ASSERT_NE(a, nullptr);
    g_calls = 0;
    a();
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(live_proc_instances(), live + 2);
    FreeProcInstance(a);
    FreeProcInstance(b);
    EXPECT_EQ(live_proc_instances(), live);
    EXPECT_EQ(bad_proc_instance_frees(), bad);
    // b is already freed and second_proc is a plain function; both calls are counted as bad frees
    // and change nothing else.
    FreeProcInstance(b);
    FreeProcInstance(second_proc);
    EXPECT_EQ(bad_proc_instance_frees(), bad + 2) << "a second free and a free of one never made";
    EXPECT_EQ(MakeProcInstance(first_proc, HINSTANCE()), nullptr);
}

TEST_F(Module, Resources) {
    EXPECT_EQ(find_resource(m_instance, RT_MENU, "quilmet"), &kMenuData);
    EXPECT_EQ(find_resource(m_instance, RT_DIALOG, MAKEINTRESOURCE(100)), &kDialogData);
    EXPECT_EQ(find_resource(m_instance, RT_DIALOG, "#100"), &kDialogData);
    EXPECT_EQ(find_resource(m_instance, RT_MENU, MAKEINTRESOURCE(100)), nullptr) << "type matters";
    EXPECT_EQ(find_resource(HINSTANCE(), RT_MENU, "QUILMET"), nullptr);

    // FindResource takes the name before the type, while find_resource above takes the type first.
    HRSRC r = FindResource(m_instance, "QUILICON", RT_ICON);
    ASSERT_TRUE(r);
    EXPECT_EQ(FindResource(m_instance, "QUILICON", RT_ICON), r) << "one handle per resource";
    HGLOBAL h = LoadResource(m_instance, r);
    ASSERT_TRUE(h);
    // The locked pointer is the address from the module's table, so the data is not copied.
    EXPECT_EQ(LockResource(h), &kIconData);
    EXPECT_FALSE(GlobalReAlloc(h, 100, GHND)) << "resource data is read-only";
    // False means success here, as the failing lock on the next line confirms.
    EXPECT_FALSE(FreeResource(h));
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_FALSE(FindResource(m_instance, "NONE", RT_ICON));
}

// Starts at a value the loader does not pass, so the 1 checked later must come from a real call.
INT g_seen_show = -1;
HINSTANCE g_seen_instance;
std::string g_seen_line;
INT PASCAL record_winmain(HINSTANCE inst, HINSTANCE prev, LPSTR line, INT show) {
    g_seen_instance = inst;
    // Copied into a string, because the check runs after start_program has returned and line need
    // not be valid by then.
    g_seen_line = line;
    g_seen_show = show;
    EXPECT_EQ(prev, HINSTANCE());
    EXPECT_EQ(GetModuleHandle(nullptr), module_of(inst));
    return 3;
}

TEST(StartProgram, JoinsArgumentsAndReturnsTheResult) {
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    const Case cases[] = {
        {{"/bin/prog", "C:\\PICS\\SUNSET.BMP"}, "C:\\PICS\\SUNSET.BMP"},
        {{"/bin/prog", "my", "long", "name.bmp"}, "my long name.bmp"},
        {{"/bin/prog"}, ""},
    };
    for (const Case& c : cases) {
        std::vector<char*> argv;
        // The pointers refer to strings owned by the case table, which outlives the call. No null
        // entry follows the last one, so argc alone marks the end.
        for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
        EXPECT_EQ(start_program(kModule, int(argv.size()), argv.data(), record_winmain), 3);
        EXPECT_EQ(g_seen_line, c.line);
        EXPECT_EQ(g_seen_show, 1);
        EXPECT_EQ(current_instance(), g_seen_instance);
        // The module stays registered after start_program returns, which lets the checks above
        // query it; each round has to remove its own.
        unregister_module(g_seen_instance);
    }
}

TEST(SystemFlags, ProtectedModeUnlessRealModeIsSet) {
    Environment env;
    // Unset explicitly, so that a value inherited from the caller's environment cannot decide the
    // result.
    env.set("WIN16_REAL_MODE", std::nullopt);
    EXPECT_EQ(GetWinFlags() & WF_PMODE, DWORD(WF_PMODE));
    env.set("WIN16_REAL_MODE", "1");
    EXPECT_EQ(GetWinFlags() & (WF_PMODE | WF_ENHANCED), 0u);
    // The major version is in the low byte and the minor in the high byte, so 3.10 gives 3 and 10.
    EXPECT_EQ(LOBYTE(LOWORD(GetVersion())), 3);
    EXPECT_EQ(HIBYTE(LOWORD(GetVersion())), 10);
}

TEST(MessageBeep, GoesToTheHostsHandler) {
    std::vector<UINT> beeps;
    MessageBeep(0);  // no handler: nothing happens
    set_beep_handler([&](UINT alert) { beeps.push_back(alert); });
    MessageBeep(0);
    MessageBeep(0x30);
    // The handler refers to the local vector, so it must be removed before the test returns.
    set_beep_handler(nullptr);
    MessageBeep(0);
    EXPECT_EQ(beeps, (std::vector<UINT>{0, 0x30}));
}

}  // namespace
}  // namespace win16
