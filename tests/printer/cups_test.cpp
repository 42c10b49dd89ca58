// The CUPS driver against a cupsd of the test's own: a private configuration, a private
// socket, and one queue whose backend (a short shell script in a private ServerBin) keeps
// each job's document in a folder, so the test sees what the server received.  Skips, with
// the reason, when cupsd is not installed or cannot run here.
#include <cups/cups.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "printer/printer_fixture.h"

namespace win16::test {
namespace {

constexpr auto kWait = std::chrono::seconds(20);

const char kBackend[] = R"(#!/bin/sh
# keep:/folder writes the document of job N to /folder/N.pdf
if [ $# -eq 0 ]; then echo 'direct keep "Unknown" "Keep each job"'; exit 0; fi
dir=${DEVICE_URI#keep:}
if [ -n "$6" ]; then cat "$6" > "$dir/$1.tmp" || exit 1; else cat > "$dir/$1.tmp" || exit 1; fi
mv "$dir/$1.tmp" "$dir/$1.pdf"
)";

class CupsServer {
public:
    // Empty on success, else why the server could not be started.
    std::string start(const std::string& root) {
        if (::access("/usr/sbin/cupsd", X_OK) != 0) return "cupsd is not installed";
        m_root = root;
        for (const char* sub : {"conf", "spool", "cache", "state", "log", "bin", "bin/backend", "out"})
            std::filesystem::create_directories(root + "/" + sub);
        std::filesystem::permissions(root + "/out", std::filesystem::perms::all);
        std::filesystem::create_directory_symlink("/usr/lib/cups/daemon", root + "/bin/daemon");
        std::filesystem::create_directory_symlink("/usr/lib/cups/filter", root + "/bin/filter");
        write_file(root + "/bin/backend/keep", kBackend);
        std::filesystem::permissions(root + "/bin/backend/keep", std::filesystem::perms::owner_all);
        write_file(root + "/conf/cupsd.conf",
                   "Listen " + socket() + "\nLogLevel info\nBrowsing No\nWebInterface No\n"
                   "DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n");
        write_file(root + "/conf/cups-files.conf",
                   "ServerRoot " + root + "/conf\nServerBin " + root + "/bin\nRequestRoot " + root +
                       "/spool\nCacheDir " + root + "/cache\nStateDir " + root + "/state\nTempDir " +
                       root + "/spool\nErrorLog " + root + "/log/error_log\nAccessLog " + root +
                       "/log/access_log\nPageLog " + root + "/log/page_log\n");
        write_file(root + "/conf/printers.conf",
                   "<DefaultPrinter keeper>\nDeviceURI keep:" + out() +
                       "\nState Idle\nAccepting Yes\nShared No\n</Printer>\n");

        m_pid = ::fork();
        if (m_pid == 0) {
            int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0), ::dup2(null, 1), ::dup2(null, 2);
            std::string conf = root + "/conf/cupsd.conf", files = root + "/conf/cups-files.conf";
            ::execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), nullptr);
            ::_exit(127);
        }
        if (m_pid < 0) return "cannot fork";
        auto deadline = std::chrono::steady_clock::now() + kWait;
        while (std::chrono::steady_clock::now() < deadline) {
            int status;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return "cupsd exited: " + read_file(root + "/log/error_log");
            }
            if (std::filesystem::exists(socket())) {
                cupsSetServer(socket().c_str());
                ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/");
                bool up = response && ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE;
                ippDelete(response);
                if (up) return "";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        stop();
        return "cupsd did not answer on its socket";
    }

    void stop() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status;
            ::waitpid(m_pid, &status, 0);
        }
        m_pid = -1;
    }

    std::string socket() const { return m_root + "/cups.sock"; }
    std::string out() const { return m_root + "/out"; }

private:
    std::string m_root;
    pid_t m_pid = -1;
};

