// MessageBox: the text, an icon by MB_ICON style and the buttons of the MB_ type, modal.
//
// Where there is no user (the headless host), the box is the host's: it is written to
// standard error, recorded in the event log, and answered with its default button or with
// the answer a test driver queued.  On a display the box is a dialog of its own, made from
// a template built for the text; its answer is logged the same way.  A null caption shows
// the platform's default caption, "Error".  Esc answers IDCANCEL when the box has a Cancel
// button, IDOK in a box with OK alone, and nothing otherwise.
#include <algorithm>
#include <string>
#include <vector>

#include "host/event_log.h"
#include "host/host.h"
#include "user/controls/dialog.h"
#include "user/internal.h"

namespace win16 {
namespace {

constexpr const char* kDefaultCaption = "Error";

struct ButtonSpec {
    INT id;
    const char* text;
};

// Buttons of each MB_ type, left to right.
const std::vector<ButtonSpec>& buttons_of(UINT style) {
    static const std::vector<ButtonSpec> kTypes[] = {
        {{IDOK, "OK"}},
        {{IDOK, "OK"}, {IDCANCEL, "Cancel"}},
        {{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}},
        {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}},
        {{IDYES, "&Yes"}, {IDNO, "&No"}},
        {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}},
    };
    UINT type = style & MB_TYPEMASK;
    return kTypes[type <= MB_RETRYCANCEL ? type : MB_OK];
}

// The index of the style's MB_DEFBUTTONn among `count` buttons; the first when it has no such
// button.
size_t default_index(UINT style, size_t count) {
    const size_t index = (style & MB_DEFMASK) >> 8;
    return index < count ? index : 0;
}

LPCSTR icon_of(UINT style) {
    switch (style & MB_ICONMASK) {
        case MB_ICONHAND: return IDI_HAND;
        case MB_ICONQUESTION: return IDI_QUESTION;
        case MB_ICONEXCLAMATION: return IDI_EXCLAMATION;
        case MB_ICONASTERISK: return IDI_ASTERISK;
        default: return nullptr;
    }
}

struct BoxInfo {
    UINT style;
    INT default_id;
};

BOOL box_proc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    static std::vector<std::pair<HWND, BoxInfo>> boxes;
    switch (msg) {
        case WM_INITDIALOG: {
            const BoxInfo info = *reinterpret_cast<const BoxInfo*>(lParam);
            boxes.emplace_back(dlg, info);
            if (HWND def = GetDlgItem(dlg, info.default_id)) focus_dialog_item(dlg, def);
            return FALSE;  // the focus is set
        }
        case WM_COMMAND: {
            auto it = std::find_if(boxes.begin(), boxes.end(), [&](const auto& b) { return b.first == dlg; });
            if (it == boxes.end()) return FALSE;
            const UINT style = it->second.style;
            INT id = static_cast<INT>(wParam);
            const auto& bs = buttons_of(style);
            const bool has = std::any_of(bs.begin(), bs.end(), [&](const ButtonSpec& b) { return b.id == id; });
            if (!has && id == IDCANCEL && (style & MB_TYPEMASK) == MB_OK) id = IDOK;
            else if (!has) return TRUE;
            boxes.erase(it);
            EndDialog(dlg, id);
            return TRUE;
        }
        case WM_DESTROY:
            boxes.erase(std::remove_if(boxes.begin(), boxes.end(), [&](const auto& b) { return b.first == dlg; }),
                        boxes.end());
            return FALSE;
        default: return FALSE;
    }
}

std::vector<std::string> split_lines(const char* text) {
    std::vector<std::string> lines(1);
    for (const char* p = text; *p; ++p) {
        if (*p == '\r') continue;
        if (*p == '\n') lines.emplace_back();
        else lines.back() += *p;
    }
    return lines;
}

