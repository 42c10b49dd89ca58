// The built quilmet program, started as a user starts it: exit codes and what it tells the
// user on the headless host, where no one is there to answer and the host closes the
// window once nothing else can happen.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/process.h"

namespace {

struct Result {
    int exit_code = -1;
    std::string err;
};

class QuilmetProgram : public ::testing::Test {
protected:
    // Runs the program with the arguments and extra environment, standard error collected.
    Result run(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
        std::vector<std::string> argv_text{std::string(WIN16_BINARY_DIR) + "/viewer/quilmet"};
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        std::vector<std::string> env_text{"WINDIR=" + m_folder + "/windows", "WIN16_HOST=headless",
                                          "PATH=/usr/bin:/bin"};
        env_text.insert(env_text.end(), env.begin(), env.end());
        win16::test::RunOptions options;
        options.env = env_text;
        options.base = win16::test::BaseEnvironment::only;
        options.timeout = std::chrono::minutes(1);  // a run that hangs counts as not having exited
        const win16::test::RunResult r = win16::test::run_program(argv_text, options);
        Result result;
        result.exit_code = r.exit_code;
        result.err = r.err;
        return result;
    }

    win16::test::TempDir m_dir{"quilmet-e2e"};
    std::string m_folder = m_dir.path().string();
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
