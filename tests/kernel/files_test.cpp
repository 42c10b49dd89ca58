// Kernel files: 16-bit read/write counts, seeks, OpenFile's case-blind path matching and its
// failures, creation that replaces a file only when every write worked, the DOS drive services.
#include <unistd.h>

#include <filesystem>
#include <vector>

#include <win16/kernel.h>

#include "kernel_fixture.h"

namespace win16 {
namespace {

using test::Environment;
using test::read_file;
using test::ScratchFolder;
using test::write_file;

// Drives the 16-bit file calls against real files in a scratch folder and compares return values,
// error codes and what is on disk afterwards. Handles from _lcreat, _lopen or OpenFile go through
// reads, writes and seeks to _lclose, whose result matters as well: for a created file it tells
// whether the new contents were kept. Two pieces of state reach beyond a single handle, the
// injected write failure and the process's current directory, so the order of calls around them
// counts.
TEST(Files, SixteenBitCountsAndThirtyTwoBitHelpers) {
    ScratchFolder dir;
    std::vector<char> data(70000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7);
    HFILE f = _lcreat((dir / "big.bin").c_str(), 0);
    ASSERT_NE(f, HFILE_ERROR);
    EXPECT_EQ(_hwrite(f, data.data(), LONG(data.size())), 70000);
    // The write left the position at 70000; without going back, the first read would return 0.
    EXPECT_EQ(_llseek(f, 0, 0), 0);

    std::vector<char> back(70000);
    EXPECT_EQ(_lread(f, back.data(), 0xFFFE), 0xFFFEu);
    // 70000 - 65534 leaves 4466 bytes, fewer than asked for. The count says so, and it is not an
    // error.
    EXPECT_EQ(_lread(f, back.data() + 0xFFFE, 0xFFFE), 70000u - 0xFFFE) << "a short read at the end";
    EXPECT_EQ(_lread(f, back.data(), 10), 0u);
    EXPECT_EQ(back, data);
    EXPECT_EQ(_lclose(f), 0);

    // Nothing has been opened since the close, so the old handle number cannot have been given to
    // another file.
    EXPECT_EQ(_lread(f, back.data(), 10), UINT(HFILE_ERROR)) << "a closed handle";
    EXPECT_EQ(_lclose(f), HFILE_ERROR);
    HFILE ro = _lopen((dir / "big.bin").c_str(), READ);
    ASSERT_NE(ro, HFILE_ERROR);
    EXPECT_EQ(_lwrite(ro, "x", 1), UINT(HFILE_ERROR)) << "writing a file opened for reading";
    _lclose(ro);
}

TEST(Files, SeeksPastTheEndAndTruncatingWrites) {
    ScratchFolder dir;
    HFILE f = _lcreat((dir / "seek.bin").c_str(), 0);
    ASSERT_NE(f, HFILE_ERROR);
    EXPECT_EQ(_lwrite(f, "abcdef", 6), 6u);
    // Origin 1 counts from the current position, 6 - 2 = 4; origin 0 is the start and 2 the end.
    EXPECT_EQ(_llseek(f, -2, 1), 4);
    EXPECT_EQ(_llseek(f, 0, 2), 6);
    EXPECT_EQ(_llseek(f, 4, 2), 10) << "past the end";
    EXPECT_EQ(_lwrite(f, "Z", 1), 1u);
    // A target before the start of the file is refused, not clamped to 0.
    EXPECT_EQ(_llseek(f, -100, 0), HFILE_ERROR);
    EXPECT_EQ(_llseek(f, 0, 3), HFILE_ERROR) << "unknown origin";
    EXPECT_EQ(_lclose(f), 0);
    // The write at 10 fills the gap from 6 to 9 with zeros. The explicit length 11 is needed
    // because a plain C string would stop at the first of them.
    EXPECT_EQ(read_file(dir / "seek.bin"), std::string("abcdef\0\0\0\0Z", 11));

    f = _lopen((dir / "seek.bin").c_str(), READ_WRITE);
    ASSERT_NE(f, HFILE_ERROR);
    EXPECT_EQ(_llseek(f, 3, 0), 3);
    // The file is cut at the current position, so its 11 bytes become 3.
    EXPECT_EQ(_lwrite(f, "", 0), 0u) << "0 bytes truncate";
    EXPECT_EQ(read_file(dir / "seek.bin"), "abc");
    _lclose(f);
}

TEST(Files, OpenFileMatchesComponentsWithoutCase) {
    ScratchFolder dir;
    std::filesystem::create_directory(dir / "Pics");
    write_file(dir / "Pics/Sunset.bmp", "BM");
    OFSTRUCT of{};
    std::string dos = dir.path() + "\\PICS\\SUNSET.BMP";
    HFILE f = OpenFile(dos.c_str(), &of, OF_READ);
    ASSERT_NE(f, HFILE_ERROR);
    EXPECT_EQ(of.cBytes, sizeof(OFSTRUCT));
    // The recorded path carries the names as they are on disk, not as the caller spelled them.
    EXPECT_STREQ(of.szPathName, (dir / "Pics/Sunset.bmp").c_str());
    char two[2];
    EXPECT_EQ(_lread(f, two, 2), 2u);
    _lclose(f);

    // OF_EXIST closes again; OF_REOPEN opens the recorded path.
    HFILE probe = OpenFile(dos.c_str(), &of, OF_EXIST);
    // A value other than HFILE_ERROR only means the file was found; the handle is already closed.
    EXPECT_NE(probe, HFILE_ERROR);
    EXPECT_EQ(_lclose(probe), HFILE_ERROR) << "OF_EXIST left the file open";
    HFILE again = OpenFile(nullptr, &of, OF_REOPEN | OF_READ);
    EXPECT_NE(again, HFILE_ERROR);
    _lclose(again);

    // Creating in a differently cased folder writes the existing file, not a second one.
    HFILE c = OpenFile((dir / "PICS/SUNSET.BMP").c_str(), &of, OF_CREATE | OF_READWRITE);
    ASSERT_NE(c, HFILE_ERROR);
    EXPECT_EQ(_lwrite(c, "new", 3), 3u);
    _lclose(c);
    EXPECT_EQ(read_file(dir / "Pics/Sunset.bmp"), "new");
    // A second file differing only in case would make this 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "Pics"), {}), 1);

    // Deleting returns 1 for success, which is not a handle to close.
    EXPECT_EQ(OpenFile((dir / "PICS/SUNSET.BMP").c_str(), &of, OF_DELETE), 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "Pics/Sunset.bmp"));
}

TEST(Files, OpenFileFailures) {
    ScratchFolder dir;
    struct Case {
        std::string name;
        UINT mode;
        UINT error;
    };
    // The codes are DOS errors: 2 file not found, 3 path not found, 5 access denied. A missing
    // folder gives 3 even with OF_CREATE, since only the file itself is created.
    const Case cases[] = {
        {dir / "missing.bmp", OF_READ, 2},
        {dir / "nofolder/x.bmp", OF_READ, 3},
        {dir / "nofolder/x.bmp", OF_CREATE | OF_READWRITE, 3},
        {"D:\\X.BMP", OF_READ, 3},  // no such drive
        {dir.path(), OF_READ, 5},   // a folder is not a file
    };
    for (const Case& c : cases) {
        // Fresh for each case, so an error code cannot carry over from the one before.
        OFSTRUCT of{};
        EXPECT_EQ(OpenFile(c.name.c_str(), &of, c.mode), HFILE_ERROR) << c.name;
        EXPECT_EQ(of.nErrCode, c.error) << c.name;
    }
}

TEST(Files, CreatingReplacesTheFileOnlyWhenEveryWriteSucceeded) {
    Environment env;
    ScratchFolder dir;
    std::string path = dir / "saved.bmp";
    write_file(path, "old contents");
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read);

