// BMP and PNG to and from packed DIBs for the CLIPBOARD bridge; see x11_clipboard_image.h.
// BMP layout: the Microsoft BMP file format (BITMAPFILEHEADER, BITMAPINFOHEADER, colour
// table, bits); PNG read through libpng's simplified memory reader, written by the
// platform's PNG encoder (png/png_writer.h).
#include "host/x11/x11_clipboard_image.h"

#include <png.h>

#include <cstring>
#include <limits>

#include "png/png_writer.h"

namespace win16::host::x11 {
namespace {

// Header fields are read and written as little-endian bytes at fixed offsets, so neither the
// host's byte order nor the alignment of the data matters. Outgoing DIBs pass through view(),
// which checks the header once and gives dib_to_bmp() and dib_to_png() their offsets. Incoming
// images become bottom-up DIBs, PNG and 32-bit BMP ones through new_dib24(). No state is kept
// between calls, and each converter clears its output before its first check, so a refusal leaves
// nothing of an earlier result behind.
constexpr size_t kFileHeader = 14;
constexpr size_t kInfoHeader = 40;

// The caller must know that four bytes exist from `at`. Each byte is widened before its shift,
// since one promoted to int and shifted by 24 could reach the sign bit.
uint32_t get32(std::span<const uint8_t> d, size_t at) {
    return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24;
}
uint16_t get16(std::span<const uint8_t> d, size_t at) { return uint16_t(d[at] | d[at + 1] << 8); }
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }

// Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
// words, so 16 bytes with one of padding.
size_t stride_of(size_t width, unsigned bits) { return (width * bits + 31) / 32 * 4; }

// An uncompressed info-header DIB as the platform hands it over.
struct DibView {
    uint32_t width = 0, height = 0;
    unsigned bits = 0;
    // Entries in the colour table, which may be fewer than the bit depth can index.
    size_t colours = 0;
    size_t bits_offset = 0;
    size_t stride = 0;
};

// Fills `v` as it goes, so its fields count only after true is returned.
bool view(std::span<const uint8_t> dib, DibView& v) {
    if (dib.size() < kInfoHeader || get32(dib, 0) != kInfoHeader || get32(dib, 16) != 0) return false;
    const int32_t w = int32_t(get32(dib, 4)), h = int32_t(get32(dib, 8));
    v.bits = get16(dib, 14);
    // A negative height would mean top-down rows; refusing it lets the callers count rows from the
    // bottom. The limits also keep stride * height below 2^32: at most 98304 * 32767.
    if (w <= 0 || h <= 0 || w > 32767 || h > 32767) return false;
    if (v.bits != 1 && v.bits != 4 && v.bits != 8 && v.bits != 24) return false;
    v.width = uint32_t(w), v.height = uint32_t(h);
    const size_t full = v.bits <= 8 ? size_t(1) << v.bits : 0;
    // Zero in the header's colour count stands for the full table, 16 entries at 4 bits.
    v.colours = get32(dib, 32) ? get32(dib, 32) : full;
    if (v.colours > (v.bits <= 8 ? full : 256)) return false;
    v.bits_offset = kInfoHeader + 4 * v.colours;
    v.stride = stride_of(v.width, v.bits);
    // The first test keeps the subtraction in the second from wrapping below zero.
    return v.bits_offset <= dib.size() && v.stride * v.height <= dib.size() - v.bits_offset;
}

// A 24-bit bottom-up DIB of `w` x `h` pixels, zero-filled.
std::vector<uint8_t> new_dib24(uint32_t w, uint32_t h) {
    const size_t stride = stride_of(w, 24);
    // The zero fill also sets the compression, the colour count and the padding at the end of each
    // row.
    std::vector<uint8_t> d(kInfoHeader + stride * h, 0);
    put32(&d[0], kInfoHeader);
    put32(&d[4], w);
    put32(&d[8], h);
    put16(&d[12], 1);
    put16(&d[14], 24);
    put32(&d[20], uint32_t(stride * h));
    return d;
}

}  // namespace

bool dib_to_bmp(std::span<const uint8_t> dib, std::vector<uint8_t>& out) {
    out.clear();
    DibView v;
    if (!view(dib, v)) return false;
    const size_t used = v.bits_offset + v.stride * v.height;
    if (used > std::numeric_limits<uint32_t>::max() - kFileHeader) return false;
    out.resize(kFileHeader + used);
    out[0] = 'B', out[1] = 'M';
    put32(&out[2], uint32_t(kFileHeader + used));
    // This offset counts from the start of the file: an 8-bit DIB with a full table gives 14 + 40
    // + 1024 = 1078.
    put32(&out[10], uint32_t(kFileHeader + v.bits_offset));
    // Bytes past the last row are left out, so the file length agrees with its size field.
    std::memcpy(&out[kFileHeader], dib.data(), used);
    return true;
}

