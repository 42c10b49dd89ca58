// The screen: one surface for the whole display, as the host presents it.
//
// Its size and depth come from the WIN16_SCREEN setting.  At depth 8 the surface holds
// system-palette indices (the host converts through system_colours() when it presents, so
// an animated palette changes the picture without a repaint); at depth 24 it holds RGB.
//
// For the host and the window manager: surface() (pixels, stride, depth), system_colours(),
// and one listener told of every dirty rectangle and of every change of the colours.
#pragma once

#include <array>
#include <cstdint>

#include "gdi/dc.h"
#include "gdi/surface.h"

namespace win16::gdi {

class ScreenListener {
public:
    virtual ~ScreenListener() = default;
    virtual void damaged(const IRect& rect) = 0;  // screen coordinates
    virtual void colours_changed() = 0;           // present everything again
};

class Screen {
public:
    static Screen& instance();

    // Rebuilds the screen from the current settings: black, default palette (tests).
    void reset();

    Surface& surface() { return m_surface; }
    int32_t width() const { return m_surface.width; }
    int32_t height() const { return m_surface.height; }
    int depth() const { return bits_per_pixel(m_surface.format); }
    // The colour of each index as 0x00RRGGBB (the host's order), from the system palette.
    std::array<uint32_t, 256> system_colours() const;
    DeviceCaps caps() const;

    void set_listener(ScreenListener* listener) { m_listener = listener; }
    void damaged(const IRect& rect);

private:
    Screen();
    Surface m_surface;
    ScreenListener* m_listener = nullptr;
};

// A screen target for the window manager to derive from: the whole screen, origin (0, 0).
class ScreenTarget : public DcTarget {
public:
    Surface* surface() override { return &Screen::instance().surface(); }
    DeviceCaps caps() const override { return Screen::instance().caps(); }
    void damaged(const IRect& rect) override { Screen::instance().damaged(rect); }
};

}  // namespace win16::gdi
