// Profiles: the Windows directory made on first use, entries written, updated and deleted,
// foreign content kept byte for byte, lists, failed and refused writes, concurrent writers.
#include <sys/wait.h>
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

// Points the kernel's Windows directory into a scratch folder, then writes profile entries and
// checks both what reads back and the exact bytes on disk. Bare file names land in that Windows
// directory, while full paths are used as given. Table-driven tests rewrite the file before each
// case, so no case depends on the one before. The last two tests fork children, which must leave
// through _exit: a child that returned would run the fixture's destructors and delete the folder
// the parent still uses.
class Profile : public ::testing::Test {
protected:
    // The folder is only named here, not created; the kernel makes it when it is first needed.
    void SetUp() override { m_env.set("WINDIR", m_dir / "windows"); }
    std::string windir() const { return m_dir / "windows"; }
    // The default of "?" lets a test tell a missing entry from an empty one.
    std::string get(LPCSTR section, LPCSTR key, LPCSTR file, LPCSTR fallback = "?") {
        char buffer[256];
        GetPrivateProfileString(section, key, fallback, buffer, sizeof buffer, file);
        return buffer;
    }

    // Declared before m_env and so destroyed after it: WINDIR is restored before the folder
    // disappears.
    ScratchFolder m_dir;
    Environment m_env;
};

TEST_F(Profile, WindowsDirectoryAndWinIniAreMadeOnFirstUse) {
    char path[256];
    UINT n = GetWindowsDirectory(path, sizeof path);
    EXPECT_EQ(n, windir().size());
    EXPECT_EQ(std::string(path), windir());
    EXPECT_EQ(read_file(windir() + "/WIN.INI"), "[windows]\r\ndevice=PDF Printer,PDF,quilmet.pdf\r\n");
    char small[4] = "abc";
    // When the buffer is too small, the result counts the terminator as well and the buffer is
    // left untouched. On success the terminator is not counted.
    EXPECT_EQ(GetWindowsDirectory(small, sizeof small), windir().size() + 1) << "the size needed";
    EXPECT_STREQ(small, "abc");

    char device[80];
    EXPECT_EQ(GetProfileString("Windows", "DEVICE", "", device, sizeof device), 27);
    EXPECT_STREQ(device, "PDF Printer,PDF,quilmet.pdf");

    // A WIN.INI that exists is never replaced.
    EXPECT_TRUE(WriteProfileString("windows", "device", "Other,PS,out.ps"));
    // Asks for the directory again, which is the moment a default WIN.INI could have overwritten
    // the changed one.
    GetWindowsDirectory(path, sizeof path);
    EXPECT_EQ(get("windows", "device", (windir() + "/WIN.INI").c_str()), "Other,PS,out.ps");
}

TEST_F(Profile, CreateUpdateAndDelete) {
    EXPECT_TRUE(WritePrivateProfileString("VELDRA2", "Quickstart", "No Show", "ZEP.INI"));
    EXPECT_EQ(read_file(windir() + "/ZEP.INI"), "[VELDRA2]\r\nQuickstart=No Show\r\n");
    EXPECT_EQ(get("veldra2", "QUICKSTART", "zep.ini"), "No Show") << "names without regard to case";

    // Another spelling finds the existing file, section and key, and the spelling first written
    // stays: the file keeps [VELDRA2] and Quickstart, and no second entry appears.
    EXPECT_TRUE(WritePrivateProfileString("veldra2", "QUICKSTART", "Show", "zep.ini"));
    // Blanks around a value are stored as given, and reading it as a number still yields 42.
    EXPECT_TRUE(WritePrivateProfileString("Veldra2", "Count", " 42 ", "ZEP.INI"));
    EXPECT_EQ(read_file(windir() + "/ZEP.INI"), "[VELDRA2]\r\nQuickstart=Show\r\nCount= 42 \r\n");
    EXPECT_EQ(GetPrivateProfileInt("VELDRA2", "Count", 7, "ZEP.INI"), 42u);
    EXPECT_EQ(GetPrivateProfileInt("VELDRA2", "Missing", 7, "ZEP.INI"), 7u);
    EXPECT_EQ(GetPrivateProfileInt("VELDRA2", "Quickstart", 7, "ZEP.INI"), 0u) << "not a number";

    // A null value deletes the key, and a null key deletes the whole section with whatever it
    // still holds, here Count. The file itself remains, empty.
    EXPECT_TRUE(WritePrivateProfileString("VELDRA2", "Quickstart", nullptr, "ZEP.INI"));
    EXPECT_EQ(get("VELDRA2", "Quickstart", "ZEP.INI", "gone"), "gone");
    EXPECT_TRUE(WritePrivateProfileString("VELDRA2", nullptr, nullptr, "ZEP.INI"));
    EXPECT_EQ(read_file(windir() + "/ZEP.INI"), "");

    // Names that would break the file's structure are refused.
    EXPECT_FALSE(WritePrivateProfileString("A]B", "k", "v", "ZEP.INI"));
    EXPECT_FALSE(WritePrivateProfileString("s", "k=1", "v", "ZEP.INI"));
    EXPECT_FALSE(WritePrivateProfileString("s", "k", "v\r\n[x]", "ZEP.INI"));
    EXPECT_EQ(read_file(windir() + "/ZEP.INI"), "");
}

