// Replacing a file through each kernel writer (OpenFile/_lclose, private profiles and the
// routine itself): what the replaced file keeps, what is refused, leftovers of a killed run
// and concurrent writers; and files that are not regular files, which nothing opens.
#include "kernel/replace.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <win16/kernel.h>

#include "kernel_fixture.h"
#include "support/check.h"
#include "support/fsync_log.h"

namespace win16 {
namespace {

namespace fs = std::filesystem;
using test::Environment;
using test::read_file;
using test::ScratchFolder;
using test::write_file;

constexpr char kBefore[] = "[a]\nx=1\n";
constexpr char kAfter[] = "[a]\nx=2\n";

// Each writer turns kBefore into kAfter at `path`, or makes `fresh` where there is no file;
// false when it reports a failure.
struct Writer {
    const char* name;
    std::function<bool(const std::string& path)> write;
    const char* fresh = kAfter;
};

const Writer kWriters[] = {
    {"OpenFile",
     [](const std::string& path) {
         OFSTRUCT of{};
         HFILE f = OpenFile(path.c_str(), &of, OF_CREATE | OF_READWRITE);
         if (f == HFILE_ERROR) return false;
         bool ok = _lwrite(f, kAfter, sizeof kAfter - 1) == sizeof kAfter - 1;
         return _lclose(f) == 0 && ok;
     }},
    {"profile", [](const std::string& path) { return WritePrivateProfileString("a", "x", "2", path.c_str()) != FALSE; },
     "[a]\r\nx=2\r\n"},
    {"replace_file", [](const std::string& path) { return replace_file(path, kAfter) == 0; }},
};

size_t entries(const std::string& folder) { return size_t(std::distance(fs::directory_iterator(folder), {})); }

mode_t mode_of(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

TEST(Replace, TheReplacedFileKeepsItsModeAndItsLinks) {
    ::umask(022);
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.name);
        ScratchFolder dir;
        const std::string file = dir / "f.ini";

        // The mode, tighter and looser than the umask would make it.
        for (mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0666)}) {
            write_file(file, kBefore);
            ::chmod(file.c_str(), mode);
            EXPECT_TRUE(w.write(file)) << std::oct << mode;
            EXPECT_EQ(read_file(file), kAfter);
            EXPECT_EQ(mode_of(file), mode) << std::oct << mode;
        }
        ::chmod(file.c_str(), 0644);

        // A symbolic link (relative, to a file in another folder) is written through.
        fs::create_directory(dir / "real");
        write_file(dir / "real/target.ini", kBefore);
        fs::create_symlink("real/target.ini", dir / "link.ini");
        EXPECT_TRUE(w.write(dir / "link.ini"));
        EXPECT_TRUE(fs::is_symlink(dir / "link.ini"));
        EXPECT_EQ(read_file(dir / "real/target.ini"), kAfter);

        // A dangling link creates the file it names.
        fs::create_symlink("real/new.ini", dir / "dangling.ini");
        EXPECT_TRUE(w.write(dir / "dangling.ini"));
        EXPECT_TRUE(fs::is_symlink(dir / "dangling.ini"));
        EXPECT_EQ(read_file(dir / "real/new.ini"), w.fresh);
        EXPECT_EQ(entries(dir.path()), 4u) << "no temporary file left";
        EXPECT_EQ(entries(dir / "real"), 2u) << "no temporary file left";
    }
}

TEST(Replace, AFileWithOtherHardLinksIsWrittenInPlace) {
    // The old contents longer than the new (the rest must go) and shorter.
    for (const Writer& w : kWriters) {
        for (std::string before : {std::string("[a]\nx=1\n") + std::string(5000, ';'), std::string("[a]\n")}) {
            SCOPED_TRACE(std::string(w.name) + ", old size " + std::to_string(before.size()));
            ScratchFolder dir;
            const std::string file = dir / "f.ini", other = dir / "other.ini", single = dir / "single.ini";
            // What the writer makes of the old contents in a file of one name.
            write_file(single, before);
            ASSERT_TRUE(w.write(single));
            const std::string after = read_file(single);
            ASSERT_NE(after, before);
            write_file(file, before);
            ::chmod(file.c_str(), 0640);
            ASSERT_EQ(::link(file.c_str(), other.c_str()), 0);
            struct stat old {};
            ::stat(file.c_str(), &old);

            EXPECT_TRUE(w.write(file));
            EXPECT_EQ(read_file(file), after);
            EXPECT_EQ(read_file(other), after) << "the other name sees the new contents";
            struct stat now {};
            ::stat(file.c_str(), &now);
            EXPECT_EQ(now.st_ino, old.st_ino);
            EXPECT_EQ(now.st_nlink, 2u);
            EXPECT_EQ(mode_of(file), 0640u);
            EXPECT_EQ(entries(dir.path()), 3u) << "no temporary file left";
        }
    }
    // A single name is still replaced by rename: a reader holding the old file keeps it whole.
    ScratchFolder dir;
    const std::string file = dir / "f.ini";
    write_file(file, kBefore);
    struct stat old {};
    ::stat(file.c_str(), &old);
    ASSERT_EQ(replace_file(file, kAfter), 0);
    struct stat now {};
    ::stat(file.c_str(), &now);
    EXPECT_NE(now.st_ino, old.st_ino);
}

