// The PNG driver: every page is written at NEWFRAME into its own temporary file, an 8-bit
// RGB PNG of the whole sheet whose image data is the page encoding of page_encoder.h (the
// white paper around the drawn part costs next to nothing), in the container of
// png/png_writer.h, one IDAT chunk per run of encoded bytes; finish() renames them all onto name-1.png, name-2.png, ...
// Files of an earlier, longer job with higher numbers are left as they are.
#include <strings.h>

#include <memory>
#include <string>
#include <vector>

#include "png/png_writer.h"
#include "printer/driver.h"
#include "printer/output_file.h"

namespace win16::printer {

std::string png_page_path(const std::string& path, int number) {
    std::string stem = path;
    if (stem.size() >= 4 && strcasecmp(stem.c_str() + stem.size() - 4, ".png") == 0) stem.resize(stem.size() - 4);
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
        const png::Sink sink = [&out](const uint8_t* bytes, size_t size) { return out.put(bytes, size); };
        png::write_rgb_header(sink, uint32_t(page.content.width()), uint32_t(page.content.height()));

        // The encoded bytes gather into IDAT chunks of up to kChunk bytes.
        std::vector<uint8_t> data;
        auto flush_data = [&] {
            bool ok = data.empty() || png::write_chunk(sink, "IDAT", data.data(), data.size());
            data.clear();
            return ok;
        };
        EncodeResult result = encode_page(
            page.content, gdi::IRect{0, 0, page.content.width(), page.content.height()}, page.drawn,
            [&](const uint8_t* bytes, size_t size) {
                data.insert(data.end(), bytes, bytes + size);
                return data.size() < kChunk || flush_data();
            },
            page.keep_going);
        if (result == EncodeResult::Cancelled)
            return Status::fail(Outcome::AppAbort, "the abort procedure cancelled the job");
        if (result == EncodeResult::OutOfMemory)
            return Status::fail(Outcome::OutOfMemory, "no memory to encode the page");
        if (result != EncodeResult::Done || !flush_data() || !png::write_chunk(sink, "IEND", nullptr, 0) ||
            !out.flush())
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

    std::string m_path;
    std::vector<std::unique_ptr<OutputFile>> m_pages;
    bool m_started = false;
};

}  // namespace

std::unique_ptr<OutputDriver> make_png_driver(const PageSetup&, const std::string& path) {
    return std::make_unique<PngDriver>(path);
}

}  // namespace win16::printer
