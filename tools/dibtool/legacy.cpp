// dibtool convert --legacy (see legacy.h).  Two halves:
//   - read_modern_picture: a reader of its own for the bitmap file forms the viewer's engine
//     refuses (and those it reads), and PNG through libpng, into 8-bit RGB.  It is written
//     for input from anywhere: the header's size, dimensions, bit count, compression, masks,
//     colour-table count and bits offset are each checked against the format and against
//     the file before anything is sized from them; a picture beyond kLegacyMaxSide or
//     kLegacyMaxPixels is refused before any pixel memory is allocated; the bits are read a
//     band of rows at a time;
//   - command_convert_legacy: the colours the picture uses decide the form written (1, 4 or
//     8 bits with a palette of exactly those colours, or 24 bits); the packed DIB is built in a
//     global block, handed to the engine's palette and device-bitmap calls as the viewer
//     would, and written by the engine's WriteDIB.
//
// Rules of the reader, where the format leaves a choice:
//   - pixel values beyond the colour table take its first colour, as in the engine; so do
//     pixels an RLE stream skips;
//   - a colour table is as long as its count (biClrUsed, or 2^bits), but never longer than
//     the room bfOffBits leaves before the bits, nor than 2^bits;
//   - BI_RGB 32-bit pixels ignore their fourth byte; alpha comes only from a BI_BITFIELDS
//     alpha mask (a V3 or later header) or BI_ALPHABITFIELDS, and is blended onto white;
//   - mask channels of any width are scaled to 8 bits with rounding; masks must be
//     contiguous, apart from each other and inside the pixel;
//   - what the file does not hold (truncated bits or colour table, an RLE stream that breaks
//     off or moves outside the picture) is an error, not guessed;
//   - JPEG and PNG bits inside a bitmap file, OS/2 Huffman and RLE24, and 64-bit pixels are
//     refused by name.
// Start reading at command_convert_legacy.
#include "legacy.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "file_bytes.h"
#include "gdi/rle.h"
#include "viewer/dib.h"

