// dibtool: inspects, decodes and converts bitmap files through the viewer's DIB engine and
// the platform, as the viewer itself does.  It runs on the headless host with a 24-bit
// screen, so that a DIB becomes a device bitmap without any colour reduction; a
// WIN16_SCREEN or WIN16_HOST the user sets is kept.
//
// Start reading at main; the commands are in commands.cpp, the viewer's load sequence in
// viewer_load.cpp.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "check.h"
#include "commands.h"
#include "kernel/loader.h"
#include "legacy.h"

namespace {

using dibtool::ends_with;

// Printed to standard output for --help, and to standard error behind the reason when usage is
// wrong. The options and exit statuses listed here are spelled out again in run, so a change to
// either has to be made in both.
const char kUsage[] =
    "usage: dibtool info FILE\n"
    "       dibtool decode FILE OUT\n"
    "       dibtool convert FILE OUT.bmp [--bits 1|4|8|24] [--compression rgb|rle8|rle4]\n"
    "       dibtool convert --legacy IN OUT.bmp [--compression rgb|rle|rle8|rle4]\n"
    "       dibtool check [--json] FILE...\n"
    "       dibtool --help\n"
    "\n"
    "info     the header as the viewer's engine reads it, the colour count, the offset of\n"
    "         the bits, and whether the viewer holds the image whole or streams it\n"
    "decode   the picture as 24-bit RGB, top row first; OUT ending in .ppm, .png or .bmp\n"
    "         picks the format, and - writes PPM to standard output\n"
    "convert  re-encodes the image through a device bitmap; without options in its own\n"
    "         format\n"
    "convert --legacy\n"
    "         turns what today's writers produce and the viewer refuses (BITMAPV4/V5 and\n"
    "         other long headers, top-down rows, BI_BITFIELDS, 2-, 16- and 32-bit pixels,\n"
    "         PNG files) into a file the viewer opens: 1, 4 or 8 bits with a palette of the\n"
    "         picture's own colours when it has at most 256, else 24 bits; alpha is blended\n"
    "         onto white.  --compression rle encodes RLE4 or RLE8 when there is a palette\n"
    "         (rle8 and rle4 insist on that one); pictures of more than 8192 x 8192 pixels\n"
    "         or 32767 a side are refused\n"
    "check    for each FILE: whether the viewer's engine loads it, the rule that decides\n"
    "         (with the header fields it looks at), and where other common readers would\n"
    "         read the file differently; --json prints one JSON object a line instead.\n"
    "         A batch shows its progress on standard error when that is a terminal\n"
    "\n"
    "Exit status: 0 done (check: every file loads), 1 a file could not be loaded or\n"
    "written, 2 wrong usage.\n";

// Hands back 2 so that a caller can return its result directly; this keeps wrong usage apart from
// the 1 that stands for a file that could not be loaded or written.
int usage_error(const char* why) {
    std::fprintf(stderr, "dibtool: %s\n%s", why, kUsage);
    return 2;
}

// convert writes bitmap files only, whatever the name says.
bool bitmap_name(const std::string& out) {
    // Shared by both forms of convert. Only the name is examined, so this can run before any file
    // is opened.
    return ends_with(out, ".bmp") || ends_with(out, ".dib") || ends_with(out, ".rle");
}
constexpr const char* kNotABitmapName =
    "convert writes a bitmap file: OUT must end in .bmp, .dib or .rle (`dibtool decode FILE OUT.png` writes a PNG)";

// DibtoolMain has the fixed signature of a Windows entry point, with no room for argc and argv.
// main stores them here before it starts the platform, and run gets them from here.
int g_argc;
char** g_argv;

// Picks the command by argv[1] and checks its arguments completely before calling it, so wrong
// usage is reported before a command has touched a file. The command's own result becomes the
// return value.
int run(int argc, char** argv) {
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc < 2) return usage_error("no command given");
    const std::string command = argv[1];
    if (command == "info") {
        if (argc != 3) return usage_error("info takes one FILE");
        return dibtool::command_info(argv[2]);
    }
    if (command == "decode") {
        if (argc != 4) return usage_error("decode takes FILE and OUT");
        const std::string out = argv[3];
        // A lone - has no ending to choose a format by, so it has to be let through by name.
        if (out != "-" && !ends_with(out, ".ppm") && !ends_with(out, ".png") && !ends_with(out, ".bmp")) {
            return usage_error("OUT must end in .ppm, .png or .bmp, or be -");
        }
        return dibtool::command_decode(argv[2], argv[3]);
    }
    // Has to come before the plain convert below, which would take --legacy for the name of its
    // FILE. The argc >= 3 test protects the read of argv[2].
    if (command == "convert" && argc >= 3 && std::strcmp(argv[2], "--legacy") == 0) {
        if (argc < 5) return usage_error("convert --legacy takes IN and OUT.bmp");
        dibtool::LegacyCompression compression = dibtool::LegacyCompression::None;
        // Options come in pairs, name then value: with argc 7 the single pass reads argv[5] and
        // argv[6]. When an option is repeated, the last value wins.
        for (int i = 5; i < argc; i += 2) {
            if (std::strcmp(argv[i], "--compression") != 0) return usage_error("unknown option");
            if (i + 1 >= argc) return usage_error("an option is missing its value");
            const std::string value = argv[i + 1];
            if (value == "rgb") {
                compression = dibtool::LegacyCompression::None;
            } else if (value == "rle") {
                compression = dibtool::LegacyCompression::Rle;
            } else if (value == "rle8") {
                compression = dibtool::LegacyCompression::Rle8;
            } else if (value == "rle4") {
                compression = dibtool::LegacyCompression::Rle4;
            } else {
                return usage_error("--compression takes rgb, rle, rle8 or rle4");
            }
        }
        if (!bitmap_name(argv[4])) return usage_error(kNotABitmapName);
        return dibtool::command_convert_legacy(argv[3], argv[4], compression);
    }
    if (command == "convert") {
        if (argc < 4) return usage_error("convert takes FILE and OUT.bmp");
        if (!bitmap_name(argv[3])) return usage_error(kNotABitmapName);
        // 0 bits and compression -1 mean that the option was not given; command_convert receives
        // them like that. The values 0, 1 and 2 set below equal BI_RGB, BI_RLE8 and BI_RLE4.
        uint16_t bits = 0;
        int32_t compression = -1;
        for (int i = 4; i < argc; i += 2) {
            const std::string option = argv[i];
            if (i + 1 >= argc) return usage_error("an option is missing its value");
            const std::string value = argv[i + 1];
            if (option == "--bits") {
                if (value == "1" || value == "4" || value == "8" || value == "24") {
                    bits = uint16_t(std::atoi(value.c_str()));
                } else {
                    return usage_error("--bits takes 1, 4, 8 or 24");
                }
            } else if (option == "--compression") {
                if (value == "rgb") {
                    compression = 0;
                } else if (value == "rle8") {
                    compression = 1;
                } else if (value == "rle4") {
                    compression = 2;
                } else {
                    return usage_error("--compression takes rgb, rle8 or rle4");
                }
            } else {
                return usage_error("unknown option");
            }
        }
        // Tested after the loop because the two options may come in either order. --bits 4 with
        // --compression rle8 gives bits 4 and compression 1 and is refused; rle8 alone leaves bits
        // at 0 and passes.
        if ((compression == 1 && bits != 0 && bits != 8) || (compression == 2 && bits != 0 && bits != 4)) {
            return usage_error("rle8 needs 8 bits and rle4 needs 4 bits");
        }
        return dibtool::command_convert(argv[2], argv[3], bits, compression);
    }
    if (command == "check") {
        // options turns false at the first --, after which every argument is a file name, even one
        // that begins with a dash or a second --.
        bool json = false, options = true;
        std::vector<const char*> files;
        for (int i = 2; i < argc; ++i) {
            const std::string arg = argv[i];
            if (options && arg == "--json") {
                json = true;
            } else if (options && arg == "--") {
                // The size test lets a lone - through as a file name instead of refusing it as an
                // option.
                options = false;
            } else if (options && arg.size() > 1 && arg[0] == '-') {
                return usage_error("unknown option");
            } else {
                // Stores the pointer from argv, which outlives the loop; arg is a copy that is
                // destroyed at the end of each pass.
                files.push_back(argv[i]);
            }
        }
        if (files.empty()) return usage_error("check takes at least one FILE");
        return dibtool::command_check(files, json);
    }
    return usage_error("unknown command");
}

