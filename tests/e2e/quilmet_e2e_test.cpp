// The built quilmet program, started as a user starts it: exit codes and what it tells the
// user on the headless host, where no one is there to answer and the host closes the
// window once nothing else can happen.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Result {
    int exit_code = -1;
    std::string err;
};

class QuilmetProgram : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "quilmet-e2e-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    // Runs the program with the arguments and extra environment, standard error to a file.
    Result run(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
        std::vector<std::string> argv_text{std::string(WIN16_BINARY_DIR) + "/viewer/quilmet"};
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        std::vector<std::string> env_text{"WINDIR=" + m_folder + "/windows", "WIN16_HOST=headless",
                                          "PATH=/usr/bin:/bin"};
        env_text.insert(env_text.end(), env.begin(), env.end());
        std::vector<char*> argv, envp;
        for (std::string& s : argv_text) argv.push_back(s.data());
        argv.push_back(nullptr);
        for (std::string& s : env_text) envp.push_back(s.data());
        envp.push_back(nullptr);

        const std::string err_path = m_folder + "/stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        Result result;
        pid_t pid;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
            // A run that hangs is ended after a minute and counts as not having exited.
            int status = 0;
            for (int waited_ms = 0; ::waitpid(pid, &status, WNOHANG) == 0; waited_ms += 5) {
                if (waited_ms >= 60000) {
                    ::kill(pid, SIGKILL);
                    ::waitpid(pid, &status, 0);
                    break;
                }
                ::usleep(5000);
            }
            if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
        }
        posix_spawn_file_actions_destroy(&actions);
        std::ifstream in(err_path);
        result.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return result;
    }

    std::string m_folder;
};

TEST_F(QuilmetProgram, WithoutAFileRunsUntilClosed) {
    for (const char* mode : {"WIN16_REAL_MODE=0", "WIN16_REAL_MODE=1"}) {
        SCOPED_TRACE(mode);
        Result r = run({}, {mode});
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(QuilmetProgram, NameLongerThan127CharactersEndsWithThree) {
    Result r = run({std::string(128, 'x')});
    EXPECT_EQ(r.exit_code, 3);
    // The headless host writes the message box to standard error: the name is shortened in
    // its middle to fit the 127 characters of a message.
    const std::string text = "Can't open file '" + std::string(128, 'x') + "'";
    EXPECT_EQ(r.err, "Error: " + text.substr(0, 62) + "..." + text.substr(text.size() - 62) + "\n");
}

// A FIFO (which hung the program), a folder and a device named as the image are refused at
// once, as a file that cannot be opened.
TEST_F(QuilmetProgram, ANameThatIsNoRegularFileEndsWithThreeAtOnce) {
    ASSERT_EQ(::mkfifo((m_folder + "/fifo.bmp").c_str(), 0644), 0);
    std::filesystem::create_directory(m_folder + "/folder.bmp");
    for (const std::string& name : {m_folder + "/fifo.bmp", m_folder + "/folder.bmp", std::string("/dev/zero")}) {
        SCOPED_TRACE(name);
        Result r = run({name});
        EXPECT_EQ(r.exit_code, 3);
        EXPECT_EQ(r.err, "Error: Can't open file '" + name + "'\n");
    }
}

}  // namespace
