// The CUPS driver against a cupsd of the test's own: a private configuration, a private
// socket, and queues of two kinds.  "keeper" is a raw queue whose backend (a short shell
// script in a private ServerBin) keeps each job's document in a folder, so the test sees what
// the server received.  The cups-pdf queues run the real PDF printer with its own PPD, whose
// default media is A4 (and, in copies, Letter and Legal), and write what they produce to a
// private folder; cups-pdf reads its settings from a fixed path and runs only as root, so the
// server runs in a mount namespace where a private cups-pdf.conf is bound over the system's.
// Skips, with the reason, when cupsd is not installed or cannot run here (and the cups-pdf
// tests when cups-pdf cannot).
#include <cups/cups.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <thread>
#include <utility>

#include "printer/printer_fixture.h"

namespace win16::test {
namespace {

constexpr auto kWait = std::chrono::seconds(30);

const char kBackend[] = R"(#!/bin/sh
# keep:/folder writes the document of job N to /folder/N.pdf
if [ $# -eq 0 ]; then echo 'direct keep "Unknown" "Keep each job"'; exit 0; fi
dir=${DEVICE_URI#keep:}
if [ -n "$6" ]; then cat "$6" > "$dir/$1.tmp" || exit 1; else cat > "$dir/$1.tmp" || exit 1; fi
mv "$dir/$1.tmp" "$dir/$1.pdf"
)";

const char kCupsPdfBackend[] = "/usr/lib/cups/backend/cups-pdf";
const char kCupsPdfConf[] = "/etc/cups/cups-pdf.conf";
const char kCupsPdfPpd[] = "/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd";
constexpr int kNoNamespace = 125;  // the server's child could not make its mount namespace

// The cups-pdf queues: name and the PPD's default paper.
struct PdfQueue {
    const char* name;
    const char* paper;
};
constexpr PdfQueue kPdfQueues[] = {{"pdf-a4", "A4"}, {"pdf-letter", "Letter"}, {"pdf-legal", "Legal"}};

class CupsServer {
public:
    // Empty on success, else why the server could not be started.  With `pdf`, the cups-pdf
    // queues too; `pdf_skip` then says why they are missing, if they are.
    std::string start(const std::string& root) {
        if (::access("/usr/sbin/cupsd", X_OK) != 0) return "cupsd is not installed";
        m_root = root;
        m_pdf_skip = pdf_possible();
        std::string why = start_server(m_pdf_skip.empty());
        if (why == "namespace") {
            m_pdf_skip = "no mount namespace for cups-pdf's settings here";
            why = start_server(false);
        }
        return why;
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
    std::string pdf_out() const { return m_root + "/pdf-out"; }
    const std::string& pdf_skip() const { return m_pdf_skip; }
    std::string error_log() const { return read_file(m_root + "/log/error_log"); }

private:
    static std::string pdf_possible() {
        if (::geteuid() != 0) return "cups-pdf runs only under a cupsd started as root";
        for (const char* path : {kCupsPdfBackend, kCupsPdfConf, kCupsPdfPpd})
            if (!std::filesystem::exists(path)) return std::string("cups-pdf is not installed: no ") + path;
        return "";
    }

    std::string start_server(bool pdf) {
        const std::string& root = m_root;
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
        for (const char* sub : {"conf", "conf/ppd", "spool", "cache", "state", "log", "bin", "bin/backend", "out",
                                "pdf-out", "pdf-spool"})
            std::filesystem::create_directories(root + "/" + sub);
        // The filters of a PPD queue run as an unprivileged user and read the spool.
        for (std::string dir = root; dir.size() > 1; dir = std::filesystem::path(dir).parent_path().string()) {
            if (dir == std::filesystem::temp_directory_path().string()) break;
            std::filesystem::permissions(dir, std::filesystem::perms::others_exec, std::filesystem::perm_options::add);
        }
        std::filesystem::permissions(root + "/out", std::filesystem::perms::all);
        std::filesystem::create_directory_symlink("/usr/lib/cups/daemon", root + "/bin/daemon");
        std::filesystem::create_directory_symlink("/usr/lib/cups/filter", root + "/bin/filter");
        write_file(root + "/bin/backend/keep", kBackend);
        std::filesystem::permissions(root + "/bin/backend/keep", std::filesystem::perms::owner_all);
        write_file(root + "/conf/cupsd.conf",
                   "Listen " + socket() +
                       "\nLogLevel info\nBrowsing No\nWebInterface No\n"
                       "DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n");
        write_file(root + "/conf/cups-files.conf", "ServerRoot " + root + "/conf\nServerBin " + root +
                                                       "/bin\nRequestRoot " + root + "/spool\nCacheDir " + root +
                                                       "/cache\nStateDir " + root + "/state\nTempDir " + root +
                                                       "/spool\nErrorLog " + root + "/log/error_log\nAccessLog " +
                                                       root + "/log/access_log\nPageLog " + root + "/log/page_log\n");
        std::string printers =
            "<DefaultPrinter keeper>\nDeviceURI keep:" + out() + "\nState Idle\nAccepting Yes\nShared No\n</Printer>\n";
        if (pdf) {
            std::filesystem::create_symlink(kCupsPdfBackend, root + "/bin/backend/cups-pdf");
            // Label 1: each file is named job_N-<title>.pdf.
            write_file(root + "/cups-pdf.conf", "Out " + pdf_out() + "\nAnonDirName " + pdf_out() + "\nSpool " + root +
                                                    "/pdf-spool\nLog " + root + "/log\nGrp root\nLabel 1\n");
            const std::string ppd = read_file(kCupsPdfPpd);
            for (const PdfQueue& q : kPdfQueues) {
                std::regex defaults(R"((\*Default(PageSize|PageRegion|ImageableArea|PaperDimension): )A4)");
                write_file(root + "/conf/ppd/" + q.name + ".ppd",
                           std::regex_replace(ppd, defaults, std::string("$1") + q.paper));
                printers += std::string("<Printer ") + q.name +
                            ">\nDeviceURI cups-pdf:/\nState Idle\nAccepting Yes\nShared No\n</Printer>\n";
            }
        }
        write_file(root + "/conf/printers.conf", printers);

        m_pid = ::fork();
        if (m_pid == 0) {
            if (pdf) {
                std::string conf = root + "/cups-pdf.conf";
                if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                    ::mount(conf.c_str(), kCupsPdfConf, nullptr, MS_BIND, nullptr) != 0)
                    ::_exit(kNoNamespace);
            }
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
                if (WIFEXITED(status) && WEXITSTATUS(status) == kNoNamespace) return "namespace";
                return "cupsd exited: " + error_log();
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

    std::string m_root;
    std::string m_pdf_skip;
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

    static ipp_jstate_t job_state(int id, const char* queue = "keeper") {
        cups_job_t* jobs = nullptr;
        int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue, 0, CUPS_WHICHJOBS_ALL);
        ipp_jstate_t state = ipp_jstate_t(0);
        for (int i = 0; i < n; ++i)
            if (jobs[i].id == id) state = jobs[i].state;
        cupsFreeJobs(n, jobs);
        return state;
    }

    // Waits for job `id` of `queue` to end; true when it completed.
    static bool completed(int id, const char* queue) {
        auto deadline = std::chrono::steady_clock::now() + kWait;
        while (std::chrono::steady_clock::now() < deadline) {
            ipp_jstate_t state = job_state(id, queue);
            if (state >= IPP_JSTATE_STOPPED) return state == IPP_JSTATE_COMPLETED;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // The files cups-pdf has written.
    static std::vector<std::string> pdf_files() {
        std::vector<std::string> names;
        for (auto& entry : std::filesystem::directory_iterator(s_server->pdf_out()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The paper, in millimetres, of a CUPS DC on `port`.
    static std::pair<INT, INT> paper_mm(const char* port) {
        HDC hdc = CreateDC("CUPS", "Queue", port, nullptr);
        EXPECT_TRUE(hdc) << port;
        if (!hdc) return {0, 0};
        std::pair<INT, INT> mm{GetDeviceCaps(hdc, HORZSIZE), GetDeviceCaps(hdc, VERTSIZE)};
        DeleteDC(hdc);
        return mm;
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

// A CUPS printer without a paper= key draws on its queue's default media (the PPD's default
// page size here); a paper= key wins over it.
TEST_F(CupsTest, DefaultPaperIsTheQueuesDefaultMedia) {
    if (!s_server->pdf_skip().empty()) GTEST_SKIP() << s_server->pdf_skip();
    m_env.set("PAPERCONF", path("papersize"));
    write_file(path("papersize"), "legal\n");  // what the queue's media must win over
    struct Case {
        const char* port;
        const char* section;
        INT horz_mm, vert_mm;
    } cases[] = {
        {"pdf-a4", "[Queue]\n", 210, 297},
        {"pdf-letter", "[Queue]\n", 216, 279},
        {"pdf-legal", "[Queue]\n", 216, 356},
        {"pdf-a4", "[Queue]\npaper=Letter\n", 216, 279},
        {"pdf-letter", "[Queue]\npaper=a4\n", 210, 297},
    };
    for (const Case& c : cases) {
        set_win_ini(c.section);
        EXPECT_EQ(paper_mm(c.port), std::pair(c.horz_mm, c.vert_mm)) << c.port << " " << c.section;
    }
}

// What cups-pdf makes of a job: the page at the queue's paper, with the bar where it was
// drawn (a Letter page on the A4 queue came out scaled and moved).
TEST_F(CupsTest, CupsPdfWritesThePageAtTheQueuesPaperUnscaled) {
    if (!s_server->pdf_skip().empty()) GTEST_SKIP() << s_server->pdf_skip();
    if (!have_tool("pdfinfo") || !have_tool("pdftoppm")) GTEST_SKIP() << "poppler-utils is not installed";
    struct Case {
        const char* queue;
        const char* page_size;
        int width, height;  // points
    } cases[] = {
        {"pdf-a4", "Page size:       595 x 842 pts (A4)", 595, 842},
        {"pdf-letter", "Page size:       612 x 792 pts (letter)", 612, 792},
    };
    int job = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.queue);
        ASSERT_EQ(print(c.queue), 1);
        ++job;
        ASSERT_TRUE(completed(job, c.queue)) << s_server->error_log();
        std::string prefix = "job_" + std::to_string(job) + "-";
        std::string document;
        for (const std::string& name : pdf_files())
            if (name.rfind(prefix, 0) == 0) document = s_server->pdf_out() + "/" + name;
        ASSERT_FALSE(document.empty()) << s_server->error_log();

        std::string info = run("pdfinfo '" + document + "'");
        EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
        EXPECT_NE(info.find(c.page_size), std::string::npos) << info;
        run("pdftoppm -r 72 -singlefile '" + document + "' '" + path("page") + "'");
        Image page = read_ppm(path("page.ppm"));
        ASSERT_EQ(page.width, c.width);
        ASSERT_EQ(page.height, c.height);
        auto green = [&](int x, int y) {
            COLORREF p = page.at(x, y);
            return GetRValue(p) < 40 && GetGValue(p) > 100 && GetGValue(p) < 160 && GetBValue(p) < 40;
        };
        auto white = [&](int x, int y) {
            COLORREF p = page.at(x, y);
            return GetRValue(p) > 240 && GetGValue(p) > 240 && GetBValue(p) > 240;
        };
        // The bar covers (100, 100) to (300, 200) at 72 dpi, that is in points.
        for (auto [x, y] : {std::pair{102, 102}, std::pair{200, 150}, std::pair{297, 197}})
            EXPECT_TRUE(green(x, y)) << x << "," << y << ": " << std::hex << page.at(x, y);
        for (auto [x, y] : {std::pair{97, 150}, std::pair{200, 97}, std::pair{303, 150}, std::pair{200, 203}})
            EXPECT_TRUE(white(x, y)) << x << "," << y << ": " << std::hex << page.at(x, y);
    }
}

// A job to a queue the server does not have: the DC draws on the system's paper, and ENDDOC
// fails with nothing printed.
TEST_F(CupsTest, UnknownQueueOrUnreachableServerFailsEndDoc) {
    FailureReports reports;
    m_env.set("PAPERCONF", path("papersize"));
    write_file(path("papersize"), "a4\n");
    EXPECT_EQ(paper_mm("no-such-queue"), std::pair(INT(210), INT(297)));
    EXPECT_EQ(print("no-such-queue"), SP_ERROR);
    EXPECT_TRUE(std::filesystem::is_empty(s_server->out()));
    if (s_server->pdf_skip().empty()) {
        EXPECT_TRUE(pdf_files().empty());
    }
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