// The platform's entry point into the program. Its parameters are ignored, since run works from
// the stored argc and argv.
INT PASCAL DibtoolMain(HINSTANCE, HINSTANCE, LPSTR, INT) { return INT(run(g_argc, g_argv)); }

const win16::ModuleDefinition kModule = {
    "DIBTOOL", "dibtool: inspect, decode and convert bitmap files", 4096, 8192, {}, {},
};

// A large image lives in a few blocks of tens of megabytes, and most of the time spent on
// one goes into the system clearing their pages when they are first touched; transparent
// huge pages cut that cost several times over.  The C library takes the setting only when a
// program starts, so dibtool starts itself once more with it (and goes on without it when
// that cannot be done).
void use_huge_pages(char** argv) {
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    // This test also ends the restart: the second start finds the name in the variable and
    // returns. A hugetlb setting of the user's own, whatever its value, is left alone the same
    // way.
    if (tunables && std::strstr(tunables, "glibc.malloc.hugetlb")) return;
    // Tunables are separated by colons, so settings already present are kept in front of the new
    // one.
    const std::string value =
        tunables && *tunables ? std::string(tunables) + ":glibc.malloc.hugetlb=1" : "glibc.malloc.hugetlb=1";
    setenv("GLIBC_TUNABLES", value.c_str(), 1);
    // Returns only on failure; on success main begins again with the same arguments.
    // /proc/self/exe names the running program even when argv[0] is a bare name found through
    // PATH.
    execv("/proc/self/exe", argv);
}

}  // namespace

int main(int argc, char** argv) {
    // Comes first because a successful restart throws away whatever the process has done up to
    // here.
    use_huge_pages(argv);
    // Before the platform reads its settings.
    setenv("WIN16_HOST", "headless", 0);
    // The final 0 tells setenv not to overwrite, so a value from the user's environment stays in
    // force.
    setenv("WIN16_SCREEN", "640x480x24", 0);
    g_argc = argc;
    g_argv = argv;
    return win16::start_program(kModule, argc, argv, DibtoolMain);
}
