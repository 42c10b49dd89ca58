// The PNG driver: every page is written at NEWFRAME into its own temporary file, an 8-bit
// RGB PNG of the whole sheet whose image data is the page encoding of page_encoder.h (the
// white paper around the drawn part costs next to nothing), one IDAT chunk per run of
// encoded bytes; finish() renames them all onto name-1.png, name-2.png, ...  Files of an
// earlier, longer job with higher numbers are left as they are.
#include <zlib.h>

#include <memory>
#include <strings.h>
#include <cstring>
#include <string>
#include <vector>

#include "printer/driver.h"
#include "printer/output_file.h"

namespace win16::printer {

std::string png_page_path(const std::string& path, int number) {
    std::string stem = path;
    if (stem.size() >= 4 && strcasecmp(stem.c_str() + stem.size() - 4, ".png") == 0)
        stem.resize(stem.size() - 4);
    return stem + "-" + std::to_string(number) + ".png";
}

namespace {

class PngDriver : public OutputDriver {
public:
    PngDriver(std::string path) : m_path(std::move(path)) {}

    Status start(const std::string&) override {
        discard();
        m_started = true;
        return Status::success();
    }

    Status page(const PageImage& page) override {
        if (!m_started) return Status::fail(Outcome::Error, "no document started");
        auto file = std::make_unique<OutputFile>();
        if (Status s = file->open(png_page_path(m_path, int(m_pages.size()) + 1)); !s.ok()) return s;
        OutputStream out(*file);
        static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        out.put(kSignature, sizeof kSignature);
        uint8_t header[13];
        put32(header, uint32_t(page.pixels.width));
        put32(header + 4, uint32_t(page.pixels.height));
        header[8] = 8;   // bits a sample
        header[9] = 2;   // RGB
        header[10] = header[11] = header[12] = 0;  // deflate, adaptive filters, no interlace
        chunk(out, "IHDR", header, sizeof header);

        // The encoded bytes gather into IDAT chunks of up to kChunk bytes.
        std::vector<uint8_t> data;
        auto flush_data = [&] {
            bool ok = data.empty() || chunk(out, "IDAT", data.data(), data.size());
            data.clear();
            return ok;
        };
        EncodeResult result = encode_page(
            page.pixels, gdi::IRect{0, 0, page.pixels.width, page.pixels.height}, page.drawn,
            [&](const uint8_t* bytes, size_t size) {
                data.insert(data.end(), bytes, bytes + size);
                return data.size() < kChunk || flush_data();
            },
            page.keep_going);
        if (result == EncodeResult::Cancelled)
            return Status::fail(Outcome::AppAbort, "the abort procedure cancelled the job");
        if (result == EncodeResult::OutOfMemory) return Status::fail(Outcome::OutOfMemory, "no memory to encode the page");
        if (result != EncodeResult::Done || !flush_data() || !chunk(out, "IEND", nullptr, 0) || !out.flush())
            return file->write_status().ok() ? Status::fail(Outcome::Error, "cannot write the output file")
                                             : file->write_status();
        if (Status s = file->seal(); !s.ok()) return s;
        m_pages.push_back(std::move(file));
        return Status::success();
    }

    Status finish() override {
        if (!m_started) return Status::fail(Outcome::Error, "no document started");
        Status result;
        for (auto& file : m_pages) {
            Status s = file->commit();
            if (!s.ok() && result.ok()) result = s;
        }
        m_pages.clear();
        m_started = false;
        return result;
    }

    void discard() override {
        m_pages.clear();
        m_started = false;
    }

private:
    static constexpr size_t kChunk = 256 * 1024;

    static void put32(uint8_t* p, uint32_t v) {
        p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
    }

    static bool chunk(OutputStream& out, const char* type, const uint8_t* data, size_t size) {
        uint8_t head[8];
        put32(head, uint32_t(size));
        std::memcpy(head + 4, type, 4);
        uLong crc = crc32(crc32(0, nullptr, 0), head + 4, 4);
        if (size) crc = crc32(crc, data, uInt(size));
        uint8_t tail[4];
        put32(tail, uint32_t(crc));
        return out.put(head, 8) && (size == 0 || out.put(data, size)) && out.put(tail, 4);
    }

    std::string m_path;
    std::vector<std::unique_ptr<OutputFile>> m_pages;
    bool m_started = false;
};

}  // namespace

std::unique_ptr<OutputDriver> make_png_driver(const PageSetup&, const std::string& path) {
    return std::make_unique<PngDriver>(path);
}

}  // namespace win16::printer
