// The DIB calls: SetDIBits, SetDIBitsToDevice, StretchDIBits, CreateDIBitmap, GetDIBits.
//
// Both header forms are read (a 12-byte core header with an RGBTRIPLE table, a 40-byte info
// header with RGBQUADs; DIB_PAL_COLORS tables are WORD indices into the DC's palette).
// Scan lines are bottom-up.  A header is checked before anything is allocated: bit counts
// 1, 4, 8 and 24, widths and heights of 1..32767, BI_RLE8 only with 8 bits and BI_RLE4 only
// with 4, which need biSizeImage (the stream's length).  A pixel value beyond the colour
// table takes the table's first colour (black when the table is empty).  Working copies of
// a picture (StretchDIBits' converted image, a decoded RLE stream, GetDIBits' RLE encoding)
// count against the heap's budget and the call fails when it cannot hold them; SetDIBits
// converts straight into the bitmap, and SetDIBitsToDevice a chunk of rows at a time.
// Start reading at parse(), which checks a header into a DibInfo; every drawing call then turns
// the rows it needs into a surface in the destination's format (convert_rows) and draws that
// surface with draw_rop().
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>

#include "gdi/blit.h"
#include "gdi/convert.h"
#include "gdi/parallel.h"
#include "gdi/rle.h"

