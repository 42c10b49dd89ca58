// Drawing the frame in the look of the 3.1 window manager: black outlines, a grey sizing
// border, the navy caption of the active window (white when inactive) with its centred
// title, the system-menu box and grey 3D minimize and maximize buttons with black
// triangles, the menu bar, and grey scroll bars with 3D arrows and thumb.
//
// Everything is drawn with GDI on a DC of the whole window clipped to its non-client part,
// in window coordinates.  Start reading at draw_nonclient.
#include <algorithm>
#include <string>

#include "user/cursor.h"
#include "user/display.h"
#include "user/label.h"
#include "user/menu.h"
#include "user/metrics.h"
#include "user/nonclient.h"
#include "user/scrollbar.h"

namespace win16 {

namespace {

// `colour` is a COLOR_ index, not an RGB value. FillRect leaves out the right and bottom edges, so
// a one-pixel line is passed as a rectangle whose far edge is one more than its near edge.
void fill(HDC hdc, const RECT& r, INT colour) {
    if (rect_empty(r)) return;
    FillRect(hdc, &r, system_colour_brush(colour));
}

void fill_black(HDC hdc, const RECT& r) {
    if (rect_empty(r)) return;
    FillRect(hdc, &r, system_colour_brush(COLOR_WINDOWFRAME));
}

// FrameRect draws a one-pixel line just inside `r`, so a thicker frame is built by shrinking the
// rectangle by one and outlining again.
void outline(HDC hdc, RECT r, INT colour) {
    if (rect_empty(r)) return;
    FrameRect(hdc, &r, system_colour_brush(colour));
}

// A grey button: face, white top-left highlight, grey bottom-right shadow.
void button_3d(HDC hdc, RECT r, bool pressed) {
    fill(hdc, r, COLOR_BTNFACE);
    // Pressed, the top and left edges go dark and the lower edges melt into the face, so the
    // button looks sunk.
    const INT hi = pressed ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT;
    const INT lo = pressed ? COLOR_BTNFACE : COLOR_BTNSHADOW;
    fill(hdc, RECT{r.left, r.top, r.right, static_cast<INT>(r.top + 1)}, hi);
    fill(hdc, RECT{r.left, r.top, static_cast<INT>(r.left + 1), r.bottom}, hi);
    // Drawn after the highlight, so the bottom-left and top-right corner pixels take this colour.
    fill(hdc, RECT{r.left, static_cast<INT>(r.bottom - 1), r.right, r.bottom}, lo);
    fill(hdc, RECT{static_cast<INT>(r.right - 1), r.top, r.right, r.bottom}, lo);
    // Larger buttons get a second shadow line inside the first. It starts one pixel in from the
    // left and top, which leaves the highlight whole.
    if (r.right - r.left > 4 && r.bottom - r.top > 4) {
        fill(hdc,
             RECT{static_cast<INT>(r.left + 1), static_cast<INT>(r.bottom - 2), static_cast<INT>(r.right - 1),
                  static_cast<INT>(r.bottom - 1)},
             lo);
        fill(hdc,
             RECT{static_cast<INT>(r.right - 2), static_cast<INT>(r.top + 1), static_cast<INT>(r.right - 1),
                  static_cast<INT>(r.bottom - 1)},
             lo);
    }
}

// The way the tip points.
enum class Arrow { Up, Down, Left, Right };

// A solid black triangle centred in `r`, `size` rows deep.
void triangle(HDC hdc, const RECT& r, Arrow dir, INT size) {
    const INT cx = static_cast<INT>((r.left + r.right) / 2), cy = static_cast<INT>((r.top + r.bottom) / 2);
    // Step i is the line i pixels from the tip and is 2i + 1 pixels long. With size 4, centre (10,
    // 10) and Up, the rows at y = 8, 9, 10 and 11 are 1, 3, 5 and 7 pixels wide.
    for (INT i = 0; i < size; ++i) {
        switch (dir) {
            case Arrow::Up:
                fill_black(hdc, RECT{INT(cx - i), INT(cy - size / 2 + i), INT(cx + i + 1), INT(cy - size / 2 + i + 1)});
                break;
            case Arrow::Down:
                fill_black(hdc, RECT{INT(cx - i), INT(cy + size / 2 - i), INT(cx + i + 1), INT(cy + size / 2 - i + 1)});
                break;
            case Arrow::Left:
                fill_black(hdc, RECT{INT(cx - size / 2 + i), INT(cy - i), INT(cx - size / 2 + i + 1), INT(cy + i + 1)});
                break;
            case Arrow::Right:
                fill_black(hdc, RECT{INT(cx + size / 2 - i), INT(cy - i), INT(cx + size / 2 - i + 1), INT(cy + i + 1)});
                break;
        }
    }
}

// Text without its "&" markers; the mnemonic's position (or npos) is returned.
std::string strip_mnemonic(const std::string& text, size_t& mnemonic) {
    // "Save &As" becomes "Save As" with mnemonic 5, and "A&&B" becomes "A&B" with none. A lone "&"
    // at the very end is kept as text.
    std::string out;
    mnemonic = std::string::npos;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) {
            // The position is taken before the character is appended, so it indexes the stripped
            // text. Just the first marker counts; later ones are removed without effect.
            if (text[i + 1] != '&' && mnemonic == std::string::npos) mnemonic = out.size();
            ++i;
        }
        out += text[i];
    }
    return out;
}

