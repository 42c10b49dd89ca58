// The test support library itself: what a program run gives back (exit code, both streams,
// a deadline, the folder and environment it runs in), whole-file round trips and PNG reading.
#include <gtest/gtest.h>

#include <png.h>

#include "support/files.h"
#include "support/png.h"
#include "support/process.h"

namespace win16::test {
namespace {

using namespace std::chrono_literals;

TEST(RunProgram, GivesExitCodeAndBothStreams) {
    struct Case {
        const char* script;
        int exit_code;
        const char* out;
        const char* err;
    } const cases[] = {
        {"exit 0", 0, "", ""},
        {"echo out; echo err >&2; exit 3", 3, "out\n", "err\n"},
        {"head -c 200000 /dev/zero | tr '\\0' x; exit 7", 7, nullptr, ""},  // more than a pipe holds
    };
    for (const Case& c : cases) {
        const RunResult r = run_program({"/bin/sh", "-c", c.script});
        EXPECT_EQ(r.exit_code, c.exit_code) << c.script;
        EXPECT_FALSE(r.timed_out) << c.script;
        // A null out marks the large case, whose 200000 bytes are compared with a built string. It
        // passes only if the pipe is drained while the program runs.
        if (c.out) EXPECT_EQ(r.out, c.out) << c.script;
        else EXPECT_EQ(r.out, std::string(200000, 'x'));
        EXPECT_EQ(r.err, c.err) << c.script;
    }
}

TEST(RunProgram, EndsAHangAtItsDeadlineAndReportsSignals) {
    RunOptions quick;
    quick.timeout = 300ms;
    const auto started = std::chrono::steady_clock::now();
    const RunResult hung = run_program({"/bin/sleep", "30"}, quick);
    EXPECT_TRUE(hung.timed_out);
    EXPECT_EQ(hung.exit_code, -1);
    // 10 s leaves a slow machine ample room beyond the 300 ms deadline, yet is well short of the
    // 30 s the sleep would take.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);

    // $$ is the shell's own pid, so the program that was started dies by the signal itself.
    const RunResult killed = run_program({"/bin/sh", "-c", "kill -TERM $$"});
    EXPECT_EQ(killed.exit_code, -1);
    EXPECT_EQ(killed.signal, SIGTERM);
    // The fork succeeds and only the exec fails, so this shows as exit code 127 and not as -1.
    EXPECT_EQ(run_program({"/no/such/program"}).exit_code, 127);
}

TEST(RunProgram, RunsInItsFolderWithItsEnvironment) {
    TempDir dir;
    ::setenv("WIN16_SUPPORT_PROBE", "kept", 1);
    RunOptions options;
    options.dir = dir.path();
    options.env = {"EXTRA=1"};
    // The probe set above starts with WIN16_, so it must be filtered out and print "none", while
    // HOME comes through from this process and EXTRA from the options.
    const RunResult inherit =
        run_program({"/bin/sh", "-c", "pwd; echo ${WIN16_SUPPORT_PROBE-none} $EXTRA ${HOME:+home}"}, options);
    // The temporary folder may be reached through a symbolic link; canonical gives the resolved
    // path that pwd is expected to print.
    EXPECT_EQ(inherit.out, std::filesystem::canonical(dir.path()).string() + "\nnone 1 home\n");
    options.base = BaseEnvironment::only;
    // Only standard error goes to a file, so standard output must still be collected and r.err
    // must stay empty.
    options.err_file = dir / "err";
    const RunResult only = run_program({"/bin/sh", "-c", "echo ${HOME:-nohome} $EXTRA; echo e >&2"}, options);
    EXPECT_EQ(only.out, "nohome 1\n");
    EXPECT_EQ(only.err, "");
    EXPECT_EQ(read_file(dir / "err"), "e\n");
    ::unsetenv("WIN16_SUPPORT_PROBE");
}

TEST(ProcessInBackground, RunsUntilItEndsOrIsStopped) {
    Process quick;
    ASSERT_TRUE(quick.start({"/bin/sh", "-c", "exit 5"}));
    EXPECT_EQ(quick.wait_for(10s), 5);
    Process slow;
    ASSERT_TRUE(slow.start({"/bin/sleep", "30"}));
    EXPECT_FALSE(slow.wait_for(50ms));
    // An end by signal has no exit code, hence -1 and not the signal number.
    EXPECT_EQ(slow.stop(SIGTERM), -1);
}

TEST(Files, RoundTripAndTempDirGoes) {
    std::filesystem::path kept;
    {
        // The inner block ends the folder's life, so the check after it sees what the destructor
        // did.
        TempDir dir("support");
        kept = dir.path();
        EXPECT_TRUE(write_file(dir / "a/b/empty", std::string_view()));
        EXPECT_EQ(read_file(dir / "a/b/empty"), "");
        // Zero bytes, 255 and a newline would show a read that stops at a terminator, a sign error
        // or a text-mode conversion.
        const std::vector<uint8_t> bytes{0, 1, 255, '\n', 0};
        EXPECT_EQ(read_bytes(dir.write("bytes", bytes)), bytes);
        EXPECT_EQ(read_file(dir / "missing"), "");
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
}

TEST(ReadPng, GivesThePixelsOrRefuses) {
    // Four pixels in two rows: opaque red and half-transparent green, then fully transparent blue
    // and opaque (1, 2, 3).
    const uint8_t rgba[] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 1, 2, 3, 255};
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 2;
    image.height = 2;
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> png(1024);
    // Goes in as the room in the buffer and comes back as the bytes written, to which the vector
    // is then cut.
    png_alloc_size_t size = png.size();
    ASSERT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, rgba, 0, nullptr));
    png.resize(size);

    Picture p;
    ASSERT_TRUE(read_png(png, p, Channels::rgba));
    EXPECT_EQ(p.width, 2u);
    EXPECT_EQ(p.height, 2u);
    EXPECT_EQ(p.pixels, std::vector<uint8_t>(std::begin(rgba), std::end(rgba)));
    EXPECT_EQ(p.rgb(1, 1), 0x010203u);

    TempDir dir;
    // p still holds the RGBA picture, so this also checks that a successful read replaces it. The
    // pixel compared is opaque, so dropping alpha leaves its colour alone.
    ASSERT_TRUE(read_png(dir.write("p.png", png), p));
    EXPECT_EQ(p.channels, 3);
    EXPECT_EQ(p.rgb(0, 0), 0xff0000u);

    std::vector<uint8_t> cut(png.begin(), png.begin() + long(png.size() / 2));
    // A full copy, so the comparison at the end covers size, channels and pixels after both failed
    // reads.
    Picture untouched = p;
    EXPECT_FALSE(read_png(cut, p));
    EXPECT_FALSE(read_png(dir / "missing.png", p));
    EXPECT_EQ(p, untouched);
}

}  // namespace
}  // namespace win16::test