namespace win16::gdi {

namespace {

// The colours of a table found exactly: a pixel whose colour is in the table gets its own
// entry, however close another entry is (the inverse colour map alone works on 5-bit cells).
// Open addressing over 1024 slots for at most 256 colours.
class ExactColours {
public:
    void build(const std::vector<uint32_t>& colours) {
        m_slots.fill(kEmpty);
        for (size_t i = 0; i < colours.size() && i < 256; ++i) {
            size_t at = slot(colours[i]);
            while (m_slots[at] != kEmpty && (m_slots[at] & 0xFFFFFF) != colours[i]) at = (at + 1) & 1023;
            // The lowest index keeps a colour that the table holds twice.
            if (m_slots[at] == kEmpty) m_slots[at] = colours[i] | (uint64_t(i) << 32);
        }
    }
    int find(uint32_t colour) const {
        for (size_t at = slot(colour);; at = (at + 1) & 1023) {
            if (m_slots[at] == kEmpty) return -1;
            if ((m_slots[at] & 0xFFFFFF) == colour) return int(m_slots[at] >> 32);
        }
    }

private:
    static constexpr uint64_t kEmpty = ~uint64_t(0);
    static size_t slot(uint32_t colour) { return (uint32_t(colour * 2654435761u) >> 22) & 1023; }
    std::array<uint64_t, 1024> m_slots;
};

struct DibInfo {
    int32_t width = 0, height = 0;
    uint16_t bits = 0;
    uint32_t compression = BI_RGB;
    uint32_t size_image = 0;
    uint32_t colours = 0;
    bool core = false;
    const uint8_t* table = nullptr;
    size_t stride = 0;
};

bool parse(const BITMAPINFO* bmi, DibInfo& out) {
    if (!bmi) return false;
    const auto* raw = reinterpret_cast<const uint8_t*>(bmi);
    DWORD size;
    std::memcpy(&size, raw, 4);
    if (size == sizeof(BITMAPCOREHEADER)) {
        const auto* h = reinterpret_cast<const BITMAPCOREHEADER*>(bmi);
        out.core = true;
        out.width = h->bcWidth;
        out.height = h->bcHeight;
        out.bits = h->bcBitCount;
        out.compression = BI_RGB;
    } else if (size >= sizeof(BITMAPINFOHEADER)) {
        const BITMAPINFOHEADER& h = bmi->bmiHeader;
        out.width = h.biWidth;
        out.height = h.biHeight;
        out.bits = h.biBitCount;
        out.compression = h.biCompression;
        out.size_image = h.biSizeImage;
        out.colours = h.biClrUsed;
    } else {
        return false;
    }
    if (out.bits != 1 && out.bits != 4 && out.bits != 8 && out.bits != 24) return false;
    if (out.width <= 0 || out.height <= 0 || out.width > 32767 || out.height > 32767) return false;
    if (out.compression == BI_RLE8   ? out.bits != 8
        : out.compression == BI_RLE4 ? out.bits != 4
                                     : out.compression != BI_RGB)
        return false;
    uint32_t full = out.bits <= 8 ? (1u << out.bits) : 0;
    if (out.core || out.colours == 0) out.colours = full;
    out.colours = std::min<uint32_t>(out.colours, out.bits <= 8 ? full : 256);
    out.table = raw + size;
    out.stride = (size_t(out.width) * out.bits + 31) / 32 * 4;
    return true;
}

// The destination pixel of each DIB pixel value (1, 4 and 8 bits).
std::vector<uint32_t> pixel_table(const DibInfo& info, UINT usage, DeviceContext& d, const PixelMapper& mapper) {
    std::vector<uint32_t> t(256, 0);
    std::vector<uint32_t> colours(info.colours);
    for (uint32_t i = 0; i < info.colours; ++i) {
        if (usage == DIB_PAL_COLORS) {
            WORD index;
            std::memcpy(&index, info.table + size_t(i) * 2, 2);
            t[i] = d.pixel_of(PALETTEINDEX(index));
            continue;
        }
        const uint8_t* e = info.table + size_t(i) * (info.core ? 3 : 4);
        uint32_t c = rgb(e[2], e[1], e[0]);
        // A colour-table entry is matched exactly against the palette, not through the map.
        if (mapper.palette()) t[i] = mapper.system_indices()[mapper.palette()->nearest_exact(c)];
        else t[i] = mapper.map(c);
    }
    for (uint32_t i = info.colours; i < 256; ++i) t[i] = info.colours ? t[0] : mapper.map(0);
    return t;
}

// `count` rows of the uncompressed bits `src` (bottom-up) written into `out`, a surface in the
// mapper's format, top-down from row `top`: src row k lands on row top + count - 1 - k, and
// DIB column x0 + x on column x.  Rows and columns that fall outside `out` are dropped.
void convert_rows_into(const DibInfo& info, const uint8_t* src, int32_t count, const std::vector<uint32_t>& table,
                       const PixelMapper& mapper, Surface& out, int32_t top, int32_t x0) {
    const int32_t width = std::min(info.width - x0, out.width);
    for (int32_t k = 0; k < count; ++k) {
        const uint8_t* row = src + size_t(k) * info.stride;
        int32_t y = top + count - 1 - k;
        if (y < 0 || y >= out.height) continue;
        if (out.format == PixelFormat::Index8 && info.bits == 8) {
            uint8_t* o = out.row(y);
            const uint8_t* in = row + x0;
            for (int32_t x = 0; x < width; ++x) o[x] = uint8_t(table[in[x]]);
        } else if (out.format == PixelFormat::Index8 && info.bits == 24) {
            map_rgb24_to_index8(row + size_t(x0) * 3, out.row(y), width, mapper.table8());
        } else if (out.format == PixelFormat::Rgb24 && info.bits == 24) {
            std::memcpy(out.row(y), row + size_t(x0) * 3, size_t(width) * 3);
        } else if (out.format == PixelFormat::Rgb24 && info.bits <= 8) {
            // Colour-table pixels onto 24 bits: the table's value is the colour, stored
            // blue, green, red.
            uint8_t* o = out.row(y);
            for (int32_t x = 0; x < width; ++x, o += 3) {
                const int32_t sx = x0 + x;
                uint32_t v;
                if (info.bits == 8) v = table[row[sx]];
                else if (info.bits == 4) v = table[(sx & 1) ? (row[sx >> 1] & 0xF) : (row[sx >> 1] >> 4)];
                else v = table[(row[sx >> 3] >> (7 - (sx & 7))) & 1];
                o[0] = uint8_t(v >> 16);
                o[1] = uint8_t(v >> 8);
                o[2] = uint8_t(v);
            }
        } else {
            for (int32_t x = 0; x < width; ++x) {
                const int32_t sx = x0 + x;
                uint32_t v;
                switch (info.bits) {
                    case 1: v = table[(row[sx >> 3] >> (7 - (sx & 7))) & 1]; break;
                    case 4: v = table[(sx & 1) ? (row[sx >> 1] & 0xF) : (row[sx >> 1] >> 4)]; break;
                    case 8: v = table[row[sx]]; break;
                    default: v = mapper.map(rgb(row[3 * sx + 2], row[3 * sx + 1], row[3 * sx])); break;
                }
                out.put(x, y, v);
            }
        }
    }
}

// SetDIBitsToDevice's common case, a copy of 8- or 24-bit rows onto an 8-bit surface whose
// clip allows the whole destination: the rows `rows` (bottom-up, `count` of them, columns
// from `c0`) are converted straight into the surface, with no band in between.  False when
// the case does not apply and nothing was drawn.
bool convert_onto_surface(DeviceContext& d, const IRect& dest, const DibInfo& info, const uint8_t* rows, int32_t c0,
                          int32_t count, const std::vector<uint32_t>& table, const PixelMapper& mapper) {
    Surface* s = d.surface();
    const int32_t n = dest.right - dest.left;
    if (!s || s->format != PixelFormat::Index8 || mapper.format() != PixelFormat::Index8) return false;
    if ((info.bits != 8 && info.bits != 24) || dest.bottom - dest.top != count || c0 + n > info.width) return false;
    if (dest.left < 0 || dest.top < 0 || dest.right > s->width || dest.bottom > s->height) return false;
    if (!Region::combine(Region(dest), d.effective_clip(), Region::Op::Diff).empty()) return false;
    for (int32_t k = 0; k < count; ++k) {
        const uint8_t* row = rows + size_t(k) * info.stride;
        uint8_t* out = s->row(dest.bottom - 1 - k) + dest.left;
        if (info.bits == 24) {
            map_rgb24_to_index8(row + size_t(c0) * 3, out, n, mapper.table8());
        } else {
            for (int32_t x = 0; x < n; ++x) out[x] = uint8_t(table[row[c0 + x]]);
        }
    }
    d.end_draw(dest);
    return true;
}

// Draws `count` uncompressed rows (bottom-up from `rows`), columns [c0, c1), onto `dest` as
// one band of rows would be drawn, but converting them a chunk of about a megabyte at a time:
// the band the caller hands over may be as large as the heap allowed, and no second copy of
// it is made.  Each chunk is drawn through the whole band's sample maps with only its own
// rows present, so the chunks put exactly the pixels the whole band would; when shrinking
// merges rows, chunks end where a destination row's range of rows ends.  Only the band's
// columns are converted, and a chunk none of whose destination rows the clip shows is not
// converted at all.
void draw_in_chunks(DeviceContext& d, const IRect& dest, const DibInfo& info, const uint8_t* rows, int32_t count,
                    int32_t c0, int32_t c1, const std::vector<uint32_t>& table, const PixelMapper& mapper) {
    const size_t line = Surface::stride_of(mapper.format(), c1 - c0, 4);
    const int32_t chunk = int32_t(std::clamp<size_t>((size_t(1) << 20) / line, 1, size_t(count)));
    const int64_t h = dest.bottom - dest.top;
    // Destination rows a chunk covers when shrinking; the chunk's top-down band rows are
    // then [j k R / h, (j + 1) k R / h).
    const int64_t k = h > 0 && h < count ? std::max<int64_t>(1, int64_t(chunk) * h / count) : 0;
    const IRect shown = intersect(dest, d.effective_clip().bounds());
    for (int64_t j = 0, a = 0; a < count; ++j) {
        const int32_t b =
            int32_t(k ? std::min<int64_t>(count, (j + 1) * k * count / h) : std::min<int64_t>(count, a + chunk));
        if (b <= a) continue;
        // Band rows [a, b) are sampled or merged by no destination row outside
        // [a h / R - 1, b h / R + 1), whichever way the band is stretched.
        const int64_t first = dest.top + a * h / count - 1, end = dest.top + (int64_t(b) * h + count - 1) / count + 1;
        if (first >= shown.bottom || end <= shown.top || shown.empty()) {
            a = b;
            continue;
        }
        // Top-down band rows [a, b) are the DIB rows [count - b, count - a) from `rows`.
        Surface part(mapper.format(), c1 - c0, int32_t(b - a), 4);
        convert_rows_into(info, rows + size_t(count - b) * info.stride, int32_t(b - a), table, mapper, part, 0, c0);
        draw_rop(d, dest, &part, IRect{0, int32_t(-a), c1 - c0, int32_t(count - a)}, Mirror::None, SRCCOPY);
        a = b;
    }
}

// StretchDIBits' drawing: the DIB rows and columns that the source rectangle (top-down,
// `src_rect`) reads, and only those, converted a chunk of about a megabyte at a time and each chunk drawn
// through the whole rectangle's sample maps with only its own rows present.  The chunks end
// where a destination row's source rows end, so rows merged by shrinking never straddle two
// chunks, and each destination row is drawn from exactly one chunk (the maps are monotone,
// so the rows a chunk does not hold lie before or after the ones it does, and draw_rop trims
// them).  A raster operation without a source is drawn once.  Between chunks the target hears
// of the drawing again (begin_draw), so a printer's abort procedure runs during a long call.
bool draw_stretched(DeviceContext& d, const IRect& dest, const DibInfo& info, const uint8_t* src, const IRect& src_rect,
                    Mirror mirror, DWORD rop, const std::vector<uint32_t>& table, const PixelMapper& mapper) {
    if (!kRops[rop_index(rop)].uses_source) {
        Surface none;
        return draw_rop(d, dest, &none, src_rect, mirror, rop);
    }
    const int32_t top = std::clamp(src_rect.top, 0, info.height), bottom = std::clamp(src_rect.bottom, 0, info.height);
    const int64_t n = dest.bottom - dest.top, src_n = src_rect.bottom - src_rect.top;
    if (top >= bottom || n <= 0 || src_n <= 0 || src_rect.right <= 0 || src_rect.left >= info.width) return true;
    // Only the columns the rectangle reads are converted, too.
    const int32_t c0 = std::clamp(src_rect.left, 0, info.width), c1 = std::clamp(src_rect.right, 0, info.width);
    if (c1 <= c0) return true;  // a source rectangle with no column inside the DIB reads nothing
    const size_t line = Surface::stride_of(mapper.format(), c1 - c0, 4);
    const int64_t chunk = int64_t(std::max<size_t>(1, (size_t(1) << 20) / line));
    // Destination rows a chunk covers: as many as its source rows give, and no more than about
    // a megabyte of the destination, so that enlarging draws in steps too.
    const int64_t dest_row = int64_t(dest.right - dest.left) * std::max(1, bits_per_pixel(mapper.format()) / 8);
    const int64_t step = std::clamp<int64_t>(chunk * n / src_n, 1,
                                             std::max<int64_t>(1, (int64_t(1) << 20) / std::max<int64_t>(1, dest_row)));
    const bool flip = (uint8_t(mirror) & 2) != 0;
    std::vector<int32_t> bounds;  // source rows where destination rows' ranges begin
    for (int64_t m = 0;; m = std::min(n, m + step)) {
        const int32_t b = int32_t(m * src_n / n);
        bounds.push_back(flip ? src_rect.bottom - b : src_rect.top + b);
        if (m == n) break;
    }
    std::sort(bounds.begin(), bounds.end());
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
        const int32_t lo = std::max(bounds[i], top), hi = std::min(bounds[i + 1], bottom);
        if (lo >= hi) continue;
        // Each chunk is a drawing step of its own for the target: a printer asks the job's
        // abort procedure between chunks of a large picture as between calls.
        if (i > 0) d.begin_draw();
        // Top-down rows [lo, hi) are the DIB rows [height - hi, height - lo).
        Surface part;
        if (!Surface::charged(part, mapper.format(), c1 - c0, hi - lo, 4)) return false;
        convert_rows_into(info, src + size_t(info.height - hi) * info.stride, hi - lo, table, mapper, part, 0, c0);
        const IRect part_rect{src_rect.left - c0, src_rect.top - lo, src_rect.right - c0, src_rect.bottom - lo};
        if (!draw_rop(d, dest, &part, part_rect, mirror, rop)) return false;
    }
    return true;
}

// The uncompressed bits of a DIB and how its RLE stream ended (Ok for BI_RGB).
struct Plain {
    const uint8_t* bits = nullptr;
    rle::DecodeStatus status = rle::DecodeStatus::Ok;
};

// The caller's memory, or the RLE stream decoded into `buffer`, whose size `charge` takes from
// the heap's budget.  No bits when the stream's length is not known or the budget cannot hold
// the decoded picture.  A stream that stops early (Truncated, DeltaOutside) leaves the rest at
// index 0, as the decoder documents; the status says so.  The drawing calls still count every
// line of such a picture: the API's results have no case for a stream that ended early, and
// the viewer relies on seeing what such a file holds.
Plain uncompressed(const DibInfo& info, const void* bits, std::vector<uint8_t>& buffer, HeapCharge& charge) {
    if (info.compression == BI_RGB) return Plain{static_cast<const uint8_t*>(bits)};
    if (info.size_image == 0) return Plain{};  // the stream's length is not known
    if (!charge.reserve(uint64_t(info.stride) * uint64_t(info.height))) return Plain{};
    buffer.assign(info.stride * size_t(info.height), 0);
    std::span<const uint8_t> stream(static_cast<const uint8_t*>(bits), info.size_image);
    const uint32_t w = uint32_t(info.width), h = uint32_t(info.height);
    Plain out{buffer.data()};
    out.status = info.compression == BI_RLE8 ? rle::decode_rle8(stream, buffer.data(), w, h, info.stride)
                                             : rle::decode_rle4(stream, buffer.data(), w, h, info.stride);
    return out;
}

}  // namespace

}  // namespace win16::gdi

