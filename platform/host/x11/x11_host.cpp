// The X11 host: the host calls of host.h on top of X11Display, the one wait of the event
// loop, and the translation of X events into the platform's input events.
//
// What it implements of host.h:
//   present        converts the dirty rectangle into the window's image (8-bit indices
//                  through the palette given, so an animated palette shows on the next
//                  present with no repaint); sent to the server before the next wait
//   wait_input     sends what was presented, then takes X events until one makes input,
//                  waiting in a single poll() on the connection and the deadline: an idle
//                  program sleeps in the kernel.  Never is never reported (there is a user)
//   beep           XBell
//   set_cursor     the cursor font's glyph for a built-in shape, else a two-colour cursor
//                  made from the image
//   message_box    the fallback of a host with no window of its own to ask in: standard
//                  error and the default button (the window manager draws its own boxes)
//   clipboard      the CLIPBOARD selection bridge of x11_clipboard.h
//
// Input: pointer motion (consecutive moves merged), buttons 1-3, the wheel's buttons 4-7
// as one Wheel event a notch (up, down, left, right), with the X server's timestamps carried over to the platform's
// clock, so the window manager's double-click rule measures the user's timing; keys as virtual keys of their unshifted
// keysym, detectable auto-repeat (a held key repeats as KeyDown), the Shift/Ctrl/Alt state of every event reconciled
// with the keys reported down (a modifier pressed or let go while another window had the focus), every key let go on
// focus out, and the window manager's close request as CloseRequest.
//
// Start reading at X11Host::wait_input.
#include "host/x11/x11_host.h"

#include <poll.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <deque>

#include "host/clock.h"
#include "host/x11/keymap.h"
#include "host/x11/x11_clipboard.h"
#include "host/x11/x11_display.h"
#include "host/x11/xlib.h"
#include "kernel/settings.h"
#include "win16/keys.h"

