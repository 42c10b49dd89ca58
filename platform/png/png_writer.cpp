// The PNG encoder over libpng, and the container over zlib's CRC; see png_writer.h.
#include "png/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>

namespace win16::png {

// The PNG format's limit for a side (2^31 - 1); libpng's own default is lower.
constexpr uint32_t kMaxSide = 0x7FFFFFFF;

// State shared by the writer's methods and put_bytes. Once failed is set it stays set, and guarded
// runs no further libpng call. rows counts only the rows libpng has taken. libpng holds a raw
// pointer to this struct, so it must keep its address until the write structure is destroyed.
struct RgbPngWriter::State {
    Sink sink;
    png_structp png = nullptr;
    png_infop info = nullptr;
    uint32_t height = 0, rows = 0;
    bool failed = false;
};

namespace {

// Runs inside libpng calls. png_error does not return but jumps to the setjmp in guarded, so
// libpng may write only from within a guarded call.
void put_bytes(png_structp png, png_bytep data, png_size_t size) {
    auto* state = static_cast<RgbPngWriter::State*>(png_get_io_ptr(png));
    if (!state->sink(data, size)) png_error(png, "the sink refused the bytes");
}

// Passing null instead would select libpng's own flush, which treats the io pointer as a FILE.
void flush_nothing(png_structp) {}

// libpng reports through a long jump; these run the one call that may jump, so that no C++
// object with a destructor lives in a frame it skips.
template <typename Call>
bool guarded(RgbPngWriter::State& s, Call call) {
    // Tested before png_jmpbuf, because png may be null when the constructor failed.
    if (s.failed) return false;
    // Armed anew for each call, since a jump buffer filled by an earlier guarded refers to a frame
    // that has returned.
    if (setjmp(png_jmpbuf(s.png))) {
        s.failed = true;
        return false;
    }
    call();
    return true;
}

// Big-endian, as PNG stores its integers: 640 (0x280) becomes 00 00 02 80.
void put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

}  // namespace

RgbPngWriter::RgbPngWriter(uint32_t width, uint32_t height, Sink sink, Compression compression)
    : m_state(std::make_unique<State>()) {
    State& s = *m_state;
    s.sink = std::move(sink);
    s.height = height;
    s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (s.png) s.info = png_create_info_struct(s.png);
    // info is also null when png could not be made, so this one test covers both allocations.
    if (!s.info || width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) {
        s.failed = true;
        return;
    }
    guarded(s, [&] {
        // The limits must be raised before png_set_IHDR, which checks the sizes against them.
        png_set_user_limits(s.png, kMaxSide, kMaxSide);
        png_set_write_fn(s.png, &s, put_bytes, flush_nothing);
        if (compression == Compression::Fastest) {
            png_set_compression_level(s.png, 1);
            png_set_filter(s.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
        }
        png_set_IHDR(s.png, s.info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(s.png, s.info);
    });
}

RgbPngWriter::~RgbPngWriter() {
    if (m_state->png) png_destroy_write_struct(&m_state->png, m_state->info ? &m_state->info : nullptr);
}

bool RgbPngWriter::ok() const { return !m_state->failed; }

bool RgbPngWriter::write_row(const uint8_t* rgb) {
    State& s = *m_state;
    // A surplus row fails the whole picture: with height 2, the third call finds rows at 2 and
    // writes nothing.
    if (s.rows >= s.height) s.failed = true;
    if (!guarded(s, [&] { png_write_row(s.png, const_cast<png_bytep>(rgb)); })) return false;
    ++s.rows;
    return true;
}

bool RgbPngWriter::finish() {
    State& s = *m_state;
    if (s.rows != s.height) s.failed = true;
    return guarded(s, [&] { png_write_end(s.png, nullptr); });
}

// Expects width * height pixels without padding between rows. On failure out is left empty, never
// with a partial picture.
bool encode_rgb32(const uint32_t* pixels, uint32_t width, uint32_t height, std::vector<uint8_t>& out) {
    out.clear();
    if (!pixels) return false;
    RgbPngWriter writer(width, height, [&out](const uint8_t* data, size_t size) {
        out.insert(out.end(), data, data + size);
        return true;
    });
    std::vector<uint8_t> row(size_t(width) * 3);
    for (uint32_t y = 0; y < height && writer.ok(); ++y) {
        const uint32_t* src = pixels + size_t(y) * width;
        for (uint32_t x = 0; x < width; ++x) {
            // The top byte is dropped: 0x00112233 gives 11 22 33.
            row[3 * x] = uint8_t(src[x] >> 16), row[3 * x + 1] = uint8_t(src[x] >> 8), row[3 * x + 2] = uint8_t(src[x]);
        }
        // The result can be ignored, because a failure ends the loop through ok() and makes
        // finish() return false.
        writer.write_row(row.data());
    }
    if (!writer.finish()) {
        out.clear();
        return false;
    }
    return true;
}

bool write_rgb_header(const Sink& sink, uint32_t width, uint32_t height) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return false;
    uint8_t header[13];
    put32(header, width);
    put32(header + 4, height);
    header[8] = 8;                             // bits a sample
    header[9] = 2;                             // RGB
    header[10] = header[11] = header[12] = 0;  // deflate, adaptive filters, no interlace
    return sink(kSignature, sizeof kSignature) && write_chunk(sink, "IHDR", header, sizeof header);
}

bool write_chunk(const Sink& sink, const char (&type)[5], const uint8_t* data, size_t size) {
    if (size > kMaxSide) return false;
    uint8_t head[8];
    put32(head, uint32_t(size));
    std::memcpy(head + 4, type, 4);
    // The CRC covers the type and the data but not the length field.
    uLong crc = crc32(crc32(0, nullptr, 0), head + 4, 4);
    // An empty chunk may come with null data, for which crc32_z would return its start value and
    // lose the type's CRC.
    if (size) crc = crc32_z(crc, data, size);
    uint8_t tail[4];
    put32(tail, uint32_t(crc));
    return sink(head, 8) && (size == 0 || sink(data, size)) && sink(tail, 4);
}

}  // namespace win16::png
