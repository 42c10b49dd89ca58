// Conversions at the clipboard's edge to other programs: a packed DIB's bytes checked and
// turned into a device bitmap, and a device bitmap read back into a packed DIB.  Everything
// here goes through the GDI's own DIB calls on a screen DC; the bytes come from outside, so
// every size is checked against what is there before the GDI sees a pointer.
#include <cstring>
#include <limits>

#include "gdi/rle.h"
#include "user/clipboard.h"

namespace win16 {
namespace {

// Copies through memcpy because a field of a packed DIB may lie at an odd address. There is no
// bounds check here: the caller must have made sure that four bytes exist at `at`.
uint32_t read32(std::span<const uint8_t> d, size_t at) {
    uint32_t v;
    std::memcpy(&v, d.data() + at, 4);
    return v;
}
uint16_t read16(std::span<const uint8_t> d, size_t at) {
    uint16_t v;
    std::memcpy(&v, d.data() + at, 2);
    return v;
}

}  // namespace

// Measures header, colour table and bits in that order, each from values already checked. `layout`
// is written only on success. For example, 100 x 50 pixels at 8 bits with a 40-byte header and no
// colour count gives a table of 256 * 4 = 1024 bytes, bits at offset 1064 and 5000 bytes of them,
// so the DIB needs at least 6064 bytes.
bool packed_dib_layout(std::span<const uint8_t> dib, PackedDibLayout& layout) {
    if (dib.size() < 4) return false;
    const uint32_t header = read32(dib, 0);
    int64_t width, height;
    uint32_t bits, compression = BI_RGB, colours = 0, size_image = 0;
    size_t entry = 4;
    if (header == sizeof(BITMAPCOREHEADER)) {
        if (dib.size() < header) return false;
        width = read16(dib, 4);
        height = read16(dib, 6);
        bits = read16(dib, 10);
        // A core header is followed by three-byte RGBTRIPLE colours, not four-byte RGBQUADs.
        entry = 3;
    } else if (header >= sizeof(BITMAPINFOHEADER) && header <= dib.size()) {
        width = int32_t(read32(dib, 4));
        height = int32_t(read32(dib, 8));
        bits = read16(dib, 14);
        compression = read32(dib, 16);
        size_image = read32(dib, 20);
        colours = read32(dib, 32);
    } else {
        return false;
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return false;
    // A negative height (rows stored top down) is refused. The upper limit keeps stride * height
    // below 4 GB: at 24 bits the largest is 98304 * 32767, which still fits 32 bits.
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return false;
    if (compression == BI_RLE8 ? bits != 8 : compression == BI_RLE4 ? bits != 4 : compression != BI_RGB) return false;
    const uint32_t full = bits <= 8 ? 1u << bits : 0;
    // A count of 0 means the full table, 2, 16 or 256 colours, and none at 24 bits. A 24-bit DIB
    // may still carry up to 256 colours, which have to be stepped over to reach the bits.
    if (header == sizeof(BITMAPCOREHEADER) || colours == 0) colours = full;
    if (colours > (bits <= 8 ? full : 256u)) return false;
    const size_t table = size_t(colours) * entry;
    // Rows are padded to 32 bits: 10 pixels at 4 bits are 40 bits, so (40 + 31) / 32 * 4 = 8
    // bytes.
    const size_t stride = (size_t(width) * bits + 31) / 32 * 4;
    // The length of an RLE stream does not follow from the dimensions, so the header has to state
    // it.
    const size_t bits_size = compression == BI_RGB ? stride * size_t(height) : size_image;
    if (compression != BI_RGB && bits_size == 0) return false;
    const size_t offset = size_t(header) + table;
    // Offset first, then the bits against what remains; adding the two instead could wrap around
    // where size_t has 32 bits.
    if (offset > dib.size() || bits_size > dib.size() - offset) return false;
    layout = PackedDibLayout{header, offset, bits_size};
    return true;
}

// `out` must not be the storage `dib` looks at, since it is resized before the source is read;
// clipboard_bytes_for_host decodes into a second vector for this reason.
bool uncompressed_packed_dib(std::span<const uint8_t> dib, std::vector<uint8_t>& out) {
    PackedDibLayout layout;
    if (!packed_dib_layout(dib, layout)) return false;
    const bool core = layout.m_header_size == sizeof(BITMAPCOREHEADER);
    BITMAPINFOHEADER bi{};
    bi.biSize = sizeof bi;
    if (core) {
        bi.biWidth = read16(dib, 4);
        bi.biHeight = read16(dib, 6);
        bi.biBitCount = read16(dib, 10);
    } else {
        std::memcpy(&bi, dib.data(), sizeof bi);
    }
    const size_t entry = core ? 3 : 4;
    // Turns the table's length back into a count, with the default already applied: a core DIB at
    // 8 bits has 768 / 3 = 256.
    const size_t colours = (layout.m_bits_offset - layout.m_header_size) / entry;
    const size_t stride = (size_t(bi.biWidth) * bi.biBitCount + 31) / 32 * 4;
    const size_t image = stride * size_t(bi.biHeight);
    // Kept before the header field is overwritten, as it picks the decoder below.
    const DWORD compression = bi.biCompression;
    bi.biPlanes = 1;
    bi.biCompression = BI_RGB;
    bi.biSizeImage = DWORD(image);
    bi.biClrUsed = DWORD(colours);
    const size_t table = sizeof bi + colours * sizeof(RGBQUAD);
    out.assign(table + image, 0);
    std::memcpy(out.data(), &bi, sizeof bi);
    for (size_t i = 0; i < colours; ++i) {
        const uint8_t* src = dib.data() + layout.m_header_size + i * entry;
        // RGBTRIPLE and RGBQUAD both start with blue, green, red; the fourth byte stays 0 from the
        // assign.
        std::memcpy(out.data() + sizeof bi + i * sizeof(RGBQUAD), src, 3);
    }
    const auto bits = dib.subspan(layout.m_bits_offset, layout.m_bits_size);
    uint8_t* dst = out.data() + table;
    // A stream that ends early or steps outside leaves the rest at index 0, as drawing does.
    if (compression == BI_RLE8) rle::decode_rle8(bits, dst, uint32_t(bi.biWidth), uint32_t(bi.biHeight), stride);
    else if (compression == BI_RLE4) rle::decode_rle4(bits, dst, uint32_t(bi.biWidth), uint32_t(bi.biHeight), stride);
    else std::memcpy(dst, bits.data(), image);
    return true;
}

// The caller owns the bitmap. fetch_foreign puts it in the fetched entries, which delete it when
// they are freed.
HBITMAP bitmap_from_packed_dib(std::span<const uint8_t> dib) {
    PackedDibLayout layout;
    if (!packed_dib_layout(dib, layout)) return HBITMAP();
    HDC screen = GetDC(HWND());
    if (!screen) return HBITMAP();
    const auto* info = reinterpret_cast<const BITMAPINFO*>(dib.data());
    HBITMAP bitmap =
        CreateDIBitmap(screen, &info->bmiHeader, CBM_INIT, dib.data() + layout.m_bits_offset, info, DIB_RGB_COLORS);
    ReleaseDC(HWND(), screen);
    return bitmap;
}

bool packed_dib_from_bitmap(HBITMAP bitmap, HPALETTE palette, std::vector<uint8_t>& out) {
    BITMAP bm{};
    if (!bitmap || GetObject(bitmap, sizeof bm, &bm) != sizeof bm) return false;
    WORD bits = WORD(bm.bmPlanes * bm.bmBitsPixel);
    // Planes times bits gives the depth, so 4 planes of 1 bit count as 4. A depth without a
    // matching DIB format, such as 16, is read as 24 bits, which needs no colour table.
    if (bits != 1 && bits != 4 && bits != 8) bits = 24;
    const size_t colours = bits <= 8 ? size_t(1) << bits : 0;
    const size_t stride = (size_t(bm.bmWidth) * bits + 31) / 32 * 4;
    const size_t header = sizeof(BITMAPINFOHEADER) + colours * sizeof(RGBQUAD);
    const size_t image = stride * size_t(bm.bmHeight);
    if (image > std::numeric_limits<DWORD>::max() - header) return false;
    out.assign(header + image, 0);
    auto* info = reinterpret_cast<BITMAPINFO*>(out.data());
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = bm.bmWidth;
    info->bmiHeader.biHeight = bm.bmHeight;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = bits;
    info->bmiHeader.biCompression = BI_RGB;
    info->bmiHeader.biSizeImage = DWORD(image);
    info->bmiHeader.biClrUsed = DWORD(colours);

    HDC screen = GetDC(HWND());
    if (!screen) return false;
    HPALETTE previous{};
    if (palette) {
        // GetDIBits translates the bitmap's colours through the palette selected in the DC, so it
        // goes in before the read and comes out again before the DC is released.
        previous = SelectPalette(screen, palette, TRUE);
        RealizePalette(screen);
    }
    const INT lines = GetDIBits(screen, bitmap, 0, UINT(bm.bmHeight), out.data() + header, info, DIB_RGB_COLORS);
    if (palette) SelectPalette(screen, previous, TRUE);
    ReleaseDC(HWND(), screen);
    // A partial read counts as failure, and the half-filled buffer is not handed on.
    if (lines != bm.bmHeight) {
        out.clear();
        return false;
    }
    return true;
}

}  // namespace win16