void draw_caption(HDC hdc, Window* w, const FrameParts& p) {
    // Compares the top-level window, so a child with a caption is drawn active while its top-level
    // window is.
    const bool active = top_level_of(w->m_hwnd) == GetActiveWindow();
    // A working copy: each box drawn below cuts its own width off `bar`, and the title is centred
    // in what remains.
    RECT bar = p.caption;
    fill(hdc, bar, active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
    // This line lies one row below the caption rectangle, not inside it.
    fill_black(hdc, RECT{bar.left, bar.bottom, bar.right, static_cast<INT>(bar.bottom + 1)});
    if (!rect_empty(p.system_box)) {
        RECT box = p.system_box;
        fill(hdc, box, COLOR_BTNFACE);
        fill_black(hdc, RECT{box.right, box.top, static_cast<INT>(box.right + 1), box.bottom});
        // The bar of the system-menu box: white with a black outline and grey shadow.
        INT cy = static_cast<INT>((box.top + box.bottom) / 2);
        RECT dash{static_cast<INT>(box.left + 3), static_cast<INT>(cy - 1), static_cast<INT>(box.right - 3),
                  static_cast<INT>(cy + 2)};
        // The shadow goes first, shifted one pixel right and down; the dash then covers all of it
        // but the right and bottom edges. The dash is three rows high, so its outline leaves one
        // white row.
        fill(hdc, RECT{INT(dash.left + 1), INT(dash.top + 1), INT(dash.right + 1), INT(dash.bottom + 1)},
             COLOR_BTNSHADOW);
        fill(hdc, dash, COLOR_BTNHIGHLIGHT);
        outline(hdc, dash, COLOR_WINDOWFRAME);
        bar.left = static_cast<INT>(box.right + 1);
    }
    if (!rect_empty(p.maximize_box)) {
        RECT box = p.maximize_box;
        fill_black(hdc, RECT{static_cast<INT>(box.left - 1), box.top, box.left, box.bottom});
        button_3d(hdc, box, false);
        // A maximized window shows two triangles, up in the upper half of the box and down in the
        // lower half, since the button now restores it.
        if (w->m_style & WS_MAXIMIZE) {
            triangle(hdc, RECT{box.left, box.top, box.right, INT(box.top + (box.bottom - box.top) / 2)}, Arrow::Up, 4);
            triangle(hdc, RECT{box.left, INT(box.top + (box.bottom - box.top) / 2), box.right, box.bottom}, Arrow::Down,
                     4);
        } else {
            triangle(hdc, box, Arrow::Up, 4);
        }
        // The black separator column is left out of the title area as well.
        bar.right = static_cast<INT>(box.left - 1);
    }
    // Handled after the maximize box because each of them overwrites bar.right, and the last one
    // drawn sets where the title area ends.
    if (!rect_empty(p.minimize_box)) {
        RECT box = p.minimize_box;
        fill_black(hdc, RECT{static_cast<INT>(box.left - 1), box.top, box.left, box.bottom});
        button_3d(hdc, box, false);
        triangle(hdc, box, Arrow::Down, 4);
        bar.right = static_cast<INT>(box.left - 1);
    }
    if (!w->m_text.empty()) {
        SetBkMode(hdc, TRANSPARENT);
        SetTextColor(hdc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
        SIZE extent = label_extent(hdc, w->m_text.c_str(), w->m_text.size());
        INT tw = extent.cx, th = extent.cy;
        // Centred, but never starting left of bar.left + 2, so a long title keeps its beginning
        // and loses its end. With a bar from 20 to 120, a title 40 wide starts at 50; one 200 wide
        // would start at -30 and is put at 22.
        INT x = static_cast<INT>(std::max<int>(bar.left + 2, (bar.left + bar.right - tw) / 2));
        INT y = static_cast<INT>((bar.top + bar.bottom - th) / 2);
        // The caption clip must be undone again, because the menu bar and scroll bars are drawn
        // afterwards on the same DC and would be cut away by it.
        SaveDC(hdc);
        IntersectClipRect(hdc, bar.left, bar.top, bar.right, bar.bottom);
        draw_label(hdc, x, y, w->m_text.c_str(), w->m_text.size());
        RestoreDC(hdc, -1);
    }
}

// `bar` is SB_VERT or SB_HORZ and also the index into m_scroll. The caller asks for both bars
// without testing; one that is not there has an empty rectangle and ends the call.
void draw_scroll_bar(HDC hdc, Window* w, INT bar) {
    ScrollBarParts p = scroll_bar_parts(w, bar);
    if (rect_empty(p.bar)) return;
    const bool vertical = bar == SB_VERT;
    fill(hdc, p.shaft, COLOR_SCROLLBAR);
    outline(hdc, p.bar, COLOR_WINDOWFRAME);
    // A held arrow is drawn pushed in: its face in shadow and the triangle a pixel down-right.
    auto arrow_box = [&](RECT r, Arrow dir, bool pressed) {
        outline(hdc, r, COLOR_WINDOWFRAME);
        InflateRect(&r, -1, -1);
        button_3d(hdc, r, pressed);
        // The button is already painted, so the shift moves just the triangle.
        if (pressed) OffsetRect(&r, 1, 1);
        triangle(hdc, r, dir, 4);
    };
    // 1 stands for the up or left arrow and 2 for the down or right one; with another value
    // neither is drawn pressed.
    const INT held = w->m_scroll[bar].m_pressed_arrow;
    arrow_box(p.arrow_up, vertical ? Arrow::Up : Arrow::Left, held == 1);
    arrow_box(p.arrow_down, vertical ? Arrow::Down : Arrow::Right, held == 2);
    if (!rect_empty(p.thumb)) {
        RECT t = p.thumb;
        outline(hdc, t, COLOR_WINDOWFRAME);
        InflateRect(&t, -1, -1);
        button_3d(hdc, t, false);
    }
}

}  // namespace

// Places the items and returns the number of lines they take. `bar` describes the first line
// alone: its height is the height of each line, and its left and right edges bound them all. The
// results are stored in each item's m_rect, so measuring and drawing must pass the same bar or the
// stored places would differ from the picture.
INT layout_menu_bar(HDC hdc, Menu* m, const RECT& bar) {
    const INT line = static_cast<INT>(bar.bottom - bar.top);
    INT x = static_cast<INT>(bar.left + 2), y = bar.top, rows = 1;
    for (MenuItem& item : m->m_items) {
        size_t mnemonic;
        std::string text = strip_mnemonic(item.m_text, mnemonic);
        // The 16 is a margin of 8 on each side; draw_menu_bar starts the text 8 pixels in.
        const INT width = static_cast<INT>(label_extent(hdc, text.c_str(), text.size()).cx + 16);
        const bool first = x == bar.left + 2;
        // The first item of a line is never wrapped, so one wider than the bar does not leave an
        // empty line above it. With a bar from 4 to 104 and items 50, 40 and 30 wide, the first
        // two end at 56 and 96; the third would end at 126 and starts a second line at 6.
        if (!first && ((item.m_flags & (MF_MENUBREAK | MF_MENUBARBREAK)) || x + width > bar.right)) {
            x = static_cast<INT>(bar.left + 2);
            y = static_cast<INT>(y + line);
            ++rows;
        }
        item.m_rect = RECT{x, y, static_cast<INT>(x + width), static_cast<INT>(y + line)};
        x = item.m_rect.right;
    }
    return rows;
}

// Called by recompute_client while the client area is still being worked out, so it uses the
// window's styles and outer width, not m_client. It gives 1 when there is nothing to measure, and
// otherwise also sets the items' rectangles.
INT menu_bar_rows(const Window* w) {
    Menu* m = menu_from(w->m_menu);
    if (!m || (w->m_style & WS_CHILD) || m->m_items.empty()) return 1;
    const NonClientLayout l = nonclient_layout(w->m_style, w->m_ex_style, true);
    // Where the bar is drawn, so that the items' rectangles come out as drawing sets them.
    const INT top = static_cast<INT>(l.border + l.caption);
    const RECT bar{l.border, top, static_cast<INT>(w->m_rect.right - w->m_rect.left - l.border),
                   static_cast<INT>(top + metric::kMenu)};
    // A screen DC serves just to measure text; nothing is drawn on it.
    HDC hdc = GetDC(HWND());
    if (!hdc) return 1;
    const INT rows = layout_menu_bar(hdc, m, bar);
    ReleaseDC(HWND(), hdc);
    return rows;
}

// The menu bar: items left to right in the menu colour, on as many lines as the width
// needs, grayed ones in grey text.
void draw_menu_bar(HDC hdc, Window* w, const FrameParts& p) {
    RECT bar = p.menu_bar;
    fill(hdc, bar, COLOR_MENU);
    fill_black(hdc, RECT{bar.left, bar.bottom, bar.right, static_cast<INT>(bar.bottom + 1)});
    Menu* m = menu_from(w->m_menu);
    if (!m) return;
    SetBkMode(hdc, TRANSPARENT);
    // The bar passed on is one line high, although p.menu_bar may cover several; its full height
    // would make each line as tall as the whole bar.
    layout_menu_bar(hdc, m, RECT{bar.left, bar.top, bar.right, static_cast<INT>(bar.top + metric::kMenu)});
    for (MenuItem& item : m->m_items) {
        size_t mnemonic;
        std::string text = strip_mnemonic(item.m_text, mnemonic);
        SIZE extent = label_extent(hdc, text.c_str(), text.size());
        INT th = extent.cy;
        const INT x = item.m_rect.left;
        const bool hilite = item.m_flags & MF_HILITE;
        if (hilite) fill(hdc, item.m_rect, COLOR_HIGHLIGHT);
        // Highlighting wins over graying when an item has both flags.
        SetTextColor(hdc, GetSysColor(hilite                       ? COLOR_HIGHLIGHTTEXT
                                      : (item.m_flags & MF_GRAYED) ? COLOR_GRAYTEXT
                                                                   : COLOR_MENUTEXT));
        INT ty = static_cast<INT>((item.m_rect.top + item.m_rect.bottom - th) / 2);
        draw_label(hdc, static_cast<INT>(x + 8), ty, text.c_str(), text.size());
        if (mnemonic != std::string::npos) {
            // The underline begins where the text before the mnemonic ends, is as wide as that one
            // character, and takes the last pixel row of the text.
            INT ux = static_cast<INT>(x + 8 + label_extent(hdc, text.c_str(), mnemonic).cx);
            INT uw = label_extent(hdc, text.c_str() + mnemonic, 1).cx;
            RECT underline{ux, static_cast<INT>(ty + th - 1), static_cast<INT>(ux + uw), static_cast<INT>(ty + th)};
            FillRect(hdc, &underline, system_colour_brush(hilite ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
        }
    }
}

// Draws the complete frame each time, relying on the DC's clipping to keep it off the client area.
// A window that is not really visible is skipped.
void draw_nonclient(Window* w) {
    if (!really_visible(w)) return;
    HWND hwnd = w->m_hwnd;
    // The clip list is in screen coordinates, as window_dc expects, while the drawing below counts
    // from the window's top-left corner.
    RectList nc(w->m_rect);
    if (!(w->m_style & WS_MINIMIZE)) nc.subtract(w->m_client);
    HDC hdc = window_dc(hwnd, Area::Window, &nc);
    if (!hdc) return;
    const INT width = static_cast<INT>(w->m_rect.right - w->m_rect.left);
    const INT height = static_cast<INT>(w->m_rect.bottom - w->m_rect.top);
    RECT all{0, 0, width, height};

    if (w->m_style & WS_MINIMIZE) {
        // A minimized window shows its class icon on the desktop and its title under it in
        // the small font, centred and wrapped at blanks onto three lines at most; the
        // active one's title on the caption colour.
        HICON icon = w->m_class->m_icon ? w->m_class->m_icon : LoadIcon(HINSTANCE(), IDI_APPLICATION);
        fill(hdc, all, COLOR_BACKGROUND);
        DrawIcon(hdc, static_cast<INT>((width - metric::kIcon) / 2), 0, icon);
        if (!w->m_text.empty()) {
            const bool active = hwnd == GetActiveWindow();
            RECT area{0, static_cast<INT>(metric::kIcon + 2), width, height};
            static HFONT small_font =
                CreateFont(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Helv");
            if (small_font) SelectObject(hdc, small_font);
            RECT text = area;
            // With DT_CALCRECT nothing is drawn; `text` just receives the size of the wrapped
            // title. `area` stays as it was for the real drawing below.
            DrawText(hdc, w->m_text.c_str(), -1, &text, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
            const INT tw = std::min<INT>(static_cast<INT>(text.right - text.left), width);
            const INT th =
                std::min<INT>(static_cast<INT>(text.bottom - text.top), static_cast<INT>(area.bottom - area.top));
            // One pixel wider than the text on each side: a width of 100 with text 40 wide gives a
            // band from 29 to 71.
            RECT band{static_cast<INT>((width - tw) / 2 - 1), area.top, static_cast<INT>((width + tw) / 2 + 1),
                      static_cast<INT>(area.top + th)};
            if (active) fill(hdc, band, COLOR_ACTIVECAPTION);
            SetBkMode(hdc, TRANSPARENT);
            SetTextColor(hdc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_WINDOWTEXT));
            DrawText(hdc, w->m_text.c_str(), -1, &area, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
        }
        ReleaseDC(hwnd, hdc);
        return;
    }

    FrameParts p = frame_parts(w);
    const INT b = p.border;
    if (b >= metric::kFrame && (w->m_style & WS_THICKFRAME)) {
        outline(hdc, all, COLOR_WINDOWFRAME);
        RECT inner = all;
        InflateRect(&inner, -1, -1);
        // The rings between the black outer and inner lines. A border of 4 is one black ring, two
        // coloured ones and a last black one.
        for (INT i = 1; i < b - 1; ++i) {
            outline(hdc, inner, top_level_of(hwnd) == GetActiveWindow() ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER);
            InflateRect(&inner, -1, -1);
        }
        outline(hdc, inner, COLOR_WINDOWFRAME);
    } else if (b >= metric::kDialogFrame) {
        outline(hdc, all, COLOR_WINDOWFRAME);
        RECT inner = all;
        InflateRect(&inner, -1, -1);
        // This frame has no inner black line, so the colour fills the rest: a border of 4 is one
        // black ring and three coloured ones.
        for (INT i = 1; i < b; ++i) {
            outline(hdc, inner, top_level_of(hwnd) == GetActiveWindow() ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
            InflateRect(&inner, -1, -1);
        }
    } else if (b == 1) {
        outline(hdc, all, COLOR_WINDOWFRAME);
    }
    if (!rect_empty(p.caption)) draw_caption(hdc, w, p);
    if (!rect_empty(p.menu_bar)) draw_menu_bar(hdc, w, p);
    draw_scroll_bar(hdc, w, SB_VERT);
    draw_scroll_bar(hdc, w, SB_HORZ);
    if (!rect_empty(p.size_box)) fill(hdc, p.size_box, COLOR_BTNFACE);
    ReleaseDC(hwnd, hdc);
}

// Draws nothing itself but marks the parts whose look depends on the caption text or the
// activation, in window coordinates.
void redraw_caption(Window* w) {
    if (w->m_style & WS_MINIMIZE) {
        // The icon's title shows the caption text and the activation.
        invalidate_window_area(
            w, RectList(RECT{0, 0, INT(w->m_rect.right - w->m_rect.left), INT(w->m_rect.bottom - w->m_rect.top)}),
            Erase::No, Frame::Yes);
        return;
    }
    FrameParts p = frame_parts(w);
    if (!rect_empty(p.caption)) invalidate_window_area(w, RectList(p.caption), Erase::No, Frame::Yes);
    // A sizing border changes colour with the activation, so its ring is marked too: the whole
    // window less the part inside the border.
    if (w->m_style & WS_THICKFRAME) {
        RECT all{0, 0, INT(w->m_rect.right - w->m_rect.left), INT(w->m_rect.bottom - w->m_rect.top)};
        RectList border(all);
        RECT inside = all;
        InflateRect(&inside, static_cast<INT>(-p.border), static_cast<INT>(-p.border));
        border.subtract(inside);
        invalidate_window_area(w, border, Erase::No, Frame::Yes);
    }
}

// The second argument is ignored, so each kind of control gets the window colours. The result is
// the background brush's handle, as an answer to WM_CTLCOLOR must be.
LRESULT control_color(HDC hdc, WORD) {
    SetBkColor(hdc, GetSysColor(COLOR_WINDOW));
    SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
    return static_cast<LRESULT>(system_colour_brush(COLOR_WINDOW).value);
}

}  // namespace win16

void DrawMenuBar(HWND hwnd) {
    using namespace win16;
    Window* w = window_from(hwnd);
    if (!w) return;
    // m_menu_rows is the count from the last recompute_client. SWP_FRAMECHANGED makes SetWindowPos
    // repaint although the window's rectangle stays the same.
    if (menu_bar_rows(w) != w->m_menu_rows) {
        // The items now take another number of lines: the client area changes.
        SetWindowPos(hwnd, HWND(), 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        return;
    }
    FrameParts p = frame_parts(w);
    if (!rect_empty(p.menu_bar)) invalidate_window_area(w, RectList(p.menu_bar), Erase::No, Frame::Yes);
}
