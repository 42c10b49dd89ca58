// The CUPS driver: the job is made as the PDF driver makes it, into a file in a private
// temporary folder, and at finish() submitted with cupsPrintFile to the queue named by the
// port (an empty port or "default": the default destination) on the server libcups is set
// up for (CUPS_SERVER, client.conf).  A server that cannot be reached, an unknown queue or a
// refused job fails finish(); the temporary file and folder are removed in every case.
#include <cups/cups.h>
#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "printer/driver.h"

namespace win16::printer {

namespace {

class CupsDriver : public OutputDriver {
public:
    CupsDriver(const PageSetup& setup, std::string queue) : m_setup(setup), m_queue(std::move(queue)) {}
    ~CupsDriver() override { discard(); }

    Status start(const std::string& document) override {
        discard();
        std::string pattern = (std::filesystem::temp_directory_path() / "win16-cups-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return Status::fail(Outcome::Error, "cannot make the spool folder");
        m_folder = pattern;
        m_document = document;
        m_pdf = make_cairo_driver(CairoFormat::Pdf, m_setup, spool_file());
        Status s = m_pdf->start(document);
        if (!s.ok()) discard();
        return s;
    }

    Status page(const gdi::Surface& page) override {
        if (!m_pdf) return Status::fail(Outcome::Error, "no document started");
        return m_pdf->page(page);
    }

    Status finish() override {
        if (!m_pdf) return Status::fail(Outcome::Error, "no document started");
        Status s = m_pdf->finish();
        if (s.ok()) s = submit();
        discard();
        return s;
    }

    void discard() override {
        if (m_pdf) m_pdf->discard();
        m_pdf.reset();
        if (!m_folder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_folder, ignored);
            m_folder.clear();
        }
    }

private:
    std::string spool_file() const { return m_folder + "/job.pdf"; }

    Status submit() {
        std::string queue = m_queue;
        if (queue.empty() || strcasecmp(queue.c_str(), "default") == 0) {
            const char* fallback = cupsGetDefault();
            if (!fallback)
                return Status::fail(Outcome::Error, std::string("no default CUPS destination: ") + cupsLastErrorString());
            queue = fallback;
        }
        const char* title = m_document.empty() ? "win16" : m_document.c_str();
        int job = cupsPrintFile(queue.c_str(), spool_file().c_str(), title, 0, nullptr);
        if (job <= 0)
            return Status::fail(Outcome::Error,
                                "the CUPS server did not take the job for " + queue + ": " + cupsLastErrorString());
        return Status::success();
    }

    PageSetup m_setup;
    std::string m_queue;
    std::string m_folder;
    std::string m_document;
    std::unique_ptr<OutputDriver> m_pdf;
};

}  // namespace

std::unique_ptr<OutputDriver> make_cups_driver(const PageSetup& setup, const std::string& queue) {
    return std::make_unique<CupsDriver>(setup, queue);
}

}  // namespace win16::printer
