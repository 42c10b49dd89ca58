// Device contexts: creation and deletion, attributes, SaveDC/RestoreDC, object selection,
// coordinate mapping, clipping queries and Escape.  Drawing lives in blit.cpp, dib.cpp and
// text.cpp; all of it goes through DeviceContext's helpers at the top of this file.
#include "gdi/dc.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "gdi/screen.h"

namespace win16::gdi {

namespace {

// The static is built on the first call, so a factory can be registered however early
// set_printer_factory() runs. It starts empty, and open_dc() tests for that before calling it.
PrinterFactory& printer_factory() {
    static PrinterFactory factory;
    return factory;
}

// A memory DC draws on its selected bitmap; the target only carries the caps of the device
// it is compatible with.
class MemoryTarget : public DcTarget {
public:
    explicit MemoryTarget(DeviceCaps caps) : m_caps(caps) {}
    // DeviceContext::surface() and geometry() answer a memory DC from its bitmap before they would
    // ask the target, so null here does not mean the DC has no pixels.
    Surface* surface() override { return nullptr; }
    DeviceCaps caps() const override { return m_caps; }

private:
    DeviceCaps m_caps;
};

// Computes v * num / den in 64 bits, rounded to nearest with halves away from zero: 5 * 1 / 2
// gives (5 + 1) / 2 = 3, and -5 gives -3. Working on absolute values and putting the sign back
// keeps both directions symmetric. A zero den returns v unscaled instead of dividing.
int32_t scale(int32_t v, int32_t num, int32_t den) {
    if (den == 0) return v;
    int64_t p = int64_t(v) * num;
    int64_t half = std::abs(int64_t(den)) / 2;
    int64_t q = (p >= 0) == (den > 0) ? (std::abs(p) + half) / std::abs(int64_t(den))
                                      : -((std::abs(p) + half) / std::abs(int64_t(den)));
    return int32_t(q);
}

// Saturates instead of wrapping, so 40000 becomes 32767 and a far-off point stays on its own side
// of the origin.
INT clamp16(int32_t v) { return INT(std::clamp<int32_t>(v, -32768, 32767)); }

// x goes into the low word and y into the high word. The WORD casts drop the sign extension,
// without which a negative x would overwrite y: {-1, 2} packs to 0x0002FFFF.
DWORD pack(POINT p) { return DWORD(WORD(p.x)) | (DWORD(WORD(p.y)) << 16); }

}  // namespace

// Adds one selection to the object. A handle whose kind is not a GDI object is ignored, so callers
// can pass the fields of a DcState without checking them first.
void hold(GdiObjectHandle h) {
    HandleKind k = HandleTable::instance().kind_of(h.value);
    if (!is_gdi_object(k)) return;
    if (auto* o = static_cast<GdiObject*>(HandleTable::instance().get(h.value, k))) ++o->m_selections;
}

void let_go(GdiObjectHandle h) {
    HandleKind k = HandleTable::instance().kind_of(h.value);
    if (!is_gdi_object(k)) return;
    auto* o = static_cast<GdiObject*>(HandleTable::instance().get(h.value, k));
    // The count stops at zero, so a surplus release cannot make it negative.
    if (o && o->m_selections > 0) --o->m_selections;
}

// Every DcState that exists in a DC, current or saved, owns one hold on each of its objects.
// Whoever copies a state into a DC calls this, and whoever drops one calls let_go_state().
static void hold_state(const DcState& s) { hold(s.pen), hold(s.brush), hold(s.font), hold(s.palette), hold(s.bitmap); }
static void let_go_state(const DcState& s) {
    let_go(s.pen), let_go(s.brush), let_go(s.font), let_go(s.palette), let_go(s.bitmap);
}

DeviceContext::DeviceContext(DcKind kind, std::unique_ptr<DcTarget> target)
    : m_kind(kind), m_target(std::move(target)) {
    m_state.pen = stock_pen(BLACK_PEN);
    m_state.brush = stock_brush(WHITE_BRUSH);
    m_state.font = stock_font(SYSTEM_FONT);
    m_state.palette = stock_palette();
    // Only a memory DC has a bitmap selected; for the other kinds the field stays an empty handle.
    if (kind == DcKind::Memory) m_state.bitmap = stock_bitmap();
    hold_state(m_state);
}

DeviceContext::~DeviceContext() {
    let_go_state(m_state);
    // SaveDC took separate holds for each saved level, so levels never restored are released here
    // too.
    for (const DcState& s : m_saved) let_go_state(s);
    // Frees the bitmap for selection into another DC. The comparison with m_handle leaves a bitmap
    // alone when it is marked as belonging to a different DC.
    if (BitmapObject* b = bitmap(m_state.bitmap); b && b->m_dc == m_handle.value) b->m_dc = 0;
}

// The bitmap is looked up on each call, so the result follows the current selection and should not
// be kept across a SelectObject. It is null for an information context, and for a memory DC whose
// bitmap handle no longer resolves.
Surface* DeviceContext::surface() {
    if (m_kind == DcKind::Memory) {
        BitmapObject* b = bitmap(m_state.bitmap);
        return b ? &b->m_surface : nullptr;
    }
    if (m_kind == DcKind::Information) return nullptr;
    return m_target->surface();
}

const Surface* DeviceContext::geometry() {
    if (m_kind == DcKind::Memory) return surface();
    if (m_kind == DcKind::Information) return nullptr;
    return m_target->geometry();
}

// Takes off the window origin, scales by viewport extent over window extent, then adds the
// viewport origin. With extents 100 and -96, as MM_LOENGLISH sets for y at 96 pixels per inch,
// logical y -100 becomes device y 96. Clamping comes last, after the 32-bit sums.
POINT DeviceContext::to_device(INT x, INT y) const {
    const DcState& s = m_state;
    return {clamp16(scale(x - s.window_org.x, s.viewport_ext.x, s.window_ext.x) + s.viewport_org.x),
            clamp16(scale(y - s.window_org.y, s.viewport_ext.y, s.window_ext.y) + s.viewport_org.y)};
}

// The same steps as to_device() with the extents and origins exchanged. Both directions round, so
// a round trip can be off by one: with window extent 100 and viewport extent 96, logical 12 maps
// to device 12, which maps back to 13.
POINT DeviceContext::to_logical(INT x, INT y) const {
    const DcState& s = m_state;
    return {clamp16(scale(x - s.viewport_org.x, s.window_ext.x, s.viewport_ext.x) + s.window_org.x),
            clamp16(scale(y - s.viewport_org.y, s.window_ext.y, s.viewport_ext.y) + s.window_org.y)};
}

// A distance ignores the origins and is not clamped to 16 bits. It comes out negative when exactly
// one of the two extents is negative.
int32_t DeviceContext::to_device_dx(int32_t dx) const {
    return scale(dx, m_state.viewport_ext.x, m_state.window_ext.x);
}
int32_t DeviceContext::to_device_dy(int32_t dy) const {
    return scale(dy, m_state.viewport_ext.y, m_state.window_ext.y);
}

IRect DeviceContext::surface_rect(INT left, INT top, INT right, INT bottom) const {
    POINT a = to_device(left, top), b = to_device(right, bottom);
    POINT o = m_target->origin();
    // A negative extent swaps the mapped corners, so they are sorted before use. The origin is
    // added to the 32-bit rectangle afterwards, which lets surface coordinates go beyond the
    // 16-bit range of device points.
    IRect r{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    r.left += o.x, r.right += o.x, r.top += o.y, r.bottom += o.y;
    return r;
}

Region DeviceContext::effective_clip() {
    const Surface* s = geometry();
    // With no surface to describe, as in an information context, the clip is an empty region.
    if (!s) return {};
    Region r(IRect{0, 0, s->width, s->height});
    if (m_kind != DcKind::Memory) {
        if (const Region* vis = m_target->visible_region()) r = Region::combine(r, *vis, Region::Op::And);
    }
    if (m_state.clip) {
        // The stored clip is in device coordinates, so a copy is moved to the surface and the
        // original stays as it is. With the origin at (100, 50), a clip of (0, 0)-(20, 20) becomes
        // (100, 50)-(120, 70).
        Region c = *m_state.clip;
        POINT o = m_kind == DcKind::Memory ? POINT{0, 0} : m_target->origin();
        c.offset(o.x, o.y);
        r = Region::combine(r, c, Region::Op::And);
    }
    return r;
}

PaletteObject* DeviceContext::selected_palette() {
    PaletteObject* p = palette(m_state.palette);
    // Falls back to the stock palette when the selected handle no longer resolves.
    return p ? p : palette(stock_palette());
}

uint32_t DeviceContext::pixel_of(COLORREF c) {
    const Surface* s = geometry();
    // Without a surface the colour is treated as 24-bit RGB, so the caller gets the RGB value
    // itself.
    PixelFormat fmt = s ? s->format : PixelFormat::Rgb24;
    uint32_t flags = c >> 24;
    uint32_t colour = c & 0xFFFFFF;
    PaletteObject* pal = selected_palette();
    SystemPalette& sys = SystemPalette::instance();
    // Bit 0 of the top byte marks a PALETTEINDEX colour, whose low word is an entry of the DC's
    // palette: 0x01000005 means entry 5. An index past the end uses the last entry, so 20 in a
    // 16-entry palette becomes 15.
    if (flags & 1) {
        uint16_t i = uint16_t(c & 0xFFFF);
        if (pal->m_entries.empty()) i = 0;
        else if (i >= pal->m_entries.size()) i = uint16_t(pal->m_entries.size() - 1);
        // On a managed 8-bit surface the entry maps straight to a system index. Elsewhere the
        // entry is turned into its RGB colour and goes through the format switch like a plain
        // colour.
        if (fmt == PixelFormat::Index8 && sys.managed()) return sys.system_index(*pal, i);
        colour = pal->m_entries.empty() ? 0 : pal->colour(i);
    }
    switch (fmt) {
        case PixelFormat::Mono1: return mono_of(colour);
        case PixelFormat::Index4: return uint32_t(nearest_index(kStandardColours, colour));
        case PixelFormat::Index8:
            // Bit 1 marks a PALETTERGB colour, which is matched against the DC's own palette and
            // then mapped to a system index. Plain RGB colours, and the cases where there is
            // nothing to match, go to static_index() instead.
            if ((flags & 2) && sys.managed() && !pal->m_entries.empty())
                return sys.system_index(*pal, pal->nearest_exact(colour));
            return sys.static_index(colour);
        case PixelFormat::Rgb24: return colour;
    }
    return 0;
}

uint32_t DeviceContext::colour_of(uint32_t pixel) const {
    // The cast is needed because geometry() is not const.
    const Surface* s = const_cast<DeviceContext*>(this)->geometry();
    switch (s ? s->format : PixelFormat::Rgb24) {
        case PixelFormat::Mono1: return pixel ? 0xFFFFFF : 0;
        // The masks keep stray high bits of a pixel from indexing past the 16 or 256 colours.
        case PixelFormat::Index4: return kStandardColours[pixel & 0xF];
        case PixelFormat::Index8: return SystemPalette::instance().colours()[pixel & 0xFF];
        case PixelFormat::Rgb24: return pixel & 0xFFFFFF;
    }
    return 0;
}

void DeviceContext::begin_draw() { m_target->before_draw(m_handle); }

void DeviceContext::end_draw(const IRect& r) {
    // Drawing that changed nothing, or that went into a memory DC's bitmap, is not reported to the
    // target.
    if (!r.empty() && m_kind != DcKind::Memory) m_target->damaged(r);
}

HDC create_dc(DcKind kind, std::unique_ptr<DcTarget> target) {
    auto object = std::make_unique<DeviceContext>(kind, std::move(target));
    // The raw pointer is taken before the move, which leaves object empty. The handle exists only
    // once the table has the DC, so m_handle is filled in afterwards; bitmap ownership and
    // before_draw() depend on it.
    DeviceContext* raw = object.get();
    HDC h = add_handle<DeviceContext, HandleKind::DC>(std::move(object));
    raw->m_handle = h;
    return h;
}

BOOL destroy_dc(HDC hdc) {
    DeviceContext* d = dc(hdc);
    if (!d) return FALSE;
    // The target is told first, while the handle still resolves to a live DC; removing the handle
    // comes after.
    d->target().released(hdc);
    remove_handle<DeviceContext>(hdc);
    return TRUE;
}

// Replaces any earlier factory. An empty one makes CreateDC and CreateIC fail for every driver but
// "DISPLAY".
void set_printer_factory(PrinterFactory factory) { printer_factory() = std::move(factory); }

}  // namespace win16::gdi

using namespace win16;
using namespace win16::gdi;

// ---------------------------------------------------------------------------------------
// Creation and deletion

static HDC open_dc(LPCSTR driver, LPCSTR device, LPCSTR output, LPCVOID init, DcKind kind) {
    // The driver name is compared without regard to case. CreateDC passes Printer as the kind for
    // any driver, so it is changed to Display here, while Information is kept.
    if (driver && strcasecmp(driver, "DISPLAY") == 0)
        return create_dc(kind == DcKind::Information ? kind : DcKind::Display, screen_target());
    if (!driver || !printer_factory()) return HDC();
    // The factory receives the requested kind, so it can tell an information context from a DC
    // that will print.
    auto target = printer_factory()(driver, device, output, init, kind);
    if (!target) return HDC();
    return create_dc(kind == DcKind::Information ? kind : DcKind::Printer, std::move(target));
}

HDC CreateDC(LPCSTR lpszDriver, LPCSTR lpszDevice, LPCSTR lpszOutput, LPCVOID lpvInitData) {
    return open_dc(lpszDriver, lpszDevice, lpszOutput, lpvInitData, DcKind::Printer);
}

HDC CreateIC(LPCSTR lpszDriver, LPCSTR lpszDevice, LPCSTR lpszOutput, LPCVOID lpvInitData) {
    return open_dc(lpszDriver, lpszDevice, lpszOutput, lpvInitData, DcKind::Information);
}

HDC CreateCompatibleDC(HDC hdc) {
    // A null hdc means compatible with the screen, but a non-null handle that is not a DC fails.
    // The caps are copied into the new target, so the source DC may be deleted first.
    DeviceCaps caps = Screen::instance().caps();
    if (hdc) {
        DeviceContext* d = dc(hdc);
        if (!d) return HDC();
        caps = d->caps();
    }
    return create_dc(DcKind::Memory, std::make_unique<MemoryTarget>(caps));
}

BOOL DeleteDC(HDC hdc) { return destroy_dc(hdc); }

INT SaveDC(HDC hdc) {
    DeviceContext* d = dc(hdc);
    if (!d) return 0;
    d->m_saved.push_back(d->m_state);
    // The saved copy needs holds of its own, because selecting another object in the DC later
    // releases the hold of the current state.
    hold_state(d->m_state);
    // Levels count from 1, so the result can be passed to RestoreDC as it is, and 0 is left to
    // mean failure.
    return INT(d->m_saved.size());
}

BOOL RestoreDC(HDC hdc, INT nSavedDC) {
    DeviceContext* d = dc(hdc);
    if (!d) return FALSE;
    // A negative number counts back from the newest level: with three saved, -1 gives 3 - 1 + 1 =
    // 3 and -3 gives 1. Zero and anything out of range fail with the DC unchanged.
    int level = nSavedDC < 0 ? int(d->m_saved.size()) + nSavedDC + 1 : nSavedDC;
    if (level < 1 || level > int(d->m_saved.size())) return FALSE;
    // Copied out because the resize below destroys this level along with all newer ones. Restoring
    // level 2 of 4 leaves only level 1.
    DcState restored = d->m_saved[size_t(level - 1)];
    for (size_t i = size_t(level - 1); i < d->m_saved.size(); ++i) let_go_state(d->m_saved[i]);
    d->m_saved.resize(size_t(level - 1));
    // The outgoing bitmap gives up its mark before the restored one is marked, so the order also
    // works when both are the same bitmap.
    if (BitmapObject* b = bitmap(d->m_state.bitmap); b && b->m_dc == hdc.value) b->m_dc = 0;
    // Holding the restored objects before releasing the current ones keeps the count of an object
    // found in both states from dipping in between.
    hold_state(restored);
    let_go_state(d->m_state);
    d->m_state = std::move(restored);
    if (BitmapObject* b = bitmap(d->m_state.bitmap); b && !b->m_stock) b->m_dc = hdc.value;
    return TRUE;
}

INT GetDeviceCaps(HDC hdc, INT nIndex) {
    DeviceContext* d = dc(hdc);
    if (!d) return 0;
    DeviceCaps c = d->caps();
    if (d->kind() == DcKind::Memory) {
        // A memory DC answers for its device, except for the depth of the bitmap it holds.
        if (Surface* s = d->surface();
            s && s->format == PixelFormat::Mono1 && (nIndex == BITSPIXEL || nIndex == NUMCOLORS)) {
            return nIndex == BITSPIXEL ? 1 : 2;
        }
    }
    switch (nIndex) {
        case DRIVERVERSION: return 0x030A;
        case TECHNOLOGY: return c.technology;
        case HORZSIZE: return c.horz_size_mm;
        case VERTSIZE: return c.vert_size_mm;
        case HORZRES: return c.horz_res;
        case VERTRES: return c.vert_res;
        case BITSPIXEL: return c.bits_pixel;
        case PLANES: return c.planes;
        case NUMBRUSHES: return -1;
        case NUMPENS: return -1;
        case NUMFONTS: return 0;
        case NUMCOLORS: return c.num_colors;
        case CURVECAPS: return 0;
        case LINECAPS: return 0;
        case POLYGONALCAPS: return 0;
        case TEXTCAPS: return 0;
        case CLIPCAPS: return c.clip_caps;
        case RASTERCAPS: return c.raster_caps;
        case ASPECTX: return 10;
        case ASPECTY: return 10;
        // The diagonal of a 10 by 10 pixel, the square root of 200, cut to a whole number.
        case ASPECTXY: return 14;
        case LOGPIXELSX: return c.logpixels_x;
        case LOGPIXELSY: return c.logpixels_y;
        case SIZEPALETTE: return c.size_palette;
        case NUMRESERVED: return c.num_reserved;
        case COLORRES: return c.color_res;
        default: return 0;
    }
}

// A bad handle and an origin of (0, 0) both give 0.
DWORD GetDCOrg(HDC hdc) {
    DeviceContext* d = dc(hdc);
    if (!d) return 0;
    return pack(d->kind() == DcKind::Memory ? POINT{0, 0} : d->target().origin());
}

// ---------------------------------------------------------------------------------------
// Attributes

#define DC_ATTRIBUTE(Type, SetName, GetName, field, fail) \
    Type SetName(HDC hdc, Type value) {                   \
        DeviceContext* d = dc(hdc);                       \
        if (!d) return fail;                              \
        Type previous = d->m_state.field;                 \
        d->m_state.field = value;                         \
        return previous;                                  \
    }                                                     \
    Type GetName(HDC hdc) {                               \
        DeviceContext* d = dc(hdc);                       \
        return d ? d->m_state.field : fail;               \
    }

// Each line makes a setter that returns the previous value and a getter. Values are stored
// unchecked; palette flags in a colour stay in place until pixel_of() resolves them. For the text
// alignment the failure value 0 is also a valid setting, TA_LEFT | TA_TOP | TA_NOUPDATECP.
DC_ATTRIBUTE(COLORREF, SetBkColor, GetBkColor, bk_color, CLR_INVALID)
DC_ATTRIBUTE(COLORREF, SetTextColor, GetTextColor, text_color, CLR_INVALID)
DC_ATTRIBUTE(UINT, SetTextAlign, GetTextAlign, text_align, 0)
#undef DC_ATTRIBUTE

INT SetBkMode(HDC hdc, INT mode) {
    DeviceContext* d = dc(hdc);
    // An unknown mode returns 0 and leaves the current one in force; SetROP2 and SetStretchBltMode
    // reject values outside their ranges in the same way.
    if (!d || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    return std::exchange(d->m_state.bk_mode, mode);
}
INT GetBkMode(HDC hdc) {
    DeviceContext* d = dc(hdc);
    return d ? d->m_state.bk_mode : 0;
}
INT SetROP2(HDC hdc, INT mode) {
    DeviceContext* d = dc(hdc);
    if (!d || mode < R2_BLACK || mode > R2_WHITE) return 0;
    return std::exchange(d->m_state.rop2, mode);
}
INT GetROP2(HDC hdc) {
    DeviceContext* d = dc(hdc);
    return d ? d->m_state.rop2 : 0;
}
INT SetStretchBltMode(HDC hdc, INT mode) {
    DeviceContext* d = dc(hdc);
    if (!d || mode < BLACKONWHITE || mode > COLORONCOLOR) return 0;
    return std::exchange(d->m_state.stretch_mode, mode);
}
INT GetStretchBltMode(HDC hdc) {
    DeviceContext* d = dc(hdc);
    return d ? d->m_state.stretch_mode : 0;
}

// ---------------------------------------------------------------------------------------
// Mapping

static int units_per_inch(INT mode) {
    switch (mode) {
        case MM_LOMETRIC: return 254;
        case MM_HIMETRIC: return 2540;
        case MM_LOENGLISH: return 100;
        case MM_HIENGLISH: return 1000;
        case MM_TWIPS: return 1440;
        default: return 0;
    }
}

// MM_ISOTROPIC: shrinks the viewport extent so that one logical unit has the same size on
// both axes, keeping the signs.
static void fix_isotropic(DeviceContext& d) {
    DcState& s = d.m_state;
    if (s.map_mode != MM_ISOTROPIC || s.window_ext.x == 0 || s.window_ext.y == 0) return;
    // Compares the two scales, viewport over window, by cross-multiplying, which avoids fractions.
    // For window 100 x 100 and viewport 200 x -50, sx is 20000 and sy is 5000, so the x extent
    // shrinks to 100 * 50 / 100 = 50 and y stays at -50.
    int64_t sx = std::abs(int64_t(s.viewport_ext.x)) * std::abs(int64_t(s.window_ext.y));
    int64_t sy = std::abs(int64_t(s.viewport_ext.y)) * std::abs(int64_t(s.window_ext.x));
    if (sx > sy) {
        int32_t v = int32_t(std::abs(int64_t(s.window_ext.x)) * std::abs(int64_t(s.viewport_ext.y)) /
                            std::abs(int64_t(s.window_ext.y)));
        s.viewport_ext.x = clamp16(s.viewport_ext.x < 0 ? -v : v);
    } else if (sy > sx) {
        int32_t v = int32_t(std::abs(int64_t(s.window_ext.y)) * std::abs(int64_t(s.viewport_ext.x)) /
                            std::abs(int64_t(s.window_ext.x)));
        s.viewport_ext.y = clamp16(s.viewport_ext.y < 0 ? -v : v);
    }
}

INT SetMapMode(HDC hdc, INT mode) {
    DeviceContext* d = dc(hdc);
    if (!d || mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
    DcState& s = d->m_state;
    INT previous = std::exchange(s.map_mode, mode);
    if (mode == MM_TEXT) {
        s.window_ext = s.viewport_ext = {1, 1};
    } else if (int upi = units_per_inch(mode)) {
        DeviceCaps c = d->caps();
        // One inch of logical units maps to one inch of pixels. The negative y extent makes
        // logical y grow upwards. The origins are not touched by a mode change.
        s.window_ext = {INT(upi), INT(upi)};
        s.viewport_ext = {c.logpixels_x, INT(-c.logpixels_y)};
    } else {
        // Both remaining modes keep the extents already set; the call changes them only for
        // MM_ISOTROPIC.
        fix_isotropic(*d);
    }
    return previous;
}

INT GetMapMode(HDC hdc) {
    DeviceContext* d = dc(hdc);
    return d ? d->m_state.map_mode : 0;
}

// Shared by the origin and extent setters; field picks the point, and the packed previous value is
// returned. The modes with fixed extents ignore an extent call and report the extent in force, and
// a zero extent is refused because the mapping divides by it.
static DWORD set_point(HDC hdc, POINT DcState::*field, INT x, INT y, bool extent, bool offset) {
    DeviceContext* d = dc(hdc);
    if (!d) return 0;
    DcState& s = d->m_state;
    POINT previous = s.*field;
    if (extent) {
        if (s.map_mode != MM_ISOTROPIC && s.map_mode != MM_ANISOTROPIC) return pack(previous);
        if (x == 0 || y == 0) return 0;
    }
    s.*field = offset ? POINT{clamp16(previous.x + x), clamp16(previous.y + y)} : POINT{x, y};
    // Either extent can upset the isotropic fit. The fit only ever reduces the viewport extent, so
    // a window extent set last cannot win back viewport size lost earlier.
    if (extent) fix_isotropic(*d);
    return pack(previous);
}

static DWORD get_point(HDC hdc, POINT DcState::*field) {
    DeviceContext* d = dc(hdc);
    return d ? pack(d->m_state.*field) : 0;
}

DWORD SetWindowOrg(HDC hdc, INT x, INT y) { return set_point(hdc, &DcState::window_org, x, y, false, false); }
DWORD GetWindowOrg(HDC hdc) { return get_point(hdc, &DcState::window_org); }
DWORD SetWindowExt(HDC hdc, INT x, INT y) { return set_point(hdc, &DcState::window_ext, x, y, true, false); }
DWORD GetWindowExt(HDC hdc) { return get_point(hdc, &DcState::window_ext); }
DWORD SetViewportOrg(HDC hdc, INT x, INT y) { return set_point(hdc, &DcState::viewport_org, x, y, false, false); }
DWORD GetViewportOrg(HDC hdc) { return get_point(hdc, &DcState::viewport_org); }
DWORD SetViewportExt(HDC hdc, INT x, INT y) { return set_point(hdc, &DcState::viewport_ext, x, y, true, false); }
DWORD GetViewportExt(HDC hdc) { return get_point(hdc, &DcState::viewport_ext); }
DWORD OffsetWindowOrg(HDC hdc, INT dx, INT dy) { return set_point(hdc, &DcState::window_org, dx, dy, false, true); }
DWORD OffsetViewportOrg(HDC hdc, INT dx, INT dy) { return set_point(hdc, &DcState::viewport_org, dx, dy, false, true); }

BOOL LPtoDP(HDC hdc, LPPOINT lppt, INT cPoints) {
    DeviceContext* d = dc(hdc);
    if (!d || !lppt || cPoints < 0) return FALSE;
    // Points are converted in place; a count of zero succeeds without touching the array.
    for (INT i = 0; i < cPoints; ++i) lppt[i] = d->to_device(lppt[i].x, lppt[i].y);
    return TRUE;
}

BOOL DPtoLP(HDC hdc, LPPOINT lppt, INT cPoints) {
    DeviceContext* d = dc(hdc);
    if (!d || !lppt || cPoints < 0) return FALSE;
    for (INT i = 0; i < cPoints; ++i) lppt[i] = d->to_logical(lppt[i].x, lppt[i].y);
    return TRUE;
}

// ---------------------------------------------------------------------------------------
// Selecting objects

template <class H>
static H swap_object(HDC hdc, H DcState::*field, H h) {
    DeviceContext* d = dc(hdc);
    if (!d || !h) return H();
    H previous = d->m_state.*field;
    // The new object is held before the old one is released, so selecting the same object again
    // never takes its count to zero.
    hold(h);
    let_go(previous);
    d->m_state.*field = h;
    return previous;
}

HPEN SelectObject(HDC hdc, HPEN h) { return pen(h) ? swap_object(hdc, &DcState::pen, h) : HPEN(); }
HBRUSH SelectObject(HDC hdc, HBRUSH h) { return brush(h) ? swap_object(hdc, &DcState::brush, h) : HBRUSH(); }
HFONT SelectObject(HDC hdc, HFONT h) { return font_object(h) ? swap_object(hdc, &DcState::font, h) : HFONT(); }

HBITMAP SelectObject(HDC hdc, HBITMAP h) {
    DeviceContext* d = dc(hdc);
    BitmapObject* b = bitmap(h);
    if (!d || !b || d->kind() != DcKind::Memory) return HBITMAP();
    // An ordinary bitmap can be in one DC at a time, recorded in m_dc. Stock bitmaps are shared
    // between DCs and are never marked.
    if (!b->m_stock && b->m_dc != 0 && b->m_dc != hdc.value) return HBITMAP();
    HBITMAP previous = d->m_state.bitmap;
    // The mark is cleared before the new one is set, so reselecting the current bitmap ends with
    // it marked again.
    if (BitmapObject* old = bitmap(previous); old && old->m_dc == hdc.value) old->m_dc = 0;
    swap_object(hdc, &DcState::bitmap, h);
    if (!b->m_stock) b->m_dc = hdc.value;
    return previous;
}

INT SelectObject(HDC hdc, HRGN h) { return SelectClipRgn(hdc, h); }

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
    switch (HandleTable::instance().kind_of(h.value)) {
        case HandleKind::Pen: return SelectObject(hdc, HPEN(h.value));
        case HandleKind::Brush: return SelectObject(hdc, HBRUSH(h.value));
        case HandleKind::Font: return SelectObject(hdc, HFONT(h.value));
        case HandleKind::Bitmap: return SelectObject(hdc, HBITMAP(h.value));
        // A region selection yields the clip complexity rather than a previous object, so the
        // value wrapped here is a number and not a handle to select back.
        case HandleKind::Region: return HGDIOBJ(uint16_t(SelectObject(hdc, HRGN(h.value))));
        case HandleKind::Palette: return SelectPalette(hdc, HPALETTE(h.value), FALSE);
        default: return HGDIOBJ();
    }
}

// ---------------------------------------------------------------------------------------
// Palettes in a DC

HPALETTE SelectPalette(HDC hdc, HPALETTE hpal, BOOL bForceBackground) {
    DeviceContext* d = dc(hdc);
    if (!d || !palette(hpal)) return HPALETTE();
    HPALETTE previous = swap_object(hdc, &DcState::palette, hpal);
    // The flag is part of DcState, so SaveDC and RestoreDC carry it with the palette. Nothing is
    // realized until RealizePalette is called.
    d->m_state.force_background = bForceBackground != FALSE;
    return previous;
}

UINT RealizePalette(HDC hdc) {
    DeviceContext* d = dc(hdc);
    if (!d) return 0;
    const Surface* s = d->geometry();
    // Only 8-bit surfaces take part in realization. Asking geometry() avoids making a printer page
    // produce its pixels just for this check.
    if (!s || s->format != PixelFormat::Index8) return 0;
    bool foreground = !d->m_state.force_background && d->kind() != DcKind::Memory && d->target().is_active();
    return SystemPalette::instance().realize(*d->selected_palette(),
                                             foreground ? Realization::Foreground : Realization::Background, hdc);
}

// ---------------------------------------------------------------------------------------
// Clipping

static INT clip_result(DeviceContext& d) { return INT(d.effective_clip().complexity()); }

INT SelectClipRgn(HDC hdc, HRGN hrgn) {
    DeviceContext* d = dc(hdc);
    if (!d) return ERROR;
    if (!hrgn) {
        d->m_state.clip.reset();
    } else {
        RegionObject* r = region(hrgn);
        if (!r) return ERROR;
        // The DC keeps a Region of its own and takes no hold on the handle. A bad handle returns
        // above, before the old clip is changed.
        d->m_state.clip = r->m_region;
    }
    return clip_result(*d);
}

// The DC's clip region, or the whole device when it has none, in device coordinates.
static Region current_clip(DeviceContext& d) {
    if (d.m_state.clip) return *d.m_state.clip;
    const Surface* s = d.geometry();
    int32_t w = s ? s->width : d.caps().horz_res, h = s ? s->height : d.caps().vert_res;
    POINT o = d.kind() == DcKind::Memory ? POINT{0, 0} : d.target().origin();
    // The surface bounds moved into device coordinates: a 640 x 480 surface with the origin at
    // (100, 50) gives (-100, -50)-(540, 430).
    return Region(IRect{-o.x, -o.y, w - o.x, h - o.y});
}

// Like surface_rect() but without the origin, because the clip region is stored in device
// coordinates.
static IRect device_rect(DeviceContext& d, INT l, INT t, INT r, INT b) {
    POINT a = d.to_device(l, t), c = d.to_device(r, b);
    return {std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)};
}

INT IntersectClipRect(HDC hdc, INT l, INT t, INT r, INT b) {
    DeviceContext* d = dc(hdc);
    if (!d) return ERROR;
    d->m_state.clip = Region::combine(current_clip(*d), Region(device_rect(*d, l, t, r, b)), Region::Op::And);
    return clip_result(*d);
}

INT ExcludeClipRect(HDC hdc, INT l, INT t, INT r, INT b) {
    DeviceContext* d = dc(hdc);
    if (!d) return ERROR;
    // Starting from current_clip() gives a DC without a clip region something to subtract from;
    // afterwards it has an explicit one.
    d->m_state.clip = Region::combine(current_clip(*d), Region(device_rect(*d, l, t, r, b)), Region::Op::Diff);
    return clip_result(*d);
}

INT OffsetClipRgn(HDC hdc, INT dx, INT dy) {
    DeviceContext* d = dc(hdc);
    if (!d) return ERROR;
    // The offsets are logical distances, so a flipped axis reverses the move. Without a clip
    // region nothing moves, but the complexity is still returned.
    if (d->m_state.clip) d->m_state.clip->offset(d->to_device_dx(dx), d->to_device_dy(dy));
    return clip_result(*d);
}

INT GetClipBox(HDC hdc, LPRECT lprc) {
    DeviceContext* d = dc(hdc);
    if (!d || !lprc) return ERROR;
    Region clip = d->effective_clip();
    IRect b = clip.bounds();
    POINT o = d->kind() == DcKind::Memory ? POINT{0, 0} : d->target().origin();
    // An empty clip is answered before the mapping, which would otherwise move the empty box away
    // from zero by the origins.
    if (clip.empty()) {
        *lprc = RECT{0, 0, 0, 0};
        return NULLREGION;
    }
    // Goes from surface to device by taking off the origin, then to logical units. The corners are
    // sorted again because a negative extent swaps them.
    POINT p = d->to_logical(clamp16(b.left - o.x), clamp16(b.top - o.y));
    POINT q = d->to_logical(clamp16(b.right - o.x), clamp16(b.bottom - o.y));
    *lprc = RECT{std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y)};
    return INT(clip.complexity());
}

BOOL RectVisible(HDC hdc, LPCRECT lprc) {
    DeviceContext* d = dc(hdc);
    if (!d || !lprc) return FALSE;
    IRect r = d->surface_rect(lprc->left, lprc->top, lprc->right, lprc->bottom);
    return d->effective_clip().intersects(r) ? TRUE : FALSE;
}

BOOL PtVisible(HDC hdc, INT x, INT y) {
    DeviceContext* d = dc(hdc);
    if (!d) return FALSE;
    // A rectangle with both corners at the same point serves to map it; its left and top are the
    // point in surface coordinates.
    IRect r = d->surface_rect(x, y, x, y);
    return d->effective_clip().contains(r.left, r.top) ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------------------
// Escapes

INT Escape(HDC hdc, INT nEscape, INT cbInput, LPCSTR lpszInData, LPVOID lpvOutData) {
    DeviceContext* d = dc(hdc);
    if (!d) return SP_ERROR;
    // The target decides what the escape does; one that does not override escape(), such as a
    // memory DC's, returns 0.
    return d->target().escape(hdc, nEscape, cbInput, lpszInData, lpvOutData);
}
