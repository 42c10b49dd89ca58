// Pens, brushes, regions and the generic object calls (GetStockObject, DeleteObject,
// GetObject, UnrealizeObject).  Bitmaps are made in bitmap.cpp, palettes in palette_api.cpp.
#include <algorithm>
#include <cstring>

#include "gdi/dc.h"

namespace win16::gdi {

namespace {

// Makes pens, brushes, fonts and regions as records in the kernel's handle table and answers the
// calls that read, combine or delete them by handle. Creation calls check their arguments, fill a
// record and return its handle, or a null handle when refused. Stock objects are built on first
// request, marked m_stock and kept in function-local statics. Generic calls go through gdi_object,
// which finds the record and its kind so that the caller can cast to the right type. Deleting or
// unrealizing a palette also touches SystemPalette, since system entries are marked with the
// palette's serial.
template <class T, HandleKind K>
Handle<K> make_stock(std::unique_ptr<T> object) {
    object->m_stock = true;
    return add_handle<T, K>(std::move(object));
}

HPEN make_pen(const LOGPEN& log) {
    auto p = std::make_unique<PenObject>();
    p->m_log = log;
    return add_handle<PenObject, HandleKind::Pen>(std::move(p));
}

// 8x8 hatch patterns, one byte a row, most significant bit leftmost; 1 = the brush colour.
//                                            rows 0..7
constexpr uint8_t kHatches[6][8] = {
    {0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00},  // HS_HORIZONTAL
    {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08},  // HS_VERTICAL
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // HS_FDIAGONAL  (\)
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // HS_BDIAGONAL  (/)
    {0x08, 0x08, 0x08, 0xFF, 0x08, 0x08, 0x08, 0x08},  // HS_CROSS
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // HS_DIAGCROSS
};

}  // namespace

// Builds the record first and adds it to the handle table last, so a refused style, hatch or
// missing pattern leaves nothing behind there. `pattern` is read only for BS_PATTERN; solid and
// null brushes keep an empty m_pattern.
HBRUSH make_brush(const LOGBRUSH& log, const Surface* pattern) {
    auto b = std::make_unique<BrushObject>();
    b->m_log = log;
    if (log.lbStyle == BS_HATCHED) {
        // The range check also guards the index into kHatches below.
        if (log.lbHatch < HS_HORIZONTAL || log.lbHatch > HS_DIAGCROSS) return HBRUSH();
        b->m_pattern = Surface(PixelFormat::Mono1, 8, 8);
        // Eight one-bit pixels fill exactly one byte, so each row is a single store. HS_VERTICAL's
        // 0x08 sets the pixel at x = 4 in every row.
        for (int y = 0; y < 8; ++y) b->m_pattern.row(y)[0] = kHatches[log.lbHatch][y];
    } else if (log.lbStyle == BS_PATTERN) {
        if (!pattern) return HBRUSH();
        b->m_pattern = Surface(pattern->format, 8, 8);
        // The pixels are copied, so later changes to the bitmap do not reach the brush. A bitmap
        // smaller than 8x8 is tiled by the modulo: with width 3, x = 0..7 reads columns 0, 1, 2,
        // 0, 1, 2, 0, 1. std::max keeps the divisor from being zero.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                b->m_pattern.put(x, y, pattern->get(x % std::max(pattern->width, 1), y % std::max(pattern->height, 1)));
    } else if (log.lbStyle != BS_SOLID && log.lbStyle != BS_NULL) {
        return HBRUSH();
    }
    return add_handle<BrushObject, HandleKind::Brush>(std::move(b));
}

// Slots follow the stock numbers from WHITE_PEN: 0 is white, 1 black, 2 the null pen. Any other
// number gives a null handle.
HPEN stock_pen(int which) {
    static HPEN pens[3];
    int i = which - WHITE_PEN;
    if (i < 0 || i > 2) return HPEN();
    // The cached handle is looked up, not just compared with null, so a pen is made again whenever
    // the handle no longer names one.
    if (!pen(pens[i])) {
        auto p = std::make_unique<PenObject>();
        p->m_log = LOGPEN{UINT(i == 2 ? PS_NULL : PS_SOLID), {1, 0}, i == 0 ? RGB(255, 255, 255) : RGB(0, 0, 0)};
        pens[i] = make_stock<PenObject, HandleKind::Pen>(std::move(p));
    }
    return pens[i];
}

HBRUSH stock_brush(int which) {
    static HBRUSH brushes[6];
    static const COLORREF colours[6] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128),
                                        RGB(64, 64, 64),    RGB(0, 0, 0),       0};
    // WHITE_BRUSH is 0, so the stock number itself indexes both arrays; this check keeps it within
    // their six slots.
    if (which < WHITE_BRUSH || which > NULL_BRUSH) return HBRUSH();
    if (!brush(brushes[which])) {
        auto b = std::make_unique<BrushObject>();
        b->m_log = LOGBRUSH{UINT(which == NULL_BRUSH ? BS_NULL : BS_SOLID), colours[which], 0};
        brushes[which] = make_stock<BrushObject, HandleKind::Brush>(std::move(b));
    }
    return brushes[which];
}

