// The CLIPBOARD selection bridge of the X11 host, both ways.
//
// Out: when the program offers CF_DIB or CF_BITMAP (and CF_TEXT), the bridge owns the
// CLIPBOARD selection with a small window of its own and answers TARGETS, TIMESTAMP,
// image/png and image/bmp (and UTF8_STRING, STRING, TEXT).  The data is asked of the
// program (host::clipboard_provide) only when a requestor converts, once for each offer;
// a reply larger than one request goes by INCR, a chunk each time the requestor deletes
// the property.  Losing the selection (SelectionClear) is reported by foreign().
// In: when another client owns CLIPBOARD, foreign() lists what of it the program can have
// (its TARGETS: image/png or image/bmp as CF_DIB, UTF8_STRING or STRING as CF_TEXT), and
// request() converts it, waiting a bounded time for the owner and taking INCR replies.
// CF_TEXT is the ANSI (Latin-1) text of the program; characters beyond it become '?'.
//
// Start reading at ClipboardBridge::handle (serving) and ClipboardBridge::request.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "host/x11/xlib.h"
#include "win16/types.h"

namespace win16::host::x11 {

class ClipboardBridge {
public:
    explicit ClipboardBridge(Display* dpy);
    ~ClipboardBridge();
    ClipboardBridge(const ClipboardBridge&) = delete;
    ClipboardBridge& operator=(const ClipboardBridge&) = delete;

    void offer(std::span<const UINT> formats);
    bool foreign(std::vector<UINT>& formats);
    bool request(UINT format, std::vector<uint8_t>& data);
    // Takes the events of the selection protocol: requests to the bridge's window, the
    // loss of the selection and the property deletions of INCR transfers.  False for any
    // other event.
    bool handle(const XEvent& e);

private:
    struct Transfer {  // an INCR reply under way to one requestor's property
        Atom m_type;
        std::vector<uint8_t> m_data;
        size_t m_sent = 0;
    };
    using TransferKey = std::pair<Window, Atom>;

    Time server_time();
    void check_still_owned();
    void serve(const XSelectionRequestEvent& r);
    bool serve_target(Window requestor, Atom property, Atom target);
    void send_property(Window requestor, Atom property, Atom type, std::vector<uint8_t> data);
    void continue_transfer(Window requestor, Atom property);
    bool image_dib(std::vector<uint8_t>& dib);
    bool convert(Atom target, std::vector<uint8_t>& data, Atom* type = nullptr);
    bool read_property(Atom& type, int& unit, std::vector<uint8_t>& data);
    bool wait_for(int type, Atom property, XEvent& out);
    std::vector<Atom> owner_targets();

    Display* m_dpy;
    Window m_window = 0;
    Atom m_clipboard, m_targets, m_timestamp, m_png, m_bmp, m_utf8, m_text, m_incr, m_property, m_time_property;
    std::vector<UINT> m_offered;
    bool m_owned = false;
    bool m_lost = false;  // another client took the selection after our last offer
    Time m_owned_time = CurrentTime;
    bool m_have_dib = false;  // the program's DIB for this offer, asked for once
    std::vector<uint8_t> m_dib;
    size_t m_chunk = 0;  // the largest property one request carries
    std::map<TransferKey, Transfer> m_transfers;
};

}  // namespace win16::host::x11
