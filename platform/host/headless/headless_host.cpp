// The headless host; see headless_host.h for what it does with each call.
#include "host/headless/headless_host.h"

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "host/event_log.h"

namespace win16::host {

// One state for the whole process, shared by the driver and the host object, so the driver can set
// it up before a host exists.
HeadlessState& headless_state() {
    static HeadlessState state;
    return state;
}

namespace {

class HeadlessHost final : public Host {
public:
    const char* name() const override { return "headless"; }

    void present(const DirtyRect& dirty, const ScreenImage& screen) override {
        HeadlessState& s = headless_state();
        if (!s.m_watched) return;
        // A new size starts with a black frame; only the dirty rectangle is filled below, so the
        // rest stays black until it is presented.
        if (s.m_width != screen.width || s.m_height != screen.height) {
            s.m_width = screen.width;
            s.m_height = screen.height;
            s.m_frame.assign(static_cast<size_t>(screen.width) * screen.height, 0);
        }
        int left = std::max(dirty.left, 0), top = std::max(dirty.top, 0);
        int right = std::min(dirty.right, screen.width), bottom = std::min(dirty.bottom, screen.height);
        // An empty width must stop here, before the row loops form pointers from left. An empty
        // height needs no test, as the loops then do not run.
        if (left >= right) return;
        if (screen.depth == 8) {
            // Built once per call, so each pixel costs one lookup. Without a palette the index
            // becomes a grey: 0x80 gives 0x808080.
            uint32_t lut[256];
            for (int i = 0; i < 256; ++i)
                lut[i] = screen.palette ? screen.palette[i] & 0xFFFFFF : uint32_t(i) * 0x010101u;
            for (int y = top; y < bottom; ++y) {
                const uint8_t* in = screen.pixels + static_cast<size_t>(y) * screen.stride + left;
                uint32_t* out = &s.m_frame[static_cast<size_t>(y) * screen.width + left];
                for (int n = right - left; n > 0; --n) *out++ = lut[*in++];
            }
            return;
        }
        for (int y = top; y < bottom; ++y) {
            // Rows are found by the stride, which may include padding, while the frame is packed
            // at width pixels per row. Bytes 10 20 30 (hex; blue, green, red) become 0x302010.
            const uint8_t* in = screen.pixels + static_cast<size_t>(y) * screen.stride + size_t(left) * 3;
            uint32_t* out = &s.m_frame[static_cast<size_t>(y) * screen.width + left];
            for (int n = right - left; n > 0; --n, in += 3)
                *out++ = (uint32_t(in[2]) << 16) | (uint32_t(in[1]) << 8) | in[0];
        }
    }

    WaitResult wait_input(int32_t timeout_ms, InputEvent& event) override {
        HeadlessState& s = headless_state();
        // Runs before the queue is tested again, so an event the handler pushes is returned by
        // this same call.
        if (s.m_input.empty() && timeout_ms == 0 && s.m_poll_handler) s.m_poll_handler();
        if (s.m_input.empty() && timeout_ms != 0) {
            // If the handler returns true but queued nothing, the call ends in Timeout even for an
            // unlimited wait, and the caller has to wait again.
            if (s.m_idle_handler && s.m_idle_handler(timeout_ms)) {
                // the driver ran; whatever it queued is looked at below
            } else if (timeout_ms > 0) {
                // Asleep until the timeout, or until another task needs the turn.
                pollfd p{wake_fd(), POLLIN, 0};
                // Without a wake descriptor, poll() watches nothing and simply sleeps. The wake
                // signal is drained so that it does not cut the next sleep short. Being woken is
                // also reported as Timeout, because no input arrived.
                if (::poll(&p, wake_fd() >= 0 ? 1 : 0, timeout_ms) > 0) drain_wake();
                return WaitResult::Timeout;
            } else {
                return WaitResult::Never;
            }
        }
        if (s.m_input.empty()) return WaitResult::Timeout;
        event = s.m_input.front();
        s.m_input.pop_front();
        return WaitResult::Event;
    }

    // Only the idle handler counts as a user; a poll handler alone does not.
    bool has_user() const override { return static_cast<bool>(headless_state().m_idle_handler); }

    void beep(UINT alert) override { log_event("beep", std::to_string(alert)); }

    void set_cursor(const CursorImage& image) override {
        HeadlessState& s = headless_state();
        s.m_cursor = image;
        s.m_cursor_set = true;
    }

    INT message_box(const char* text, const char* caption, const MessageBoxButtons& buttons) override {
        HeadlessState& s = headless_state();
        INT answer = buttons.default_answer();
        // Each box takes one queued answer, oldest first; the default button applies once the
        // queue is empty.
        if (!s.m_box_answers.empty()) {
            answer = s.m_box_answers.front();
            s.m_box_answers.pop_front();
        }
        std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
        log_event("messagebox",
                  std::string(caption ? caption : "") + ": " + (text ? text : "") + " -> " + std::to_string(answer));
        return answer;
    }

    void clipboard_offer(std::span<const UINT> formats) override {
        HeadlessState& s = headless_state();
        s.m_clipboard_offer.assign(formats.begin(), formats.end());
        // Flag and contents are cleared together, so that bytes of the other program cannot be
        // served after this offer.
        s.m_foreign_clipboard_held = false;
        s.m_foreign_clipboard.clear();
    }

    bool clipboard_foreign(std::vector<UINT>& formats) override {
        HeadlessState& s = headless_state();
        // Cleared first, so the caller gets an empty list along with false. Otherwise the formats
        // come in ascending order, the order of the map.
        formats.clear();
        if (!s.m_foreign_clipboard_held) return false;
        for (const auto& [format, bytes] : s.m_foreign_clipboard) formats.push_back(format);
        return true;
    }

    bool clipboard_request(UINT format, std::vector<uint8_t>& data) override {
        HeadlessState& s = headless_state();
        auto it = s.m_foreign_clipboard.find(format);
        // The contents count only while the flag is set. On false, data keeps what it held.
        if (!s.m_foreign_clipboard_held || it == s.m_foreign_clipboard.end()) return false;
        data = it->second;
        return true;
    }
};

}  // namespace

std::unique_ptr<Host> make_headless_host() { return std::make_unique<HeadlessHost>(); }

}  // namespace win16::host
