// The PostScript driver: a DSC-conforming LanguageLevel 3 file.  Each page is a sheet that
// shows the drawn rectangle of the page surface as one RGB image at the page's resolution,
// its data the page encoding of page_encoder.h read through /FlateDecode with the PNG
// predictors behind /ASCII85Decode (so the file stays 7-bit text).  The file streams into
// an OutputFile, so the file at the port appears only at finish().
#include <cmath>
#include <cstdio>
#include <string>

#include "printer/driver.h"
#include "printer/output_file.h"

namespace win16::printer {

namespace {

// Turns a print job into PostScript text, step by step. start() opens the output and writes the
// header and page setup, page() adds one sheet, and finish() writes the trailer and commits the
// file. Text goes through m_out into m_file; pixel data first passes through Ascii85, which the
// page encoder feeds piece by piece. m_started keeps the order: page() and finish() fail without a
// start(), and discard() drops the job at any point.
std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", v);
    std::string s = text;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s == "-0" ? "0" : s;
}

// ASCII85 of a byte stream that arrives in pieces, in lines of at most kLine characters;
// no line starts with '%', which a DSC reader would take for a comment.
class Ascii85 {
public:
    explicit Ascii85(OutputStream& out) : m_out(out) {}

    // The group and its count carry over between calls, so a piece may end in the middle of four
    // bytes. The text is drained before returning, so a failed write is reported for the piece
    // that met it.
    bool put(const uint8_t* data, size_t size) {
        for (size_t i = 0; i < size; ++i) {
            m_group = (m_group << 8) | data[i];
            if (++m_count == 4) {
                emit_group(5);
                m_group = 0;
                m_count = 0;
            }
            // Bounds the pending text however large the piece is.
            if (m_text.size() >= 60 * 1024 && !drain()) return false;
        }
        return drain();
    }

    bool finish() {
        if (m_count > 0) {
            const int n = m_count;
            // Pads with zero bytes at the low end and writes one character more than there are
            // bytes: the single byte 0x41 becomes 0x41000000 and goes out as the two characters
            // 5l.
            m_group <<= 8 * (4 - n);
            m_count = 4;
            emit_group(n + 1, true);
        }
        m_text += "~>\n";
        return drain();
    }

private:
    static constexpr size_t kLine = 76;

    void emit_group(int chars, bool partial = false) {
        // Four zero bytes shorten to z. A padded last group must not, since z decodes to four
        // bytes whatever the real count.
        if (m_group == 0 && !partial) {
            out_char('z');
            return;
        }
        char c[5];
        uint32_t v = m_group;
        for (int i = 4; i >= 0; --i) {
            c[i] = char('!' + v % 85);
            v /= 85;
        }
        for (int i = 0; i < chars; ++i) out_char(c[i]);
    }

    void out_char(char c) {
        if (m_column == kLine) {
            m_text += '\n';
            m_column = 0;
        }
        // The space counts as a column, and the decode filter skips white space, so the data is
        // unchanged.
        if (m_column == 0 && c == '%') {
            m_text += ' ';
            ++m_column;
        }
        m_text += c;
        ++m_column;
    }

    bool drain() {
        bool ok = m_out.put(m_text);
        m_text.clear();
        return ok;
    }

    OutputStream& m_out;
    std::string m_text;
    uint32_t m_group = 0;
    int m_count = 0;
    size_t m_column = 0;
};

class PsDriver : public OutputDriver {
public:
    PsDriver(const PageSetup& setup, std::string path) : m_setup(setup), m_path(std::move(path)) {}
    ~PsDriver() override { discard(); }

