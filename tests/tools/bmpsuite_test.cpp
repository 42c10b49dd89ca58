// Conformance of dibtool, and so of the viewer's DIB engine, over the bmpsuite corpus: every
// file ends with the outcome the viewer's rules give it, and every file that loads decodes
// to the suite's reference rendering where there is one.  Skipped when the corpus is absent.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "tool_run.h"

namespace {

namespace fs = std::filesystem;

// The corpus beside the source tree; WIN16_CORPUS names another place (a worktree has none
// beside it).
const fs::path kSuite =
    fs::path(std::getenv("WIN16_CORPUS") ? std::getenv("WIN16_CORPUS") : WIN16_SOURCE_DIR "/../shared/corpus") /
    "bmpsuite";

// The viewer's outcomes.
constexpr const char* kLoads = "";
constexpr const char* kNotDib = " is not a Legitimate DIB File!";
constexpr const char* kNoPalette = "CreatePalette() Failed";
// 16 and 32 bits: dibtool says what to do about them.
constexpr const char* kNoWide =
    "CreatePalette() Failed: the engine does not read 16- or 32-bit pixels; `dibtool convert --legacy FILE OUT.bmp` "
    "makes a file it reads";
constexpr const char* kNoBitmap = "Could not create bitmap!";
// An uncompressed image is decoded band by band from its file, as the viewer's banded
// drawing does; a band the platform cannot draw fails as there.
constexpr const char* kNoScans = "Could not draw DIB scans!";

struct Expected {
    const char* file;
    const char* outcome;    // kLoads, or the message (kNotDib follows the file name)
    const char* reference;  // the reference rendering its pixels must equal, or null
};

// Why each file ends as it does: only 12- and 40-byte headers are read; a file with
// neither colour table nor 24 bits gets no palette; the platform makes device bitmaps of 1,
// 4, 8 and 24 bits, uncompressed, RLE8 or RLE4; top-down, zero or negative sizes and tables
// beyond 16-bit counts are not legitimate.  Pixels skipped by RLE deltas, or left behind
// by a stream that breaks off or points outside the image, keep index 0.
const Expected kTable[] = {
    // good
    {"g/pal1.bmp", kLoads, "pal1.png"},
    {"g/pal1bg.bmp", kLoads, "pal1bg.png"},
    {"g/pal1wb.bmp", kLoads, "pal1.png"},
    {"g/pal4.bmp", kLoads, "pal4.png"},
    {"g/pal4gs.bmp", kLoads, "pal4gs.png"},
    {"g/pal4rle.bmp", kLoads, "pal4.png"},
    {"g/pal8-0.bmp", kLoads, "pal8.png"},
    {"g/pal8.bmp", kLoads, "pal8.png"},
    {"g/pal8gs.bmp", kLoads, "pal8gs.png"},
    {"g/pal8nonsquare.bmp", kLoads, "pal8nonsquare-e.png"},
    {"g/pal8os2.bmp", kLoads, "pal8.png"},
    {"g/pal8rle.bmp", kLoads, "pal8.png"},
    {"g/pal8topdown.bmp", kNotDib, nullptr},
    {"g/pal8v4.bmp", kNotDib, nullptr},
    {"g/pal8v5.bmp", kNotDib, nullptr},
    {"g/pal8w124.bmp", kLoads, "pal8w124.png"},
    {"g/pal8w125.bmp", kLoads, "pal8w125.png"},
    {"g/pal8w126.bmp", kLoads, "pal8w126.png"},
    {"g/rgb16-565.bmp", kNoWide, nullptr},
    {"g/rgb16-565pal.bmp", kNoBitmap, nullptr},
    {"g/rgb16.bmp", kNoWide, nullptr},
    {"g/rgb16bfdef.bmp", kNoWide, nullptr},
    {"g/rgb24.bmp", kLoads, "rgb24.png"},
    {"g/rgb24pal.bmp", kLoads, "rgb24.png"},
    {"g/rgb32.bmp", kNoWide, nullptr},
    {"g/rgb32bf.bmp", kNoWide, nullptr},
    {"g/rgb32bfdef.bmp", kNoWide, nullptr},
    // questionable
    {"q/pal1huffmsb.bmp", kNotDib, nullptr},
    {"q/pal1p1.bmp", kLoads, "pal1p1.png"},
    {"q/pal2.bmp", kNoScans, nullptr},
    {"q/pal2color.bmp", kNoScans, nullptr},
    {"q/pal4rlecut.bmp", kLoads, "pal4rlecut-0.png"},
    {"q/pal4rletrns.bmp", kLoads, "pal4rletrns-0.png"},
    {"q/pal8offs.bmp", kLoads, "pal8.png"},
    {"q/pal8os2-hs.bmp", kLoads, "pal8.png"},
    {"q/pal8os2-sz.bmp", kLoads, "pal8.png"},
    {"q/pal8os2sp.bmp", kLoads, "pal8.png"},
    {"q/pal8os2v2-16.bmp", kNotDib, nullptr},
    {"q/pal8os2v2-40sz.bmp", kLoads, "pal8.png"},
    {"q/pal8os2v2-sz.bmp", kNotDib, nullptr},
    {"q/pal8os2v2.bmp", kNotDib, nullptr},
    {"q/pal8oversizepal.bmp", kLoads, "pal8.png"},
    {"q/pal8rlecut.bmp", kLoads, "pal8rlecut-0.png"},
    {"q/pal8rletrns.bmp", kLoads, "pal8rletrns-0.png"},
    {"q/rgb16-231.bmp", kNoWide, nullptr},
    {"q/rgb16-3103.bmp", kNoWide, nullptr},
    {"q/rgb16faketrns.bmp", kNoWide, nullptr},
    {"q/rgb24jpeg.bmp", kNotDib, nullptr},
    {"q/rgb24largepal.bmp", kLoads, "rgb24.png"},
    {"q/rgb24lprof.bmp", kNotDib, nullptr},
    {"q/rgb24png.bmp", kNotDib, nullptr},
    {"q/rgb24prof.bmp", kNotDib, nullptr},
    {"q/rgb24prof2.bmp", kNotDib, nullptr},
    {"q/rgb24rle24.bmp", kNotDib, nullptr},
    {"q/rgb32-111110.bmp", kNoWide, nullptr},
    {"q/rgb32-7187.bmp", kNoWide, nullptr},
    {"q/rgb32-xbgr.bmp", kNotDib, nullptr},
    {"q/rgb32fakealpha.bmp", kNoWide, nullptr},
    {"q/rgb32h52.bmp", kNotDib, nullptr},
    {"q/rgba16-1924.bmp", kNotDib, nullptr},
    {"q/rgba16-4444.bmp", kNotDib, nullptr},
    {"q/rgba16-5551.bmp", kNotDib, nullptr},
    {"q/rgba32-1.bmp", kNotDib, nullptr},
    {"q/rgba32-1010102.bmp", kNotDib, nullptr},
    {"q/rgba32-2.bmp", kNotDib, nullptr},
    {"q/rgba32-61754.bmp", kNotDib, nullptr},
    {"q/rgba32-81284.bmp", kNotDib, nullptr},
    {"q/rgba32abf.bmp", kNoWide, nullptr},
    {"q/rgba32h56.bmp", kNotDib, nullptr},
    {"q/rgba64.bmp", kNoPalette, nullptr},
    // bad
    {"b/badbitcount.bmp", kNoScans, nullptr},
    {"b/badbitssize.bmp", kLoads, nullptr},
    {"b/baddens1.bmp", kLoads, nullptr},
    {"b/baddens2.bmp", kLoads, nullptr},
    {"b/badfilesize.bmp", kLoads, nullptr},
    {"b/badheadersize.bmp", kNotDib, nullptr},
    {"b/badpalettesize.bmp", kNotDib, nullptr},
    {"b/badplanes.bmp", kLoads, nullptr},
    {"b/badrle.bmp", kLoads, nullptr},
    {"b/badrle4.bmp", kLoads, nullptr},
    {"b/badrle4bis.bmp", kLoads, nullptr},
    {"b/badrle4ter.bmp", kLoads, nullptr},
    {"b/badrlebis.bmp", kLoads, nullptr},
    {"b/badrleter.bmp", kLoads, nullptr},
    {"b/badwidth.bmp", kNotDib, nullptr},
    {"b/pal8badindex.bmp", kLoads, nullptr},
    {"b/reallybig.bmp", kNotDib, nullptr},
    {"b/rgb16-880.bmp", kNoWide, nullptr},
    {"b/rletopdown.bmp", kNotDib, nullptr},
    {"b/shortfile.bmp", kLoads, nullptr},
};

class Bmpsuite : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::is_directory(kSuite)) GTEST_SKIP() << "no corpus at " << kSuite;
        std::string templ = (fs::temp_directory_path() / "bmpsuite.XXXXXX").string();
        m_dir = mkdtemp(templ.data());
    }
    void TearDown() override {
        if (!m_dir.empty()) fs::remove_all(m_dir);
    }
    fs::path m_dir;
};