class CupsTest : public PrinterTest {
protected:
    static void SetUpTestSuite() {
        s_root = new ScratchFolder;
        s_server = new CupsServer;
        s_skip = s_server->start(s_root->path() + "/cups");
    }
    static void TearDownTestSuite() {
        s_server->stop();
        cupsSetServer(nullptr);
        delete s_server;
        delete s_root;
    }
    void SetUp() override {
        PrinterTest::SetUp();
        if (!s_skip.empty()) GTEST_SKIP() << s_skip;
        m_env.set("CUPS_SERVER", s_server->socket());
        cupsSetServer(s_server->socket().c_str());
        set_win_ini("[Queue]\ndpi=72\n");
    }

    // Prints one page with a bar on it to the queue named by `port`; ENDDOC's result.
    INT print(const char* port) {
        HDC hdc = CreateDC("CUPS", "Queue", port, nullptr);
        EXPECT_TRUE(hdc);
        if (!hdc) return 0;
        EXPECT_EQ(start_doc(hdc, "cups job"), 1);
        fill(hdc, 100, 100, 300, 200, RGB(0, 128, 0));
        EXPECT_EQ(Escape(hdc, NEWFRAME, 0, nullptr, nullptr), 1);
        INT result = Escape(hdc, ENDDOC, 0, nullptr, nullptr);
        DeleteDC(hdc);
        return result;
    }

    // Waits for the backend to keep job `id`'s document; its path, or empty.
    static std::string kept(int id) {
        std::string path = s_server->out() + "/" + std::to_string(id) + ".pdf";
        auto deadline = std::chrono::steady_clock::now() + kWait;
        while (std::chrono::steady_clock::now() < deadline) {
            if (std::filesystem::exists(path)) return path;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return "";
    }

    static ipp_jstate_t job_state(int id) {
        cups_job_t* jobs = nullptr;
        int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, "keeper", 0, CUPS_WHICHJOBS_ALL);
        ipp_jstate_t state = ipp_jstate_t(0);
        for (int i = 0; i < n; ++i)
            if (jobs[i].id == id) state = jobs[i].state;
        cupsFreeJobs(n, jobs);
        return state;
    }

    static ScratchFolder* s_root;
    static CupsServer* s_server;
    static std::string s_skip;
};

ScratchFolder* CupsTest::s_root = nullptr;
CupsServer* CupsTest::s_server = nullptr;
std::string CupsTest::s_skip;

TEST_F(CupsTest, JobsReachTheNamedAndTheDefaultQueue) {
    int job = 0;
    for (const char* port : {"keeper", "default", ""}) {
        SCOPED_TRACE(port);
        ASSERT_EQ(print(port), 1);
        ++job;  // the private server numbers its jobs from 1
        std::string document = kept(job);
        ASSERT_FALSE(document.empty()) << read_file(s_root->path() + "/cups/log/error_log");
        EXPECT_EQ(read_file(document).rfind("%PDF-", 0), 0u);
        if (have_tool("pdfinfo")) {
            std::string info = run("pdfinfo '" + document + "'");
            EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
            EXPECT_NE(info.find("Title:           cups job"), std::string::npos) << info;
        }
        auto deadline = std::chrono::steady_clock::now() + kWait;
        while (job_state(job) != IPP_JSTATE_COMPLETED && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(job_state(job), IPP_JSTATE_COMPLETED);
    }
}

TEST_F(CupsTest, UnknownQueueOrUnreachableServerFailsEndDoc) {
    FailureReports reports;
    EXPECT_EQ(print("no-such-queue"), SP_ERROR);
    std::string nowhere = s_root->path() + "/nowhere.sock";
    m_env.set("CUPS_SERVER", nowhere);
    cupsSetServer(nowhere.c_str());
    EXPECT_EQ(print("keeper"), SP_ERROR);
    auto log = printer::escape_log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().code, ENDDOC);
    EXPECT_FALSE(log.back().failure.empty());
    // Each failure reported once, naming the queue.
    ASSERT_EQ(reports.lines.size(), 2u);
    EXPECT_NE(reports.lines[0].find("(no-such-queue) failed: the CUPS server did not take the job"), std::string::npos)
        << reports.lines[0];
    EXPECT_NE(reports.lines[1].find("(keeper) failed: "), std::string::npos) << reports.lines[1];
}

}  // namespace
}  // namespace win16::test