using namespace win16;
using namespace win16::gdi;

INT SetDIBitsToDevice(HDC hdc, INT xd, INT yd, INT cx, INT cy, INT xs, INT ys, UINT start, UINT lines, LPCVOID bits,
                      const BITMAPINFO* bmi, UINT usage) {
    DeviceContext* d = dc(hdc);
    DibInfo info;
    if (!d || !bits || !parse(bmi, info) || !d->geometry()) return 0;
    d->begin_draw();
    std::vector<uint8_t> buffer;
    HeapCharge charge;
    const Plain plain = uncompressed(info, bits, buffer, charge);
    const uint8_t* src = plain.bits;
    if (!src) return 0;
    if (info.compression != BI_RGB) start = 0, lines = UINT(info.height);
    int32_t first = int32_t(start), count = std::min<int32_t>(int32_t(lines), info.height - first);
    if (count <= 0) return 0;
    PixelMapper mapper(*d);
    auto table = pixel_table(info, usage, *d, mapper);
    // Only the handed-over rows that fall inside the source rectangle are drawn.
    int32_t r0 = std::max<int32_t>(first, ys), r1 = std::min<int32_t>(first + count, int32_t(ys) + cy);
    int32_t c0 = std::max<int32_t>(0, xs), c1 = std::min<int32_t>(info.width, int32_t(xs) + cx);
    if (r0 < r1 && c0 < c1) {
        // DIB row r lands on destination row yd + cy - 1 - (r - ys).
        INT top = INT(yd + cy - 1 - (r1 - 1 - ys)), left = INT(xd + (c0 - xs));
        IRect dest = d->surface_rect(left, top, INT(left + (c1 - c0)), INT(top + (r1 - r0)));
        const uint8_t* rows = src + size_t(r0 - first) * info.stride;
        if (!convert_onto_surface(*d, dest, info, rows, c0, r1 - r0, table, mapper))
            draw_in_chunks(*d, dest, info, rows, r1 - r0, c0, c1, table, mapper);
    }
    return INT(count);
}