// The seven slots span OEM_FIXED_FONT (10) to SYSTEM_FIXED_FONT (16). DEFAULT_PALETTE (15) falls
// inside that range, so it is refused and its slot, 5, stays empty.
HFONT stock_font(int which) {
    static HFONT fonts[7];
    int i = which - OEM_FIXED_FONT;
    if (i < 0 || i > 6 || which == DEFAULT_PALETTE) return HFONT();
    if (!font_object(fonts[i])) {
        auto f = std::make_unique<FontObject>();
        LOGFONT& lf = f->m_log;
        bool fixed = which == OEM_FIXED_FONT || which == ANSI_FIXED_FONT || which == SYSTEM_FIXED_FONT;
        lf.lfWeight = which == SYSTEM_FONT || which == DEVICE_DEFAULT_FONT ? FW_BOLD : FW_NORMAL;
        lf.lfCharSet = which == OEM_FIXED_FONT ? OEM_CHARSET : ANSI_CHARSET;
        lf.lfPitchAndFamily = fixed ? (FIXED_PITCH | FF_MODERN) : (VARIABLE_PITCH | FF_SWISS);
        const char* face = which == SYSTEM_FONT || which == DEVICE_DEFAULT_FONT ? "System" : fixed ? "Courier" : "Helv";
        // The other stock fonts leave lfHeight at 0.
        if (which == ANSI_VAR_FONT) lf.lfHeight = 13;
        // lfFaceName starts zeroed and at most LF_FACESIZE - 1 characters are written, so the name
        // stays terminated.
        std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
        fonts[i] = make_stock<FontObject, HandleKind::Font>(std::move(f));
    }
    return fonts[i];
}

// Holds the 20 static colours with no flags. While the static entries are in force, realizing it
// finds each colour already there and takes no system entry.
HPALETTE stock_palette() {
    static HPALETTE pal;
    if (!palette(pal)) {
        PALETTEENTRY entries[20];
        for (size_t i = 0; i < 20; ++i)
            entries[i] = {red(kStaticColours[i]), green(kStaticColours[i]), blue(kStaticColours[i]), 0};
        pal = make_palette(entries, 20);
        // make_palette hands back a handle to a finished object, so the stock mark is set
        // afterwards, through a lookup.
        palette(pal)->m_stock = true;
    }
    return pal;
}

HBITMAP stock_bitmap() {
    static HBITMAP bm;
    if (!bitmap(bm)) {
        // The system's own: its pixel is not the program's to pay for.
        auto b = std::make_unique<BitmapObject>();
        b->m_surface = Surface(PixelFormat::Mono1, 1, 1, 2);
        b->m_stock = true;
        bm = add_handle<BitmapObject, HandleKind::Bitmap>(std::move(b));
    }
    return bm;
}

}  // namespace win16::gdi

using namespace win16;
using namespace win16::gdi;

// The number ranges do not overlap except that DEFAULT_PALETTE lies among the fonts, so it is
// tested before them. A number in no range gives a null handle.
HGDIOBJ GetStockObject(INT fnObject) {
    if (fnObject >= WHITE_BRUSH && fnObject <= NULL_BRUSH) return stock_brush(fnObject);
    if (fnObject >= WHITE_PEN && fnObject <= NULL_PEN) return stock_pen(fnObject);
    if (fnObject == DEFAULT_PALETTE) return stock_palette();
    if (fnObject >= OEM_FIXED_FONT && fnObject <= SYSTEM_FIXED_FONT) return stock_font(fnObject);
    return HGDIOBJ();
}

// Sets `kind` even when it returns null. On success `kind` tells which GdiObject subclass the
// pointer may be cast to.
static GdiObject* gdi_object(HGDIOBJ h, HandleKind& kind) {
    kind = HandleTable::instance().kind_of(h.value);
    if (!is_gdi_object(kind)) return nullptr;
    return static_cast<GdiObject*>(HandleTable::instance().get(h.value, kind));
}

