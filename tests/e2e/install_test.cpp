// `cmake --install` into a fresh prefix, and the tree a desktop sees: the three programs in
// bin/ (run from there), QUILMET's desktop entry, its icon in the hicolor theme as the
// viewer's own icon resource, and manual pages that render without a warning.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/loader.h"
#include "kernel/settings.h"
#include "support/files.h"
#include "support/png.h"
#include "support/process.h"
#include "win16/windows.h"

extern const win16::ModuleDefinition win16_module;  // QUILMET's own (viewer/resources.cpp)

namespace fs = std::filesystem;

namespace {

using win16::test::read_file;

struct Outcome {
    int status = -1;  // the exit code, -1 when the command did not exit normally
    std::string out, err;
};

class Installed : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "win16-install-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        m_prefix = m_folder / "prefix";
        Outcome r = run(std::string("'") + WIN16_CMAKE + "' --install '" WIN16_BINARY_DIR "' --prefix '" +
                        m_prefix.string() + "'");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

    // Runs a shell command in the scratch folder; its exit code, standard output and error.
    Outcome run(const std::string& command) {
        win16::test::RunOptions options;
        options.dir = m_folder;
        const win16::test::RunResult r = win16::test::run_program({"/bin/sh", "-c", command}, options);
        return Outcome{r.exit_code, r.out, r.err};
    }

    static bool have(const char* tool) { return ::access(tool, X_OK) == 0; }

    fs::path m_folder, m_prefix;
};

TEST_F(Installed, ProgramsRunFromTheirPrefix) {
    for (const char* program : {"quilmet", "tormelix", "dibtool"}) {
        struct stat st {};
        ASSERT_EQ(::stat((m_prefix / "bin" / program).c_str(), &st), 0) << program;
        EXPECT_TRUE(S_ISREG(st.st_mode) && (st.st_mode & S_IXOTH)) << program;
    }
    const std::string env = "env -i PATH=/usr/bin:/bin WIN16_HOST=headless WINDIR='" + (m_folder / "windows").string() +
                            "' PAPERCONF=/nonexistent ";
    const std::string bin = m_prefix.string() + "/bin/";

    Outcome tormelix = run(env + bin + "tormelix");
    EXPECT_EQ(tormelix.status, 0) << tormelix.err;
    EXPECT_NE(read_file(m_folder / "windows" / "ZEP.INI").find("Quickstart=No Show"), std::string::npos);

    Outcome quilmet = run(env + bin + "quilmet '" WIN16_SOURCE_DIR "/samples/sample.bmp'");
    EXPECT_EQ(quilmet.status, 0) << quilmet.err;
    EXPECT_EQ(read_file(m_folder / "quilmet.pdf").rfind("%PDF-", 0), 0u);

    Outcome dibtool = run(env + bin + "dibtool info '" WIN16_SOURCE_DIR "/samples/sample.bmp'");
    EXPECT_EQ(dibtool.status, 0) << dibtool.err;
    EXPECT_FALSE(dibtool.out.empty());
}

// The installed viewer finds its X11 host module in the platform's library folder: asked for
// a display that is not there, it is the host itself that says it cannot open it.
TEST_F(Installed, TheViewerFindsItsX11HostModule) {
    bool found = false;
    for (const auto& e : fs::recursive_directory_iterator(m_prefix))
        found = found || (e.path().filename() == "win16-x11.so" && e.path().parent_path().filename() == "win16");
    EXPECT_TRUE(found) << "win16-x11.so is not installed";
    const std::string env = "env -i PATH=/usr/bin:/bin WIN16_HOST=x11 WIN16_SHARE=off DISPLAY=:4242 WINDIR='" +
                            (m_folder / "windows").string() + "' PAPERCONF=/nonexistent ";
    Outcome quilmet = run(env + m_prefix.string() + "/bin/quilmet '" WIN16_SOURCE_DIR "/samples/sample.bmp'");
    EXPECT_EQ(quilmet.status, 1);
    EXPECT_NE(quilmet.err.find("the X11 host cannot start: cannot open the X display \":4242\""), std::string::npos)
        << quilmet.err;
}

// The installed programs find their program modules, so they share a screen: the first one
// started for a shared screen's name starts its host, which loads its module.
TEST_F(Installed, InstalledProgramsShareAScreen) {
    for (const char* program : {"quilmet", "tormelix"}) {
        bool found = false;
        for (const auto& e : fs::recursive_directory_iterator(m_prefix))
            found = found || (e.path().filename() == std::string(program) + "-task.so" &&
                              e.path().parent_path().filename() == "win16");
        EXPECT_TRUE(found) << program << "-task.so is not installed";
    }
    fs::create_directories(m_folder / "run");
    fs::permissions(m_folder / "run", fs::perms::owner_all, fs::perm_options::replace);
    const std::string bin = m_prefix.string() + "/bin/";
    const std::string env = "env -i PATH='" + bin + "':/usr/bin:/bin WIN16_HOST=headless WIN16_SHARE_NAME=installed" +
                            " XDG_RUNTIME_DIR='" + (m_folder / "run").string() + "' WINDIR='" +
                            (m_folder / "windows").string() + "' PAPERCONF=/nonexistent ";
    const fs::path host_lock = m_folder / "run" / "win16" / "screen-headless-installed.lock";

    Outcome tormelix = run(env + bin + "tormelix");
    EXPECT_EQ(tormelix.status, 0) << tormelix.err;
    EXPECT_NE(read_file(m_folder / "windows" / "ZEP.INI").find("Quickstart=No Show"), std::string::npos);
    EXPECT_TRUE(fs::exists(host_lock)) << "tormelix ran alone";
    fs::remove(host_lock);

    // Started through PATH, as a desktop starts it.
    Outcome quilmet = run(env + "quilmet '" WIN16_SOURCE_DIR "/samples/sample.bmp'");
    EXPECT_EQ(quilmet.status, 0) << quilmet.err;
    EXPECT_EQ(read_file(m_folder / "quilmet.pdf").rfind("%PDF-", 0), 0u);
    EXPECT_TRUE(fs::exists(host_lock)) << "quilmet ran alone";
}

