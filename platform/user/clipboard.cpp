// The clipboard: OpenClipboard .. CloseClipboard sessions, the formats and their data,
// delayed rendering, the owner, registered format names, and the bridge to the host's
// system clipboard.
//
// Rules:
// - One window (or none, for OpenClipboard(NULL)) has the clipboard open at a time;
//   OpenClipboard of any other fails until CloseClipboard.  EmptyClipboard, SetClipboardData,
//   GetClipboardData and EnumClipboardFormats need it open; the owner may also hand over
//   data without opening it while it renders (WM_RENDERFORMAT, WM_RENDERALLFORMATS).
// - Data given to SetClipboardData belongs to the clipboard from then on: it is freed when
//   the format is replaced or the clipboard emptied (global blocks with GlobalFree, GDI
//   objects of CF_BITMAP, CF_DSPBITMAP, CF_PALETTE and CF_GDIOBJFIRST.. with DeleteObject).
//   CF_PRIVATEFIRST..CF_PRIVATELAST data stays the owner's, freed by it on WM_DESTROYCLIPBOARD.
//   A handle of the wrong kind for its format (a palette given as CF_BITMAP) is refused.
// - A null handle offers the format for delayed rendering: GetClipboardData sends the owner
//   WM_RENDERFORMAT, and the data it sets is kept; an owner destroyed while it still owes
//   formats gets WM_RENDERALLFORMATS first, and what it does not render is dropped.
// - EmptyClipboard sends WM_DESTROYCLIPBOARD to the owner of the old contents, frees them,
//   and makes the window that opened the clipboard the owner.
// - No conversion between formats inside the program: what a program offers is what others
//   get.  At the host's edge CF_DIB is made from CF_BITMAP for another program, and another
//   program's CF_DIB is offered as CF_BITMAP too.
// - The host: CloseClipboard offers the held formats when they changed; a program that
//   took the system clipboard since then counts as a program that emptied ours (the owner
//   gets WM_DESTROYCLIPBOARD), and its formats are fetched on GetClipboardData.  Fetched
//   data stays the clipboard's until the next OpenClipboard, EmptyClipboard or
//   SetClipboardData.
//
// Start reading at ClipboardState.
#include "user/clipboard.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "host/host.h"
#include "kernel/handle_table.h"
#include "user/window.h"