INT StretchDIBits(HDC hdc, INT xd, INT yd, INT wd, INT hd, INT xs, INT ys, INT ws, INT hs, LPCVOID bits,
                  const BITMAPINFO* bmi, UINT usage, DWORD rop) {
    DeviceContext* d = dc(hdc);
    DibInfo info;
    if (!d || !bits || !parse(bmi, info) || !d->geometry()) return 0;
    d->begin_draw();
    std::vector<uint8_t> buffer;
    HeapCharge charge;
    const Plain plain = uncompressed(info, bits, buffer, charge);
    const uint8_t* src = plain.bits;
    if (!src) return 0;
    PixelMapper mapper(*d);
    auto table = pixel_table(info, usage, *d, mapper);
    int32_t dw = d->to_device_dx(wd), dh = d->to_device_dy(hd);
    uint8_t mirror = ((dw < 0) != (ws < 0) ? 1 : 0) | ((dh < 0) != (hs < 0) ? 2 : 0);
    // The source rectangle counts rows from the bottom of the DIB.
    int32_t sx0 = std::min<int32_t>(xs, xs + ws), sx1 = std::max<int32_t>(xs, xs + ws);
    int32_t sb0 = std::min<int32_t>(ys, ys + hs), sb1 = std::max<int32_t>(ys, ys + hs);
    IRect src_rect{sx0, info.height - sb1, sx1, info.height - sb0};
    IRect dest = d->surface_rect(xd, yd, INT(xd + wd), INT(yd + hd));
    if (!draw_stretched(*d, dest, info, src, src_rect, Mirror(mirror), rop, table, mapper)) return 0;
    return INT(info.height);
}

