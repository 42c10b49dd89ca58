// Which programs load an X library: only the viewer, which can show a window, links the X11
// host; TORMELIX and dibtool never open a display and must start on a machine without X.
// And none loads libcups at start-up: the CUPS driver opens it for a job that needs it.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "support/process.h"

namespace {

// What ldd says the program loads, one library a line.
std::string loaded_libraries(const std::string& program) {
    const win16::test::RunResult r = win16::test::run_program({"ldd", program});
    return r.out + r.err;
}

TEST(Linkage, OnlyTheViewerLoadsXLibraries) {
    const std::regex x_library(R"((^|\s)lib(X11|Xext|xcb[-a-z]*|Xau|Xdmcp)\.so)");
    struct Case {
        const char* program;
        bool loads_x;
    } cases[] = {
        {"/viewer/quilmet", true},
        {"/quickstart/tormelix", false},
        {"/tools/dibtool/dibtool", false},
    };
    for (const Case& c : cases) {
        std::string libraries = loaded_libraries(std::string(WIN16_BINARY_DIR) + c.program);
        ASSERT_NE(libraries.find("libc.so"), std::string::npos) << c.program << ":\n" << libraries;
        EXPECT_EQ(std::regex_search(libraries, x_library), c.loads_x) << c.program << ":\n" << libraries;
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