bool dib_to_png(std::span<const uint8_t> dib, std::vector<uint8_t>& out) {
    out.clear();
    DibView v;
    if (!view(dib, v)) return false;
    // The encoded bytes are appended as they come, so `out` can hold part of a PNG until finish()
    // succeeds.
    png::RgbPngWriter writer(v.width, v.height, [&out](const uint8_t* data, size_t size) {
        out.insert(out.end(), data, data + size);
        return true;
    });
    std::vector<uint8_t> row(size_t(v.width) * 3);
    const uint8_t* table = dib.data() + kInfoHeader;
    for (uint32_t y = 0; y < v.height && writer.ok(); ++y) {
        // PNG rows run from the top and DIB rows from the bottom, so y = 0 reads the last stored
        // row.
        const uint8_t* src = dib.data() + v.bits_offset + v.stride * (v.height - 1 - y);
        for (uint32_t x = 0; x < v.width; ++x) {
            uint8_t* p = &row[size_t(x) * 3];
            if (v.bits == 24) {
                p[0] = src[3 * x + 2], p[1] = src[3 * x + 1], p[2] = src[3 * x];
                continue;
            }
            const size_t bit = size_t(x) * v.bits;
            // Pixels fill a byte from its high bits down. At 4 bits, x = 3 starts at bit 12: byte
            // 1, shift 8 - 4 - 4 = 0, the low half.
            const unsigned index = (src[bit / 8] >> (8 - v.bits - bit % 8)) & ((1u << v.bits) - 1);
            // An index past the table shows as black, as the platform's DIB drawing does.
            if (index >= v.colours) {
                p[0] = p[1] = p[2] = 0;
                continue;
            }
            const uint8_t* q = table + 4 * index;
            p[0] = q[2], p[1] = q[1], p[2] = q[0];
        }
        writer.write_row(row.data());
    }
    if (!writer.finish()) {
        out.clear();
        return false;
    }
    return true;
}

bool png_to_dib(std::span<const uint8_t> png, std::vector<uint8_t>& out) {
    out.clear();
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // This reads only the PNG header, so the size can be refused before any pixel memory is
    // allocated.
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return false;
    if (image.width == 0 || image.height == 0 || image.width > 32767 || image.height > 32767 ||
        size_t(image.width) * image.height > kMaxClipboardPixels) {
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_BGR;  // the DIB's byte order; alpha is blended over the background
    const png_color white{255, 255, 255};
    const size_t stride = stride_of(image.width, 24);
    out = new_dib24(image.width, image.height);
    // A negative row stride stores the rows bottom-up, as the DIB keeps them (libpng starts
    // at the buffer's last row itself).
    if (!png_image_finish_read(&image, &white, out.data() + kInfoHeader, -png_int_32(stride), nullptr)) {
        png_image_free(&image);
        out.clear();
        return false;
    }
    return true;
}

bool bmp_to_dib(std::span<const uint8_t> bmp, std::vector<uint8_t>& out) {
    out.clear();
    if (bmp.size() < kFileHeader + kInfoHeader || bmp[0] != 'B' || bmp[1] != 'M') return false;
    const auto dib = bmp.subspan(kFileHeader);
    const size_t header = get32(dib, 0);
    if (header < kInfoHeader || header > dib.size()) return false;
    const int32_t w = int32_t(get32(dib, 4)), h = int32_t(get32(dib, 8));
    const unsigned bits = get16(dib, 14);
    const uint32_t compression = get32(dib, 16);
    const uint32_t size_image = get32(dib, 20);
    const size_t off_bits = get32(bmp, 10);
    const bool top_down = h < 0;
    // Widened before the negation, because the lowest 32-bit value has no positive counterpart; it
    // becomes 2147483648 here and fails the range check.
    const int64_t height = top_down ? -int64_t(h) : h;
    if (w <= 0 || height <= 0 || w > 32767 || height > 32767) return false;
    if (size_t(w) * size_t(height) > kMaxClipboardPixels) return false;
    if (off_bits < kFileHeader + header || off_bits > bmp.size()) return false;
    const auto bits_in = bmp.subspan(off_bits);

    if (bits == 32 && compression == 0) {  // BI_RGB: blue, green, red, unused
        const size_t in_stride = size_t(w) * 4;
        if (in_stride * size_t(height) > bits_in.size()) return false;
        out = new_dib24(uint32_t(w), uint32_t(height));
        const size_t stride = stride_of(size_t(w), 24);
        for (int64_t y = 0; y < height; ++y) {
            // `y` counts output rows from the bottom: in a top-down file of 3 rows, y = 0 takes
            // row 2.
            const uint8_t* src = bits_in.data() + in_stride * size_t(top_down ? height - 1 - y : y);
            uint8_t* dst = out.data() + kInfoHeader + stride * size_t(y);
            for (int32_t x = 0; x < w; ++x) std::memcpy(dst + 3 * x, src + 4 * x, 3);
        }
        return true;
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return false;
    const bool rle = compression == 1 || compression == 2;
    if (compression > 2 || (compression == 1 && bits != 8) || (compression == 2 && bits != 4)) return false;
    if (rle && top_down) return false;  // not a valid BMP
    const size_t full = bits <= 8 ? size_t(1) << bits : 0;
    size_t colours = get32(dib, 32) ? get32(dib, 32) : full;
    if (colours > (bits <= 8 ? full : 256)) return false;
    const size_t table = 4 * colours;
    if (header + table > off_bits - kFileHeader) return false;  // the table runs into the bits
    const size_t stride = stride_of(size_t(w), bits);
    // The length of RLE data does not follow from the dimensions, so the header must state it;
    // zero is refused below.
    const size_t bits_size = rle ? size_image : stride * size_t(height);
    if (bits_size == 0 || bits_size > bits_in.size()) return false;

    // The packed form: the info header (without any later fields), the table, the bits.
    out.resize(kInfoHeader + table + bits_size);
    std::memcpy(out.data(), dib.data(), kInfoHeader);
    // The copied header may state a longer size or a negative height, which would no longer match
    // the layout written here.
    put32(&out[0], kInfoHeader);
    put32(&out[8], uint32_t(height));
    put32(&out[32], uint32_t(colours));
    std::memcpy(out.data() + kInfoHeader, dib.data() + header, table);
    uint8_t* dst = out.data() + kInfoHeader + table;
    if (!top_down) {
        std::memcpy(dst, bits_in.data(), bits_size);
    } else {
        for (int64_t y = 0; y < height; ++y)
            std::memcpy(dst + stride * size_t(height - 1 - y), bits_in.data() + stride * size_t(y), stride);
    }
    return true;
}

}  // namespace win16::host::x11
