// The palette calls of the API over gdi/palette.h.
#include <algorithm>

#include "gdi/dc.h"
#include "gdi/screen.h"

using namespace win16;
using namespace win16::gdi;

HPALETTE CreatePalette(const LOGPALETTE* lp) {
    if (!lp || lp->palVersion != 0x300) return HPALETTE();
    return make_palette(lp->palPalEntry, lp->palNumEntries);
}

UINT GetPaletteEntries(HPALETTE hpal, UINT start, UINT count, LPPALETTEENTRY out) {
    PaletteObject* p = palette(hpal);
    if (!p) return 0;
    size_t n = p->m_entries.size();
    if (!out) return UINT(n);
    if (start >= n) return 0;
    UINT c = UINT(std::min<size_t>(count, n - start));
    std::copy_n(p->m_entries.begin() + start, c, out);
    return c;
}

UINT SetPaletteEntries(HPALETTE hpal, UINT start, UINT count, const PALETTEENTRY* in) {
    PaletteObject* p = palette(hpal);
    if (!p || !in || p->m_stock || start >= p->m_entries.size()) return 0;
    UINT c = UINT(std::min<size_t>(count, p->m_entries.size() - start));
    std::copy_n(in, c, p->m_entries.begin() + start);
    p->entries_changed();
    return c;
}

void AnimatePalette(HPALETTE hpal, UINT start, UINT count, const PALETTEENTRY* in) {
    PaletteObject* p = palette(hpal);
    if (!p || !in || p->m_stock || start >= p->m_entries.size()) return;
    UINT c = UINT(std::min<size_t>(count, p->m_entries.size() - start));
    bool any = false;
    for (UINT i = 0; i < c; ++i) {
        PALETTEENTRY& e = p->m_entries[start + i];
        if (!(e.peFlags & PC_RESERVED)) continue;  // only reserved entries animate
        e.peRed = in[i].peRed;
        e.peGreen = in[i].peGreen;
        e.peBlue = in[i].peBlue;
        any = true;
    }
    if (!any) return;
    p->entries_changed();
    SystemPalette::instance().animate(*p, start, c);
}

BOOL ResizePalette(HPALETTE hpal, UINT count) {
    PaletteObject* p = palette(hpal);
    if (!p || p->m_stock || count == 0) return FALSE;
    p->m_entries.resize(count, PALETTEENTRY{0, 0, 0, 0});
    p->m_mapping.clear();
    p->entries_changed();
    return TRUE;
}

UINT GetNearestPaletteIndex(HPALETTE hpal, COLORREF c) {
    PaletteObject* p = palette(hpal);
    if (!p || p->m_entries.empty()) return 0;
    return p->nearest_exact(c & 0xFFFFFF);
}

UINT GetSystemPaletteEntries(HDC hdc, UINT start, UINT count, LPPALETTEENTRY out) {
    DeviceContext* d = dc(hdc);
    if (!d) return 0;
    if (!out) return 256;
    if (start >= 256) return 0;
    UINT c = UINT(std::min<UINT>(count, UINT(256 - start)));
    const auto& colours = SystemPalette::instance().colours();
    for (UINT i = 0; i < c; ++i) {
        uint32_t v = colours[start + i];
        out[i] = PALETTEENTRY{red(v), green(v), blue(v), 0};
    }
    return c;
}

UINT SetSystemPaletteUse(HDC hdc, UINT use) {
    if (!dc(hdc)) return 0;
    return SystemPalette::instance().set_use(use);
}

UINT GetSystemPaletteUse(HDC hdc) { return dc(hdc) ? SystemPalette::instance().use() : 0; }

// Remaps the DC's visible pixels from the colours they showed before the latest change of
// the system palette to the nearest entries of the system palette as it is now.
INT UpdateColors(HDC hdc) {
    DeviceContext* d = dc(hdc);
    if (!d) return FALSE;
    Surface* s = d->surface();
    if (!s || s->format != PixelFormat::Index8 || !SystemPalette::instance().managed()) return TRUE;
    SystemPalette& sys = SystemPalette::instance();
    // The colours the pixels were drawn in, which other programs' palettes may have changed
    // since: the system palette after the last realization of the DC's palette, or, when
    // that realization is what changed it last, as it was at the realization before.
    PaletteObject* selected = d->selected_palette();
    const auto& before = !selected || !selected->m_realized       ? sys.previous_colours()
                         : selected->m_system_at == sys.colours() ? selected->m_system_before
                                                                  : selected->m_system_at;
    const auto& now = sys.colours();
    std::array<uint8_t, 256> remap{};
    for (size_t i = 0; i < 256; ++i)
        remap[i] = before[i] == now[i] ? uint8_t(i) : uint8_t(nearest_index(now, before[i]));
    Region clip = d->effective_clip();
    for (const IRect& r : clip.rects())
        for (int32_t y = r.top; y < r.bottom; ++y) {
            uint8_t* row = s->row(y);
            for (int32_t x = r.left; x < r.right; ++x) row[x] = remap[row[x]];
        }
    d->end_draw(clip.bounds());
    return TRUE;
}