namespace dibtool {
namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kBI_RGB = 0, kBI_RLE8 = 1, kBI_RLE4 = 2, kBI_BITFIELDS = 3, kBI_JPEG = 4, kBI_PNG = 5,
                   kBI_ALPHABITFIELDS = 6;
constexpr size_t kBandBytes = size_t(1) << 20;
constexpr uint64_t kMaxStream = uint64_t(1) << 30;  // the longest RLE stream taken

std::string num(uint64_t v) { return std::to_string(v); }

bool fail(std::string& error, std::string why) {
    error = std::move(why);
    return false;
}

// One colour channel of a mask: its bits, shifted down and scaled to 0..255.
struct Channel {
    uint32_t mask = 0;
    unsigned shift = 0;
    uint64_t max = 0;
    // False when the mask's bits are not one contiguous run.
    bool set(uint32_t m) {
        mask = m;
        if (m == 0) return true;
        shift = unsigned(__builtin_ctz(m));
        max = uint64_t(m) >> shift;
        return (max & (max + 1)) == 0;
    }
    uint8_t value(uint32_t pixel) const {
        if (mask == 0) return 0;
        const uint64_t v = (pixel & mask) >> shift;
        return uint8_t((v * 255 + max / 2) / max);
    }
};

// How one pixel of the file becomes RGB.
struct PixelFormat {
    uint16_t bits = 0;
    uint8_t table[256][3] = {};  // RGB; every index has a colour
    Channel red, green, blue, alpha;
};

uint8_t blend_on_white(uint8_t c, uint8_t a) { return uint8_t((unsigned(c) * a + 255u * (255u - a) + 127) / 255); }

// One row of file pixels into RGB.
void row_to_rgb(const PixelFormat& f, const uint8_t* src, uint32_t width, uint8_t* out) {
    for (uint32_t x = 0; x < width; ++x, out += 3) {
        switch (f.bits) {
            case 1:
            case 2:
            case 4:
            case 8: {
                const uint32_t per_byte = 8 / f.bits;
                const unsigned shift = unsigned(8 - f.bits * (x % per_byte + 1));
                const uint8_t index = uint8_t((src[x / per_byte] >> shift) & ((1u << f.bits) - 1));
                std::memcpy(out, f.table[index], 3);
                break;
            }
            case 24:
                out[0] = src[3 * size_t(x) + 2];
                out[1] = src[3 * size_t(x) + 1];
                out[2] = src[3 * size_t(x)];
                break;
            default: {
                const uint8_t* p = src + size_t(x) * (f.bits / 8);
                const uint32_t pixel = f.bits == 16 ? uint32_t(p[0] | (p[1] << 8))
                                                    : uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                                                          (uint32_t(p[3]) << 24);
                out[0] = f.red.value(pixel);
                out[1] = f.green.value(pixel);
                out[2] = f.blue.value(pixel);
                if (f.alpha.mask != 0) {
                    const uint8_t a = f.alpha.value(pixel);
                    for (int i = 0; i < 3; ++i) out[i] = blend_on_white(out[i], a);
                }
            }
        }
    }
}

const char* compression_name(uint32_t c, bool os2) {
    switch (c) {
        case kBI_RGB: return "BI_RGB";
        case kBI_RLE8: return "BI_RLE8";
        case kBI_RLE4: return "BI_RLE4";
        case kBI_BITFIELDS: return os2 ? "OS/2 Huffman 1D" : "BI_BITFIELDS";
        case kBI_JPEG: return os2 ? "OS/2 RLE24" : "BI_JPEG";
        case kBI_PNG: return "BI_PNG";
        case kBI_ALPHABITFIELDS: return "BI_ALPHABITFIELDS";
        default: return "unknown";
    }
}

bool read_bmp(const FileBytes& file, RgbPicture& picture, std::string& error) {
    bool io_ok = true;
    const uint64_t file_size = file.size();
    const std::vector<uint8_t> head = file.read(0, kFileHeaderSize + 124, io_ok);
    uint32_t dib_at = 0, off_bits = 0;
    if (head.size() >= 2 && head[0] == 'B' && head[1] == 'M') {
        if (head.size() < kFileHeaderSize) return fail(error, "the file ends inside its file header");
        off_bits = le32(head, 10);
        dib_at = kFileHeaderSize;
    }
    if (head.size() < dib_at + 4) return fail(error, "the file ends before its DIB header");
    const uint32_t size = le32(head, dib_at);
    const bool core = size == 12;
    // 16 to 64 bytes: the OS/2 2.x header, whose fields past the 16th byte are optional;
    // 40, 52 and 56 are read as the Windows forms, whose fields lie at the same places.
    const bool os2 = size >= 16 && size <= 64 && size != 40 && size != 52 && size != 56;
    if (!core && !(size >= 16 && size <= 64) && size != 108 && size != 124) {
        return fail(error, "a DIB header of " + num(size) +
                               " bytes is none of the known forms (12, 16 to 64, 108 or 124 bytes)");
    }
    if (head.size() < dib_at + uint64_t(size)) return fail(error, "the file ends inside its DIB header");
    // The header's fields; those its size leaves out are zero.
    std::vector<uint8_t> h(head.begin() + dib_at, head.begin() + dib_at + size);
    h.resize(124, 0);
    int64_t width, height;
    uint16_t bits;
    uint32_t compression = kBI_RGB, size_image = 0, clr_used = 0;
    if (core) {
        width = le16(h, 4);
        height = le16(h, 6);
        bits = le16(h, 10);
    } else {
        width = int32_t(le32(h, 4));
        height = int32_t(le32(h, 8));
        bits = le16(h, 14);
        compression = le32(h, 16);
        size_image = le32(h, 20);
        clr_used = le32(h, 32);
    }

    // The compression and the bit counts that go with it.
    bool bits_ok;
    switch (compression) {
        case kBI_RGB:
            bits_ok = bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
            break;
        case kBI_RLE8: bits_ok = bits == 8; break;
        case kBI_RLE4: bits_ok = bits == 4; break;
        case kBI_BITFIELDS:
        case kBI_ALPHABITFIELDS: bits_ok = bits == 16 || bits == 32; break;
        default: bits_ok = false;
    }
    const bool known =
        compression <= kBI_RLE4 || (!os2 && (compression == kBI_BITFIELDS || compression == kBI_ALPHABITFIELDS));
    if (!known) {
        return fail(error, "biCompression " + num(compression) + " (" + compression_name(compression, os2) +
                               ") is not converted");
    }
    if (!bits_ok) {
        return fail(error, std::string(compression_name(compression, os2)) + " with " + num(bits) +
                               " bits a pixel is not converted");
    }
    const bool rle = compression == kBI_RLE8 || compression == kBI_RLE4;

    // The dimensions, before anything is sized from them.
    if (width <= 0) return fail(error, "the width " + std::to_string(width) + " is not positive");
    if (height == 0) return fail(error, "the height is 0");
    const bool top_down = height < 0;
    if (top_down && rle) return fail(error, "run-length encoded bits cannot be stored top-down");
    const uint64_t rows = uint64_t(top_down ? -height : height);
    if (uint64_t(width) > kLegacyMaxSide || rows > kLegacyMaxSide) {
        return fail(error, num(uint64_t(width)) + " x " + num(rows) + " pixels: the viewer draws at most " +
                               num(kLegacyMaxSide) + " a side");
    }
    if (uint64_t(width) * rows > kLegacyMaxPixels) {
        return fail(error, num(uint64_t(width)) + " x " + num(rows) + " pixels: at most " + num(kLegacyMaxPixels) +
                               " are converted");
    }

    // Masks: in the header from its V2 form on, else right behind a 40-byte header.
    PixelFormat format;
    format.bits = bits;
    uint64_t table_at = uint64_t(dib_at) + size;
    uint32_t masks[4] = {0, 0, 0, 0};
    if (compression == kBI_BITFIELDS || compression == kBI_ALPHABITFIELDS) {
        const unsigned count = compression == kBI_ALPHABITFIELDS ? 4 : 3;
        if (size >= 52) {
            for (unsigned i = 0; i < 3; ++i) masks[i] = le32(h, 40 + 4 * i);
            if (size >= 56) masks[3] = le32(h, 52);
        } else {
            const std::vector<uint8_t> m = file.read(table_at, 4 * count, io_ok);
            if (m.size() < 4 * count) return fail(error, "the file ends inside its colour masks");
            for (unsigned i = 0; i < count; ++i) masks[i] = le32(m, 4 * i);
            table_at += 4 * count;
        }
    } else if (bits == 16) {
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    } else if (bits == 32) {
        masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    }
    if (bits == 16 || bits == 32) {
        Channel* channels[4] = {&format.red, &format.green, &format.blue, &format.alpha};
        uint32_t seen = 0;
        for (int i = 0; i < 4; ++i) {
            const bool inside = bits == 32 || masks[i] <= 0xFFFF;
            if (!channels[i]->set(masks[i]) || (masks[i] & seen) != 0 || !inside) {
                char text[120];
                std::snprintf(text, sizeof text,
                              "the colour masks %08X %08X %08X %08X are not contiguous, apart and inside %u bits",
                              masks[0], masks[1], masks[2], masks[3], unsigned(bits));
                return fail(error, text);
            }
            seen |= masks[i];
        }
    }

    // The colour table: its count, but no more than the room before the bits nor than the
    // bits can index.
    const uint32_t entry = core ? 3 : 4;
    uint64_t entries = !core && clr_used != 0 ? clr_used : (bits <= 8 ? (uint64_t(1) << bits) : 0);
    if (off_bits != 0) {
        if (off_bits < table_at) {
            return fail(error,
                        "bfOffBits " + num(off_bits) + " points into the header, which ends at " + num(table_at));
        }
        entries = std::min<uint64_t>(entries, (off_bits - table_at) / entry);
    }
    if (table_at + entries * entry > file_size) return fail(error, "the file ends inside its colour table");
    if (bits <= 8) {
        const uint64_t used = std::min<uint64_t>(entries, uint64_t(1) << bits);
        if (used == 0) return fail(error, num(bits) + "-bit pixels with no colour table");
        const std::vector<uint8_t> table = file.read(table_at, size_t(used * entry), io_ok);
        if (table.size() < used * entry) return fail(error, "the file ends inside its colour table");
        for (uint64_t i = 0; i < 256; ++i) {
            const uint8_t* e = table.data() + (i < used ? i : 0) * entry;
            format.table[i][0] = e[2];
            format.table[i][1] = e[1];
            format.table[i][2] = e[0];
        }
    }
    const uint64_t bits_at = off_bits != 0 ? off_bits : table_at + entries * entry;
    const uint64_t available = file_size > bits_at ? file_size - bits_at : 0;

    const uint64_t stride = ((uint64_t(width) * bits + 31) / 32) * 4;
    const uint64_t length = !rle ? stride * rows : size_image != 0 ? size_image : available;
    if (length > available) {
        return fail(error, "the file ends " + num(available) + " bytes into the " + num(length) + " bytes of " +
                               (rle ? "RLE stream" : "bits"));
    }
    if (length > kMaxStream) return fail(error, "an RLE stream of " + num(length) + " bytes is not converted");

    picture.width = uint32_t(width);
    picture.height = uint32_t(rows);
    const size_t out_row = size_t(width) * 3;
    picture.rgb.assign(out_row * rows, 0);
    // File row r (counting in storage order) is picture row r when top-down, else the
    // height - 1 - r'th.
    const auto target = [&](uint64_t r) { return picture.rgb.data() + out_row * (top_down ? r : rows - 1 - r); };

    if (rle) {
        const std::vector<uint8_t> stream = file.read(bits_at, size_t(length), io_ok);
        if (stream.size() < length) return fail(error, "the file could not be read");
        std::vector<uint8_t> indices(size_t(stride * rows), 0);
        const auto status =
            bits == 8
                ? win16::rle::decode_rle8(stream, indices.data(), uint32_t(width), uint32_t(rows), size_t(stride))
                : win16::rle::decode_rle4(stream, indices.data(), uint32_t(width), uint32_t(rows), size_t(stride));
        if (status == win16::rle::DecodeStatus::Truncated) {
            return fail(error, "the RLE stream breaks off before its end of bitmap");
        }
        if (status == win16::rle::DecodeStatus::DeltaOutside) {
            return fail(error, "the RLE stream moves outside the picture");
        }
        for (uint64_t r = 0; r < rows; ++r) row_to_rgb(format, indices.data() + r * stride, uint32_t(width), target(r));
        return io_ok || fail(error, "the file could not be read");
    }

    const uint64_t band = std::clamp<uint64_t>(kBandBytes / stride, 1, rows);
    for (uint64_t r = 0; r < rows; r += band) {
        const uint64_t n = std::min(band, rows - r);
        const std::vector<uint8_t> data = file.read(bits_at + r * stride, size_t(n * stride), io_ok);
        if (data.size() < n * stride) return fail(error, "the file could not be read");
        for (uint64_t k = 0; k < n; ++k) row_to_rgb(format, data.data() + k * stride, uint32_t(width), target(r + k));
    }
    return io_ok || fail(error, "the file could not be read");
}

// libpng's errors arrive through a long jump; the message is kept for the caller.
struct PngErrors {
    jmp_buf jump;
    char message[200] = "";
};

void png_failed(png_structp png, png_const_charp message) {
    auto* errors = static_cast<PngErrors*>(png_get_error_ptr(png));
    std::snprintf(errors->message, sizeof errors->message, "%s", message);
    longjmp(errors->jump, 1);
}

void png_warned(png_structp, png_const_charp) {}

// PNG through libpng's own reader, with the stored sample values as they are: palettes and
// grey expanded to RGB, transparency to alpha, 16-bit samples scaled to 8 bits with
// rounding, and no gamma or colour-space conversion (as for the bitmap forms).
struct PngBuffers {
    std::vector<uint8_t> rgba;
    std::vector<png_bytep> rows;
};

// `buffers` lie outside this frame, so that nothing the long jump returns to was changed
// after setjmp.
bool read_png(FILE* in, PngBuffers& buffers, RgbPicture& picture, std::string& error) {
    PngErrors errors;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors, png_failed, png_warned);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return fail(error, "PNG: out of memory");
    }
    if (setjmp(errors.jump)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return fail(error, std::string("PNG: ") + errors.message);
    }
    png_init_io(png, in);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    if (width > kLegacyMaxSide || height > kLegacyMaxSide) {
        png_destroy_read_struct(&png, &info, nullptr);
        return fail(error, num(width) + " x " + num(height) + " pixels: the viewer draws at most " +
                               num(kLegacyMaxSide) + " a side");
    }
    if (uint64_t(width) * height > kLegacyMaxPixels) {
        png_destroy_read_struct(&png, &info, nullptr);
        return fail(error,
                    num(width) + " x " + num(height) + " pixels: at most " + num(kLegacyMaxPixels) + " are converted");
    }
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * 4) png_error(png, "unexpected row layout");
    std::vector<uint8_t>& rgba = buffers.rgba;
    rgba.resize(size_t(width) * height * 4);
    buffers.rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) buffers.rows[y] = rgba.data() + size_t(y) * width * 4;
    png_read_image(png, buffers.rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);

    picture.width = width;
    picture.height = height;
    picture.rgb.resize(size_t(width) * height * 3);
    for (size_t i = 0, n = size_t(width) * height; i < n; ++i) {
        for (int c = 0; c < 3; ++c) picture.rgb[3 * i + c] = blend_on_white(rgba[4 * i + c], rgba[4 * i + 3]);
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Writing

int failed(const char* in, const std::string& why) {
    std::fprintf(stderr, "%s: %s\n", in, why.c_str());
    return 1;
}

// The picture's colours in the order they first appear, or false when there are more
// than 256.
bool few_colours(const RgbPicture& p, std::vector<uint32_t>& palette, std::vector<uint8_t>& indices) {
    std::unordered_map<uint32_t, uint8_t> index;
    const size_t n = size_t(p.width) * p.height;
    indices.resize(n);
    uint32_t last = 0xFFFFFFFF;
    uint8_t last_index = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* c = &p.rgb[3 * i];
        const uint32_t colour = (uint32_t(c[0]) << 16) | (uint32_t(c[1]) << 8) | c[2];
        if (colour != last) {
            auto found = index.find(colour);
            if (found == index.end()) {
                if (palette.size() == 256) return false;
                found = index.emplace(colour, uint8_t(palette.size())).first;
                palette.push_back(colour);
            }
            last = colour;
            last_index = found->second;
        }
        indices[i] = last_index;
    }
    return true;
}