INT SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT lines, LPCVOID bits, const BITMAPINFO* bmi, UINT usage) {
    DeviceContext* d = dc(hdc);
    BitmapObject* b = bitmap(hbm);
    DibInfo info;
    if (!d || !b || !bits || !parse(bmi, info)) return 0;
    std::vector<uint8_t> buffer;
    HeapCharge charge;
    const Plain plain = uncompressed(info, bits, buffer, charge);
    const uint8_t* src = plain.bits;
    if (!src) return 0;
    if (info.compression != BI_RGB) start = 0, lines = UINT(info.height);
    int32_t first = int32_t(start), count = std::min<int32_t>(int32_t(lines), info.height - first);
    if (count <= 0) return 0;
    // Colours are matched as for the DC, but for the bitmap's own format: a memory DC over the
    // bitmap with the DC's palette and colours does the work.
    HDC mem = CreateCompatibleDC(hdc);
    DeviceContext* m = dc(mem);
    if (!m) return 0;
    m->m_state.text_color = d->m_state.text_color;
    m->m_state.bk_color = d->m_state.bk_color;
    HPALETTE pal = d->m_state.palette;
    HBITMAP previous = HBITMAP();
    bool selected_elsewhere = b->m_dc != 0;
    // The bitmap may sit in another DC; draw straight into its surface through a DC that
    // borrows it for the call.
    uint16_t saved_owner = b->m_dc;
    b->m_dc = 0;
    previous = SelectObject(mem, hbm);
    SelectPalette(mem, pal, TRUE);
    PixelMapper mapper(*m);
    auto table = pixel_table(info, usage, *m, mapper);
    // Straight into the bitmap's pixels, so that no second copy of a large image is made.
    // DIB row r is bitmap row height - 1 - r, the height being the DIB's.
    convert_rows_into(info, src, count, table, mapper, b->m_surface, info.height - (first + count), 0);
    SelectPalette(mem, stock_palette(), TRUE);
    SelectObject(mem, previous);
    DeleteDC(mem);
    if (selected_elsewhere) b->m_dc = saved_owner;
    return INT(count);
}

HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* bmih, DWORD init, LPCVOID bits, const BITMAPINFO* bmi,
                       UINT usage) {
    DibInfo info;
    if (!bmih || !parse(reinterpret_cast<const BITMAPINFO*>(bmih), info)) return HBITMAP();
    HBITMAP hbm = CreateCompatibleBitmap(hdc, INT(info.width), INT(info.height));
    if (!hbm) return hbm;
    if ((init & CBM_INIT) && bits && bmi && SetDIBits(hdc, hbm, 0, UINT(info.height), bits, bmi, usage) == 0) {
        DeleteObject(hbm);
        return HBITMAP();
    }
    return hbm;
}

namespace {

// The pieces of GetDIBits, in its order.

bool readable_format(uint16_t nbits, DWORD compression) {
    if (nbits != 1 && nbits != 4 && nbits != 8 && nbits != 24) return false;
    return compression == BI_RLE8 ? nbits == 8 : compression == BI_RLE4 ? nbits == 4 : compression == BI_RGB;
}

// The colour table of the DIB: black and white, the 16 standard colours, or (8 bits) the
// DC's palette padded to 256 entries; 24 bits have none.
std::vector<uint32_t> dib_colours(uint16_t nbits, const PaletteObject* pal) {
    std::vector<uint32_t> colours;
    if (nbits == 1) colours = {0, 0xFFFFFF};
    else if (nbits == 4) colours.assign(kStandardColours.begin(), kStandardColours.end());
    else if (nbits == 8) {
        colours.assign(256, 0);
        for (size_t i = 0; i < std::min<size_t>(256, pal->m_entries.size()); ++i) colours[i] = pal->colour(i);
    }
    return colours;
}

void write_colour_table(BITMAPINFO* bmi, const std::vector<uint32_t>& colours, UINT usage) {
    for (size_t i = 0; i < colours.size(); ++i) {
        if (usage == DIB_PAL_COLORS) {
            reinterpret_cast<WORD*>(bmi->bmiColors)[i] = WORD(i);
        } else {
            bmi->bmiColors[i] = RGBQUAD{blue(colours[i]), green(colours[i]), red(colours[i]), 0};
        }
    }
}

// Bitmap rows as DIB rows of `nbits`.  Each value a pixel of an indexed bitmap can take is
// mapped to its colour table entry once; the pixels of a 24-bit bitmap find theirs through
// an inverse map built only when a colour that is not in the table turns up.  Rows may be
// converted on several threads at once.
class DibRowWriter {
public:
    DibRowWriter(const Surface& s, uint16_t nbits, const std::vector<uint32_t>& colours, PaletteObject* pal)
        : m_s(s), m_nbits(nbits), m_value_of(s.format == PixelFormat::Rgb24 ? 0 : size_t(pixel_mask(s.format)) + 1) {
        if (nbits > 8) return;
        const size_t used = nbits == 8 ? std::min<size_t>(256, pal->m_entries.size()) : colours.size();
        std::vector<uint32_t> list(colours.begin(), colours.begin() + std::max<size_t>(used, 1));
        std::vector<uint16_t> values(list.size());
        for (size_t i = 0; i < values.size(); ++i) values[i] = uint16_t(i);
        for (size_t v = 0; v < m_value_of.size(); ++v) {
            uint32_t c = colour_of_pixel(s.format, uint32_t(v));
            int entry = nbits == 8 && s.format == PixelFormat::Index8 ? entry_of_index(colours, used, *pal, v, c) : -1;
            m_value_of[v] = entry >= 0 ? uint32_t(entry) : uint32_t(nearest_index(list, c));
        }
        if (s.format == PixelFormat::Rgb24) {
            m_exact.build(list);
            m_inverse_list = std::move(list);
            m_inverse_values = std::move(values);
        }
    }

