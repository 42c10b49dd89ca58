// Profiles: the Windows directory made on first use, entries written, updated and deleted,
// foreign content kept byte for byte, lists, failed and refused writes, concurrent writers.
#include <win16/kernel.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "kernel_fixture.h"

namespace win16 {
namespace {

using test::Environment;
using test::read_file;
using test::ScratchFolder;
using test::write_file;

class Profile : public ::testing::Test {
protected:
    void SetUp() override { m_env.set("WINDIR", m_dir / "windows"); }
    std::string windir() const { return m_dir / "windows"; }
    std::string get(LPCSTR section, LPCSTR key, LPCSTR file, LPCSTR fallback = "?") {
        char buffer[256];
        GetPrivateProfileString(section, key, fallback, buffer, sizeof buffer, file);
        return buffer;
    }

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
    EXPECT_EQ(GetWindowsDirectory(small, sizeof small), windir().size() + 1) << "the size needed";
    EXPECT_STREQ(small, "abc");

    char device[80];
    EXPECT_EQ(GetProfileString("Windows", "DEVICE", "", device, sizeof device), 27);
    EXPECT_STREQ(device, "PDF Printer,PDF,quilmet.pdf");

    // A WIN.INI that exists is never replaced.
    EXPECT_TRUE(WriteProfileString("windows", "device", "Other,PS,out.ps"));
    GetWindowsDirectory(path, sizeof path);
    EXPECT_EQ(get("windows", "device", (windir() + "/WIN.INI").c_str()), "Other,PS,out.ps");
}

TEST_F(Profile, CreateUpdateAndDelete) {
    EXPECT_TRUE(WritePrivateProfileString("VELDRA2", "Quickstart", "No Show", "ZEP.INI"));
    EXPECT_EQ(read_file(windir() + "/ZEP.INI"), "[VELDRA2]\r\nQuickstart=No Show\r\n");
    EXPECT_EQ(get("veldra2", "QUICKSTART", "zep.ini"), "No Show") << "names without regard to case";

    EXPECT_TRUE(WritePrivateProfileString("veldra2", "QUICKSTART", "Show", "zep.ini"));
    EXPECT_TRUE(WritePrivateProfileString("Veldra2", "Count", " 42 ", "ZEP.INI"));
    EXPECT_EQ(read_file(windir() + "/ZEP.INI"), "[VELDRA2]\r\nQuickstart=Show\r\nCount= 42 \r\n");
    EXPECT_EQ(GetPrivateProfileInt("VELDRA2", "Count", 7, "ZEP.INI"), 42u);
    EXPECT_EQ(GetPrivateProfileInt("VELDRA2", "Missing", 7, "ZEP.INI"), 7u);
    EXPECT_EQ(GetPrivateProfileInt("VELDRA2", "Quickstart", 7, "ZEP.INI"), 0u) << "not a number";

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
    const Case cases[] = {
        {"update keeps the key as written", "first", "ALPHA", "9",
         "; leading comment\n[First]\n  Alpha = 9\n; comment in a section\nbeta=2\n\n[Second]\r\ngamma=3"},
        {"new key after the last line of the section", "First", "delta", "4",
         "; leading comment\n[First]\n  Alpha = 1 \n; comment in a section\nbeta=2\ndelta=4\n\n[Second]\r\ngamma=3"},
        {"new key after a last line without an ending", "Second", "eps", "5",
         "; leading comment\n[First]\n  Alpha = 1 \n; comment in a section\nbeta=2\n\n[Second]\r\ngamma=3\neps=5\n"},
        {"new section at the end", "Third", "z", "0",
         before + "\n[Third]\nz=0\n"},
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
    EXPECT_EQ(get("First", "alpha", file.c_str()), "1");
    EXPECT_EQ(get("Second", "gamma", file.c_str()), "3");
    EXPECT_EQ(get("First", "comment in a section", file.c_str()), "?") << "comments are not keys";
}

TEST_F(Profile, ListsOfSectionsAndKeys) {
    std::string file = m_dir / "list.ini";
    write_file(file, "[one]\na=1\nbb=2\n[two]\n[ONE]\nc=3\n");
    char buffer[64];
    INT n = GetPrivateProfileString("one", nullptr, "", buffer, sizeof buffer, file.c_str());
    EXPECT_EQ(std::string(buffer, size_t(n)), std::string("a\0bb\0", 5));
    EXPECT_EQ(buffer[n], '\0');

    n = GetPrivateProfileString(nullptr, nullptr, "", buffer, sizeof buffer, file.c_str());
    EXPECT_EQ(std::string(buffer, size_t(n)), std::string("one\0two\0", 8)) << "each section once";

    // Cut to the buffer, still double-terminated.
    n = GetPrivateProfileString("one", nullptr, "", buffer, 4, file.c_str());
    EXPECT_EQ(n, 2);
    EXPECT_EQ(std::string(buffer, 4), std::string("a\0\0\0", 4));
    n = GetPrivateProfileString("one", "bb", "", buffer, 1, file.c_str());
    EXPECT_EQ(n, 0);
    EXPECT_EQ(buffer[0], '\0');
    n = GetPrivateProfileString("none", "x", "default  ", buffer, 5, file.c_str());
    EXPECT_EQ(n, 4);
    EXPECT_STREQ(buffer, "defa");
}

TEST_F(Profile, InjectedFailureMidWriteLeavesTheOldFile) {
    std::string file = m_dir / "keep.ini";
    const std::string before = "[a]\nx=1\ny=2\n[b]\nz=3\n";
    write_file(file, before);
    fail_nth_file_write(3);
    EXPECT_FALSE(WritePrivateProfileString("a", "x", "changed", file.c_str()));
    EXPECT_EQ(read_file(file), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.path()), {}), 1)
        << "the temporary file is gone";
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
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        if (::access(file.c_str(), W_OK) == 0) ::_exit(3);
        ::_exit(WritePrivateProfileString("a", "x", "2", file.c_str()) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2 || WEXITSTATUS(status) == 3) GTEST_SKIP() << "no unprivileged user to write as";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write reported success";
    EXPECT_EQ(read_file(file), "[a]\nx=1\n");
}

TEST_F(Profile, ConcurrentWritersLoseNothing) {
    constexpr int kWriters = 8, kKeys = 12;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            bool ok = true;
            for (int k = 0; k < kKeys; ++k) {
                std::string key = "w" + std::to_string(w) + "k" + std::to_string(k);
                ok = WritePrivateProfileString("shared", key.c_str(), std::to_string(w * 100 + k).c_str(), "SHARED.INI") && ok;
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
    for (int w = 0; w < kWriters; ++w) {
        for (int k = 0; k < kKeys; ++k) {
            std::string key = "w" + std::to_string(w) + "k" + std::to_string(k);
            EXPECT_EQ(GetPrivateProfileInt("shared", key.c_str(), -1, "SHARED.INI"), UINT(w * 100 + k)) << key;
        }
    }
}

}  // namespace
}  // namespace win16
