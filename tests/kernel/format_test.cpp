// wsprintf: the platform's integer widths, flags and precision, strings, and output bounded
// by the destination buffer.
#include "kernel/format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <win16/kernel.h>

namespace win16 {
namespace {

// Formats through wvsprintf into a 1024-byte local buffer and returns the text as a std::string,
// so a test can compare a whole result in one line. Each call also checks that the returned count
// equals the length of the text before its terminator. The last test bypasses this helper and
// calls wsprintf_s and wsprintf on buffers filled with '#', where a write past the bound shows as
// a lost '#'.
std::string format(const char* fmt, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, fmt);
    INT n = wvsprintf(buffer, fmt, args);
    va_end(args);
    EXPECT_EQ(size_t(n), std::string(buffer).size());
    return buffer;
}

TEST(Wsprintf, IntegersHaveTheWidthsOfThePlatform) {
    // The low 16 bits are read as signed: 40000 - 65536 = -25536.
    EXPECT_EQ(format("%d", 40000), "-25536") << "%d is 16-bit";
    EXPECT_EQ(format("%i|%d", -5, 32767), "-5|32767");
    EXPECT_EQ(format("%u", -1), "65535");
    EXPECT_EQ(format("%x %X", 0x12abc, 0xabcd), "2abc ABCD");
    EXPECT_EQ(format("%ld %lu", LONG(-100000), DWORD(0xFFFFFFFF)), "-100000 4294967295");
    EXPECT_EQ(format("%lx %lX", DWORD(0xDEADBEEF), DWORD(0x1F)), "deadbeef 1F");
    EXPECT_EQ(format("%ld", LONG(INT32_MIN)), "-2147483648");
}

TEST(Wsprintf, WidthsFlagsAndPrecision) {
    struct Case {
        const char* fmt;
        int value;
        const char* expected;
    };
    // The sign goes before the zeros and counts towards the width, so -42 in five columns is
    // -0042. A minus flag overrides the zero flag, and a width smaller than the number cuts
    // nothing.
    const Case cases[] = {
        {"[%5d]", 42, "[   42]"}, {"[%-5d]", 42, "[42   ]"}, {"[%05d]", -42, "[-0042]"}, {"[%-05d]", 42, "[42   ]"},
        {"[%.3d]", 7, "[007]"},   {"[%#x]", 255, "[0xff]"},  {"[%04X]", 0xAB, "[00AB]"}, {"[%1d]", 123, "[123]"},
    };
    for (const Case& c : cases) EXPECT_EQ(format(c.fmt, c.value), c.expected) << c.fmt;
}

TEST(Wsprintf, StringsCharactersAndPlainText) {
    EXPECT_EQ(format("%ls (%ls %dx%dx%d%ls)", "QUILMET", "SUNSET.BMP", 320, 200, 8, ""),
              "QUILMET (SUNSET.BMP 320x200x8)");
    EXPECT_EQ(format("%dx%d", 120, 45), "120x45");
    EXPECT_EQ(format("[%c%c]", 'o', 'k'), "[ok]");
    EXPECT_EQ(format("[%.2s|%6s|%-4s]", "abcdef", "ab", "x"), "[ab|    ab|x   ]");
    EXPECT_EQ(format("[%06s]", "ab"), "[    ab]") << "strings pad with blanks";
    EXPECT_EQ(format("%s", static_cast<const char*>(nullptr)), "(null)");
    // No argument is passed here, so %q must not fetch one; its percent sign is dropped and the q
    // stays.
    EXPECT_EQ(format("100%% %q"), "100% q") << "unknown conversions are copied";
    EXPECT_EQ(format("end %"), "end ");
}

TEST(Wsprintf, OutputStopsAtTheBuffersEnd) {
    char small[12];
    std::memset(small, '#', sizeof small);
    // Size 8 holds seven characters and the terminator. The count is what was stored, not the 12
    // characters of the full text.
    EXPECT_EQ(wsprintf_s(small, 8, "%s-%d", "0123456789", 5), 7);
    EXPECT_STREQ(small, "0123456");
    EXPECT_EQ(small[8], '#') << "nothing written past the size";
    EXPECT_EQ(wsprintf_s(small, 1, "abc"), 0);
    EXPECT_EQ(small[0], '\0');
    EXPECT_EQ(wsprintf_s(small, 0, "abc"), 0);
    EXPECT_EQ(wsprintf_s(small, 6, "%30d", 1), 5) << "a wide field is cut as well";
    EXPECT_STREQ(small, "     ");

    // wsprintf itself assumes the platform's 1024-byte buffer.
    std::string big(2000, 'x');
    // Longer than 1024, so that a write at index 1024 would still land in memory the test owns.
    std::string out(1100, '#');
    EXPECT_EQ(wsprintf(out.data(), "%s", big.c_str()), 1023);
    EXPECT_EQ(out[1023], '\0');
    EXPECT_EQ(out[1024], '#');
}

}  // namespace
}  // namespace win16