TEST_F(Installed, DesktopEntryOpensBitmapsWithQuilmet) {
    const fs::path entry = m_prefix / "share" / "applications" / "quilmet.desktop";
    const std::string text = read_file(entry);
    ASSERT_FALSE(text.empty()) << entry;
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "[Desktop Entry]");
    for (const char* want : {"Type=Application", "Exec=quilmet %f", "Icon=quilmet", "Categories=Graphics;Viewer;",
                             "MimeType=image/bmp;image/x-bmp;image/x-ms-bmp;"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), want), lines.end()) << want;
    for (const char* key : {"Name=", "Comment="}) {
        auto has = [&](const std::string& l) { return l.rfind(key, 0) == 0 && l.size() > std::strlen(key); };
        EXPECT_NE(std::find_if(lines.begin(), lines.end(), has), lines.end()) << key;
    }
    if (!have("/usr/bin/desktop-file-validate")) GTEST_SKIP() << "desktop-file-utils is not installed";
    Outcome valid = run("/usr/bin/desktop-file-validate '" + entry.string() + "'");
    EXPECT_EQ(valid.status, 0);
    EXPECT_EQ(valid.out + valid.err, "");
}

// The theme's PNG at each size is the QUILICON resource: at 32x32 pixel for pixel (the
// mask's pixels transparent, the others opaque in their colour), at 48x48 each pixel that of
// the nearest source pixel.
TEST_F(Installed, IconIsTheViewersIconResourceInTheHicolorTheme) {
    HINSTANCE instance = win16::register_module(win16_module, "quilmet");
    const auto* icon = static_cast<const win16::IconImage*>(win16::find_resource(instance, RT_ICON, "QUILICON"));
    ASSERT_NE(icon, nullptr);
    auto source = [&](int x, int y) -> uint32_t {  // 0xAARRGGBB
        if (icon->mask[y * 4 + x / 8] & (0x80 >> (x % 8))) return 0;
        BYTE b = icon->pixels[y * 16 + x / 2];
        COLORREF c = icon->colors[(x & 1) ? (b & 0x0F) : (b >> 4)];
        return 0xFF000000u | (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
    };
    int transparent = 0;
    for (int size : {32, 48}) {
        SCOPED_TRACE(size);
        const std::string dir = std::to_string(size) + "x" + std::to_string(size);
        const fs::path path = m_prefix / "share" / "icons" / "hicolor" / dir / "apps" / "quilmet.png";
        win16::test::Picture image;
        ASSERT_TRUE(win16::test::read_png(path, image, win16::test::Channels::rgba)) << path;
        ASSERT_EQ(image.width, uint32_t(size));
        ASSERT_EQ(image.height, uint32_t(size));
        const std::vector<uint8_t>& rgba = image.pixels;
        int mismatches = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const uint8_t* p = &rgba[(size_t(y) * size_t(size) + size_t(x)) * 4];
                uint32_t got = (uint32_t(p[3]) << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
                if (got >> 24 == 0) got = 0;  // a transparent pixel's colour does not count
                int sx = x * 32 / size, sy = y * 32 / size;
                int cx = (2 * x + 1) * 32 / (2 * size), cy = (2 * y + 1) * 32 / (2 * size);
                if (got != source(sx, sy) && got != source(cx, cy)) ++mismatches;
                if (size == 32 && got == 0) ++transparent;
            }
        EXPECT_EQ(mismatches, 0);
    }
    EXPECT_GT(transparent, 0);  // the icon has a transparent part, and it came through
    win16::unregister_module(instance);
}

TEST_F(Installed, ManualPagesRenderWithoutWarnings) {
    if (!have("/usr/bin/man")) GTEST_SKIP() << "man-db is not installed";
    for (const char* page : {"quilmet", "tormelix", "dibtool"}) {
        SCOPED_TRACE(page);
        const fs::path file = m_prefix / "share" / "man" / "man1" / (std::string(page) + ".1");
        ASSERT_TRUE(fs::exists(file));
        Outcome man = run("MANWIDTH=80 /usr/bin/man --warnings -l '" + file.string() + "'");
        EXPECT_EQ(man.status, 0);
        EXPECT_EQ(man.err, "");
        for (const char* section :
             {"NAME", "SYNOPSIS", "DESCRIPTION", "ENVIRONMENT", "FILES", "EXIT STATUS", "EXAMPLES"})
            EXPECT_NE(man.out.find("\n" + std::string(section) + "\n"), std::string::npos) << section;
        EXPECT_NE(man.out.find(page), std::string::npos);

        // Every page that lists the heap budget gives the default the kernel uses.
        std::ifstream in(file);
        std::string line;
        bool listed = false;
        while (std::getline(in, line)) {
            if (line != ".B WIN16_HEAP_LIMIT") continue;
            listed = true;
            std::string text, next;
            while (std::getline(in, next) && next.rfind(".", 0) != 0) text += next + " ";
            EXPECT_NE(text.find("Default " + std::to_string(win16::kDefaultHeapLimit)), std::string::npos) << text;
        }
        EXPECT_TRUE(listed);
    }
}

}  // namespace