TEST(Replace, AReadOnlyTargetIsRefusedEvenForRoot) {
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.name);
        ScratchFolder dir;
        const std::string file = dir / "ro.ini";
        write_file(file, kBefore);
        ::chmod(file.c_str(), 0444);
        EXPECT_FALSE(w.write(file));
        EXPECT_EQ(read_file(file), kBefore);
        EXPECT_EQ(mode_of(file), 0444u);
        EXPECT_EQ(entries(dir.path()), 1u);
    }
    ScratchFolder dir;
    write_file(dir / "ro.bmp", "BM");
    ::chmod((dir / "ro.bmp").c_str(), 0444);
    OFSTRUCT of{};
    EXPECT_EQ(OpenFile((dir / "ro.bmp").c_str(), &of, OF_CREATE | OF_READWRITE), HFILE_ERROR);
    EXPECT_EQ(of.nErrCode, 5u) << "access denied";
}

TEST(Replace, TheOwnerIsKeptWhereThisProcessMayGiveItAway) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.name);
        ScratchFolder dir;
        const std::string file = dir / "theirs.ini";
        write_file(file, kBefore);
        ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
        ::chmod(file.c_str(), 0600);
        EXPECT_TRUE(w.write(file));
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(read_file(file), kAfter);
    }
}

// Children that start creating each of `paths` at once and are killed with their
// temporary files open.
void kill_writers_of(const std::vector<std::string>& paths) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    std::vector<pid_t> children;
    for (const std::string& path : paths) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            HFILE f = _lcreat(path.c_str(), 0);
            if (f != HFILE_ERROR) _lwrite(f, "half", 4);
            (void)::write(ready[1], "!", 1);
            ::pause();
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (size_t i = 0; i < children.size(); ++i) {
        char byte;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    }
    ::close(ready[0]);
    ::close(ready[1]);
    for (pid_t pid : children) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

TEST(Replace, TheNextWriteRemovesWhatAKilledRunLeft) {
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.name);
        ScratchFolder dir;
        const std::string file = dir / "k.ini";
        write_file(file, kBefore);
        write_file(dir / "other.ini", kBefore);
        kill_writers_of({file, file, dir / "other.ini"});
        ASSERT_EQ(entries(dir.path()), 5u) << "each killed run left its temporary file";
        EXPECT_EQ(read_file(file), kBefore);

        EXPECT_TRUE(w.write(file));
        EXPECT_EQ(read_file(file), kAfter);
        EXPECT_EQ(entries(dir.path()), 3u) << "only the leftovers of this file are removed";
    }
}

TEST(Replace, ALiveWritersFileIsNotALeftover) {
    ScratchFolder dir;
    const std::string file = dir / "busy.bin";
    // Another process, alive, holds its replacement open; a write beside it leaves it be.
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        FileReplacement slow;
        bool ok = slow.begin(file) == 0 && slow.write("slow");
        (void)::write(ready[1], "!", 1);
        char byte;
        ok = ::read(done[0], &byte, 1) == 1 && ok;
        ::_exit(ok && slow.commit() == 0 ? 0 : 1);
    }
    char byte;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    EXPECT_EQ(replace_file(file, "fast"), 0);
    EXPECT_EQ(read_file(file), "fast");
    (void)::write(done[1], "!", 1);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the slow writer's file was taken away";
    EXPECT_EQ(read_file(file), "slow");
    for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
}