namespace win16 {
namespace {

constexpr UINT kFirstRegistered = 0xC000;

struct Entry {
    UINT m_format = 0;
    HANDLE m_data;  // null: offered for delayed rendering
};

struct ClipboardState {
    bool m_open = false;
    HWND m_open_by;                 // may be null with m_open (OpenClipboard(NULL))
    HWND m_owner;                   // set by EmptyClipboard
    std::vector<Entry> m_entries;   // the program's formats, in the order they were set
    bool m_changed = false;         // since the last offer to the host
    std::vector<UINT> m_foreign;    // another program's formats (m_entries is empty then)
    std::vector<Entry> m_fetched;   // data fetched of them
    std::vector<UINT> m_rendering;  // formats the owner is being asked for now
    bool m_rendering_all = false;
    std::vector<std::string> m_names;  // registered formats from kFirstRegistered
    bool m_provider_set = false;
};

ClipboardState& state() {
    static ClipboardState s;
    return s;
}

enum class DataKind { Memory, Bitmap, Palette, GdiObject, Private };

DataKind kind_of_format(UINT format) {
    if (format == CF_BITMAP || format == CF_DSPBITMAP) return DataKind::Bitmap;
    if (format == CF_PALETTE) return DataKind::Palette;
    if (format >= CF_GDIOBJFIRST && format <= CF_GDIOBJLAST) return DataKind::GdiObject;
    if (format >= CF_PRIVATEFIRST && format <= CF_PRIVATELAST) return DataKind::Private;
    return DataKind::Memory;
}

bool handle_fits(UINT format, HANDLE h) {
    const HandleKind kind = HandleTable::instance().kind_of(h.value);
    switch (kind_of_format(format)) {
        case DataKind::Bitmap: return kind == HandleKind::Bitmap;
        case DataKind::Palette: return kind == HandleKind::Palette;
        case DataKind::GdiObject: return is_gdi_object(kind);
        case DataKind::Private: return kind != HandleKind::Free;
        case DataKind::Memory: return kind == HandleKind::GlobalMemory;
    }
    return false;
}

void free_data(UINT format, HANDLE h) {
    if (!h) return;
    switch (kind_of_format(format)) {
        case DataKind::Bitmap:
        case DataKind::Palette:
        case DataKind::GdiObject: DeleteObject(HGDIOBJ(h.value)); break;
        case DataKind::Memory: GlobalFree(handle_cast<HGLOBAL>(h)); break;
        case DataKind::Private: break;  // the owner's to free
    }
}

void free_entries(std::vector<Entry>& entries) {
    std::vector<Entry> gone;
    gone.swap(entries);
    for (const Entry& e : gone) free_data(e.m_format, e.m_data);
}

Entry* find(std::vector<Entry>& entries, UINT format) {
    for (Entry& e : entries)
        if (e.m_format == format) return &e;
    return nullptr;
}

void ensure_provider();

void offer_to_host() {
    ClipboardState& s = state();
    s.m_changed = false;
    ensure_provider();
    std::vector<UINT> formats;
    for (const Entry& e : s.m_entries) formats.push_back(e.m_format);
    host::current_host().clipboard_offer(formats);
}

// Frees the contents after telling their owner (EmptyClipboard, or another program took
// the system clipboard).
void destroy_contents() {
    ClipboardState& s = state();
    if (s.m_owner && IsWindow(s.m_owner)) SendMessage(s.m_owner, WM_DESTROYCLIPBOARD, 0, 0);
    free_entries(s.m_entries);
    free_entries(s.m_fetched);
    s.m_foreign.clear();
    s.m_owner = HWND();
}

// Asks the host whether another program has the system clipboard now.
void refresh_from_host() {
    ClipboardState& s = state();
    std::vector<UINT> formats;
    if (!host::current_host().clipboard_foreign(formats)) {
        s.m_foreign.clear();
        return;
    }
    if (!s.m_entries.empty() || s.m_owner) destroy_contents();
    s.m_foreign.clear();
    for (UINT f : formats) {
        if (std::find(s.m_foreign.begin(), s.m_foreign.end(), f) != s.m_foreign.end()) continue;
        s.m_foreign.push_back(f);
        if (f == CF_DIB) s.m_foreign.push_back(CF_BITMAP);
    }
}

std::vector<UINT> available_formats() {
    ClipboardState& s = state();
    std::vector<UINT> out;
    for (const Entry& e : s.m_entries) out.push_back(e.m_format);
    if (out.empty()) out = s.m_foreign;
    return out;
}

// Sends the owner WM_RENDERFORMAT for a delayed format; true when it set the data.
bool render(UINT format) {
    ClipboardState& s = state();
    if (!s.m_owner || !IsWindow(s.m_owner)) return false;
    if (std::find(s.m_rendering.begin(), s.m_rendering.end(), format) != s.m_rendering.end()) return false;
    s.m_rendering.push_back(format);
    SendMessage(s.m_owner, WM_RENDERFORMAT, WPARAM(format), 0);
    s.m_rendering.erase(std::find(s.m_rendering.begin(), s.m_rendering.end(), format));
    if (s.m_changed && !s.m_open) offer_to_host();  // it set formats it had not offered
    Entry* e = find(s.m_entries, format);
    return e && e->m_data;
}

HANDLE block_of(const std::vector<uint8_t>& bytes) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, DWORD(std::max<size_t>(bytes.size(), 1)));
    if (!h) return HANDLE();
    void* p = GlobalLock(h);
    if (!p) {
        GlobalFree(h);
        return HANDLE();
    }
    if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
    GlobalUnlock(h);
    return h;
}