// Each write must keep every byte it does not change: comments, blank lines, other
// sections, odd spacing, line endings and a last line without one.
TEST_F(Profile, WritesKeepForeignContentByteForByte) {
    // Mixes the endings on purpose: LF at first, CR LF after [Second], and none after the last
    // line.
    const std::string before =
        "; leading comment\n"
        "[First]\n"
        "  Alpha = 1 \n"
        "; comment in a section\n"
        "beta=2\n"
        "\n"
        "[Second]\r\n"
        "gamma=3";
    struct Case {
        const char* what;
        const char* section;
        const char* key;
        const char* value;
        std::string after;
    };
    // An update replaces the value and the blanks after it, so "  Alpha = 1 " becomes "  Alpha =
    // 9" with its indentation kept. A new key goes before the blank lines that close its section.
    // New lines end in LF like the first line, even inside the CR LF section, and a last line
    // without an ending gets one before anything is added. Deleting a section takes its comments
    // and blank lines along, but not the comment above its header.
    const Case cases[] = {
        {"update keeps the key as written", "first", "ALPHA", "9",
         "; leading comment\n[First]\n  Alpha = 9\n; comment in a section\nbeta=2\n\n[Second]\r\ngamma=3"},
        {"new key after the last line of the section", "First", "delta", "4",
         "; leading comment\n[First]\n  Alpha = 1 \n; comment in a section\nbeta=2\ndelta=4\n\n[Second]\r\ngamma=3"},
        {"new key after a last line without an ending", "Second", "eps", "5",
         "; leading comment\n[First]\n  Alpha = 1 \n; comment in a section\nbeta=2\n\n[Second]\r\ngamma=3\neps=5\n"},
        {"new section at the end", "Third", "z", "0", before + "\n[Third]\nz=0\n"},
        {"delete a key", "First", "beta", nullptr,
         "; leading comment\n[First]\n  Alpha = 1 \n; comment in a section\n\n[Second]\r\ngamma=3"},
        {"delete a section", "FIRST", nullptr, nullptr, "; leading comment\n[Second]\r\ngamma=3"},
        {"delete a missing key", "First", "nothing", nullptr, before},
    };
    std::string file = m_dir / "foreign.ini";
    for (const Case& c : cases) {
        write_file(file, before);
        EXPECT_TRUE(WritePrivateProfileString(c.section, c.key, c.value, file.c_str())) << c.what;
        EXPECT_EQ(read_file(file), c.after) << c.what;
    }
    write_file(file, before);
    // Blanks around the value are dropped on reading, although the file keeps them.
    EXPECT_EQ(get("First", "alpha", file.c_str()), "1");
    EXPECT_EQ(get("Second", "gamma", file.c_str()), "3");
    EXPECT_EQ(get("First", "comment in a section", file.c_str()), "?") << "comments are not keys";
}