// The box as a dialog on the display.
INT run_box_dialog(HWND owner, const char* text, const char* caption, UINT style) {
    const DWORD base = GetDialogBaseUnits();
    const INT char_x = std::max<INT>(1, static_cast<INT>(LOWORD(base)));
    const INT char_y = std::max<INT>(1, static_cast<INT>(HIWORD(base)));
    auto font = font::FontEngine::shared().open(font::system_font_request()).font;
    std::vector<std::string> lines = split_lines(text);
    INT widest = 0;
    for (const std::string& l : lines)
        widest = std::max<INT>(widest, static_cast<INT>(font ? font->text_width(l) : 8 * l.size()));
    // Dialog units: 4 to a character's width, 8 to its height.
    const INT max_units = static_cast<INT>(GetSystemMetrics(SM_CXSCREEN) * 3 / 4 * 4 / char_x);
    INT text_cx = std::min<INT>(max_units, static_cast<INT>(widest * 4 / char_x + 4));
    const INT text_cy = static_cast<INT>(8 * lines.size());
    const LPCSTR icon = icon_of(style);
    const INT text_x = icon ? 40 : 8;
    const auto& bs = buttons_of(style);
    const INT button_cx = 40, gap = 6;
    const INT buttons_cx = static_cast<INT>(bs.size() * button_cx + (bs.size() - 1) * gap);
    const INT cx = std::max<INT>(static_cast<INT>(text_x + text_cx + 8), static_cast<INT>(buttons_cx + 16));
    const INT body = std::max<INT>(text_cy, icon ? 24 : 0);
    const INT cy = static_cast<INT>(8 + body + 8 + 14 + 8);

    const size_t def_index = default_index(style, bs.size());
    std::vector<DialogItemTemplate> items;
    if (icon) items.push_back({"STATIC", icon, 0xFFFF, WS_VISIBLE | SS_ICON, 8, 8, 0, 0});
    items.push_back({"STATIC", text, 0xFFFF, WS_VISIBLE | SS_LEFT | SS_NOPREFIX, text_x, 8, text_cx, text_cy});
    INT bx = static_cast<INT>((cx - buttons_cx) / 2);
    for (size_t i = 0; i < bs.size(); ++i) {
        DWORD bstyle =
            WS_VISIBLE | WS_TABSTOP | (i == def_index ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | (i == 0 ? WS_GROUP : 0);
        items.push_back({"BUTTON", bs[i].text, static_cast<WORD>(bs[i].id), bstyle,
                         static_cast<INT>(bx + i * (button_cx + gap)), static_cast<INT>(8 + body + 8), button_cx, 14});
    }
    // Centred on the screen.
    const INT sx = static_cast<INT>((GetSystemMetrics(SM_CXSCREEN) * 4 / char_x - cx) / 2);
    const INT sy = static_cast<INT>((GetSystemMetrics(SM_CYSCREEN) * 8 / char_y - cy) / 2);
    DialogTemplate t{
        WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_ABSALIGN, sx, sy, cx, cy, caption, nullptr, 0, items};
    BoxInfo info{style, bs[def_index].id};
    return run_modal_dialog(HINSTANCE(), t, owner, box_proc, reinterpret_cast<LPARAM>(&info));
}

}  // namespace

host::MessageBoxButtons message_box_buttons(UINT style) {
    host::MessageBoxButtons box;
    const std::vector<ButtonSpec>& bs = buttons_of(style);
    for (const ButtonSpec& b : bs) box.answers[box.count++] = b.id;
    box.default_index = default_index(style, bs.size());
    return box;
}

}  // namespace win16

using namespace win16;

INT MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
    if (!text) text = "";
    if (!caption) caption = kDefaultCaption;
    host::Host& h = host::display_host();
    if (std::string_view(h.name()) == "headless") return h.message_box(text, caption, message_box_buttons(style));
    INT answer = run_box_dialog(owner, text, caption, style);
    host::log_event("messagebox", std::string(caption) + ": " + text + " -> " + std::to_string(answer));
    return answer;
}