// Another program's data in `format`, fetched once a session.
HANDLE fetch_foreign(UINT format) {
    ClipboardState& s = state();
    if (std::find(s.m_foreign.begin(), s.m_foreign.end(), format) == s.m_foreign.end()) return HANDLE();
    if (Entry* e = find(s.m_fetched, format)) return e->m_data;
    std::vector<uint8_t> bytes;
    HANDLE h;
    if (format == CF_BITMAP) {
        if (host::current_host().clipboard_request(CF_DIB, bytes)) h = bitmap_from_packed_dib(bytes);
    } else if (host::current_host().clipboard_request(format, bytes)) {
        if (format == CF_TEXT || format == CF_OEMTEXT) bytes.push_back(0);
        if (format == CF_DIB) {
            PackedDibLayout layout;
            if (!packed_dib_layout(bytes, layout)) bytes.clear();
        }
        if (!bytes.empty()) h = block_of(bytes);
    }
    if (h) s.m_fetched.push_back(Entry{format, h});
    return h;
}

bool block_bytes(HANDLE h, std::vector<uint8_t>& out, bool text) {
    HGLOBAL block = handle_cast<HGLOBAL>(h);
    const DWORD size = GlobalSize(block);
    const auto* p = static_cast<const uint8_t*>(GlobalLock(block));
    if (!p) return false;
    size_t n = size;
    if (text) n = std::find(p, p + size, uint8_t(0)) - p;
    out.assign(p, p + n);
    GlobalUnlock(block);
    return true;
}

// The data of a held format, rendered first when delayed.
HANDLE held_data(UINT format) {
    ClipboardState& s = state();
    Entry* e = find(s.m_entries, format);
    if (!e) return HANDLE();
    if (!e->m_data && !render(format)) return HANDLE();
    e = find(s.m_entries, format);
    return e ? e->m_data : HANDLE();
}

void ensure_provider() {
    ClipboardState& s = state();
    if (s.m_provider_set) return;
    s.m_provider_set = true;
    host::set_clipboard_provider(clipboard_bytes_for_host);
}

}  // namespace

bool clipboard_bytes_for_host(UINT format, std::vector<uint8_t>& out) {
    ClipboardState& s = state();
    out.clear();
    if (s.m_entries.empty()) return false;
    if (format == CF_DIB && !find(s.m_entries, CF_DIB)) {
        HANDLE bitmap = held_data(CF_BITMAP);
        if (!bitmap) return false;
        HANDLE palette = find(s.m_entries, CF_PALETTE) ? held_data(CF_PALETTE) : HANDLE();
        return packed_dib_from_bitmap(handle_cast<HBITMAP>(bitmap), handle_cast<HPALETTE>(palette), out);
    }
    if (kind_of_format(format) != DataKind::Memory) return false;
    HANDLE h = held_data(format);
    if (!h || !block_bytes(h, out, format == CF_TEXT || format == CF_OEMTEXT)) return false;
    if (format != CF_DIB) return true;
    std::vector<uint8_t> dib;
    const bool sound = uncompressed_packed_dib(out, dib);
    out.swap(dib);
    if (!sound) out.clear();
    return sound;
}

void clipboard_window_destroyed(HWND hwnd) {
    ClipboardState& s = state();
    if (s.m_open && s.m_open_by == hwnd) CloseClipboard();
    if (!hwnd || s.m_owner != hwnd) return;
    auto owes = [&] {
        return std::any_of(s.m_entries.begin(), s.m_entries.end(), [](const Entry& e) { return !e.m_data; });
    };
    if (owes()) {
        s.m_rendering_all = true;
        SendMessage(hwnd, WM_RENDERALLFORMATS, 0, 0);
        s.m_rendering_all = false;
    }
    s.m_owner = HWND();
    if (owes()) {
        std::erase_if(s.m_entries, [](const Entry& e) { return !e.m_data; });
        s.m_changed = true;
    }
    if (s.m_changed && !s.m_open) offer_to_host();
}

void clipboard_reset() {
    ClipboardState& s = state();
    free_entries(s.m_entries);
    free_entries(s.m_fetched);
    s.m_foreign.clear();
    s.m_open = false;
    s.m_open_by = HWND();
    s.m_owner = HWND();
    s.m_changed = false;
    s.m_rendering.clear();
    s.m_rendering_all = false;
    s.m_names.clear();
}

}  // namespace win16

using namespace win16;