BOOL DeleteObject(HGDIOBJ h) {
    HandleKind kind;
    GdiObject* o = gdi_object(h, kind);
    if (!o) return FALSE;
    // A stock object reports success but stays in the table, as other code shares the same handle.
    if (o->m_stock) return TRUE;
    if (o->m_selections > 0) return FALSE;
    // A bitmap has a second mark of being in use, the memory DC recorded in m_dc, and either mark
    // blocks deletion.
    if (kind == HandleKind::Bitmap && static_cast<BitmapObject*>(o)->m_dc != 0) return FALSE;
    // Must come before the removal: forget reads the palette's serial to find the system entries
    // it owns.
    if (kind == HandleKind::Palette) SystemPalette::instance().forget(*static_cast<PaletteObject*>(o));
    HandleTable::instance().remove(h.value, kind);
    return TRUE;
}

// A null `out` asks for the full size, whatever `cb` is. Otherwise at most `cb` bytes are copied
// and the number copied is returned: a palette's two-byte count with cb = 10 gives 2, with cb = 1
// gives 1.
static INT copy_out(const void* record, size_t size, INT cb, LPVOID out) {
    if (!out) return INT(size);
    if (cb <= 0) return 0;
    size_t n = std::min(size, size_t(cb));
    std::memcpy(out, record, n);
    return INT(n);
}

INT GetObject(HGDIOBJ h, INT cb, LPVOID out) {
    HandleKind kind;
    GdiObject* o = gdi_object(h, kind);
    if (!o) return 0;
    switch (kind) {
        case HandleKind::Pen: return copy_out(&static_cast<PenObject*>(o)->m_log, sizeof(LOGPEN), cb, out);
        case HandleKind::Brush: return copy_out(&static_cast<BrushObject*>(o)->m_log, sizeof(LOGBRUSH), cb, out);
        case HandleKind::Font: return copy_out(&static_cast<FontObject*>(o)->m_log, sizeof(LOGFONT), cb, out);
        // A palette answers with its number of entries, not the entries themselves.
        case HandleKind::Palette: {
            WORD n = WORD(static_cast<PaletteObject*>(o)->m_entries.size());
            return copy_out(&n, sizeof n, cb, out);
        }
        case HandleKind::Bitmap: {
            auto* b = static_cast<BitmapObject*>(o);
            BITMAP bm{};
            bm.bmType = 0;
            bm.bmWidth = INT(b->m_surface.width);
            bm.bmHeight = INT(b->m_surface.height);
            // With four planes the width in bytes is that of one plane's row, not the stride of
            // the surface holding the pixels.
            bm.bmWidthBytes = INT(b->m_planes == 4 ? plane_row_bytes(b->m_surface.width) : b->m_surface.stride);
            bm.bmPlanes = b->m_planes;
            bm.bmBitsPixel = b->m_bits_pixel;
            bm.bmBits = 0;
            return copy_out(&bm, sizeof bm, cb, out);
        }
        default: return 0;
    }
}

BOOL UnrealizeObject(HGDIOBJ h) {
    HandleKind kind;
    GdiObject* o = gdi_object(h, kind);
    if (!o) return FALSE;
    if (kind == HandleKind::Palette) {
        auto* p = static_cast<PaletteObject*>(o);
        SystemPalette::instance().forget(*p);
        // With the mapping empty, SystemPalette::system_index falls back to nearest matches and
        // animate does nothing until the palette is realized again. That realization then has no
        // old mapping to compare with for its count.
        p->m_mapping.clear();
    }
    return TRUE;  // brushes: their origin follows the DC's; nothing to reset
}

HPEN CreatePen(INT style, INT width, COLORREF colour) {
    if (style < PS_SOLID || style > PS_INSIDEFRAME) return HPEN();
    // A negative width becomes 0. Only the x part of the width is kept; y is stored as 0, for
    // CreatePenIndirect too.
    return make_pen(LOGPEN{UINT(style), {INT(std::max<INT>(width, 0)), 0}, colour});
}

HPEN CreatePenIndirect(const LOGPEN* lp) {
    return lp ? CreatePen(INT(lp->lopnStyle), lp->lopnWidth.x, lp->lopnColor) : HPEN();
}

HBRUSH CreateSolidBrush(COLORREF c) { return make_brush(LOGBRUSH{BS_SOLID, c, 0}, nullptr); }

HBRUSH CreateHatchBrush(INT style, COLORREF c) { return make_brush(LOGBRUSH{BS_HATCHED, c, style}, nullptr); }