    // DIB row r (bottom-up) into `row`, which the caller has zero-filled.
    void operator()(int32_t r, uint8_t* row) {
        int32_t y = m_s.height - 1 - r;
        if (m_nbits == 24 && m_s.format == PixelFormat::Rgb24) {
            // The surface already holds blue, green, red.
            std::memcpy(row, m_s.row(y), size_t(m_s.width) * 3);
            return;
        }
        if (m_nbits == 8 && m_s.format == PixelFormat::Rgb24) {
            const uint8_t* p = m_s.row(y);
            for (int32_t x = 0; x < m_s.width; ++x, p += 3) row[x] = uint8_t(nearest(rgb(p[2], p[1], p[0])));
            return;
        }
        if (m_nbits == 8 && m_s.format == PixelFormat::Index8) {  // one lookup a pixel
            const uint8_t* p = m_s.row(y);
            for (int32_t x = 0; x < m_s.width; ++x) row[x] = uint8_t(m_value_of[p[x]]);
            return;
        }
        for (int32_t x = 0; x < m_s.width; ++x) pixel(row, x, m_s.get(x, y));
    }

private:
    // The entry that screen index `v` stands for.  Several entries may share one screen
    // index (those that found no slot of their own took the nearest): the one whose colour
    // the index shows wins over an earlier one that only came near it.
    static int entry_of_index(const std::vector<uint32_t>& colours, size_t used, PaletteObject& pal, size_t v,
                              uint32_t c) {
        int shared = -1;
        for (size_t j = 0; j < used; ++j) {
            if (SystemPalette::instance().system_index(pal, uint16_t(j)) != v) continue;
            if (colours[j] == c) return int(j);
            if (shared < 0) shared = int(j);
        }
        return shared;
    }

    // Safe from several threads at once: the inverse map is built once, by whichever needs it first.
    uint32_t nearest(uint32_t c) {
        if (int i = m_exact.find(c); i >= 0) return uint32_t(i);
        std::call_once(m_inverse_built, [this] { m_inverse.build(m_inverse_list, m_inverse_values); });
        return m_inverse.lookup(c);
    }

    void pixel(uint8_t* row, int32_t x, uint32_t p) {
        if (m_nbits == 24) {
            uint32_t c = colour_of_pixel(m_s.format, p);
            row[3 * x] = blue(c), row[3 * x + 1] = green(c), row[3 * x + 2] = red(c);
            return;
        }
        uint32_t v = m_s.format == PixelFormat::Rgb24 ? nearest(p) : m_value_of[p];
        if (m_nbits == 8) row[x] = uint8_t(v);
        else if (m_nbits == 4) row[x >> 1] |= uint8_t((x & 1) ? v : v << 4);
        else if (v) row[x >> 3] |= uint8_t(0x80u >> (x & 7));
    }