    OFSTRUCT of{};
    HFILE f = OpenFile(path.c_str(), &of, OF_CREATE | OF_READWRITE);
    ASSERT_NE(f, HFILE_ERROR);
    // Counting starts here: "ab" is the first write, "cd" the second and fails, and "ef" succeeds
    // again. That later success must not clear the failure, which the handle remembers until
    // _lclose.
    fail_nth_file_write(2);
    EXPECT_EQ(_lwrite(f, "ab", 2), 2u);
    EXPECT_EQ(_lwrite(f, "cd", 2), UINT(HFILE_ERROR));
    EXPECT_EQ(_hwrite(f, "ef", 2), 2);
    EXPECT_EQ(read_file(path), "old contents") << "the old file stays while the new one is written";
    EXPECT_EQ(_lclose(f), HFILE_ERROR) << "a failed save is reported";
    EXPECT_EQ(read_file(path), "old contents");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no temporary file left";

    // The same path can be saved again after the failed attempt, and this time the close puts the
    // new contents in place.
    f = OpenFile(path.c_str(), &of, OF_CREATE | OF_READWRITE);
    EXPECT_EQ(_lwrite(f, "new", 3), 3u);
    EXPECT_EQ(_llseek(f, 0, 0), 0);
    char back[3];
    EXPECT_EQ(_lread(f, back, 3), 3u) << "a created file reads back what was written";
    EXPECT_EQ(_lclose(f), 0);
    EXPECT_EQ(read_file(path), "new");
    auto perms = std::filesystem::status(path).permissions();
    // The replacement must take over the old file's permissions, here the group read bit set
    // above.
    EXPECT_EQ(perms & std::filesystem::perms::group_read, std::filesystem::perms::group_read) << "mode kept";

    // A new name that fails to be written leaves no file at all.
    f = _lcreat((dir / "fresh.bmp").c_str(), 0);
    // Armed after _lcreat, so the file is created normally and the first write to it fails.
    fail_nth_file_write(1);
    EXPECT_EQ(_lwrite(f, "x", 1), UINT(HFILE_ERROR));
    EXPECT_EQ(_lclose(f), HFILE_ERROR);
    EXPECT_FALSE(std::filesystem::exists(dir / "fresh.bmp"));
}

TEST(Files, DriveAndDirectoryServices) {
    ScratchFolder dir;
    std::filesystem::create_directory(dir / "Sub");
    std::string saved = std::filesystem::current_path();
    // Drives count from 0 for A:, so 2 is C:.
    EXPECT_EQ(DosGetCurrentDisk(), 2u);
    DosSelectDisk(0);
    // Selecting a missing drive reports nothing; the current one simply stays.
    EXPECT_EQ(DosGetCurrentDisk(), 2u) << "there is no drive A:";
    EXPECT_EQ(DosChangeDirectory((dir.path() + "\\SUB").c_str()), 0u);
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(dir / "Sub"));
    // 3 is path not found, and a failed change leaves the directory as it was.
    EXPECT_EQ(DosChangeDirectory("no-such-folder"), 3u);
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(dir / "Sub"));
    // The current directory belongs to the whole process, so later tests would otherwise start
    // inside this scratch folder.
    std::filesystem::current_path(saved);
}

}  // namespace
}  // namespace win16
