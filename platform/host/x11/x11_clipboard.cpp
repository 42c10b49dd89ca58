// The CLIPBOARD selection bridge; see x11_clipboard.h.  The selection protocol is that of
// the ICCCM (section 2: peer-to-peer communication by means of selections, INCR included).
#include "host/x11/x11_clipboard.h"

#include <X11/Xatom.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "host/host.h"
#include "host/x11/x11_clipboard_image.h"
#include "host/x11/xlib.h"
#include "win16/clipboard_formats.h"

namespace win16::host::x11 {
namespace {

// How long another client may take to answer one conversion (each INCR chunk included).
constexpr int kReplyTimeoutMs = 2000;
// The most taken from another client at all.
constexpr size_t kMaxIncoming = size_t(256) << 20;

bool has(std::span<const UINT> formats, UINT f) {
    return std::find(formats.begin(), formats.end(), f) != formats.end();
}

// Each byte from 0x80 up becomes two: 0xE9 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
std::vector<uint8_t> latin1_to_utf8(std::span<const uint8_t> text) {
    std::vector<uint8_t> out;
    for (uint8_t c : text) {
        if (c < 0x80) {
            out.push_back(c);
        } else {
            out.push_back(uint8_t(0xC0 | c >> 6));
            out.push_back(uint8_t(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Characters beyond Latin-1, and broken sequences, become '?'.
std::vector<uint8_t> utf8_to_latin1(std::span<const uint8_t> text) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < text.size();) {
        const uint8_t c = text[i];
        // The lead byte's top bits give the sequence length. A stray continuation byte, or a lead
        // byte of 0xF8 and above, gives 0.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > text.size()) {
            out.push_back('?');
            ++i;
            continue;
        }
        // The mask drops the length bits of the lead byte: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four. C3 A9 thus yields 3 << 6 | 0x29 = 0xE9.
        uint32_t cp = n == 1 ? c : c & (0x7F >> n);
        bool ok = true;
        for (size_t k = 1; k < n; ++k) {
            ok = ok && (text[i + k] & 0xC0) == 0x80;
            cp = cp << 6 | (text[i + k] & 0x3F);
        }
        out.push_back(ok && cp <= 0xFF ? uint8_t(cp) : uint8_t('?'));
        // A broken sequence advances by one byte only, so C3 41 becomes '?' followed by 'A'. A
        // well-formed character beyond Latin-1 is skipped whole and leaves a single '?'.
        i += ok ? n : 1;
    }
    return out;
}

}  // namespace

// The window is InputOnly and is not mapped here; it serves as selection owner, as requestor and
// as the place where replies are stored. PropertyChangeMask is essential, because server_time and
// the incoming chunks both wait for PropertyNotify on it.
ClipboardBridge::ClipboardBridge(Display* dpy) : m_dpy(dpy) {
    XSetWindowAttributes a{};
    a.event_mask = PropertyChangeMask;
    m_window = XCreateWindow(dpy, DefaultRootWindow(dpy), -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                             CWEventMask, &a);
    auto atom = [&](const char* name) { return XInternAtom(dpy, name, False); };
    m_clipboard = atom("CLIPBOARD");
    m_targets = atom("TARGETS");
    m_timestamp = atom("TIMESTAMP");
    m_png = atom("image/png");
    m_bmp = atom("image/bmp");
    m_utf8 = atom("UTF8_STRING");
    m_text = atom("TEXT");
    m_incr = atom("INCR");
    m_property = atom("WIN16_SELECTION");
    m_time_property = atom("WIN16_TIME");
    // The extended limit is 0 when the server lacks big requests, and then the ordinary one
    // applies. Both count 4-byte units.
    long max = XExtendedMaxRequestSize(dpy);
    if (max == 0) max = XMaxRequestSize(dpy);
    // A chunk is half the largest request, which leaves room for the request's header, held
    // between 4 KiB and 256 KiB. A limit of 65535 units gives 131070 bytes.
    m_chunk = std::clamp<size_t>(size_t(max) * 4 / 2, 4096, size_t(1) << 18);
}

ClipboardBridge::~ClipboardBridge() {
    // The time of acquisition goes along, so the server ignores this release if another client has
    // taken the selection at a later time. The display must still be open when the bridge is
    // destroyed.
    if (m_owned) XSetSelectionOwner(m_dpy, m_clipboard, kNoXId, m_owned_time);
    XDestroyWindow(m_dpy, m_window);
}

// ---------------------------------------------------------------------------------------
// Out: the program's data to other clients

// The server's time now: the timestamp of a zero-length change to a property of our own.
Time ClipboardBridge::server_time() {
    // Appending nothing leaves the property's value alone but still makes the server send a
    // PropertyNotify, which carries its time.
    XChangeProperty(m_dpy, m_window, m_time_property, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent e;
    if (wait_for(PropertyNotify, m_time_property, e)) return e.xproperty.time;
    return CurrentTime;
}

void ClipboardBridge::offer(std::span<const UINT> formats) {
    m_offered.assign(formats.begin(), formats.end());
    // The cached image belongs to the previous offer and must not answer requests for this one.
    m_have_dib = false;
    m_dib.clear();
    m_lost = false;
    // Only these formats have a form that serve_target can hand out. An offer with none of them,
    // the empty one included, gives the selection up instead.
    const bool serves = has(formats, CF_DIB) || has(formats, CF_BITMAP) || has(formats, CF_TEXT);
    if (serves) {
        m_owned_time = server_time();
        XSetSelectionOwner(m_dpy, m_clipboard, m_window, m_owned_time);
        // XSetSelectionOwner does not report a refusal, so the server is asked who the owner is
        // now.
        m_owned = XGetSelectionOwner(m_dpy, m_clipboard) == m_window;
    } else if (m_owned) {
        XSetSelectionOwner(m_dpy, m_clipboard, kNoXId, m_owned_time);
        m_owned = false;
    }
    XFlush(m_dpy);
}

// Returns true when the event was the bridge's own business. Requests from other clients and
// further chunks of outgoing transfers are answered only from here, so events have to keep
// reaching it while the program owns the selection.
bool ClipboardBridge::handle(const XEvent& e) {
    switch (e.type) {
        case SelectionRequest:
            if (e.xselectionrequest.owner != m_window) return false;
            serve(e.xselectionrequest);
            return true;
        case SelectionClear:
            if (e.xselectionclear.window != m_window) return false;
            if (e.xselectionclear.selection == m_clipboard) {
                m_owned = false;
                m_lost = true;
                m_have_dib = false;
                m_dib.clear();
            }
            return true;
        case PropertyNotify:
            // Deleting the property is how a requestor asks for the next chunk. The window is the
            // requestor's, so the transfer is found by window and property together.
            if (e.xproperty.state == PropertyDelete &&
                m_transfers.count(TransferKey{e.xproperty.window, e.xproperty.atom})) {
                continue_transfer(e.xproperty.window, e.xproperty.atom);
                return true;
            }
            return e.xproperty.window == m_window;
        case SelectionNotify: return e.xselection.requestor == m_window;  // a reply that came too late
        default: return false;
    }
}

void ClipboardBridge::serve(const XSelectionRequestEvent& r) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = m_dpy;
    reply.xselection.requestor = r.requestor;
    reply.xselection.selection = r.selection;
    reply.xselection.target = r.target;
    reply.xselection.time = r.time;
    // A reply without a property means refusal, and it stays that way unless serve_target
    // succeeds.
    reply.xselection.property = kNoXId;
    // Obsolete clients name no property: the target serves as one.
    const Atom property = r.property != kNoXId ? r.property : r.target;
    // A request dated before the bridge took the selection is meant for an earlier owner and is
    // refused. CurrentTime on either side gives nothing to compare and passes.
    const bool ours = r.selection == m_clipboard && m_owned &&
                      (r.time == CurrentTime || m_owned_time == CurrentTime || r.time >= m_owned_time);
    // The property is written before the notification goes out, since the requestor reads it as
    // soon as the notification arrives.
    if (ours && serve_target(r.requestor, property, r.target)) reply.xselection.property = property;
    XSendEvent(m_dpy, r.requestor, False, NoEventMask, &reply);
    XFlush(m_dpy);
}

bool ClipboardBridge::image_dib(std::vector<uint8_t>& dib) {
    if (!m_have_dib) {
        // The flag is set before the outcome is known, so a failed rendering is remembered too and
        // is not tried again until the next offer or a loss of ownership. A client that asks for
        // PNG and then BMP causes one rendering.
        m_have_dib = true;
        if (!clipboard_provide(CF_DIB, m_dib)) m_dib.clear();
    }
    dib = m_dib;
    return !dib.empty();
}

bool ClipboardBridge::serve_target(Window requestor, Atom property, Atom target) {
    const bool image = has(m_offered, CF_DIB) || has(m_offered, CF_BITMAP);
    const bool text = has(m_offered, CF_TEXT);
    if (target == m_targets) {
        std::vector<Atom> list{m_targets, m_timestamp};
        if (image) list.insert(list.end(), {m_png, m_bmp});
        if (text) list.insert(list.end(), {m_utf8, XA_STRING, m_text});
        // Xlib takes 32-bit property items as an array of longs, whatever the size of long, and
        // Atom is an unsigned long. The timestamp below is a long for the same reason.
        XChangeProperty(m_dpy, requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(list.data()), int(list.size()));
        return true;
    }
    if (target == m_timestamp) {
        long t = long(m_owned_time);
        XChangeProperty(m_dpy, requestor, property, XA_INTEGER, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&t), 1);
        return true;
    }
    std::vector<uint8_t> data;
    if (image && (target == m_png || target == m_bmp)) {
        std::vector<uint8_t> dib;
        if (!image_dib(dib)) return false;
        if (!(target == m_png ? dib_to_png(dib, data) : dib_to_bmp(dib, data))) return false;
    } else if (text && (target == m_utf8 || target == XA_STRING || target == m_text)) {
        std::vector<uint8_t> ansi;
        if (!clipboard_provide(CF_TEXT, ansi)) return false;
        // STRING means Latin-1, so the program's bytes go out as they are; the other two text
        // targets get UTF-8.
        data = target == XA_STRING ? ansi : latin1_to_utf8(ansi);
        // TEXT leaves the encoding to the owner, and the reply's type has to name the one chosen.
        if (target == m_text) target = m_utf8;
    } else {
        return false;
    }
    send_property(requestor, property, target, std::move(data));
    return true;
}

void ClipboardBridge::send_property(Window requestor, Atom property, Atom type, std::vector<uint8_t> data) {
    if (data.size() <= m_chunk) {
        XChangeProperty(m_dpy, requestor, property, type, 8, PropModeReplace, data.data(), int(data.size()));
        return;
    }
    // INCR: the size first; each deletion of the property by the requestor asks for a chunk.
    XSelectInput(m_dpy, requestor, PropertyChangeMask);
    // PropertyChangeMask was selected on the requestor's window before this write, so that its
    // first deletion of the property is not missed.
    long size = long(data.size());
    XChangeProperty(m_dpy, requestor, property, m_incr, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&size), 1);
    // The transfer owns its data until the last chunk has gone. A new one for the same window and
    // property replaces an unfinished one.
    m_transfers[TransferKey{requestor, property}] = Transfer{type, std::move(data), 0};
}

// The transfer must exist, which handle checks before calling. With a chunk size of 262144, 600000
// bytes go out as 262144, 262144 and 75712, and one more deletion brings the zero-length chunk.
void ClipboardBridge::continue_transfer(Window requestor, Atom property) {
    auto it = m_transfers.find(TransferKey{requestor, property});
    Transfer& t = it->second;
    const size_t n = std::min(m_chunk, t.m_data.size() - t.m_sent);
    XChangeProperty(m_dpy, requestor, property, t.m_type, 8, PropModeReplace, t.m_data.data() + t.m_sent, int(n));
    t.m_sent += n;
    if (n == 0) {  // the zero-length chunk has gone: the transfer is complete
        m_transfers.erase(it);
        bool other = false;
        // The event mask covers the whole window, so it is cleared only when no other transfer to
        // the same requestor still depends on it.
        for (const auto& [key, rest] : m_transfers) other = other || key.first == requestor;
        if (!other) XSelectInput(m_dpy, requestor, NoEventMask);
    }
    XFlush(m_dpy);
}

// ---------------------------------------------------------------------------------------
// In: another client's data to the program

// Waits a bounded time for an event of `type` about the bridge's window (and `property`,
// for PropertyNotify), leaving every other event queued for the host.
bool ClipboardBridge::wait_for(int type, Atom property, XEvent& out) {
    using Clock = std::chrono::steady_clock;
    // The deadline is fixed once, so unrelated events that wake the loop do not prolong the wait.
    const auto deadline = Clock::now() + std::chrono::milliseconds(kReplyTimeoutMs);
    struct Want {
        int type;
        Window window;
        Atom property;
    } want{type, m_window, property};
    auto match = [](Display*, XEvent* e, XPointer arg) -> Bool {
        const Want& w = *reinterpret_cast<const Want*>(arg);
        if (e->type != w.type) return False;
        if (w.type == SelectionNotify) return e->xselection.requestor == w.window;
        // Deletions are passed over: the bridge deletes properties on this window itself, and
        // those events must not count as a reply.
        return e->xproperty.window == w.window && e->xproperty.atom == w.property &&
               e->xproperty.state == PropertyNewValue;
    };
    XFlush(m_dpy);
    for (;;) {
        // The queue is searched before polling, because an event Xlib has already read no longer
        // makes the socket readable.
        if (XCheckIfEvent(m_dpy, &out, match, reinterpret_cast<XPointer>(&want))) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{ConnectionNumber(m_dpy), POLLIN, 0};
        // The result can be ignored: after a timeout, an interruption or some other event, the
        // loop searches again and then checks the time left.
        poll(&p, 1, int(left));
        XEventsQueued(m_dpy, QueuedAfterReading);
    }
}

// Reads (and deletes) the reply property of the bridge's window; `unit` is its format.
bool ClipboardBridge::read_property(Atom& type, int& unit, std::vector<uint8_t>& data) {
    data.clear();
    // The offset counts 4-byte units of the property as the server holds it, not bytes in memory.
    long offset = 0;
    for (;;) {
        Atom actual = kNoXId;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* bytes = nullptr;
        // One round takes at most 65536 units, 256 KiB. The property is not deleted by the read
        // itself, as later rounds still need it.
        if (XGetWindowProperty(m_dpy, m_window, m_property, offset, 1 << 16, False, AnyPropertyType, &actual, &format,
                               &items, &after, &bytes) != Success)
            return false;
        if (actual == kNoXId) {
            if (bytes) XFree(bytes);
            return false;
        }
        type = actual;
        unit = format;
        // 32-bit items arrive as longs in the client's memory.
        const size_t item_size = format == 32 ? sizeof(long) : format / 8;
        const size_t n = size_t(items) * item_size;
        // The limit is checked before the bytes are added, and an oversized property is deleted so
        // that it does not linger on the window.
        if (data.size() + n > kMaxIncoming) {
            XFree(bytes);
            XDeleteProperty(m_dpy, m_window, m_property);
            return false;
        }
        data.insert(data.end(), bytes, bytes + n);
        XFree(bytes);
        // A full round of 262144 single bytes and one of 65536 32-bit items both advance by 65536
        // units, although the latter fill 512 KiB in memory where long has 8 bytes.
        offset += long(size_t(items) * (format / 8) / 4);
        if (after == 0) break;
    }
    // The deletion waits until everything has been read, because it tells the owner that the value
    // has been taken.
    XDeleteProperty(m_dpy, m_window, m_property);
    XFlush(m_dpy);
    return true;
}

bool ClipboardBridge::convert(Atom target, std::vector<uint8_t>& data, Atom* type_out) {
    data.clear();
    // A value left from an earlier conversion must not be taken for the answer to this one.
    XDeleteProperty(m_dpy, m_window, m_property);
    XConvertSelection(m_dpy, m_clipboard, target, m_property, m_window, CurrentTime);
    XEvent e;
    // An owner that cannot supply the target answers with no property, and the server does the
    // same when there is no owner.
    if (!wait_for(SelectionNotify, 0, e) || e.xselection.property == kNoXId) return false;
    Atom type = kNoXId;
    int unit = 0;
    if (!read_property(type, unit, data)) return false;
    if (type == m_incr) {
        // The owner sends chunks as we delete the property; a zero-length chunk ends it.
        std::vector<uint8_t> whole, chunk;
        for (;;) {
            if (!wait_for(PropertyNotify, m_property, e) || !read_property(type, unit, chunk)) return false;
            if (chunk.empty()) break;
            // read_property limits a single chunk; this limits their sum.
            if (whole.size() + chunk.size() > kMaxIncoming) return false;
            whole.insert(whole.end(), chunk.begin(), chunk.end());
        }
        data.swap(whole);
    }
    if (type_out) *type_out = type;
    return true;
}

std::vector<Atom> ClipboardBridge::owner_targets() {
    std::vector<uint8_t> data;
    Atom type = kNoXId;
    std::vector<Atom> out;
    // An owner that does not answer, or answers with another type, is treated as offering nothing.
    if (!convert(m_targets, data, &type) || type != XA_ATOM) return out;
    // The atoms arrive as longs, so with 8-byte longs 24 bytes are three targets.
    const size_t n = data.size() / sizeof(long);
    for (size_t i = 0; i < n; ++i) {
        long v;
        std::memcpy(&v, data.data() + i * sizeof(long), sizeof v);
        out.push_back(Atom(v));
    }
    return out;
}

// A SelectionClear may still be queued: the server is asked who owns the selection now.
void ClipboardBridge::check_still_owned() {
    // The server is asked only while the bridge believes it is the owner, which saves a round trip
    // otherwise.
    if (m_owned && XGetSelectionOwner(m_dpy, m_clipboard) != m_window) {
        m_owned = false;
        m_lost = true;
        m_have_dib = false;
        m_dib.clear();
    }
}

bool ClipboardBridge::foreign(std::vector<UINT>& formats) {
    formats.clear();
    check_still_owned();
    if (m_owned) return false;
    const Window owner = XGetSelectionOwner(m_dpy, m_clipboard);
    // With no owner, the answer is true only if the program lost the selection since its last
    // offer: another client took it and has since let it go. The list of formats is then empty.
    if (owner == kNoXId || owner == m_window) return m_lost;
    const std::vector<Atom> targets = owner_targets();
    auto offers = [&](Atom a) { return std::find(targets.begin(), targets.end(), a) != targets.end(); };
    if (offers(m_png) || offers(m_bmp)) formats.push_back(CF_DIB);
    if (offers(m_utf8) || offers(XA_STRING)) formats.push_back(CF_TEXT);
    // True can also come with an empty list, when the owner offers nothing the program can use or
    // does not answer.
    return true;
}

bool ClipboardBridge::request(UINT format, std::vector<uint8_t>& data) {
    data.clear();
    check_still_owned();
    // Asking itself would only run into the timeout, since wait_for leaves the SelectionRequest in
    // the queue and nothing answers it meanwhile.
    if (m_owned) return false;
    std::vector<uint8_t> raw;
    if (format == CF_DIB) {
        const std::vector<Atom> targets = owner_targets();
        auto offers = [&](Atom a) { return std::find(targets.begin(), targets.end(), a) != targets.end(); };
        // PNG is preferred, and a failure at any step, decoding included, falls through to BMP.
        if (offers(m_png) && convert(m_png, raw) && png_to_dib(raw, data)) return true;
        if (offers(m_bmp) && convert(m_bmp, raw) && bmp_to_dib(raw, data)) return true;
        // A failed decoder may have left part of an image behind.
        data.clear();
        return false;
    }
    if (format == CF_TEXT) {
        Atom type = kNoXId;
        if (convert(m_utf8, raw, &type)) {
            // The owner may answer with STRING although UTF-8 was asked for; those bytes are
            // Latin-1 already, and decoding them would spoil the accented letters.
            data = type == XA_STRING ? raw : utf8_to_latin1(raw);
            return true;
        }
        if (convert(XA_STRING, raw)) {
            data = raw;
            return true;
        }
    }
    return false;
}

}  // namespace win16::host::x11
