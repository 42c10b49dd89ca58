// PPM and PNG output of dibtool (see rgb_writer.h).  PNG goes through the platform's encoder
// with the fastest deflate level: dibtool's output is for comparison and further processing,
// not for archiving.
#include "rgb_writer.h"

#include <vector>

#include "png/png_writer.h"

namespace dibtool {
namespace {

class PpmWriter : public RgbWriter {
public:
    // Rows are packed without padding, so a width of 5 gives 15 bytes; widening to size_t first
    // keeps the product from wrapping at 32 bits.
    PpmWriter(FILE* out, uint32_t width) : m_out(out), m_row_bytes(size_t(width) * 3) {}
    bool write_rows(const uint8_t* rgb, uint32_t rows) override {
        const size_t bytes = m_row_bytes * rows;
        return std::fwrite(rgb, 1, bytes, m_out) == bytes;
    }
    // The flush brings out errors in data still buffered, and ferror those left by earlier writes;
    // the stream stays open.
    bool finish() override { return std::fflush(m_out) == 0 && !std::ferror(m_out); }

private:
    FILE* m_out;
    size_t m_row_bytes;
};

class PngWriter : public RgbWriter {
public:
    PngWriter(FILE* out, uint32_t width, uint32_t height)
        : m_out(out),
          m_row_bytes(size_t(width) * 3),
          m_png(
              width, height,
              [out](const uint8_t* data, size_t size) { return std::fwrite(data, 1, size, out) == size; },
              win16::png::Compression::Fastest) {}

    // The constructor cannot return a failure, so make_rgb_writer asks here before handing the
    // writer out.
    bool ok() const { return m_png.ok(); }

    bool write_rows(const uint8_t* rgb, uint32_t rows) override {
        // The encoder takes single rows, so the band is split; a failure at row r leaves the rows
        // before it already passed on.
        for (uint32_t r = 0; r < rows; ++r)
            if (!m_png.write_row(rgb + r * m_row_bytes)) return false;
        return true;
    }
    // The encoder finishes first, because what it still emits goes into the stream that is then
    // flushed.
    bool finish() override { return m_png.finish() && std::fflush(m_out) == 0 && !std::ferror(m_out); }

private:
    FILE* m_out;
    size_t m_row_bytes;
    win16::png::RgbPngWriter m_png;
};

}  // namespace

std::unique_ptr<RgbWriter> make_rgb_writer(RgbFormat format, FILE* out, uint32_t width, uint32_t height) {
    if (format == RgbFormat::Ppm) {
        // For 640 x 480 this is "P6", "640 480" and "255" on separate lines, with the pixel bytes
        // directly after.
        if (std::fprintf(out, "P6\n%u %u\n255\n", width, height) < 0) return nullptr;
        return std::make_unique<PpmWriter>(out, width);
    }
    auto png = std::make_unique<PngWriter>(out, width, height);
    if (!png->ok()) return nullptr;
    return png;
}

}  // namespace dibtool
