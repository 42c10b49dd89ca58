// The connection, the host window, the image and presenting; see x11_display.h.
#include "host/x11/x11_display.h"

#include <X11/Xatom.h>
#include <errno.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernel/settings.h"

namespace win16::host::x11 {
namespace {

// Set by the error handler while attaching shared memory: a server that cannot reach our
// segment (another machine, another namespace) answers with an error, not a crash.
bool g_attach_failed = false;

// Stands in for Xlib's default handler, which would end the process, just while create_image()
// attaches its segment.
int note_attach_error(Display*, XErrorEvent*) {
    g_attach_failed = true;
    return 0;
}

// Xlib must not get back from here.  The process ends at once: exit() would run the static
// destructors while other threads (a shared screen's tasks and scheduler) still wait on
// them, and never return.
int connection_lost(Display*) {
    std::fprintf(stderr, "win16: the connection to the X display was lost\n");
    std::fflush(nullptr);
    std::_Exit(1);
}

// The pending rectangles are merged into their bounds past this many.
constexpr size_t kMaxPending = 64;

// Cursor-font glyph of each built-in shape.
struct FontShape {
    PointerShape shape;
    unsigned glyph;
};
constexpr FontShape kFontShapes[] = {
    {PointerShape::Arrow, XC_left_ptr},
    {PointerShape::Wait, XC_watch},
    {PointerShape::Cross, XC_crosshair},
    {PointerShape::IBeam, XC_xterm},
    {PointerShape::UpArrow, XC_sb_up_arrow},
    {PointerShape::Size, XC_fleur},
    {PointerShape::SizeNWSE, XC_bottom_right_corner},
    {PointerShape::SizeNESW, XC_bottom_left_corner},
    {PointerShape::SizeWE, XC_sb_h_double_arrow},
    {PointerShape::SizeNS, XC_sb_v_double_arrow},
};

std::string program_name() {
    const char* name = ::program_invocation_short_name;  // glibc's, from <errno.h>
    // The result is never empty, which create_window() relies on when it capitalises the first
    // character in place.
    return name && *name ? name : "win16";
}

// The platform's 8-bit text is Latin-1 (Windows code page 1252 for 0x80-0x9F, shown here as
// Latin-1 too, as those have no meaning in a title).
std::string latin1_to_utf8(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // Codes from 0x80 up take two bytes: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 =
            // 0xA9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Xft.dpi from the resource database when the desktop set one, else the DPI of the screen's
// size in millimetres.
int display_dpi(Display* dpy) {
    // The string belongs to Xlib and must not be freed.
    if (const char* resources = XResourceManagerString(dpy)) {
        const char* at = std::strstr(resources, "Xft.dpi:");
        if (at) {
            // atoi skips the blanks after the colon and stops at the first character that is no
            // digit. Text that is no number gives 0 and falls through to the measured size.
            const int dpi = std::atoi(at + std::strlen("Xft.dpi:"));
            if (dpi > 0) return dpi;
        }
    }
    const int screen = DefaultScreen(dpy);
    const int mm = DisplayWidthMM(dpy, screen);
    // 254 / (mm * 10) is 25.4 mm to the inch in whole numbers: 1920 pixels over 508 mm give 487680
    // / 5080 = 96. A server that reports no width gets 96 as well.
    return mm > 0 ? static_cast<int>(DisplayWidth(dpy, screen) * 254 / (mm * 10)) : 96;
}

}  // namespace

// Uses a short connection of its own, closed before returning. `out` is written only on success.
bool probe_display(DisplayMetrics& out) {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return false;
    Display* dpy = XOpenDisplay(name);
    if (!dpy) return false;
    const int screen = DefaultScreen(dpy);
    out.width = DisplayWidth(dpy, screen);
    out.height = DisplayHeight(dpy, screen);
    out.dpi = display_dpi(dpy);
    XCloseDisplay(dpy);
    return true;
}

// Width and height are in the program's pixels; the window and the image are `scale` times as
// large. The window comes first because create_image() uses the visual and depth chosen with it.
// On an early return the destructor releases whatever had been made by then.
std::unique_ptr<X11Display> X11Display::open(int width, int height, int scale, std::string& error) {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) {
        error = "DISPLAY is not set";
        return nullptr;
    }
    std::unique_ptr<X11Display> d(new X11Display);
    d->m_dpy = XOpenDisplay(name);
    if (!d->m_dpy) {
        error = std::string("cannot open the X display \"") + name + "\"";
        return nullptr;
    }
    // The handler is process-wide, not tied to this display.
    XSetIOErrorHandler(connection_lost);
    d->m_screen = DefaultScreen(d->m_dpy);
    // A positive scale from the caller wins; otherwise the DPI decides.
    d->m_scale = scale > 0 ? scale : scale_for_dpi(display_dpi(d->m_dpy));
    if (!d->create_window(width * d->m_scale, height * d->m_scale, error)) return nullptr;
    if (!d->create_image(width, height, error)) return nullptr;
    // Mapping comes last, so no window appears when the image cannot be made.
    XMapRaised(d->m_dpy, d->m_window);
    XFlush(d->m_dpy);
    return d;
}

X11Display::~X11Display() {
    // Null when open() got no connection, and then there is nothing to release.
    if (!m_dpy) return;
    destroy_image();
    for (auto& [shape, cursor] : m_font_cursors) XFreeCursor(m_dpy, cursor);
    if (m_custom_cursor) XFreeCursor(m_dpy, m_custom_cursor);
    if (m_gc) XFreeGC(m_dpy, m_gc);
    if (m_window) XDestroyWindow(m_dpy, m_window);
    if (m_colormap) XFreeColormap(m_dpy, m_colormap);
    XCloseDisplay(m_dpy);
}

bool X11Display::create_window(int width, int height, std::string& error) {
    XVisualInfo info{};
    bool found = false;
    // The first match wins, so 24 bits is preferred. A compositing manager may read the spare byte
    // of a 32-bit visual as alpha, which makes that depth a second choice.
    for (int depth : {24, 32, 16, 15})
        if (XMatchVisualInfo(m_dpy, m_screen, depth, TrueColor, &info)) {
            found = true;
            break;
        }
    if (!found) {
        error = "the X display has no true-colour visual";
        return false;
    }
    m_visual = info.visual;
    m_depth = info.depth;
    Window root = RootWindow(m_dpy, m_screen);
    m_colormap = XCreateColormap(m_dpy, root, m_visual, AllocNone);

    // The visual may differ from the root's. A window then needs a colormap of its own visual and
    // an explicit border pixel, since the values inherited from the parent would make
    // XCreateWindow fail with BadMatch.
    XSetWindowAttributes attrs{};
    attrs.colormap = m_colormap;
    attrs.border_pixel = 0;
    attrs.background_pixel = 0;
    attrs.event_mask = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                       PointerMotionMask | FocusChangeMask | KeymapStateMask | StructureNotifyMask;
    m_window = XCreateWindow(m_dpy, root, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0, m_depth,
                             InputOutput, m_visual, CWColormap | CWBorderPixel | CWBackPixel | CWEventMask, &attrs);
    m_gc = XCreateGC(m_dpy, m_window, 0, nullptr);

    // The screen has one size: the window is not resizable.
    XSizeHints* hints = XAllocSizeHints();
    hints->flags = PMinSize | PMaxSize;
    hints->min_width = hints->max_width = width;
    hints->min_height = hints->max_height = height;
    XSetWMNormalHints(m_dpy, m_window, hints);
    XFree(hints);

    // Named after the program until a window of it is active: WM_CLASS is the program's
    // name and, capitalised, its class; _NET_WM_PID with WM_CLIENT_MACHINE say which
    // process on which machine it is.
    std::string name = program_name(), app_class = name;
    // The cast matters because toupper is undefined for negative char values other than EOF.
    app_class[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(app_class[0])));
    set_title(name);
    XClassHint* class_hint = XAllocClassHint();
    class_hint->res_name = name.data();
    class_hint->res_class = app_class.data();
    XSetClassHint(m_dpy, m_window, class_hint);
    XFree(class_hint);
    // Xlib takes 32-bit property data as an array of long, even where long has 64 bits, so a plain
    // int would be read past its end there.
    const long pid = static_cast<long>(::getpid());
    XChangeProperty(m_dpy, m_window, XInternAtom(m_dpy, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    char host_name[256] = {};
    // One byte less than the array is offered, so a name that was cut short still ends in a zero.
    if (::gethostname(host_name, sizeof host_name - 1) == 0) {
        XTextProperty machine{};
        char* list[] = {host_name};
        if (XStringListToTextProperty(list, 1, &machine)) {
            XSetWMClientMachine(m_dpy, m_window, &machine);
            XFree(machine.value);
        }
    }

    m_wm_protocols = XInternAtom(m_dpy, "WM_PROTOCOLS", False);
    m_wm_delete_window = XInternAtom(m_dpy, "WM_DELETE_WINDOW", False);
    // With this protocol set, the window manager sends a ClientMessage when the user closes the
    // window, instead of cutting the connection.
    XSetWMProtocols(m_dpy, m_window, &m_wm_delete_window, 1);

    XDefineCursor(m_dpy, m_window, font_cursor(PointerShape::Arrow));
    return true;
}

// The title is stored twice: as the 8-bit text for the older properties and as UTF-8 for the
// _NET_WM ones, which current window managers prefer.
void X11Display::set_title(const std::string& title) {
    XStoreName(m_dpy, m_window, title.c_str());
    XSetIconName(m_dpy, m_window, title.c_str());
    const std::string utf8 = latin1_to_utf8(title);
    const Atom utf8_string = XInternAtom(m_dpy, "UTF8_STRING", False);
    for (const char* property : {"_NET_WM_NAME", "_NET_WM_ICON_NAME"})
        XChangeProperty(m_dpy, m_window, XInternAtom(m_dpy, property, False), utf8_string, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
}

// Tries a shared memory segment first and falls back to m_buffer when any step of that fails.
// m_width and m_height keep the unscaled size, which present() compares with the incoming screen.
// An earlier image must have been destroyed before the call.
bool X11Display::create_image(int screen_width, int screen_height, std::string& error) {
    m_width = screen_width;
    m_height = screen_height;
    const int width = screen_width * m_scale, height = screen_height * m_scale;
    if (XShmQueryExtension(m_dpy)) {
        m_image = XShmCreateImage(m_dpy, m_visual, static_cast<unsigned>(m_depth), ZPixmap, nullptr, &m_shm,
                                  static_cast<unsigned>(width), static_cast<unsigned>(height));
        if (m_image) {
            // The size comes from bytes_per_line, which includes the padding Xlib puts after each
            // row.
            const size_t bytes = static_cast<size_t>(m_image->bytes_per_line) * static_cast<size_t>(height);
            m_shm.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
            // shmat reports failure as the address -1, not as null; a failed shmget is given the
            // same value so that one test covers both.
            void* at = m_shm.shmid >= 0 ? shmat(m_shm.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
            if (at != reinterpret_cast<void*>(-1)) {
                m_shm.shmaddr = m_image->data = static_cast<char*>(at);
                m_shm.readOnly = False;
                // Brings in errors of earlier requests while the previous handler is still set, so
                // they are not taken for a failed attach.
                XSync(m_dpy, False);
                g_attach_failed = false;
                auto previous = XSetErrorHandler(note_attach_error);
                int ok = XShmAttach(m_dpy, &m_shm);
                // XShmAttach only queues a request, and its result does not say whether the server
                // could map the segment. This round trip brings any error in before the handler is
                // put back.
                XSync(m_dpy, False);
                XSetErrorHandler(previous);
                if (ok && !g_attach_failed) m_shm_attached = true;
            }
            // Marked for removal now: it goes once both sides have let go, even after a crash.
            if (m_shm.shmid >= 0) shmctl(m_shm.shmid, IPC_RMID, nullptr);
            if (!m_shm_attached) {
                // Undoes the local mapping; with m_image null again, the plain image below is made
                // instead.
                if (m_shm.shmaddr) shmdt(m_shm.shmaddr);
                m_image->data = nullptr;
                XDestroyImage(m_image);
                m_image = nullptr;
                m_shm = XShmSegmentInfo{};
            }
        }
    }
    if (!m_image) {
        // A line length of 0 lets Xlib work it out from the width and the 32-bit padding. The
        // pixels are supplied afterwards, because the size of m_buffer depends on it.
        m_image = XCreateImage(m_dpy, m_visual, static_cast<unsigned>(m_depth), ZPixmap, 0, nullptr,
                               static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
        if (!m_image) {
            error = "cannot make an image for the X visual";
            return false;
        }
        m_buffer.assign(static_cast<size_t>(m_image->bytes_per_line) * static_cast<size_t>(height), 0);
        m_image->data = m_buffer.data();
    } else {
        // As in the branch above, the image starts as zeros, so an expose before the first present
        // shows the same pixel value as the window's background.
        std::memset(m_image->data, 0, static_cast<size_t>(m_image->bytes_per_line) * static_cast<size_t>(height));
    }

    PixelFormat format;
    // The masks come from the image where it has them, else from the visual.
    format.red_mask = static_cast<uint32_t>(m_image->red_mask ? m_image->red_mask : m_visual->red_mask);
    format.green_mask = static_cast<uint32_t>(m_image->green_mask ? m_image->green_mask : m_visual->green_mask);
    format.blue_mask = static_cast<uint32_t>(m_image->blue_mask ? m_image->blue_mask : m_visual->blue_mask);
    format.bytes_per_pixel = m_image->bits_per_pixel / 8;
    format.order = m_image->byte_order == LSBFirst ? ByteOrder::LittleEndian : ByteOrder::BigEndian;
    // The converter writes whole bytes for each pixel, and bits_per_pixel can differ from the
    // depth: a depth of 24 commonly takes 32 bits.
    if (m_image->bits_per_pixel % 8 != 0 || !format_supported(format)) {
        error = "the X visual's pixel layout (" + std::to_string(m_image->bits_per_pixel) +
                " bits a pixel) is not supported";
        destroy_image();
        return false;
    }
    m_converter = std::make_unique<PixelConverter>(format);
    return true;
}

void X11Display::destroy_image() {
    if (!m_image) return;
    if (m_shm_attached) {
        // The order matters: the server detaches, XSync waits until it has also finished the puts
        // that read the segment, and only then is the memory unmapped here. The segment was marked
        // for removal when it was made, so it disappears once both sides have let go.
        XShmDetach(m_dpy, &m_shm);
        XSync(m_dpy, False);
        shmdt(m_shm.shmaddr);
        m_shm = XShmSegmentInfo{};
        m_shm_attached = false;
        m_shm_busy = false;
    }
    m_image->data = nullptr;  // ours (shared segment or m_buffer), not Xlib's to free
    XDestroyImage(m_image);
    m_image = nullptr;
    m_buffer.clear();
    // These rectangles describe pixels of the image that is gone; left here, flush() would use a
    // null image.
    m_pending.clear();
}

// Rectangles are half-open window pixels, right and bottom excluded, so equal edges mean nothing
// to draw.
void X11Display::add_pending(const DirtyRect& r) {
    if (r.left >= r.right || r.top >= r.bottom) return;
    m_pending.push_back(r);
    // The 65th rectangle folds the whole list into one, trading some extra pixels for a bounded
    // list: 0,0-10,10 and 50,50-60,60 become 0,0-60,60.
    if (m_pending.size() > kMaxPending) {
        DirtyRect b = m_pending.front();
        for (const DirtyRect& p : m_pending) {
            b.left = std::min(b.left, p.left);
            b.top = std::min(b.top, p.top);
            b.right = std::max(b.right, p.right);
            b.bottom = std::max(b.bottom, p.bottom);
        }
        m_pending.assign(1, b);
    }
}

// Converts the changed part into the image and queues it; drawing waits for flush() or sync(), so
// several calls can share one flush.
void X11Display::present(const DirtyRect& dirty, const ScreenImage& screen) {
    if (!screen.pixels || screen.width <= 0 || screen.height <= 0) return;
    if (screen.width != m_width || screen.height != m_height) {
        // The screen was rebuilt with another size: follow it.
        destroy_image();
        std::string error;
        if (!create_image(screen.width, screen.height, error)) {
            std::fprintf(stderr, "win16: %s\n", error.c_str());
            std::exit(1);
        }
        XSizeHints* hints = XAllocSizeHints();
        hints->flags = PMinSize | PMaxSize;
        hints->min_width = hints->max_width = screen.width * m_scale;
        hints->min_height = hints->max_height = screen.height * m_scale;
        // The new limits go out before the resize, since the old ones, with equal minimum and
        // maximum, would let the window manager hold the window at its former size.
        XSetWMNormalHints(m_dpy, m_window, hints);
        XFree(hints);
        XResizeWindow(m_dpy, m_window, static_cast<unsigned>(screen.width * m_scale),
                      static_cast<unsigned>(screen.height * m_scale));
    }
    if (m_shm_busy) {
        // The server may still be reading the segment for the last flush, and writing now could
        // show half-changed pixels. After the round trip those puts are done.
        XSync(m_dpy, False);
        m_shm_busy = false;
    }
    DirtyRect r = m_converter->convert(screen, dirty, reinterpret_cast<uint8_t*>(m_image->data),
                                       static_cast<size_t>(m_image->bytes_per_line), m_scale);
    // The converter's result is in screen pixels: at scale 2, 10,5-20,8 becomes 20,10-40,16 in the
    // window.
    add_pending(DirtyRect{r.left * m_scale, r.top * m_scale, r.right * m_scale, r.bottom * m_scale});
}

// The area is already in window pixels, so it is not scaled. The image still holds the picture and
// no conversion is needed. An area wholly outside the image clips to an empty rectangle, which
// add_pending() drops.
void X11Display::expose(const DirtyRect& area) {
    DirtyRect r{std::max(area.left, 0), std::max(area.top, 0), std::min(area.right, m_width * m_scale),
                std::min(area.bottom, m_height * m_scale)};
    add_pending(r);
}

void X11Display::flush() {
    if (m_pending.empty()) return;
    for (const DirtyRect& r : m_pending) {
        const unsigned w = static_cast<unsigned>(r.right - r.left);
        const unsigned h = static_cast<unsigned>(r.bottom - r.top);
        // The last argument asks for no completion event; m_shm_busy and a later XSync do that
        // job.
        if (m_shm_attached) XShmPutImage(m_dpy, m_window, m_gc, m_image, r.left, r.top, r.left, r.top, w, h, False);
        else XPutImage(m_dpy, m_window, m_gc, m_image, r.left, r.top, r.left, r.top, w, h);
    }
    m_pending.clear();
    // XPutImage has copied its pixels by the time it returns, so only a shared image stays busy.
    m_shm_busy = m_shm_attached;
    XFlush(m_dpy);
}

// Unlike flush(), returns only after the server has handled the drawing, so the next present()
// need not wait.
void X11Display::sync() {
    flush();
    XSync(m_dpy, False);
    m_shm_busy = false;
}

// Each shape is created once and kept until the destructor. A shape without an entry in the table
// gets the arrow.
Cursor X11Display::font_cursor(PointerShape shape) {
    auto it = m_font_cursors.find(shape);
    if (it != m_font_cursors.end()) return it->second;
    unsigned glyph = XC_left_ptr;
    for (const FontShape& f : kFontShapes)
        if (f.shape == shape) glyph = f.glyph;
    Cursor c = XCreateFontCursor(m_dpy, glyph);
    m_font_cursors[shape] = c;
    return c;
}

// A program's own 32x32 image as a two-colour X cursor: dark pixels black, light ones
// white, alpha 0 transparent.  An all-transparent image is the invisible pointer.
Cursor X11Display::pixmap_cursor(const CursorImage& image) {
    constexpr int kSize = 32;
    char source[kSize * kSize / 8] = {};
    char mask[kSize * kSize / 8] = {};
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const uint32_t p = image.pixels[y * kSize + x];
            if ((p >> 24) == 0) continue;
            const int bit = y * kSize + x;  // XBM order: least significant bit first
            // Rows of 32 pixels fill whole bytes, so one running index serves both arrays: x = 3,
            // y = 1 is bit 35, which is bit 3 of byte 4.
            mask[bit / 8] = static_cast<char>(mask[bit / 8] | (1 << (bit % 8)));
            const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            // The weights add up to 100, so this compares the brightness with 128 without
            // dividing. Pure red gives 7650, below 12800, and turns black; pure green gives 15045
            // and turns white.
            if (r * 30 + g * 59 + b * 11 < 128 * 100)
                source[bit / 8] = static_cast<char>(source[bit / 8] | (1 << (bit % 8)));
        }
    Pixmap src = XCreateBitmapFromData(m_dpy, m_window, source, kSize, kSize);
    Pixmap msk = XCreateBitmapFromData(m_dpy, m_window, mask, kSize, kSize);
    XColor black{}, white{};
    white.red = white.green = white.blue = 0xFFFF;
    // X answers a hotspot outside the bitmap with BadMatch, hence the clamp to 0..31.
    const unsigned hx = static_cast<unsigned>(std::clamp(image.hotspot_x, 0, kSize - 1));
    const unsigned hy = static_cast<unsigned>(std::clamp(image.hotspot_y, 0, kSize - 1));
    Cursor c = XCreatePixmapCursor(m_dpy, src, msk, &black, &white, hx, hy);
    // The cursor no longer needs its pixmaps once it has been created.
    XFreePixmap(m_dpy, src);
    XFreePixmap(m_dpy, msk);
    return c;
}

void X11Display::set_cursor(const CursorImage& image) {
    const bool own = image.shape == PointerShape::Custom || image.shape == PointerShape::None;
    Cursor c = own ? pixmap_cursor(image) : font_cursor(image.shape);
    XDefineCursor(m_dpy, m_window, c);
    // The old cursor goes only after the window has the new one. Font cursors are never stored in
    // m_custom_cursor: freeing one here would leave a dead id in m_font_cursors.
    if (m_custom_cursor) XFreeCursor(m_dpy, m_custom_cursor);
    m_custom_cursor = own ? c : 0;
    XFlush(m_dpy);
}

}  // namespace win16::host::x11
