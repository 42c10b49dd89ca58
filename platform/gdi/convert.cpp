// Colour conversion between surface formats.
#include "gdi/convert.h"

namespace win16::gdi {

namespace {

const InverseColourMap& statics_map() {
    static InverseColourMap map;
    static uint32_t built_for = 0;
    SystemPalette& sys = SystemPalette::instance();
    if (!map.built() || built_for != sys.version()) {
        std::vector<uint32_t> colours;
        std::vector<uint16_t> values;
        for (int i = 0; i < 256; ++i) {
            if (!sys.is_static(i)) continue;
            colours.push_back(sys.colours()[size_t(i)]);
            values.push_back(uint16_t(i));
        }
        map.build(colours, values);
        built_for = sys.version();
    }
    return map;
}

const InverseColourMap& standard_map() {
    static InverseColourMap map;
    if (!map.built()) {
        std::vector<uint16_t> values(16);
        for (uint16_t i = 0; i < 16; ++i) values[i] = i;
        map.build(kStandardColours, values);
    }
    return map;
}

}  // namespace

PixelMapper::PixelMapper(DeviceContext& dest) {
    Surface* s = dest.surface();
    m_format = s ? s->format : PixelFormat::Rgb24;
    if (m_format == PixelFormat::Index4) m_standard = &standard_map();
    if (m_format == PixelFormat::Index8) {
        PaletteObject* pal = dest.selected_palette();
        SystemPalette& sys = SystemPalette::instance();
        if (pal->m_stock || !sys.managed() || pal->m_entries.empty()) {
            m_statics = &statics_map();
        } else {
            m_palette = pal;
            m_system.resize(pal->m_entries.size());
            for (size_t i = 0; i < m_system.size(); ++i) m_system[i] = sys.system_index(*pal, uint16_t(i));
        }
    }
}

uint32_t colour_of_pixel(PixelFormat f, uint32_t pixel) {
    switch (f) {
        case PixelFormat::Mono1: return pixel ? 0xFFFFFF : 0;
        case PixelFormat::Index4: return kStandardColours[pixel & 0xF];
        case PixelFormat::Index8: return SystemPalette::instance().colours()[pixel & 0xFF];
        case PixelFormat::Rgb24: return pixel & 0xFFFFFF;
    }
    return 0;
}

Surface convert_area(const Surface& src, const IRect& rect, DeviceContext* src_dc,
                     DeviceContext& dest_dc, const PixelMapper& mapper) {
    Surface out(mapper.format(), rect.right - rect.left, rect.bottom - rect.top, 4);
    IRect inside = intersect(rect, IRect{0, 0, src.width, src.height});
    if (inside.empty()) return out;
    PixelFormat to = mapper.format();
    // Per source value, when the source has at most 256 values: one table.
    std::vector<uint32_t> table;
    if (src.format != PixelFormat::Rgb24) {
        size_t n = size_t(pixel_mask(src.format)) + 1;
        table.resize(n);
        for (size_t v = 0; v < n; ++v) {
            if (src.format == PixelFormat::Mono1 && to != PixelFormat::Mono1)
                table[v] = dest_dc.pixel_of(v ? dest_dc.m_state.bk_color : dest_dc.m_state.text_color);
            else if (src.format == to)
                table[v] = uint32_t(v);
            else if (to == PixelFormat::Mono1 && src_dc)
                table[v] = uint32_t(v) == src_dc->pixel_of(src_dc->m_state.bk_color) ? 1 : 0;
            else
                table[v] = mapper.map(colour_of_pixel(src.format, uint32_t(v)));
        }
    }
    uint32_t mono_bk = 0;
    if (src.format == PixelFormat::Rgb24 && to == PixelFormat::Mono1 && src_dc)
        mono_bk = src_dc->pixel_of(src_dc->m_state.bk_color);
    for (int32_t y = inside.top; y < inside.bottom; ++y)
        for (int32_t x = inside.left; x < inside.right; ++x) {
            uint32_t v = src.get(x, y);
            uint32_t p;
            if (!table.empty()) p = table[v];
            else if (to == PixelFormat::Rgb24) p = v;
            else if (to == PixelFormat::Mono1 && src_dc) p = v == mono_bk ? 1 : 0;
            else p = mapper.map(v);
            out.put(x - rect.left, y - rect.top, p);
        }
    return out;
}

}  // namespace win16::gdi