TEST_F(Bmpsuite, TableCoversEveryFile) {
    std::set<std::string> listed;
    for (const Expected& e : kTable) listed.insert(e.file);
    for (const char* folder : {"g", "q", "b"}) {
        for (const auto& entry : fs::directory_iterator(kSuite / folder)) {
            const std::string name = std::string(folder) + "/" + entry.path().filename().string();
            EXPECT_TRUE(listed.count(name)) << name << " has no expected outcome";
        }
    }
}

TEST_F(Bmpsuite, EveryFileEndsAsTheViewerRulesSay) {
    for (const Expected& e : kTable) {
        SCOPED_TRACE(e.file);
        const std::string path = (kSuite / e.file).string();
        fs::remove(m_dir / "out.ppm");
        const tool::Result r = tool::run(m_dir, {"decode", path, "out.ppm"});
        ASSERT_TRUE(r.status == 0 || r.status == 1) << "status " << r.status << ": " << r.err;
        const std::string outcome = e.outcome;
        if (outcome.empty()) {
            ASSERT_EQ(r.status, 0) << r.err;
        } else {
            ASSERT_EQ(r.status, 1);
            const std::string message = outcome == kNotDib ? path + kNotDib : outcome;
            EXPECT_EQ(r.err, message + "\n");
            EXPECT_FALSE(fs::exists(m_dir / "out.ppm")) << "no output for a failed load";
            continue;
        }
        tool::Rgb decoded;
        ASSERT_TRUE(tool::parse_ppm(win16::test::read_file(m_dir / "out.ppm"), decoded));
        if (!e.reference) continue;
        tool::Rgb reference;
        ASSERT_TRUE(tool::read_png((kSuite / "reference" / e.reference).string(), reference));
        EXPECT_EQ(decoded.width, reference.width);
        EXPECT_EQ(decoded.height, reference.height);
        EXPECT_TRUE(decoded.pixels == reference.pixels) << "pixels differ from " << e.reference;
    }
}

}  // namespace
