// PPM and PNG output of dibtool (see rgb_writer.h).  PNG goes through libpng with the
// fastest deflate level: dibtool's output is for comparison and further processing, not
// for archiving.
#include "rgb_writer.h"

#include <png.h>

#include <csetjmp>
#include <vector>

namespace dibtool {
namespace {

class PpmWriter : public RgbWriter {
public:
    PpmWriter(FILE* out, uint32_t width) : m_out(out), m_row_bytes(size_t(width) * 3) {}
    bool write_rows(const uint8_t* rgb, uint32_t rows) override {
        const size_t bytes = m_row_bytes * rows;
        return std::fwrite(rgb, 1, bytes, m_out) == bytes;
    }
    bool finish() override { return std::fflush(m_out) == 0 && !std::ferror(m_out); }

private:
    FILE* m_out;
    size_t m_row_bytes;
};

class PngWriter : public RgbWriter {
public:
    PngWriter(FILE* out, uint32_t width, uint32_t height)
        : m_out(out), m_row_bytes(size_t(width) * 3) {
        m_png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        if (m_png) m_info = png_create_info_struct(m_png);
        if (!m_info) {
            m_failed = true;
            return;
        }
        if (setjmp(png_jmpbuf(m_png))) {
            m_failed = true;
            return;
        }
        png_init_io(m_png, m_out);
        png_set_compression_level(m_png, 1);
        png_set_filter(m_png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
        png_set_IHDR(m_png, m_info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(m_png, m_info);
    }
    ~PngWriter() override { png_destroy_write_struct(&m_png, &m_info); }

    bool ok() const { return !m_failed; }

    bool write_rows(const uint8_t* rgb, uint32_t rows) override {
        if (m_failed) return false;
        if (setjmp(png_jmpbuf(m_png))) {
            m_failed = true;
            return false;
        }
        for (uint32_t r = 0; r < rows; ++r) {
            png_write_row(m_png, const_cast<png_bytep>(rgb + r * m_row_bytes));
        }
        return true;
    }
    bool finish() override {
        if (m_failed) return false;
        if (setjmp(png_jmpbuf(m_png))) {
            m_failed = true;
            return false;
        }
        png_write_end(m_png, nullptr);
        return std::fflush(m_out) == 0 && !std::ferror(m_out);
    }

private:
    FILE* m_out;
    size_t m_row_bytes;
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
    bool m_failed = false;
};

}  // namespace

std::unique_ptr<RgbWriter> make_rgb_writer(RgbFormat format, FILE* out, uint32_t width,
                                           uint32_t height) {
    if (format == RgbFormat::Ppm) {
        if (std::fprintf(out, "P6\n%u %u\n255\n", width, height) < 0) return nullptr;
        return std::make_unique<PpmWriter>(out, width);
    }
    auto png = std::make_unique<PngWriter>(out, width, height);
    if (!png->ok()) return nullptr;
    return png;
}

}  // namespace dibtool