namespace win16::host {
namespace {

using x11::X11Display;

int16_t clamp16(int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

class X11Host final : public Host {
public:
    explicit X11Host(std::unique_ptr<X11Display> display)
        : m_x(std::move(display)), m_clipboard(std::make_unique<x11::ClipboardBridge>(m_x->display())) {
        Bool supported = False;
        XkbSetDetectableAutoRepeat(m_x->display(), True, &supported);
        m_detectable_repeat = supported;
    }

    const char* name() const override { return "x11"; }

    void present(const DirtyRect& dirty, const ScreenImage& screen) override { m_x->present(dirty, screen); }

    WaitResult wait_input(int32_t timeout_ms, InputEvent& event) override {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
        m_x->flush();
        Display* dpy = m_x->display();
        for (;;) {
            while (m_events.empty() && XEventsQueued(dpy, QueuedAfterFlush) > 0) {
                XEvent xe;
                XNextEvent(dpy, &xe);
                handle(xe);
            }
            m_x->flush();  // exposed areas
            if (!m_events.empty()) {
                event = m_events.front();
                m_events.pop_front();
                return WaitResult::Event;
            }
            int wait = -1;
            if (timeout_ms >= 0) {
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
                if (left <= 0) return WaitResult::Timeout;
                wait = static_cast<int>(std::min<long long>(left, INT32_MAX));
            }
            // The connection, and the wake-up of another task wanting the turn.
            pollfd p[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {wake_fd(), POLLIN, 0}};
            int n = poll(p, wake_fd() >= 0 ? 2 : 1, wait);
            if (n < 0 && errno != EINTR) {
                std::perror("win16: waiting for the X display");
                std::exit(1);
            }
            if (n > 0 && (p[1].revents & POLLIN)) {
                drain_wake();
                return WaitResult::Timeout;
            }
            // Readable, hung up or an error: XEventsQueued reads, or reports the lost link.
        }
    }

    void beep(UINT) override {
        XBell(m_x->display(), 0);
        XFlush(m_x->display());
    }

    void set_cursor(const CursorImage& image) override { m_x->set_cursor(image); }
    void set_title(const std::string& title) override { m_x->set_title(title); }

    INT message_box(const char* text, const char* caption, const MessageBoxButtons& buttons) override {
        INT answer = buttons.default_answer();
        std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
        return answer;
    }

    void clipboard_offer(std::span<const UINT> formats) override { m_clipboard->offer(formats); }
    bool clipboard_foreign(std::vector<UINT>& formats) override { return m_clipboard->foreign(formats); }
    bool clipboard_request(UINT format, std::vector<uint8_t>& data) override {
        return m_clipboard->request(format, data);
    }

    X11Display& display() { return *m_x; }

private:
    // X server milliseconds to the platform's clock: the offset is taken from the first
    // event and moved only when an event would otherwise seem to come from the future.
    uint32_t map_time(Time xtime) {
        const uint32_t now = now_ms();
        uint32_t t = static_cast<uint32_t>(xtime) + m_time_offset;
        if (!m_have_offset || static_cast<int32_t>(t - now) > 0) {
            m_time_offset = now - static_cast<uint32_t>(xtime);
            m_have_offset = true;
            t = now;
        }
        return t;
    }

    void push_key(InputKind kind, uint16_t vk, uint32_t time) {
        InputEvent e;
        e.kind = kind;
        e.vk = vk;
        e.x = m_pointer_x;
        e.y = m_pointer_y;
        e.time = time;
        m_down[vk & 0xFF] = kind == InputKind::KeyDown;
        m_events.push_back(e);
    }

    // Reports Shift, Ctrl and Alt as the X state says they are, except `skip` (the key of
    // the event itself, whose state is that from before it).
    void reconcile_modifiers(unsigned state, uint16_t skip, uint32_t time) {
        static constexpr struct {
            uint16_t vk;
            unsigned mask;
        } kModifiers[] = {{VK_SHIFT, ShiftMask}, {VK_CONTROL, ControlMask}, {VK_MENU, Mod1Mask}};
        for (const auto& m : kModifiers) {
            if (m.vk == skip) continue;
            const bool held = state & m.mask;
            if (held != m_down[m.vk]) push_key(held ? InputKind::KeyDown : InputKind::KeyUp, m.vk, time);
        }
    }

    // The modifier mask (Shift, Lock, Control, Mod1...) of a keymap's keys held down.
    unsigned modifiers_held(const char (&keys)[32]) {
        XModifierKeymap* map = XGetModifierMapping(m_x->display());
        if (!map) return 0;
        unsigned mask = 0;
        for (int m = 0; m < 8; ++m)
            for (int k = 0; k < map->max_keypermod; ++k) {
                const KeyCode code = map->modifiermap[m * map->max_keypermod + k];
                if (code && (keys[code / 8] >> (code % 8) & 1)) mask |= 1u << m;
            }
        XFreeModifiermap(map);
        return mask;
    }

    void release_all_keys(uint32_t time) {
        for (uint16_t vk = 1; vk < 256; ++vk)
            if (m_down[vk]) push_key(InputKind::KeyUp, vk, time);
    }

    // Window pixels to screen pixels: a scaled screen's block is one pixel of it.
    void pointer_event(InputKind kind, int x, int y, MouseButton button, uint32_t time) {
        const int scale = m_x->scale();
        m_pointer_x = clamp16(x >= 0 ? x / scale : -((-x + scale - 1) / scale));
        m_pointer_y = clamp16(y >= 0 ? y / scale : -((-y + scale - 1) / scale));
        if (kind == InputKind::MouseMove && !m_events.empty() && m_events.back().kind == InputKind::MouseMove) {
            m_events.back().x = m_pointer_x;  // only the latest position of a run of moves counts
            m_events.back().y = m_pointer_y;
            m_events.back().time = time;
            return;
        }
        InputEvent e;
        e.kind = kind;
        e.x = m_pointer_x;
        e.y = m_pointer_y;
        e.button = button;
        e.time = time;
        m_events.push_back(e);
    }

    uint16_t key_vk(XKeyEvent& k) {
        Display* dpy = m_x->display();
        const KeyCode code = static_cast<KeyCode>(k.keycode);
        uint32_t sym = static_cast<uint32_t>(XkbKeycodeToKeysym(dpy, code, 0, 0));
        if (x11::is_keypad_keysym(sym) && (k.state & Mod2Mask)) {
            uint32_t numlocked = static_cast<uint32_t>(XkbKeycodeToKeysym(dpy, code, 0, 1));
            if (numlocked) sym = numlocked;
        }
        return x11::vk_from_keysym(sym);
    }

    // A release immediately followed by a press of the same key at the same time is an
    // auto-repeat on a server without detectable auto-repeat: only the press counts.
    bool is_repeat_release(const XKeyEvent& k) {
        if (m_detectable_repeat) return false;
        Display* dpy = m_x->display();
        if (XEventsQueued(dpy, QueuedAfterReading) == 0) return false;
        XEvent next;
        XPeekEvent(dpy, &next);
        return next.type == KeyPress && next.xkey.keycode == k.keycode && next.xkey.time == k.time;
    }

    void handle(XEvent& xe) {
        switch (xe.type) {
            case Expose:
                m_x->expose(DirtyRect{xe.xexpose.x, xe.xexpose.y, xe.xexpose.x + xe.xexpose.width,
                                      xe.xexpose.y + xe.xexpose.height});
                break;
            case MotionNotify: {
                const uint32_t t = map_time(xe.xmotion.time);
                reconcile_modifiers(xe.xmotion.state, 0, t);
                pointer_event(InputKind::MouseMove, xe.xmotion.x, xe.xmotion.y, MouseButton::None, t);
                break;
            }
            case ButtonPress:
            case ButtonRelease: {
                static constexpr MouseButton kButtons[] = {MouseButton::None, MouseButton::Left, MouseButton::Middle,
                                                           MouseButton::Right};
                static constexpr WheelTurn kTurns[] = {WheelTurn::Up, WheelTurn::Down, WheelTurn::Left,
                                                       WheelTurn::Right};
                if (xe.xbutton.button >= 4 && xe.xbutton.button <= 7) {
                    if (xe.type != ButtonPress) break;
                    const uint32_t t = map_time(xe.xbutton.time);
                    reconcile_modifiers(xe.xbutton.state, 0, t);
                    pointer_event(InputKind::Wheel, xe.xbutton.x, xe.xbutton.y, MouseButton::None, t);
                    m_events.back().wheel = kTurns[xe.xbutton.button - 4];
                    break;
                }
                if (xe.xbutton.button < 1 || xe.xbutton.button > 3) break;
                const uint32_t t = map_time(xe.xbutton.time);
                reconcile_modifiers(xe.xbutton.state, 0, t);
                pointer_event(xe.type == ButtonPress ? InputKind::ButtonDown : InputKind::ButtonUp, xe.xbutton.x,
                              xe.xbutton.y, kButtons[xe.xbutton.button], t);
                break;
            }
            case KeyPress: {
                const uint32_t t = map_time(xe.xkey.time);
                const uint16_t vk = key_vk(xe.xkey);
                m_key_vk[xe.xkey.keycode & 0xFF] = vk;
                reconcile_modifiers(xe.xkey.state, vk, t);
                if (vk) push_key(InputKind::KeyDown, vk, t);
                break;
            }
            case KeyRelease: {
                if (is_repeat_release(xe.xkey)) break;
                const uint32_t t = map_time(xe.xkey.time);
                // The key the press reported, whatever the modifiers are now.
                uint16_t vk = m_key_vk[xe.xkey.keycode & 0xFF];
                if (!vk) vk = key_vk(xe.xkey);
                reconcile_modifiers(xe.xkey.state, vk, t);
                if (vk && m_down[vk & 0xFF]) push_key(InputKind::KeyUp, vk, t);
                break;
            }
            case KeymapNotify:
                // Comes right after each FocusIn, with the keys held at that moment; asking the
                // server instead would give those of now, ahead of the events still queued.
                reconcile_modifiers(modifiers_held(xe.xkeymap.key_vector), 0, now_ms());
                break;
            case FocusOut:
                if (xe.xfocus.detail == NotifyPointer || xe.xfocus.detail == NotifyInferior) break;
                release_all_keys(now_ms());
                break;
            case ClientMessage:
                if (xe.xclient.message_type == m_x->wm_protocols() &&
                    static_cast<Atom>(xe.xclient.data.l[0]) == m_x->wm_delete_window()) {
                    InputEvent e;
                    e.kind = InputKind::CloseRequest;
                    e.x = m_pointer_x;
                    e.y = m_pointer_y;
                    e.time = now_ms();
                    m_events.push_back(e);
                }
                break;
            case MappingNotify: XRefreshKeyboardMapping(&xe.xmapping); break;
            default:
                m_clipboard->handle(xe);  // the selection protocol
                break;
        }
    }

    std::unique_ptr<X11Display> m_x;
    std::deque<InputEvent> m_events;
    bool m_detectable_repeat = false;
    std::array<bool, 256> m_down{};        // virtual keys reported down
    std::array<uint16_t, 256> m_key_vk{};  // X keycode -> virtual key of its last press
    int16_t m_pointer_x = 0;
    int16_t m_pointer_y = 0;
    uint32_t m_time_offset = 0;
    bool m_have_offset = false;
    std::unique_ptr<x11::ClipboardBridge> m_clipboard;
};

X11Host* as_x11(Host& host) { return dynamic_cast<X11Host*>(&host); }

}  // namespace

std::unique_ptr<Host> open_x11_host(std::string& error) {
    const Settings& s = settings();
    auto display = X11Display::open(s.screen_width, s.screen_height, s.scale, error);
    if (!display) return nullptr;
    return std::make_unique<X11Host>(std::move(display));
}

void x11_sync(Host& host) {
    if (X11Host* x = as_x11(host)) x->display().sync();
}

unsigned long x11_window_id(Host& host) {
    X11Host* x = as_x11(host);
    return x ? x->display().window() : 0;
}

bool x11_uses_shared_memory(Host& host) {
    X11Host* x = as_x11(host);
    return x && x->display().uses_shared_memory();
}

}  // namespace win16::host