HBRUSH CreatePatternBrush(HBITMAP hbm) {
    BitmapObject* b = bitmap(hbm);
    if (!b) return HBRUSH();
    // lbHatch keeps the bitmap's handle value for GetObject to report; painting data comes from
    // the copy made in make_brush.
    return make_brush(LOGBRUSH{BS_PATTERN, 0, INT(hbm.value)}, &b->m_surface);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
    if (!lb) return HBRUSH();
    // For a pattern brush lbHatch carries a bitmap handle in its low 16 bits. make_brush would
    // refuse the style without a surface, so the handle is resolved first.
    if (lb->lbStyle == BS_PATTERN) return CreatePatternBrush(HBITMAP(uint16_t(lb->lbHatch)));
    return make_brush(*lb, nullptr);
}

COLORREF GetNearestColor(HDC hdc, COLORREF c) {
    DeviceContext* d = dc(hdc);
    if (!d) return CLR_INVALID;
    // Going to a pixel and back gives the colour the DC would really show for `c`.
    return d->colour_of(d->pixel_of(c));
}

// ---------------------------------------------------------------------------------------
// Regions

static HRGN make_region(Region r) {
    auto o = std::make_unique<RegionObject>();
    o->m_region = std::move(r);
    return add_handle<RegionObject, HandleKind::Region>(std::move(o));
}

// Orders the corners so that left <= right and top <= bottom: (10, 20, 0, 5) becomes (0, 5, 10,
// 20).
static IRect normalized(INT l, INT t, INT r, INT b) {
    return {std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
}

HRGN CreateRectRgn(INT l, INT t, INT r, INT b) { return make_region(Region(normalized(l, t, r, b))); }

HRGN CreateRectRgnIndirect(LPCRECT rc) { return rc ? CreateRectRgn(rc->left, rc->top, rc->right, rc->bottom) : HRGN(); }

// Replaces the contents in place, so the handle stays the same. A bad handle is ignored, as there
// is no result to report it.
void SetRectRgn(HRGN h, INT l, INT t, INT r, INT b) {
    if (RegionObject* o = region(h)) o->m_region = Region(normalized(l, t, r, b));
}

// `dest` must already exist and may be one of the sources, since the result is worked out before
// it is assigned. RGN_COPY ignores src2, so that handle may be null. An unknown mode leaves `dest`
// as it was.
INT CombineRgn(HRGN dest, HRGN src1, HRGN src2, INT mode) {
    RegionObject *d = region(dest), *a = region(src1), *b = region(src2);
    if (!d || !a || (mode != RGN_COPY && !b)) return ERROR;
    switch (mode) {
        case RGN_AND: d->m_region = Region::combine(a->m_region, b->m_region, Region::Op::And); break;
        case RGN_OR: d->m_region = Region::combine(a->m_region, b->m_region, Region::Op::Or); break;
        case RGN_XOR: d->m_region = Region::combine(a->m_region, b->m_region, Region::Op::Xor); break;
        case RGN_DIFF: d->m_region = Region::combine(a->m_region, b->m_region, Region::Op::Diff); break;
        case RGN_COPY: d->m_region = a->m_region; break;
        default: return ERROR;
    }
    return INT(d->m_region.complexity());
}

// Two bad handles are not equal; both must name regions.
BOOL EqualRgn(HRGN a, HRGN b) {
    RegionObject *ra = region(a), *rb = region(b);
    return ra && rb && ra->m_region == rb->m_region ? TRUE : FALSE;
}

INT OffsetRgn(HRGN h, INT dx, INT dy) {
    RegionObject* o = region(h);
    if (!o) return ERROR;
    o->m_region.offset(dx, dy);
    return INT(o->m_region.complexity());
}

// An empty `rc` pointer is an error even for a good region. On ERROR nothing is written.
INT GetRgnBox(HRGN h, LPRECT rc) {
    RegionObject* o = region(h);
    if (!o || !rc) return ERROR;
    IRect b = o->m_region.bounds();
    *rc = RECT{INT(b.left), INT(b.top), INT(b.right), INT(b.bottom)};
    return INT(o->m_region.complexity());
}

BOOL PtInRegion(HRGN h, INT x, INT y) {
    RegionObject* o = region(h);
    return o && o->m_region.contains(x, y) ? TRUE : FALSE;
}

BOOL RectInRegion(HRGN h, LPCRECT rc) {
    RegionObject* o = region(h);
    if (!o || !rc) return FALSE;
    // The caller's rectangle may have its corners swapped, so it is put in order before the test.
    return o->m_region.intersects(normalized(rc->left, rc->top, rc->right, rc->bottom)) ? TRUE : FALSE;
}
