// The PDF driver: a PDF 1.4 file of our own writing.  Each page is a sheet (the paper in
// points) holding the drawn rectangle of the page surface as one RGB image XObject at the
// page's resolution (72/dpi points a dot), its data the page encoding of page_encoder.h
// behind /FlateDecode with the PNG predictors; a blank page has no image.  The file
// streams into an OutputFile, so the file at the port appears only at finish().
//
// Objects: 1 the catalog, 2 the page tree, 3 the document information (the title), then
// per page its image, the image's length, its content stream and the page itself.  The
// page tree, the catalog and the information are written at finish(), with the xref table.
#include <cstdio>
#include <string>
#include <vector>

#include "printer/driver.h"
#include "printer/output_file.h"

namespace win16::printer {

namespace {

constexpr int kCatalog = 1, kPages = 2, kInfo = 3;

// A number in points, as short as it can be written without losing a dot's position.
std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", v);
    std::string s = text;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s == "-0" ? "0" : s;
}

// A PDF text string in UTF-16BE with its byte-order mark, written in hex; the document
// name's 8-bit characters are taken as Latin-1.
std::string text_string(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out = "<FEFF";
    for (unsigned char c : text) {
        out += "00";
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out + ">";
}

class PdfDriver : public OutputDriver {
public:
    PdfDriver(const PageSetup& setup, std::string path) : m_setup(setup), m_path(std::move(path)) {}
    ~PdfDriver() override { discard(); }

    Status start(const std::string& document) override {
        discard();
        if (Status s = m_file.open(m_path); !s.ok()) return s;
        m_out.reset();
        m_offsets.assign(4, 0);
        m_pages.clear();
        m_title = document;
        m_started = true;
        m_out.put("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
        return written();
    }

    Status page(const PageImage& page) override {
        if (!m_started) return Status::fail(Outcome::Error, "no document started");
        const double scale = 72.0 / m_setup.dpi;
        std::string content;
        int image = 0;
        if (!page.drawn.empty()) {
            const gdi::IRect& r = page.drawn;
            const int32_t w = r.right - r.left, h = r.bottom - r.top;
            image = begin_object();
            const int length = image + 1;
            m_out.put("<< /Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " +
                      std::to_string(h) +
                      " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode"
                      " /DecodeParms << /Predictor 15 /Colors 3 /BitsPerComponent 8 /Columns " +
                      std::to_string(w) + " >> /Length " + std::to_string(length) + " 0 R >>\nstream\n");
            const uint64_t start = m_out.offset();
            EncodeResult result = encode_page(
                page.content, r, r, [this](const uint8_t* data, size_t size) { return m_out.put(data, size); },
                page.keep_going);
            if (result != EncodeResult::Done) return encode_failure(result);
            const uint64_t size = m_out.offset() - start;
            m_out.put("\nendstream\nendobj\n");
            begin_object();
            m_out.put(std::to_string(size) + "\nendobj\n");
            content = "q\n" + number(w * scale) + " 0 0 " + number(h * scale) + " " + number(r.left * scale) + " " +
                      number((page.content.height() - r.bottom) * scale) + " cm\n/Im1 Do\nQ\n";
        }
        const int contents = begin_object();
        m_out.put("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream\nendobj\n");
        const int page_object = begin_object();
        std::string resources =
            image ? "/Resources << /XObject << /Im1 " + std::to_string(image) + " 0 R >> >>" : "/Resources << >>";
        m_out.put("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + number(m_setup.width_pt()) + " " +
                  number(m_setup.height_pt()) + "] " + resources + " /Contents " + std::to_string(contents) +
                  " 0 R >>\nendobj\n");
        m_pages.push_back(page_object);
        return written();
    }

    Status finish() override {
        if (!m_started) return Status::fail(Outcome::Error, "no document started");
        std::string kids;
        for (int p : m_pages) kids += std::to_string(p) + " 0 R ";
        object_at(kPages);
        m_out.put("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(m_pages.size()) + " >>\nendobj\n");
        object_at(kCatalog);
        m_out.put("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
        object_at(kInfo);
        m_out.put("<< /Title " + text_string(m_title) + " /Producer (win16 PDF driver) >>\nendobj\n");
        const uint64_t xref = m_out.offset();
        std::string table = "xref\n0 " + std::to_string(m_offsets.size()) + "\n0000000000 65535 f \n";
        char entry[24];
        for (size_t i = 1; i < m_offsets.size(); ++i) {
            std::snprintf(entry, sizeof entry, "%010llu 00000 n \n", static_cast<unsigned long long>(m_offsets[i]));
            table += entry;
        }
        m_out.put(table + "trailer\n<< /Size " + std::to_string(m_offsets.size()) +
                  " /Root 1 0 R /Info 3 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
        m_started = false;
        if (Status s = written(); !s.ok()) {
            m_file.discard();
            return s;
        }
        return m_file.commit();
    }

    void discard() override {
        m_started = false;
        m_out.reset();
        m_file.discard();
    }

private:
    int begin_object() {
        m_offsets.push_back(0);
        int n = int(m_offsets.size()) - 1;
        object_at(n);
        return n;
    }
    void object_at(int n) {
        m_offsets[size_t(n)] = m_out.offset();
        m_out.put(std::to_string(n) + " 0 obj\n");
    }

    Status written() {
        if (!m_out.flush() || !m_file.write_status().ok())
            return m_file.write_status().ok() ? Status::fail(Outcome::Error, "cannot write the output file")
                                              : m_file.write_status();
        return Status::success();
    }

    Status encode_failure(EncodeResult result) {
        switch (result) {
            case EncodeResult::Cancelled:
                return Status::fail(Outcome::AppAbort, "the abort procedure cancelled the job");
            case EncodeResult::OutOfMemory: return Status::fail(Outcome::OutOfMemory, "no memory to encode the page");
            default: return written().ok() ? Status::fail(Outcome::Error, "cannot write the page") : written();
        }
    }

    PageSetup m_setup;
    std::string m_path;
    OutputFile m_file;
    OutputStream m_out{m_file};
    std::vector<uint64_t> m_offsets;  // by object number; 0 is the free entry
    std::vector<int> m_pages;
    std::string m_title;
    bool m_started = false;
};

}  // namespace

std::unique_ptr<OutputDriver> make_pdf_driver(const PageSetup& setup, const std::string& path) {
    return std::make_unique<PdfDriver>(setup, path);
}

}  // namespace win16::printer
