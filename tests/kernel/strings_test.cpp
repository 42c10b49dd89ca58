// Strings and settings: copying and comparing with the platform's case rules, the next and
// previous character, and the values the settings parse.
#include <cstring>

#include <win16/kernel.h>

#include "kernel_fixture.h"

namespace win16 {
namespace {

using test::Environment;

// Each call works on the 16-byte buffer, which has to hold every result with its terminator, since
// lstrcat is given no size.
TEST(Strings, CopyConcatenateAndLength) {
    char buffer[16] = "abc";
    EXPECT_EQ(lstrcat(buffer, "def"), buffer);
    EXPECT_STREQ(buffer, "abcdef");
    EXPECT_EQ(lstrlen(buffer), 6);
    EXPECT_EQ(lstrlen(nullptr), 0);
    EXPECT_STREQ(lstrcpy(buffer, "xy"), "xy");
    // Filling with '#' shows where the copy stops. A count of 5 includes the terminator, so four
    // digits go to indexes 0 to 3, the zero to index 4, and index 5 keeps its '#'.
    std::memset(buffer, '#', sizeof buffer);
    lstrcpyn(buffer, "0123456789", 5);
    EXPECT_STREQ(buffer, "0123");
    EXPECT_EQ(buffer[5], '#');
    EXPECT_EQ(lstrcpy(nullptr, "x"), nullptr);
}

TEST(Strings, ComparisonsAndAnsiCase) {
    EXPECT_LT(lstrcmp("abc", "abd"), 0);
    EXPECT_GT(lstrcmp("abc", "ABC"), 0);
    EXPECT_EQ(lstrcmpi("Sunset.BMP", "SUNSET.bmp"), 0);
    // Case is folded before the shorter string sorts first. Compared by case, 'a' (0x61) would
    // come after 'A' (0x41) and the sign would flip.
    EXPECT_LT(lstrcmpi("abc", "ABCD"), 0);
    EXPECT_EQ(lstrcmpi("\xE9t\xE9", "\xC9T\xC9"), 0) << "Latin-1 letters";

    // An array rather than a pointer to a literal, because the conversion happens in place and
    // returns the same pointer.
    char name[] = "c:\\pics\\\xe9t\xe9.bmp";
    EXPECT_EQ(AnsiUpper(name), name);
    EXPECT_STREQ(name, "C:\\PICS\\\xC9T\xC9.BMP");
    EXPECT_STREQ(AnsiLower(name), "c:\\pics\\\xe9t\xe9.bmp");
    // A value at most 0xFFFF is one character, converted and returned the same way.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(AnsiUpper(reinterpret_cast<LPSTR>(uintptr_t('q')))), uintptr_t('Q'));
    // Only the first two characters are within the count. The last two guard against a plain
    // subtraction of 0x20, which would turn 0xF7 into 0xD7 and 0xFF into 0xDF, both different
    // characters.
    char mixed[] = "aB\xF7\xFF";
    AnsiUpperBuff(mixed, 2);
    EXPECT_STREQ(mixed, "AB\xF7\xFF");
    AnsiUpper(mixed);
    EXPECT_STREQ(mixed, "AB\xF7\xFF") << "division sign and y-diaeresis have no upper case here";
}

TEST(Strings, NextAndPreviousStayInside) {
    const char text[] = "ab";
    EXPECT_EQ(AnsiNext(text), text + 1);
    EXPECT_EQ(AnsiNext(text + 2), text + 2) << "not past the terminator";
    EXPECT_EQ(AnsiPrev(text, text + 2), text + 1);
    EXPECT_EQ(AnsiPrev(text, text), text) << "not before the start";
}

TEST(Settings, ScreenHostAndHeapValues) {
    Environment env;
    struct Case {
        const char* screen;
        int w, h, d;
    };
    // A screen value is taken whole or not at all: in "800x600x16" the depth is refused, and the
    // readable 800 and 600 are dropped with it for 1024x768x8.
    const Case cases[] = {
        {"800x600x24", 800, 600, 24}, {"1024x768x8", 1024, 768, 8}, {"800x600x16", 1024, 768, 8},
        {"800x600", 1024, 768, 8},    {"0x600x8", 1024, 768, 8},    {"800x600x8junk", 1024, 768, 8},
    };
    for (const Case& c : cases) {
        env.set("WIN16_SCREEN", c.screen);
        EXPECT_EQ(settings().screen_width, c.w) << c.screen;
        EXPECT_EQ(settings().screen_height, c.h) << c.screen;
        EXPECT_EQ(settings().screen_depth, c.d) << c.screen;
    }
    env.set("WIN16_HOST", "headless");
    EXPECT_EQ(settings().host, HostKind::Headless);
    env.set("WIN16_HOST", "bogus");
    EXPECT_EQ(settings().host, HostKind::Auto);
    env.set("WIN16_HEAP_LIMIT", std::nullopt);
    EXPECT_EQ(settings().heap_limit, kDefaultHeapLimit);
    // The C library's strtoul would take a sign or leading space and stop quietly at the 'k', so
    // these forms need a stricter parse. Each gives the default limit.
    for (const char* unreadable : {"-5", " -5", "+5", " 5", "12k"}) {
        env.set("WIN16_HEAP_LIMIT", unreadable);
        EXPECT_EQ(settings().heap_limit, kDefaultHeapLimit) << '"' << unreadable << '"';
    }
    env.set("WIN16_HEAP_LIMIT", "65536");
    EXPECT_EQ(settings().heap_limit, 65536u);
    // Zero is a readable value of its own and must not fall back to the default as the refused
    // ones do.
    env.set("WIN16_HEAP_LIMIT", "0");
    EXPECT_EQ(settings().heap_limit, 0u) << "no limit";

    struct Switch {
        const char* value;
        bool on;
        bool reported;
    };
    // Only "1" switches on. "0" is off without a message, and any other value here is off with one
    // that names the variable.
    const Switch switches[] = {
        {"1", true, false}, {"0", false, false}, {"yes", false, true}, {"true", false, true}, {"2", false, true}};
    for (const Switch& c : switches) {
        for (const char* name : {"WIN16_REAL_MODE", "WIN16_DEBUG_HEAP"}) {
            env.set(name, c.value);
            // The capture surrounds an explicit reload, so the text checked comes from parsing
            // this value.
            testing::internal::CaptureStderr();
            reload_settings();
            const std::string said = testing::internal::GetCapturedStderr();
            const Settings& s = settings();
            EXPECT_EQ(std::string(name) == "WIN16_REAL_MODE" ? s.real_mode : s.debug_heap, c.on)
                << name << '=' << c.value;
            EXPECT_EQ(said.find(name) != std::string::npos, c.reported) << name << '=' << c.value << ": " << said;
            env.set(name, std::nullopt);
        }
    }

    // WINDIR wins over XDG_CONFIG_HOME, which wins over HOME. Each step removes or sets one level,
    // and the last one leaves HOME set to show that WINDIR overrides it.
    env.set("WINDIR", std::nullopt);
    env.set("XDG_CONFIG_HOME", "/cfg");
    EXPECT_EQ(settings().windir, "/cfg/win16");
    env.set("XDG_CONFIG_HOME", std::nullopt);
    env.set("HOME", "/home/someone");
    EXPECT_EQ(settings().windir, "/home/someone/.config/win16");
    env.set("WINDIR", "/elsewhere");
    EXPECT_EQ(settings().windir, "/elsewhere");
}

// WIN16_SCALE and WIN16_SCREEN=auto: the scale a DPI gives, the largest 4:3 or 16:10 screen
// a display holds at a scale, and auto without a display to ask (the default size, the
// depth it names).
TEST(Settings, ScaleAndAScreenFittedToTheDisplay) {
    Environment env;
    // Values run up to 16, and anything refused gives 0. The twenty-digit number must not wrap
    // round into the accepted range.
    for (auto [text, scale] : {std::pair{"2", 2}, std::pair{"16", 16}, std::pair{"0", 0}, std::pair{"17", 0},
                               std::pair{"2x", 0}, std::pair{"-1", 0}, std::pair{" 2", 0}, std::pair{"+2", 0},
                               std::pair{"", 0}, std::pair{"99999999999999999999", 0}}) {
        env.set("WIN16_SCALE", text);
        EXPECT_EQ(settings().scale, scale) << text;
    }
    // The DPI is divided by 96 and rounded to the nearest whole scale, at least 1: 120 is 1.25 and
    // gives 1, 144 is 1.5 and gives 2.
    for (auto [dpi, scale] : {std::pair{0, 1}, std::pair{96, 1}, std::pair{120, 1}, std::pair{144, 2},
                              std::pair{192, 2}, std::pair{288, 3}})
        EXPECT_EQ(scale_for_dpi(dpi), scale) << dpi;
    struct Fit {
        int width, height, scale, w, h;
    };
    // 3840x2160 at scale 2 leaves 1920x1080, where 16:10 gives 1728x1080 and beats 1440x1080 at
    // 4:3. 1280x1024 at 2 leaves 640x512, where 4:3 wins with 640x480. 3x3 holds neither shape and
    // gives 0x0.
    for (const Fit& f : {Fit{3840, 2160, 2, 1728, 1080}, Fit{1920, 1080, 1, 1728, 1080}, Fit{1024, 768, 1, 1024, 768},
                         Fit{2560, 1600, 2, 1280, 800}, Fit{1280, 1024, 2, 640, 480}, Fit{3, 3, 1, 0, 0}}) {
        // Starting from -1 proves that the 0x0 result is really written.
        int w = -1, h = -1;
        fit_screen(f.width, f.height, f.scale, w, h);
        EXPECT_EQ(w, f.w) << f.width << "x" << f.height << " at " << f.scale;
        EXPECT_EQ(h, f.h) << f.width << "x" << f.height << " at " << f.scale;
    }
    env.set("WIN16_SCREEN", "autox24");
    EXPECT_TRUE(settings().screen_auto);
    EXPECT_EQ(settings().screen_width, 1024);
    EXPECT_EQ(settings().screen_depth, 24);
    // Without a named depth it returns to 8 and does not keep the earlier 24.
    env.set("WIN16_SCREEN", "auto");
    EXPECT_EQ(settings().screen_depth, 8);
}

}  // namespace
}  // namespace win16