// A global block freed with the object.
struct Block {
    HGLOBAL h{};
    ~Block() {
        if (h) GlobalFree(h);
    }
};

}  // namespace

bool read_modern_picture(const char* path, RgbPicture& picture, std::string& error) {
    FileBytes file;
    std::string why;
    if (!file.open(path, why)) return fail(error, "cannot be read: " + why);
    bool io_ok = true;
    const std::vector<uint8_t> signature = file.read(0, 8, io_ok);
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (signature.size() == 8 && std::memcmp(signature.data(), kPng, 8) == 0) {
        FILE* in = std::fopen(path, "rb");
        if (!in) return fail(error, "cannot be read");
        PngBuffers buffers;
        const bool ok = read_png(in, buffers, picture, error);
        std::fclose(in);
        return ok;
    }
    return read_bmp(file, picture, error);
}

int command_convert_legacy(const char* in, const char* out, LegacyCompression compression) {
    RgbPicture picture;
    std::string error;
    if (!read_modern_picture(in, picture, error)) return failed(in, error);

    std::vector<uint32_t> palette;
    std::vector<uint8_t> indices;
    const bool indexed = few_colours(picture, palette, indices);
    const size_t colours = palette.size();
    WORD bits = !indexed ? 24 : colours <= 2 ? 1 : colours <= 16 ? 4 : 8;
    DWORD style = BI_RGB;
    switch (compression) {
        case LegacyCompression::None: break;
        case LegacyCompression::Rle:
            if (indexed) {
                bits = bits == 8 ? 8 : 4;
                style = bits == 8 ? BI_RLE8 : BI_RLE4;
            }
            break;
        case LegacyCompression::Rle8:
            if (!indexed) return failed(in, "the picture has more than 256 colours, more than RLE8 holds");
            bits = 8;
            style = BI_RLE8;
            break;
        case LegacyCompression::Rle4:
            if (!indexed || colours > 16) {
                return failed(in, "the picture has more than 16 colours, more than RLE4 holds");
            }
            bits = 4;
            style = BI_RLE4;
            break;
    }

    // The rows bottom-up in the DIB's own layout.
    const uint32_t width = picture.width, height = picture.height;
    const size_t stride = ((size_t(width) * bits + 31) / 32) * 4;
    std::vector<uint8_t> rows(stride * height, 0);
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = rows.data() + stride * (height - 1 - y);
        const size_t first = size_t(y) * width;
        if (bits == 24) {
            const uint8_t* rgb = picture.rgb.data() + first * 3;
            for (uint32_t x = 0; x < width; ++x) {
                row[3 * x] = rgb[3 * x + 2];
                row[3 * x + 1] = rgb[3 * x + 1];
                row[3 * x + 2] = rgb[3 * x];
            }
            continue;
        }
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t v = indices[first + x];
            if (bits == 8) {
                row[x] = v;
            } else if (bits == 4) {
                row[x / 2] |= uint8_t(v << ((x & 1) ? 0 : 4));
            } else {
                row[x / 8] |= uint8_t(v << (7 - (x & 7)));
            }
        }
    }
    picture.rgb = {};
    indices = {};
    std::vector<uint8_t> stream;
    if (style == BI_RLE8) win16::rle::encode_rle8(rows.data(), width, height, stride, stream);
    if (style == BI_RLE4) win16::rle::encode_rle4(rows.data(), width, height, stride, stream);
    const std::vector<uint8_t>& image = style == BI_RGB ? rows : stream;

    const WORD table_entries = bits == 24 ? 0 : WORD(colours);
    Block dib;
    dib.h = GlobalAlloc(GHND, DWORD(sizeof(BITMAPINFOHEADER) + table_entries * sizeof(RGBQUAD) + image.size()));
    auto* block = dib.h ? static_cast<BYTE*>(GlobalLock(dib.h)) : nullptr;
    if (!block) return failed(in, "No Memory Available!");
    BITMAPINFOHEADER bi{};
    bi.biSize = sizeof(BITMAPINFOHEADER);
    bi.biWidth = LONG(width);
    bi.biHeight = LONG(height);
    bi.biPlanes = 1;
    bi.biBitCount = bits;
    bi.biCompression = style;
    bi.biSizeImage = DWORD(image.size());
    bi.biClrUsed = table_entries;
    std::memcpy(block, &bi, sizeof bi);
    BYTE* table = block + sizeof bi;
    for (WORD i = 0; i < table_entries; ++i) {
        table[4 * i] = BYTE(palette[i]);
        table[4 * i + 1] = BYTE(palette[i] >> 8);
        table[4 * i + 2] = BYTE(palette[i] >> 16);
    }
    std::memcpy(table + table_entries * sizeof(RGBQUAD), image.data(), image.size());
    GlobalUnlock(dib.h);

    // The viewer's own steps must take it: a palette, and a device bitmap from the bits.
    const HPALETTE hpal = CreateDibPalette(dib.h);
    const HBITMAP hbm = hpal ? BitmapFromDib(dib.h, hpal) : HBITMAP();
    if (hbm) DeleteObject(hbm);
    if (hpal) DeleteObject(hpal);
    if (!hbm) return failed(in, "the engine does not take the converted picture");
    errno = 0;
    if (!WriteDIB(out, dib.h)) {
        std::fprintf(stderr, "%s\n", save_failed(out, errno).c_str());
        return 1;
    }
    return 0;
}

}  // namespace dibtool
