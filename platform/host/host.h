// The one seam between the platform and the real machine.  Everything the window manager
// needs from outside goes through these few calls; everything else (windows, frames,
// menus, the cursor image on the screen, dialogs) the platform draws itself into the GDI
// screen surface.
//
// A host:
//   present        shows a dirty rectangle of the screen surface (8-bit indices through the
//                  256-entry system palette, or 24-bit pixels)
//   wait_input     gives the next input event, waiting at most until a timeout; says when
//                  no event can ever come (a host with no user and no driver)
//   beep           sounds MessageBeep's alert
//   set_cursor     changes the pointer shape
//   set_title      names the host's window after the active program window's caption
//   message_box    a modal message box of the host's own, when it has no user to ask
//                  (returns the button id; the headless host answers the default button)
//   clipboard      offers the program's formats to the system clipboard, says whether
//                  another program has taken it since and with which formats, and asks
//                  it for data in a format; the program's own data is fetched, when
//                  another program asks for it, through clipboard_provide
//
// Hosts: headless (host/headless, the reference and what every test uses) and x11 (host/x11,
// the library win16_x11, which registers its factory through register_x11_factory when a
// program links it).  Selection follows WIN16_HOST: auto means x11 when its display opens,
// else headless.  Nothing connects anywhere until the first window becomes visible
// (display_host()).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "win16/types.h"

namespace win16::host {

// CloseRequest: the user asked the host to close (the X window's close button); the window
// manager answers it with SC_CLOSE to the active top-level window.  Wheel: one notch of the
// mouse wheel at the pointer, its direction in `wheel`.
enum class InputKind : uint8_t { MouseMove, ButtonDown, ButtonUp, KeyDown, KeyUp, CloseRequest, Wheel };
enum class WheelTurn : uint8_t { Up, Down, Left, Right };
enum class MouseButton : uint8_t { None, Left, Right, Middle };

// One event from the user, in screen coordinates.  Keys are virtual-key codes; a held key
// repeats as further KeyDown events.
struct InputEvent {
    InputKind kind = InputKind::MouseMove;
    int16_t x = 0;
    int16_t y = 0;
    MouseButton button = MouseButton::None;
    uint16_t vk = 0;
    uint32_t time = 0;  // clock.h milliseconds; 0: stamped when the platform reads it
    WheelTurn wheel = WheelTurn::Up;
};

// A view of the screen surface.  Depth 8: one index a pixel, shown through `palette`
// (0x00RRGGBB, 256 entries).  Depth 24: three bytes a pixel, blue, green, red.
struct ScreenImage {
    const uint8_t* pixels = nullptr;
    size_t stride = 0;
    int width = 0;
    int height = 0;
    int depth = 8;
    const uint32_t* palette = nullptr;
};

struct DirtyRect {
    int left, top, right, bottom;
};

// The built-in pointer shapes, so a host with shapes of its own (the X cursor font) can show
// its version; Custom is a program's own image, None an invisible pointer.
enum class PointerShape : uint8_t {
    Custom,
    None,
    Arrow,
    Wait,
    Cross,
    IBeam,
    UpArrow,
    Size,
    SizeNWSE,
    SizeNESW,
    SizeWE,
    SizeNS
};

// A 32x32 pointer image: 0xAARRGGBB pixels, alpha 0 transparent.
struct CursorImage {
    uint32_t pixels[32 * 32];
    PointerShape shape = PointerShape::Custom;
    int hotspot_x = 0;
    int hotspot_y = 0;
};

enum class WaitResult { Event, Timeout, Never };

// A message box as a host sees it: the answers of its buttons, left to right, and which of
// them is the default.  The user layer makes it from the box's style.
struct MessageBoxButtons {
    std::array<INT, 3> answers{};
    size_t count = 0;          // 1..3
    size_t default_index = 0;  // below count
    INT default_answer() const { return count ? answers[default_index < count ? default_index : 0] : 0; }
};

class Host {
public:
    virtual ~Host() = default;
    virtual const char* name() const = 0;

    virtual void present(const DirtyRect& dirty, const ScreenImage& screen) = 0;
    // timeout_ms < 0 waits without limit; 0 only polls.
    virtual WaitResult wait_input(int32_t timeout_ms, InputEvent& event) = 0;
    virtual void beep(UINT alert) = 0;
    virtual void set_cursor(const CursorImage& image) = 0;
    virtual INT message_box(const char* text, const char* caption, const MessageBoxButtons& buttons) = 0;
    // False when no input can ever come (the headless host with no driver): a task that
    // waits with no timer of its own then waits forever, whatever other tasks do.
    virtual bool has_user() const { return true; }
    // The title of the host's window, in the platform's 8-bit character set (a host without
    // a window ignores it).
    virtual void set_title(const std::string&) {}

    // The formats the program now holds (empty: none); their data is fetched only when
    // another program asks for it, through clipboard_provide.
    virtual void clipboard_offer(std::span<const UINT> formats) = 0;
    // True when another program holds the system clipboard (it took it after the program's
    // last offer); `formats` then lists what the program can have of it (CF_DIB, CF_TEXT).
    virtual bool clipboard_foreign(std::vector<UINT>& formats) {
        formats.clear();
        return false;
    }
    // True with the bytes when the system clipboard has data in `format`.
    virtual bool clipboard_request(UINT format, std::vector<uint8_t>& data) = 0;
};

// The platform's clipboard answers a host that another program asks for the program's
// data: the bytes of `format`, rendered on demand.  A host calls clipboard_provide, which
// is false while no provider is set.
using ClipboardProvider = std::function<bool(UINT format, std::vector<uint8_t>& data)>;
void set_clipboard_provider(ClipboardProvider provider);
bool clipboard_provide(UINT format, std::vector<uint8_t>& data);

// The host in use.  Before any window is visible this is the headless host, and nothing has
// connected anywhere; display_host() makes the choice of WIN16_HOST for good.
Host& current_host();
Host& display_host();
bool display_chosen();

// How to make the X11 host: null, with the reason in `error`, when its display cannot be
// opened.  The one of host/x11 registers itself at start-up in programs that link
// win16_x11; tests may replace it.  WIN16_HOST=x11 with no display, or in a program without
// the X11 host, ends the program with the reason; auto goes headless.
using HostFactory = std::function<std::unique_ptr<Host>(std::string& error)>;
void register_x11_factory(HostFactory factory);

// Tests: forget the choice and go back to the headless host.
void reset_host_choice();

// Ends a wait_input early (it returns Timeout), from any thread: a task was started or
// ended while the running one waits on the host.  A host waits on wake_fd() beside its own
// input and calls drain_wake() once it has woken.
void wake_host();
int wake_fd();
void drain_wake();

}  // namespace win16::host
