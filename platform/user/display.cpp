// Window device contexts, presenting the screen to the host, and the palette messages.
//
// A window DC draws on the screen surface through WindowDcTarget: its origin is the
// window's client (or whole-window) corner and its visible region is recomputed on every
// drawing call from the window tree, so a DC kept across a move still draws right.
// Everything drawn is collected as dirty rectangles and presented to the host when the
// queue is about to wait, when painting ends, and when the test driver looks.
#include "user/display.h"

#include "gdi/palette.h"
#include "gdi/screen.h"
#include "host/host.h"

namespace win16 {
namespace {

class WindowDcTarget final : public gdi::ScreenTarget {
public:
    WindowDcTarget(HWND hwnd, Area area, const RectList* extra) : m_hwnd(hwnd), m_area(area) {
        if (extra) {
            m_extra = *extra;
            m_has_extra = true;
        }
    }

    POINT origin() const override {
        Window* w = window_from(m_hwnd);
        if (!w) return POINT{0, 0};
        return m_area == Area::Client ? POINT{w->m_client.left, w->m_client.top} : POINT{w->m_rect.left, w->m_rect.top};
    }

    const gdi::Region* visible_region() const override {
        Window* w = window_from(m_hwnd);
        RectList v = w ? visible_region_of(w) : RectList();
        if (m_has_extra) v.intersect(m_extra);
        m_visible = to_region(v);
        return &m_visible;
    }

    bool is_active() const override {
        HWND top = top_level_of(m_hwnd);
        return top && top == GetActiveWindow();
    }

    HWND hwnd() const { return m_hwnd; }

private:
    RectList visible_region_of(Window* w) const { return win16::visible_region(w, m_area); }

    HWND m_hwnd;
    Area m_area;
    RectList m_extra;
    bool m_has_extra = false;
    mutable gdi::Region m_visible;
};

struct DisplayState : gdi::ScreenListener {
    RectList m_dirty;
    bool m_everything = false;
    bool m_installed_listener = false;
    int m_palette_depth = 0;
    std::string m_title;  // what the host window was last titled

    void damaged(const gdi::IRect& r) override {
        m_dirty.add(RECT{static_cast<INT>(r.left), static_cast<INT>(r.top), static_cast<INT>(r.right),
                         static_cast<INT>(r.bottom)});
        if (m_dirty.rects().size() > 64) {
            RECT b = m_dirty.bounds();
            m_dirty.clear();
            m_dirty.add(b);
        }
    }
    void colours_changed() override { m_everything = true; }
};

DisplayState& state() {
    static DisplayState s;
    return s;
}

void broadcast_palette(UINT msg, HDC hdc) {
    DisplayState& s = state();
    if (s.m_palette_depth > 4) return;  // background realizations answering each other
    ++s.m_palette_depth;
    HWND source = window_of_dc(hdc);
    HWND source_top = source ? top_level_of(source) : HWND();
    for (HWND top : top_level_windows())
        if (IsWindow(top)) SendMessage(top, msg, source_top.value, 0);
    --s.m_palette_depth;
}

}  // namespace

gdi::Region to_region(const RectList& list) {
    gdi::Region r;
    for (const RECT& rc : list.rects())
        r = gdi::Region::combine(r, gdi::Region(gdi::IRect{rc.left, rc.top, rc.right, rc.bottom}), gdi::Region::Op::Or);
    return r;
}

RectList to_rect_list(const gdi::Region& region) {
    RectList out;
    for (const gdi::IRect& r : region.rects())
        out.add(RECT{static_cast<INT>(r.left), static_cast<INT>(r.top), static_cast<INT>(r.right),
                     static_cast<INT>(r.bottom)});
    return out;
}

void broadcast_palette_released() { broadcast_palette(WM_PALETTECHANGED, HDC()); }

void install_display_hooks() {
    DisplayState& s = state();
    gdi::Screen::instance().set_listener(&s);
    gdi::SystemPalette& pal = gdi::SystemPalette::instance();
    pal.on_changing = [](HDC hdc) { broadcast_palette(WM_PALETTEISCHANGING, hdc); };
    pal.on_changed = [](HDC hdc) { broadcast_palette(WM_PALETTECHANGED, hdc); };
}

HDC window_dc(HWND hwnd, Area area, const RectList* extra_clip) {
    if (!IsWindow(hwnd)) return HDC();
    return gdi::create_dc(gdi::DcKind::Display, std::make_unique<WindowDcTarget>(hwnd, area, extra_clip));
}

HWND window_of_dc(HDC hdc) {
    gdi::DeviceContext* d = gdi::dc(hdc);
    if (!d) return HWND();
    auto* t = dynamic_cast<WindowDcTarget*>(&d->target());
    return t ? t->hwnd() : HWND();
}

// The host window is titled, as a task list names a program, with the caption of the active
// window's owner at the top of its chain (a dialog does not rename it).  A new caption or
// activation redraws a caption, so this is checked whenever the screen has changed.
void retitle_host(DisplayState& s, host::Host& h) {
    HWND top = top_level_of(GetActiveWindow());
    for (Window* w = window_from(top); w && w->m_owner; w = window_from(w->m_owner)) top = w->m_owner;
    Window* w = window_from(top);
    if (!w || w->m_text == s.m_title) return;
    s.m_title = w->m_text;
    h.set_title(s.m_title);
}

void flush_screen() {
    DisplayState& s = state();
    gdi::Screen& screen = gdi::Screen::instance();
    if (!s.m_everything && s.m_dirty.empty()) return;
    if (host::display_chosen()) retitle_host(s, host::current_host());
    std::array<uint32_t, 256> colours = screen.system_colours();
    host::ScreenImage image;
    image.pixels = screen.surface().pixels.data();
    image.stride = screen.surface().stride;
    image.width = screen.width();
    image.height = screen.height();
    image.depth = screen.depth();
    image.palette = colours.data();
    host::Host& h = host::current_host();
    if (s.m_everything) {
        h.present(host::DirtyRect{0, 0, image.width, image.height}, image);
    } else {
        for (const RECT& r : s.m_dirty.rects()) h.present(host::DirtyRect{r.left, r.top, r.right, r.bottom}, image);
    }
    s.m_dirty.clear();
    s.m_everything = false;
}

}  // namespace win16
