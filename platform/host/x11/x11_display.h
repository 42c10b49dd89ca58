// The X side of the X11 host: the connection, the host window and the image behind it.
//
// State (X11Display): the display, the window and its atoms, the image the screen is
// converted into (in shared memory when the server has MIT-SHM and attaching works, else a
// client buffer sent with XPutImage), the rectangles converted but not yet sent, and the
// cursors made so far.  present() converts a dirty rectangle into the image; flush() sends
// every pending rectangle at once (before the host waits), so a burst of presents costs one
// round of requests.  A shared image is not written while the server may still read it.
// At a scale the window and the image are that many times the screen's size each way, every
// screen pixel a block; the pending rectangles are in window pixels.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/x11/pixel_convert.h"
#include "host/x11/xlib.h"

namespace win16 {
struct DisplayMetrics;
}

namespace win16::host::x11 {

// The size and DPI of the X display named by DISPLAY (a connection opened and closed for
// it); false when there is none.
bool probe_display(DisplayMetrics& out);

class X11Display {
public:
    // Null with the reason in `error` when the display or its visual cannot be used.  The
    // window shows each pixel of the `width` x `height` screen as a `scale` x `scale` block
    // (0: chosen from the display's DPI).
    static std::unique_ptr<X11Display> open(int width, int height, int scale, std::string& error);
    ~X11Display();
    X11Display(const X11Display&) = delete;
    X11Display& operator=(const X11Display&) = delete;

    Display* display() const { return m_dpy; }
    Window window() const { return m_window; }
    Atom wm_protocols() const { return m_wm_protocols; }
    Atom wm_delete_window() const { return m_wm_delete_window; }
    bool uses_shared_memory() const { return m_shm_attached; }
    int scale() const { return m_scale; }

    void present(const DirtyRect& dirty, const ScreenImage& screen);
    // Shows an exposed part again from the image (the screen is not asked).
    void expose(const DirtyRect& area);
    void flush();
    void sync();
    void set_cursor(const CursorImage& image);
    // WM_NAME and WM_ICON_NAME in Latin-1, _NET_WM_NAME and _NET_WM_ICON_NAME in UTF-8.
    void set_title(const std::string& title);

private:
    X11Display() = default;
    bool create_window(int width, int height, std::string& error);
    bool create_image(int width, int height, std::string& error);
    void destroy_image();
    void add_pending(const DirtyRect& r);
    Cursor font_cursor(PointerShape shape);
    Cursor pixmap_cursor(const CursorImage& image);

    Display* m_dpy = nullptr;
    int m_screen = 0;
    Visual* m_visual = nullptr;
    int m_depth = 0;
    Colormap m_colormap = 0;
    Window m_window = 0;
    GC m_gc = nullptr;
    Atom m_wm_protocols = 0;
    Atom m_wm_delete_window = 0;

    XImage* m_image = nullptr;
    int m_width = 0;  // the screen's size; the window and image are m_scale times that
    int m_height = 0;
    int m_scale = 1;
    XShmSegmentInfo m_shm{};
    bool m_shm_attached = false;
    bool m_shm_busy = false;     // a shared put was sent and may not be done yet
    std::vector<char> m_buffer;  // the pixels when there is no shared memory
    std::unique_ptr<PixelConverter> m_converter;
    std::vector<DirtyRect> m_pending;

    std::map<PointerShape, Cursor> m_font_cursors;
    Cursor m_custom_cursor = 0;  // the last pixmap cursor, freed when replaced
};

}  // namespace win16::host::x11
