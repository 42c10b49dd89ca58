// The screen surface and its device capabilities.
#include "gdi/screen.h"

#include "kernel/settings.h"

namespace win16::gdi {

// Keeps the one screen surface, created on first use from the settings, and describes it to
// programs as a display device. reset() rebuilds the surface and the system palette together, so
// their formats agree. Palette changes and drawn rectangles are both passed on to the listener, if
// there is one.
Screen& Screen::instance() {
    static Screen screen;
    return screen;
}

Screen::Screen() { reset(); }

void Screen::reset() {
    const Settings& s = settings();
    PixelFormat format = s.screen_depth == 24 ? PixelFormat::Rgb24 : PixelFormat::Index8;
    m_surface = Surface(format, s.screen_width, s.screen_height, 4);
    SystemPalette::instance().reset(format == PixelFormat::Index8);
    // The listener is looked up at each call, so it can be set after this hook is installed.
    SystemPalette::instance().on_colours_changed = [this] {
        if (m_listener) m_listener->colours_changed();
    };
}

std::array<uint32_t, 256> Screen::system_colours() const {
    std::array<uint32_t, 256> out{};
    const auto& c = SystemPalette::instance().colours();
    // Packs each entry with red in bits 16 to 23, green in 8 to 15 and blue lowest.
    for (size_t i = 0; i < 256; ++i) out[i] = (uint32_t(red(c[i])) << 16) | (uint32_t(green(c[i])) << 8) | blue(c[i]);
    return out;
}

DeviceCaps Screen::caps() const {
    DeviceCaps caps;
    caps.technology = DT_RASDISPLAY;
    caps.horz_res = INT(m_surface.width);
    caps.vert_res = INT(m_surface.height);
    caps.logpixels_x = caps.logpixels_y = 96;
    // Pixels to millimetres at 96 per inch of 25.4 mm, multiplying first to keep precision: 640 *
    // 254 / 960 gives 169.
    caps.horz_size_mm = INT(int32_t(m_surface.width) * 254 / (96 * 10));
    caps.vert_size_mm = INT(int32_t(m_surface.height) * 254 / (96 * 10));
    caps.raster_caps = RC_BITBLT | RC_BITMAP64 | RC_GDI20_OUTPUT | RC_DI_BITMAP | RC_DIBTODEV | RC_BIGFONT |
                       RC_STRETCHBLT | RC_STRETCHDIB;
    if (m_surface.format == PixelFormat::Index8) {
        caps.bits_pixel = 8;
        caps.num_colors = 20;
        caps.size_palette = 256;
        caps.num_reserved = 20;
        caps.color_res = 18;
        // Only the indexed format announces a palette that programs can change.
        caps.raster_caps |= RC_PALETTE;
    } else {
        caps.bits_pixel = 24;
        caps.num_colors = -1;
        caps.size_palette = 0;
        caps.num_reserved = 0;
        caps.color_res = 24;
    }
    return caps;
}

void Screen::damaged(const IRect& rect) {
    if (m_listener && !rect.empty()) m_listener->damaged(rect);
}

std::unique_ptr<DcTarget> screen_target() { return std::make_unique<ScreenTarget>(); }

}  // namespace win16::gdi