    Status start(const std::string& document) override {
        discard();
        if (Status s = m_file.open(m_path); !s.ok()) return s;
        m_out.reset();
        m_pages = 0;
        m_started = true;
        std::string title = document;
        // A line break would end the Title comment and let the rest of the name be read as
        // PostScript.
        for (char& c : title)
            if (c == '\r' || c == '\n') c = ' ';
        // Rounds up to whole points, with 0.001 of slack so that arithmetic noise adds no point:
        // 595.28 gives 596, but 612.0004 stays 612.
        const long w = std::lround(std::ceil(m_setup.width_pt() - 0.001));
        const long h = std::lround(std::ceil(m_setup.height_pt() - 0.001));
        m_out.put("%!PS-Adobe-3.0\n%%Creator: win16 PostScript driver\n%%Title: " + title +
                  "\n%%Pages: (atend)\n%%BoundingBox: 0 0 " + std::to_string(w) + " " + std::to_string(h) +
                  "\n%%DocumentMedia: " + m_setup.paper_name() + " " + number(m_setup.width_pt()) + " " +
                  number(m_setup.height_pt()) +
                  " 0 () ()\n%%LanguageLevel: 3\n%%DocumentData: Clean7Bit\n%%EndComments\n"
                  "%%BeginProlog\n%%EndProlog\n%%BeginSetup\n%%BeginFeature: *PageSize " +
                  m_setup.paper_name() + "\n<< /PageSize [" + number(m_setup.width_pt()) + " " +
                  number(m_setup.height_pt()) + "] >> setpagedevice\n%%EndFeature\n%%EndSetup\n");
        return written();
    }

    // An empty drawn rectangle still yields a blank sheet. After a failure the document stays open
    // with a partial page in it, until discard() or the next start().
    Status page(const PageImage& page) override {
        if (!m_started) return Status::fail(Outcome::Error, "no document started");
        ++m_pages;
        const std::string n = std::to_string(m_pages);
        m_out.put("%%Page: " + n + " " + n + "\nsave\n");
        if (!page.drawn.empty()) {
            const double scale = 72.0 / m_setup.dpi;
            const gdi::IRect& r = page.drawn;
            const int32_t w = r.right - r.left, h = r.bottom - r.top;
            const std::string ws = std::to_string(w), hs = std::to_string(h);
            // PostScript measures up from the bottom edge, so the offset comes from the
            // rectangle's bottom. At 300 dpi the scale is 0.24: left 300, right 900, top 2400,
            // bottom 3000 on a surface 3300 high gives a translate of 72 72 and a scale of 144
            // 144. The negative height in ImageMatrix puts the first data row at the top.
            m_out.put(number(r.left * scale) + " " + number((page.content.height() - r.bottom) * scale) + " translate " +
                      number(w * scale) + " " + number(h * scale) +
                      " scale\n/DeviceRGB setcolorspace\n<< /ImageType 1 /Width " + ws + " /Height " + hs +
                      " /BitsPerComponent 8 /Decode [0 1 0 1 0 1] /ImageMatrix [" + ws + " 0 0 -" + hs + " 0 " + hs +
                      "] /Interpolate false\n/DataSource currentfile /ASCII85Decode filter"
                      " << /Predictor 15 /Colors 3 /BitsPerComponent 8 /Columns " +
                      ws + " >> /FlateDecode filter >> image\n");
            // The image operator reads its data from the file itself, so the encoded bytes must
            // follow its line directly.
            Ascii85 text(m_out);
            EncodeResult result = encode_page(
                page.content, r, r, [&text](const uint8_t* data, size_t size) { return text.put(data, size); },
                page.keep_going);
            if (result == EncodeResult::Cancelled)
                return Status::fail(Outcome::AppAbort, "the abort procedure cancelled the job");
            if (result == EncodeResult::OutOfMemory)
                return Status::fail(Outcome::OutOfMemory, "no memory to encode the page");
            if (result != EncodeResult::Done || !text.finish()) return failed_write();
        }
        m_out.put("restore\nshowpage\n");
        return written();
    }

    Status finish() override {
        if (!m_started) return Status::fail(Outcome::Error, "no document started");
        m_out.put("%%Trailer\n%%Pages: " + std::to_string(m_pages) + "\n%%EOF\n");
        // Cleared before the write is checked, so a failed finish can't be followed by another
        // page.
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
    Status failed_write() {
        return m_file.write_status().ok() ? Status::fail(Outcome::Error, "cannot write the output file")
                                          : m_file.write_status();
    }
    // The puts of the header, page frame and trailer ignore their results; this check turns a
    // failed write into a status.
    Status written() { return m_out.flush() && m_file.write_status().ok() ? Status::success() : failed_write(); }

    PageSetup m_setup;
    std::string m_path;
    OutputFile m_file;
    OutputStream m_out{m_file};
    int m_pages = 0;
    bool m_started = false;
};

}  // namespace

std::unique_ptr<OutputDriver> make_ps_driver(const PageSetup& setup, const std::string& path) {
    return std::make_unique<PsDriver>(setup, path);
}

}  // namespace win16::printer