TEST(Replace, ConcurrentWritersNeverCollide) {
    ScratchFolder dir;
    const std::string file = dir / "shared.bin";
    constexpr int kWriters = 8, kRounds = 10;
    constexpr size_t kSize = 40000;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::vector<char> data(kSize, char('A' + w));
            bool ok = true;
            for (int r = 0; r < kRounds; ++r) {
                HFILE f = _lcreat(file.c_str(), 0);
                if (f == HFILE_ERROR) ::_exit(2);
                // Several writes each, so that the writers interleave.
                for (size_t at = 0; at < kSize; at += 10000) ok = _lwrite(f, data.data() + at, 10000) == 10000 && ok;
                ok = _lclose(f) == 0 && ok;
            }
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string result = read_file(file);
    ASSERT_EQ(result.size(), kSize);
    EXPECT_EQ(result, std::string(kSize, result[0])) << "one writer's file, whole";
    EXPECT_EQ(entries(dir.path()), 1u);
}

// The new contents reach the disk before the rename, for a new file too, so a crash never
// leaves a name with a file that is not whole; the folder is synced where a file was
// replaced (its old contents must not come back), and not for a new name, where a crash can
// lose nothing that was there.
TEST(Replace, TheDataIsSyncedBeforeTheRenameAndTheFolderWhereAFileWasReplaced) {
    const std::vector<std::string> kNew = {"file"}, kReplaced = {"file", "folder"};
    for (const Writer& w : kWriters) {
        for (bool existing : {false, true}) {
            SCOPED_TRACE(std::string(w.name) + (existing ? ", replacing a file" : ", a new file"));
            ScratchFolder dir;
            const std::string file = dir / "f.ini";
            if (existing) write_file(file, kBefore);
            bool ok = false;
            const std::vector<std::string> calls = test::fsyncs_during([&] { ok = w.write(file); });
            EXPECT_TRUE(ok);
            EXPECT_EQ(read_file(file), existing ? kAfter : w.fresh);
            EXPECT_EQ(calls, existing ? kReplaced : kNew);
            EXPECT_EQ(entries(dir.path()), 1u) << "no temporary file left";
        }
    }
}

TEST(Replace, AFileCreatedByARelativeNameStaysWhereItWasNamed) {
    ScratchFolder dir;
    fs::create_directory(dir / "elsewhere");
    const fs::path saved = fs::current_path();
    fs::current_path(dir.path());
    HFILE f = _lcreat("here.bin", 0);
    ASSERT_NE(f, HFILE_ERROR);
    EXPECT_EQ(_lwrite(f, "data", 4), 4u);
    EXPECT_EQ(DosChangeDirectory("elsewhere"), 0u);
    EXPECT_EQ(_lclose(f), 0);
    fs::current_path(saved);
    EXPECT_EQ(read_file(dir / "here.bin"), "data");
    EXPECT_EQ(entries(dir / "elsewhere"), 0u);
}

// Runs `body` in a child that an alarm ends when it blocks; its exit code, or -1 when it hung.
int within_seconds(unsigned seconds, const std::function<int()>& body) {
    pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(seconds);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Replace, FoldersFifosAndDevicesAreRefusedAtOnce) {
    Environment env;
    ScratchFolder dir;
    env.set("WINDIR", dir / "windows");
    ASSERT_EQ(::mkfifo((dir / "fifo.bmp").c_str(), 0644), 0);
    fs::create_directory(dir / "folder.bmp");
    struct Case {
        std::string name;
        bool ours;  // created here, so writing it may be tried (never a device of the machine)
    };
    const Case cases[] = {
        {dir / "fifo.bmp", true}, {dir / "folder.bmp", true}, {"/dev/null", false}, {"/dev/zero", false}};
    for (const Case& c : cases) {
        const std::string& name = c.name;
        SCOPED_TRACE(name);
        int code = within_seconds(5, [&] {
            std::vector<UINT> modes = {OF_READ, OF_READWRITE};
            if (c.ours) modes.push_back(OF_CREATE | OF_READWRITE);
            for (UINT mode : modes) {
                OFSTRUCT of{};
                if (OpenFile(name.c_str(), &of, mode) != HFILE_ERROR) return 10 + int(mode & 0xF) + int(mode >> 12);
                CHECK(of.nErrCode == 5);
            }
            CHECK(_lopen(name.c_str(), READ) == HFILE_ERROR);
            char value[16];
            GetPrivateProfileString("a", "x", "none", value, sizeof value, name.c_str());
            CHECK(std::string(value) == "none");
            CHECK(!(c.ours && WritePrivateProfileString("a", "x", "2", name.c_str())));
            return 0;
        });
        EXPECT_EQ(code, 0) << "-1: it hung";
    }
    struct stat st {};
    EXPECT_EQ(::stat((dir / "fifo.bmp").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO is still there";
    EXPECT_TRUE(fs::is_directory(dir / "folder.bmp"));
}

}  // namespace
}  // namespace win16
