// Which programs load an X library: only the viewer, which can show a window, has the X11
// host, as a module it loads when it first needs a display; TORMELIX and dibtool never open
// a display and must start on a machine without X.  And none loads libcups at start-up: the
// CUPS driver opens it for a job that needs it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "support/files.h"
#include "support/process.h"

namespace {

// What ldd says the program loads, one library a line.
std::string loaded_libraries(const std::string& program) {
    const win16::test::RunResult r = win16::test::run_program({"ldd", program});
    return r.out + r.err;
}

TEST(Linkage, OnlyTheViewersX11HostModuleLoadsXLibraries) {
    const std::regex x_library(R"((^|\s)lib(X11|Xext|xcb[-a-z]*|Xau|Xdmcp)\.so)");
    struct Case {
        const char* program;
        bool loads_x;
    } cases[] = {
        {"/viewer/quilmet", false},
        {"/viewer/win16-x11.so", true},
        {"/quickstart/tormelix", false},
        {"/tools/dibtool/dibtool", false},
    };
    for (const Case& c : cases) {
        std::string libraries = loaded_libraries(std::string(WIN16_BINARY_DIR) + c.program);
        ASSERT_NE(libraries.find("libc.so"), std::string::npos) << c.program << ":\n" << libraries;
        EXPECT_EQ(std::regex_search(libraries, x_library), c.loads_x) << c.program << ":\n" << libraries;
    }
}

// A print run without a display name loads no X library at all; with one (here a display
// that is not there, so the run goes on headless) the viewer loads its X11 host to try it.
// The dynamic loader's own trace says what each run loaded.
TEST(Linkage, TheViewerLoadsItsX11HostOnlyToOpenADisplay) {
    win16::test::TempDir dir("linkage");
    const std::filesystem::path folder = dir.path();
    std::filesystem::create_directories(folder / "windows");
    std::ofstream(folder / "windows" / "WIN.INI") << "[windows]\r\ndevice=PDF Printer,PDF,out.pdf\r\n";
    const std::regex x_library(R"(file=lib(X11|xcb)\.so)");
    struct Case {
        const char* display;
        bool loads_x;
    } cases[] = {{"", false}, {":4242", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("DISPLAY=") + c.display);
        std::filesystem::remove(folder / "out.pdf");
        win16::test::RunOptions options;
        options.dir = folder;
        options.env = {"WIN16_HOST=auto", "WIN16_SHARE=off", std::string("DISPLAY=") + c.display, "LD_DEBUG=files",
                       "WINDIR=" + (folder / "windows").string()};
        const win16::test::RunResult r =
            win16::test::run_program({std::string(WIN16_BINARY_DIR) + "/viewer/quilmet",
                                      std::string(WIN16_SOURCE_DIR) + "/samples/sample.bmp"},
                                     options);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(std::filesystem::exists(folder / "out.pdf"));
        ASSERT_NE(r.err.find("file=libc.so"), std::string::npos) << "no trace of the loader:\n" << r.err;
        EXPECT_EQ(std::regex_search(r.err, x_library), c.loads_x) << r.err;
    }
}

TEST(Linkage, NoProgramLoadsLibcupsAtStartUp) {
    const std::regex cups_library(R"((^|\s)libcups\.so)");
    for (const char* program : {"/viewer/quilmet", "/quickstart/tormelix", "/tools/dibtool/dibtool"}) {
        std::string libraries = loaded_libraries(std::string(WIN16_BINARY_DIR) + program);
        ASSERT_NE(libraries.find("libc.so"), std::string::npos) << program << ":\n" << libraries;
        EXPECT_FALSE(std::regex_search(libraries, cups_library)) << program << ":\n" << libraries;
    }
}

}  // namespace