// Line endings (CR LF, LF, and a CR alone) are kept as they are and new lines take the
// first line's; names are trimmed alike when written and read; a write whose line would not
// read back as the entry asked for is refused and changes nothing.
TEST_F(Profile, WritesReadBackAsWrittenOrAreRefused) {
    struct Read {
        const char* section;
        const char* key;
        const char* value;
    };
    struct Case {
        const char* what;
        std::string before;
        const char* section;
        const char* key;
        const char* value;
        bool ok;
        std::string after;  // for a refused write: the same as before
        // These entries are read after refused writes as well, to show that the old content is
        // still found.
        std::vector<Read> reads;
    };
    // [B] follows [A] so that a line wrongly read as a header would show up as a changed section.
    const std::string two = "[A]\r\nx=1\r\n[B]\r\ny=2\r\n";
    // In the first case the new line gets CR LF from the first line although its neighbour ends in
    // a bare CR; an empty file gets CR LF too. The bracket cases turn on the finished line: "[V=x"
    // has no closing bracket and stays a key, while "[V=x]" and "[B]=1" would read as section
    // headers and are refused. Names are trimmed before they are judged, so "  ;note" counts as a
    // comment and a name made of blanks as empty.
    const Case cases[] = {
        {"after a last line ending in a bare CR",
         "[S]\r\nShown=3\r",
         "S",
         "Quickstart",
         "No Show",
         true,
         "[S]\r\nShown=3\rQuickstart=No Show\r\n",
         {{"S", "Shown", "3"}, {"S", "Quickstart", "No Show"}}},
        {"a file of bare CRs",
         "[S]\rA=1\r[T]\rA=5\r",
         "S",
         "B",
         "2",
         true,
         "[S]\rA=1\rB=2\r[T]\rA=5\r",
         {{"S", "A", "1"}, {"S", "B", "2"}, {"T", "A", "5"}}},
        {"update between bare CRs",
         "[S]\rA=1\r[T]\rA=5\r",
         "T",
         "A",
         "6",
         true,
         "[S]\rA=1\r[T]\rA=6\r",
         {{"S", "A", "1"}, {"T", "A", "6"}}},
        {"new section after a bare CR", "[A]\rx=1\r", "B", "y", "2", true, "[A]\rx=1\r[B]\ry=2\r", {{"B", "y", "2"}}},
        {"mixed endings kept",
         "[S]\nA=1\r\nB=2\rC=3",
         "S",
         "D",
         "4",
         true,
         "[S]\nA=1\r\nB=2\rC=3\nD=4\n",
         {{"S", "B", "2"}, {"S", "C", "3"}, {"S", "D", "4"}}},
        {"blanks around names are trimmed", "", " S ", "\tK ", "v", true, "[S]\r\nK=v\r\n", {{"  S", "K\t", "v"}}},
        {"a trimmed name finds the entry",
         "[S]\r\nK=v\r\n",
         "S  ",
         " K",
         "w",
         true,
         "[S]\r\nK=w\r\n",
         {{"S", "K", "w"}}},
        {"a key that starts with [ alone",
         two,
         "A",
         "[V",
         "x",
         true,
         "[A]\r\nx=1\r\n[V=x\r\n[B]\r\ny=2\r\n",
         {{"A", "[V", "x"}, {"B", "y", "2"}}},
        {"a key that reads as a section", two, "A", "[B]", "1", false, two, {{"B", "y", "2"}}},
        {"a key and value that read as a section", two, "A", "[V", "x]", false, two, {{"A", "x", "1"}}},
        {"an entry updated into a section",
         "[A]\n[V=1\n[B]\ny=2\n",
         "A",
         "[V",
         "2]",
         false,
         "[A]\n[V=1\n[B]\ny=2\n",
         {{"A", "[V", "1"}, {"B", "y", "2"}}},
        {"a new section whose key reads as a section", "", "N", "[B]", "1", false, "", {}},
        {"a key that reads as a comment", two, "A", ";note", "1", false, two, {}},
        {"a key that reads as a comment once trimmed", two, "A", "  ;note", "1", false, two, {}},
        {"a blank section name", two, " ", "k", "1", false, two, {}},
        {"a blank key", two, "A", " \t", "1", false, two, {}},
    };
    std::string file = m_dir / "round.ini";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(file, c.before);
        EXPECT_EQ(WritePrivateProfileString(c.section, c.key, c.value, file.c_str()), c.ok ? TRUE : FALSE);
        EXPECT_EQ(read_file(file), c.after);
        for (const Read& r : c.reads)
            EXPECT_EQ(get(r.section, r.key, file.c_str()), r.value) << r.section << "/" << r.key;
        // A second write of the same entry finds the first and changes nothing.
        if (c.ok) {
            EXPECT_TRUE(WritePrivateProfileString(c.section, c.key, c.value, file.c_str()));
            EXPECT_EQ(read_file(file), c.after) << "written again";
        }
    }
}

