// The CUPS driver: the job is made as the PDF driver makes it, into a file in a private
// temporary folder, and at finish() submitted with cupsPrintFile to the queue named by the
// port (an empty port or "default": the default destination) on the server libcups is set
// up for (CUPS_SERVER, client.conf).  A server that cannot be reached, an unknown queue or a
// refused job fails finish(); the temporary file and folder are removed in every case.
// cups_queue_paper (page_setup.h) asks the server for a queue's default media.
//
// libcups is opened the first time a CUPS printer is used, not linked: it and the libraries
// it pulls in (TLS, Kerberos, D-Bus, service discovery) cost every program's start-up
// milliseconds, and only a job for a CUPS queue needs them.  Without it a CUPS printer fails
// its job with the reason, and its queue's paper is not known.
#include <cups/cups.h>
#include <dlfcn.h>
#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "printer/driver.h"

namespace win16::printer {

namespace {

// The functions of libcups used here, as the library gives them.
#define WIN16_CUPS_FUNCTIONS(X)                                                                                      \
    X(cupsCopyDestInfo)                                                                                              \
    X(cupsFindDestDefault) X(cupsFreeDestInfo) X(cupsFreeDests) X(cupsGetDefault) X(cupsGetNamedDest)                \
        X(cupsGetOption) X(cupsLastErrorString) X(cupsPrintFile) X(ippFindAttribute) X(ippGetCollection)             \
            X(ippGetInteger) X(ippGetString) X(pwgMediaForLegacy) X(pwgMediaForPPD) X(pwgMediaForPWG)

struct Cups {
#define WIN16_CUPS_MEMBER(name) decltype(&::name) name = nullptr;
    WIN16_CUPS_FUNCTIONS(WIN16_CUPS_MEMBER)
#undef WIN16_CUPS_MEMBER
};

// libcups, loaded on the first call; null when it cannot be (`why` then says so).
const Cups* cups(std::string* why = nullptr) {
    static std::string failure;
    static const Cups* loaded = []() -> const Cups* {
        void* library = ::dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char* error = ::dlerror();
            failure = std::string("libcups cannot be loaded: ") + (error ? error : "not found");
            return nullptr;
        }
        static Cups functions;
        bool complete = true;
#define WIN16_CUPS_RESOLVE(name)                                                                                     \
    functions.name = reinterpret_cast<decltype(&::name)>(::dlsym(library, #name));                                   \
    complete = complete && functions.name;
        WIN16_CUPS_FUNCTIONS(WIN16_CUPS_RESOLVE)
#undef WIN16_CUPS_RESOLVE
        if (!complete) {
            failure = "libcups lacks a function it should have";
            return nullptr;
        }
        return &functions;
    }();
    if (!loaded && why) *why = failure;
    return loaded;
}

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
        m_pdf = make_pdf_driver(m_setup, spool_file());
        Status s = m_pdf->start(document);
        if (!s.ok()) discard();
        return s;
    }

    Status page(const PageImage& page) override {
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
        std::string why;
        const Cups* lib = cups(&why);
        if (!lib) return Status::fail(Outcome::Error, why);
        std::string queue = m_queue;
        if (queue.empty() || strcasecmp(queue.c_str(), "default") == 0) {
            const char* fallback = lib->cupsGetDefault();
            if (!fallback)
                return Status::fail(Outcome::Error,
                                    std::string("no default CUPS destination: ") + lib->cupsLastErrorString());
            queue = fallback;
        }
        const char* title = m_document.empty() ? "win16" : m_document.c_str();
        int job = lib->cupsPrintFile(queue.c_str(), spool_file().c_str(), title, 0, nullptr);
        if (job <= 0)
            return Status::fail(Outcome::Error, "the CUPS server did not take the job for " + queue + ": " +
                                                    lib->cupsLastErrorString());
        return Status::success();
    }

    PageSetup m_setup;
    std::string m_queue;
    std::string m_folder;
    std::string m_document;
    std::unique_ptr<OutputDriver> m_pdf;
};

// A media size in hundredths of a millimetre as a paper of ours, within a millimetre (a
// PPD gives its sizes in whole points).
std::optional<Paper> paper_of_size(int width, int length) {
    for (Paper p : {Paper::Letter, Paper::A4, Paper::Legal}) {
        PageSetup setup;
        setup.paper = p;
        if (std::abs(setup.width_um() / 10 - width) <= 100 && std::abs(setup.height_um() / 10 - length) <= 100)
            return p;
    }
    return std::nullopt;
}

// A media name as IPP (iso_a4_210x297mm), a PPD (A4) or older clients write it.
std::optional<Paper> paper_of_media(const Cups& lib, const char* name) {
    if (!name || !*name) return std::nullopt;
    pwg_media_t* media = lib.pwgMediaForPWG(name);
    if (!media) media = lib.pwgMediaForPPD(name);
    if (!media) media = lib.pwgMediaForLegacy(name);
    return media ? paper_of_size(media->width, media->length) : std::nullopt;
}

}  // namespace

std::optional<Paper> cups_queue_paper(const std::string& queue) {
    const Cups* lib = cups();
    if (!lib) return std::nullopt;
    bool by_default = queue.empty() || strcasecmp(queue.c_str(), "default") == 0;
    cups_dest_t* dest = lib->cupsGetNamedDest(CUPS_HTTP_DEFAULT, by_default ? nullptr : queue.c_str(), nullptr);
    if (!dest) return std::nullopt;
    // The user's own default for the queue (lpoptions) comes first, then the queue's.
    std::optional<Paper> paper;
    if (const char* media = lib->cupsGetOption("media", dest->num_options, dest->options)) {
        paper = paper_of_media(*lib, media);
    } else if (cups_dinfo_t* info = lib->cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
        ipp_attribute_t* media = lib->cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, "media");
        paper = paper_of_media(*lib, media ? lib->ippGetString(media, 0, nullptr) : nullptr);
        // The server leaves the name empty for some PPD sizes; the collection has the size.
        ipp_attribute_t* col =
            paper ? nullptr : lib->cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, "media-col");
        ipp_t* size = col ? lib->ippGetCollection(lib->ippFindAttribute(lib->ippGetCollection(col, 0), "media-size",
                                                                        IPP_TAG_BEGIN_COLLECTION),
                                                  0)
                          : nullptr;
        if (size) {
            ipp_attribute_t* x = lib->ippFindAttribute(size, "x-dimension", IPP_TAG_INTEGER);
            ipp_attribute_t* y = lib->ippFindAttribute(size, "y-dimension", IPP_TAG_INTEGER);
            if (x && y) paper = paper_of_size(lib->ippGetInteger(x, 0), lib->ippGetInteger(y, 0));
        }
        lib->cupsFreeDestInfo(info);
    }
    lib->cupsFreeDests(1, dest);
    return paper;
}

std::unique_ptr<OutputDriver> make_cups_driver(const PageSetup& setup, const std::string& queue) {
    return std::make_unique<CupsDriver>(setup, queue);
}

}  // namespace win16::printer