BOOL OpenClipboard(HWND hwnd) {
    ClipboardState& s = state();
    if (s.m_open) return s.m_open_by == hwnd && hwnd ? TRUE : FALSE;
    if (hwnd && !IsWindow(hwnd)) return FALSE;
    refresh_from_host();
    free_entries(s.m_fetched);
    s.m_open = true;
    s.m_open_by = hwnd;
    return TRUE;
}

BOOL CloseClipboard(void) {
    ClipboardState& s = state();
    if (!s.m_open) return FALSE;
    s.m_open = false;
    s.m_open_by = HWND();
    if (s.m_changed) offer_to_host();
    return TRUE;
}

BOOL EmptyClipboard(void) {
    ClipboardState& s = state();
    if (!s.m_open) return FALSE;
    destroy_contents();
    s.m_owner = s.m_open_by;
    s.m_changed = true;
    return TRUE;
}

HANDLE SetClipboardData(UINT uFormat, HANDLE hData) {
    ClipboardState& s = state();
    const bool rendering =
        s.m_rendering_all || std::find(s.m_rendering.begin(), s.m_rendering.end(), uFormat) != s.m_rendering.end();
    if (!uFormat || (!s.m_open && !rendering)) return HANDLE();
    if (hData && !handle_fits(uFormat, hData)) return HANDLE();
    if (!s.m_foreign.empty()) {
        // The program puts its own data over another program's.
        s.m_foreign.clear();
        free_entries(s.m_fetched);
    }
    if (Entry* e = find(s.m_entries, uFormat)) {
        if (e->m_data != hData) {
            HANDLE old = e->m_data;
            e->m_data = hData;
            free_data(uFormat, old);
        }
        if (!rendering) s.m_changed = true;
        return hData;
    }
    s.m_entries.push_back(Entry{uFormat, hData});
    s.m_changed = true;
    return hData;
}

HANDLE GetClipboardData(UINT uFormat) {
    ClipboardState& s = state();
    if (!s.m_open || !uFormat) return HANDLE();
    if (find(s.m_entries, uFormat)) return held_data(uFormat);
    if (!s.m_entries.empty()) return HANDLE();
    return fetch_foreign(uFormat);
}

BOOL IsClipboardFormatAvailable(UINT uFormat) {
    if (!state().m_open) refresh_from_host();
    std::vector<UINT> formats = available_formats();
    return uFormat && std::find(formats.begin(), formats.end(), uFormat) != formats.end();
}

UINT EnumClipboardFormats(UINT uFormat) {
    if (!state().m_open) return 0;
    std::vector<UINT> formats = available_formats();
    if (uFormat == 0) return formats.empty() ? 0 : formats.front();
    auto it = std::find(formats.begin(), formats.end(), uFormat);
    if (it == formats.end() || ++it == formats.end()) return 0;
    return *it;
}

INT CountClipboardFormats(void) {
    if (!state().m_open) refresh_from_host();
    return INT(available_formats().size());
}

HWND GetClipboardOwner(void) {
    if (!state().m_open) refresh_from_host();
    ClipboardState& s = state();
    return IsWindow(s.m_owner) ? s.m_owner : HWND();
}

UINT RegisterClipboardFormat(LPCSTR lpszFormatName) {
    if (!lpszFormatName || !*lpszFormatName) return 0;
    ClipboardState& s = state();
    for (size_t i = 0; i < s.m_names.size(); ++i)
        if (lstrcmpi(s.m_names[i].c_str(), lpszFormatName) == 0) return UINT(kFirstRegistered + i);
    if (s.m_names.size() >= 0x10000 - kFirstRegistered) return 0;
    s.m_names.emplace_back(lpszFormatName);
    return UINT(kFirstRegistered + s.m_names.size() - 1);
}

INT GetClipboardFormatName(UINT uFormat, LPSTR lpszFormatName, INT cchMaxCount) {
    ClipboardState& s = state();
    if (!lpszFormatName || cchMaxCount <= 0 || uFormat < kFirstRegistered) return 0;
    const size_t index = uFormat - kFirstRegistered;
    if (index >= s.m_names.size()) return 0;
    lstrcpyn(lpszFormatName, s.m_names[index].c_str(), cchMaxCount);
    return INT(lstrlen(lpszFormatName));
}
