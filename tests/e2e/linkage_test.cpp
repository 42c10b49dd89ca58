// Which programs load an X library: only the viewer, which can show a window, links the X11
// host; TORMELIX and dibtool never open a display and must start on a machine without X.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

namespace {

// What ldd says the program loads, one library a line.
std::string loaded_libraries(const std::string& program) {
    std::string out;
    std::string command = "ldd '" + program + "' 2>&1";
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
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

}  // namespace