    const Surface& m_s;
    uint16_t m_nbits;
    std::vector<uint32_t> m_value_of;
    InverseColourMap m_inverse;
    std::once_flag m_inverse_built;
    ExactColours m_exact;
    std::vector<uint32_t> m_inverse_list;
    std::vector<uint16_t> m_inverse_values;
};

// Only the rows asked for are converted, straight into the caller's buffer.
INT read_rows(BITMAPINFOHEADER& h, DibRowWriter& convert_row, const Surface& s, size_t stride, UINT start, UINT lines,
              LPVOID bits) {
    h.biSizeImage = DWORD(stride * size_t(s.height));
    if (!bits) return INT(s.height);
    int32_t first = int32_t(start), count = std::min<int32_t>(int32_t(lines), s.height - first);
    if (count <= 0) return 0;
    auto* out = static_cast<uint8_t*>(bits);
    std::memset(out, 0, size_t(count) * stride);
    for (int32_t k = 0; k < count; ++k) convert_row(first + k, out + size_t(k) * stride);
    return INT(count);
}

// A picture converted to DIB rows and run-length encoded, with the budget both take.
struct Encoding {
    int32_t width = 0, height = 0;
    size_t stride = 0;
    DWORD compression = BI_RGB;
    std::unique_ptr<uint8_t[]> plain;  // the rows it was made from
    std::vector<uint8_t> encoded;
    HeapCharge charge;
};

// The rows of `s` as DIB rows, converted in strips on several cores; each strip clears and
// converts its own rows, so that the pages are first touched on several cores too.
bool convert_all(DibRowWriter& convert_row, const Surface& s, Encoding& e) {
    const size_t plain_size = e.stride * size_t(s.height);
    if (!e.charge.reserve(plain_size)) return false;
    e.plain.reset(new (std::nothrow) uint8_t[std::max<size_t>(plain_size, 1)]);
    if (!e.plain) return false;
    const uint32_t rows = uint32_t(s.height);
    const uint32_t strips = strip_count(uint64_t(s.width) * rows, uint64_t(1) << 17, rows);
    run_strips(strips, [&](uint32_t t) {
        for (uint32_t r = strip_start(rows, t, strips); r < strip_start(rows, t + 1, strips); ++r) {
            uint8_t* row = e.plain.get() + size_t(r) * e.stride;
            std::memset(row, 0, e.stride);
            convert_row(int32_t(r), row);
        }
    });
    return true;
}

// Whether the rows of `s` convert to exactly the rows `e` was made from.
bool converts_to(DibRowWriter& convert_row, const Surface& s, const Encoding& e) {
    const uint32_t rows = uint32_t(s.height);
    const uint32_t strips = strip_count(uint64_t(s.width) * rows, uint64_t(1) << 17, rows);
    std::vector<uint8_t> differs(strips, 0);
    run_strips(strips, [&](uint32_t t) {
        std::vector<uint8_t> row(e.stride);
        for (uint32_t r = strip_start(rows, t, strips); r < strip_start(rows, t + 1, strips) && !differs[t]; ++r) {
            std::fill(row.begin(), row.end(), 0);
            convert_row(int32_t(r), row.data());
            differs[t] = std::memcmp(row.data(), e.plain.get() + size_t(r) * e.stride, e.stride) != 0;
        }
    });
    return std::find(differs.begin(), differs.end(), 1) == differs.end();
}

// The encoding a size query made, kept for the call that fetches the bits: a caller asks for
// the size, allocates the block and asks again, and the encoding is the costly part.  The
// second call still converts every row, and takes the kept encoding only when its rows are
// the same, byte for byte; any call that fetches bits lets it go.
// (Never destroyed, so that no budget is given back after the heap's own end.)
std::mutex g_kept_mutex;
std::unique_ptr<Encoding>& g_kept = *new std::unique_ptr<Encoding>;

std::unique_ptr<Encoding> take_kept() {
    std::lock_guard<std::mutex> lock(g_kept_mutex);
    return std::move(g_kept);
}

// The whole picture, encoded.  Without a buffer only its size is told; the caller's buffer
// is as large as the header says, and nothing is written past it.  The uncompressed picture
// and its encoding are working copies: both count against the heap's budget.
INT read_encoded(BITMAPINFOHEADER& h, DibRowWriter& convert_row, const Surface& s, size_t stride, DWORD compression,
                 LPVOID bits) {
    std::unique_ptr<Encoding> e = take_kept();
    const bool reusable = e && e->width == s.width && e->height == s.height && e->stride == stride &&
                          e->compression == compression && converts_to(convert_row, s, *e);
    if (!reusable) {
        e = std::make_unique<Encoding>();
        e->width = s.width;
        e->height = s.height;
        e->stride = stride;
        e->compression = compression;
        if (!convert_all(convert_row, s, *e)) return 0;
        const auto w = uint32_t(s.width), hgt = uint32_t(s.height);
        if (compression == BI_RLE8) rle::encode_rle8(e->plain.get(), w, hgt, stride, e->encoded);
        if (compression == BI_RLE4) rle::encode_rle4(e->plain.get(), w, hgt, stride, e->encoded);
        if (!e->charge.reserve(e->encoded.capacity())) return 0;
    }
    const size_t size = e->encoded.size();
    if (!bits) {
        h.biSizeImage = DWORD(size);
        std::lock_guard<std::mutex> lock(g_kept_mutex);
        g_kept = std::move(e);
        return INT(s.height);
    }
    if (h.biSizeImage < size) return 0;
    std::memcpy(bits, e->encoded.data(), size);
    h.biSizeImage = DWORD(size);
    return INT(s.height);
}

}  // namespace

INT GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT lines, LPVOID bits, BITMAPINFO* bmi, UINT usage) {
    DeviceContext* d = dc(hdc);
    BitmapObject* b = bitmap(hbm);
    if (!d || !b || !bmi || bmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) return 0;
    BITMAPINFOHEADER& h = bmi->bmiHeader;
    const Surface& s = b->m_surface;
    const uint16_t nbits = h.biBitCount;
    const DWORD compression = h.biCompression;
    if (!readable_format(nbits, compression)) return 0;
    h.biWidth = s.width;
    h.biHeight = s.height;
    h.biPlanes = 1;
    const size_t stride = (size_t(s.width) * nbits + 31) / 32 * 4;
    PaletteObject* pal = d->selected_palette();
    const std::vector<uint32_t> colours = dib_colours(nbits, pal);
    write_colour_table(bmi, colours, usage);
    DibRowWriter convert_row(s, nbits, colours, pal);
    if (compression == BI_RGB) return read_rows(h, convert_row, s, stride, start, lines, bits);
    return read_encoded(h, convert_row, s, stride, compression, bits);
}