TEST_F(Profile, ListsOfSectionsAndKeys) {
    std::string file = m_dir / "list.ini";
    // [ONE] repeats [one] in another case: it adds no name to the list of sections, and its key c
    // is not listed under "one".
    write_file(file, "[one]\na=1\nbb=2\n[two]\n[ONE]\nc=3\n");
    char buffer[64];
    INT n = GetPrivateProfileString("one", nullptr, "", buffer, sizeof buffer, file.c_str());
    // The names are separated by zero bytes, so the string is built with an explicit length. The
    // count of 5 includes each name's terminator but not the extra zero that ends the list at
    // buffer[n].
    EXPECT_EQ(std::string(buffer, size_t(n)), std::string("a\0bb\0", 5));
    EXPECT_EQ(buffer[n], '\0');

    n = GetPrivateProfileString(nullptr, nullptr, "", buffer, sizeof buffer, file.c_str());
    EXPECT_EQ(std::string(buffer, size_t(n)), std::string("one\0two\0", 8)) << "each section once";

    // Cut to the buffer, still double-terminated.
    n = GetPrivateProfileString("one", nullptr, "", buffer, 4, file.c_str());
    EXPECT_EQ(n, 2);
    EXPECT_EQ(std::string(buffer, 4), std::string("a\0\0\0", 4));
    // Size 1 has room for the terminator alone, so the value is lost and the count is 0.
    n = GetPrivateProfileString("one", "bb", "", buffer, 1, file.c_str());
    EXPECT_EQ(n, 0);
    EXPECT_EQ(buffer[0], '\0');
    // The default is cut like a stored value: four characters and the terminator.
    n = GetPrivateProfileString("none", "x", "default  ", buffer, 5, file.c_str());
    EXPECT_EQ(n, 4);
    EXPECT_STREQ(buffer, "defa");
}

TEST_F(Profile, InjectedFailureMidWriteLeavesTheOldFile) {
    std::string file = m_dir / "keep.ini";
    const std::string before = "[a]\nx=1\ny=2\n[b]\nz=3\n";
    write_file(file, before);
    // The first two writes succeed, so the failure comes when output has already begun. If saving
    // took fewer than three writes, the call would succeed and the next check would fail.
    fail_nth_file_write(3);
    EXPECT_FALSE(WritePrivateProfileString("a", "x", "changed", file.c_str()));
    EXPECT_EQ(read_file(file), before);
    // Counts the entries in the folder: with the temporary file removed, keep.ini is the single
    // one. A write to a full path must therefore not create the Windows directory either.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.path()), {}), 1) << "the temporary file is gone";
    EXPECT_TRUE(WritePrivateProfileString("a", "x", "changed", file.c_str())) << "the fault fired once";
}

TEST_F(Profile, ReadOnlyFileIsNotReplaced) {
    std::string file = m_dir / "ro.ini";
    write_file(file, "[a]\nx=1\n");
    namespace fs = std::filesystem;
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // The folder stays writable, so only the file's own mode can stop the write.
    fs::permissions(m_dir.path(), fs::perms::all);
    // Root may write anything: run the write as an unprivileged user in a child process.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The group has to change first, because after setuid the process may no longer change it.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        if (::access(file.c_str(), W_OK) == 0) ::_exit(3);
        ::_exit(WritePrivateProfileString("a", "x", "2", file.c_str()) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    // Codes 2 and 3 mean the refusal could not be tried on this host, so the test is skipped, not
    // failed.
    if (WEXITSTATUS(status) == 2 || WEXITSTATUS(status) == 3) GTEST_SKIP() << "no unprivileged user to write as";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write reported success";
    EXPECT_EQ(read_file(file), "[a]\nx=1\n");
}

TEST_F(Profile, ConcurrentWritersLoseNothing) {
    // Eight processes write twelve keys each into one section, so 96 entries must survive. An
    // update that read the file before another's change and replaced it afterwards would lose that
    // change.
    constexpr int kWriters = 8, kKeys = 12;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        // The children inherit WINDIR and so share one file. The parent has not written it
        // beforehand, so they compete over creating it as well.
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            bool ok = true;
            for (int k = 0; k < kKeys; ++k) {
                std::string key = "w" + std::to_string(w) + "k" + std::to_string(k);
                // The call stands before the && so that every key is still written after an
                // earlier failure.
                ok = WritePrivateProfileString("shared", key.c_str(), std::to_string(w * 100 + k).c_str(),
                                               "SHARED.INI") &&
                     ok;
            }
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    // Each child must have finished before the entries are counted, otherwise a late write would
    // look like a lost one.
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int w = 0; w < kWriters; ++w) {
        for (int k = 0; k < kKeys; ++k) {
            std::string key = "w" + std::to_string(w) + "k" + std::to_string(k);
            // Each value names its writer and key, so writer 3's key 7 must hold 307. The default
            // of -1 matches none of them, as the largest is 711, and so a missing entry cannot
            // pass.
            EXPECT_EQ(GetPrivateProfileInt("shared", key.c_str(), -1, "SHARED.INI"), UINT(w * 100 + k)) << key;
        }
    }
}

}  // namespace
}  // namespace win16
