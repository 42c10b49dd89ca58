// Painting: BeginPaint/EndPaint, window and screen DCs, ScrollWindow, the region forms of
// invalidation, and the drawing helpers of the API that belong to the window manager
// (FillRect, FrameRect, InvertRect, DrawFocusRect, DrawIcon), with the class brush.
//
// BeginPaint gives a DC on the client area clipped to the visible part of the update
// region, erases through WM_ERASEBKGND when the update asked for it, and validates.
// ScrollWindow moves the client pixels that are visible and can be moved, and invalidates
// everything else of the scrolled area (the uncovered strip, and whatever was not on
// screen to be moved); the pending update region moves with the pixels.
#include <algorithm>
#include <cstring>
#include <map>

#include "gdi/object.h"
#include "gdi/screen.h"
#include "user/cursor.h"
#include "user/display.h"

namespace win16 {
namespace {

// Turns pending update regions into clipped painting, shifts client pixels for scrolling, and
// supplies simple drawing helpers. Three coordinate systems meet here: m_update is relative to the
// window's corner, callers speak client coordinates, and pixel moves and clips use the screen, so
// most functions begin or end with an offset. BeginPaint takes over the region and erase flag that
// the invalidation functions fill, and EndPaint destroys its DC. Sent messages may destroy the
// window, so it is looked up again before further use.
RECT client_in_window(const Window* w) {
    RECT c = w->m_client;
    OffsetRect(&c, static_cast<INT>(-w->m_rect.left), static_cast<INT>(-w->m_rect.top));
    return c;
}

// One map shared by the function that fills it and the one that empties it, created at first use.
std::map<INT, HBRUSH>& colour_brushes() {
    static std::map<INT, HBRUSH> brushes;
    return brushes;
}

// One pass of ScrollWindow's pixel copy: `dst` rectangles (screen) take the pixels at
// dst - (dx, dy).  Sources are read before anything is written.
void move_pixels(const RectList& dst, int dx, int dy) {
    gdi::Surface& s = gdi::Screen::instance().surface();
    // Copying works on whole bytes, so a format with fewer than 8 bits per pixel comes out as 0
    // and is left alone.
    const size_t bpp = static_cast<size_t>(gdi::bits_per_pixel(s.format) / 8);
    if (bpp == 0) return;
    if (dst.rects().size() == 1) {
        const RECT& r = dst.rects().front();
        const size_t bytes = static_cast<size_t>(r.right - r.left) * bpp;
        auto copy_row = [&](int y) {
            std::memmove(s.row(y) + static_cast<size_t>(r.left) * bpp,
                         s.row(y - dy) + static_cast<size_t>(r.left - dx) * bpp, bytes);
        };
        // Rows are copied in the order that reads each one before it is overwritten. With dy = 10,
        // row 50 takes row 40, so work runs from the bottom up; from the top down, row 40 would
        // already hold row 30. memmove covers the overlap within a row when only dx is set.
        if (dy > 0)
            for (int y = r.bottom - 1; y >= r.top; --y) copy_row(y);
        else
            for (int y = r.top; y < r.bottom; ++y) copy_row(y);
        return;
    }
    // With several rectangles, one's destination may be another's source, so no single order
    // works: every block is saved first and written in a second pass.
    std::vector<std::vector<uint8_t>> saved;
    for (const RECT& r : dst.rects()) {
        const size_t bytes = static_cast<size_t>(r.right - r.left) * bpp;
        std::vector<uint8_t> block(bytes * static_cast<size_t>(r.bottom - r.top));
        for (int y = r.top; y < r.bottom; ++y)
            std::memcpy(block.data() + static_cast<size_t>(y - r.top) * bytes,
                        s.row(y - dy) + static_cast<size_t>(r.left - dx) * bpp, bytes);
        saved.push_back(std::move(block));
    }
    for (size_t i = 0; i < dst.rects().size(); ++i) {
        const RECT& r = dst.rects()[i];
        const size_t bytes = static_cast<size_t>(r.right - r.left) * bpp;
        for (int y = r.top; y < r.bottom; ++y)
            std::memcpy(s.row(y) + static_cast<size_t>(r.left) * bpp,
                        saved[i].data() + static_cast<size_t>(y - r.top) * bytes, bytes);
    }
}

}  // namespace

HBRUSH class_brush(const WindowClass* cls) {
    if (!cls) return HBRUSH();
    HBRUSH b = cls->m_background;
    if (!b) return HBRUSH();
    // 1 .. COLOR_ENDCOLORS + 1 is a system colour index + 1, as on the 16-bit platform;
    // the handle table never hands out values that small, so no real brush is mistaken.
    if (b.value <= COLOR_ENDCOLORS + 1) return system_colour_brush(static_cast<INT>(b.value - 1));
    return b;
}

// The brush of a system colour, kept for the run (and remade after SetSysColors).
HBRUSH system_colour_brush(INT index) {
    if (index < 0 || index > COLOR_ENDCOLORS) return HBRUSH();
    auto& cache = colour_brushes();
    auto it = cache.find(index);
    // The cached handle is checked because the brush may have been deleted meanwhile; in that case
    // a new one replaces the entry.
    if (it != cache.end() && gdi::brush(it->second)) return it->second;
    HBRUSH made = CreateSolidBrush(GetSysColor(index));
    cache[index] = made;
    return made;
}

void forget_system_colour_brushes() {
    // Handles given out earlier die here, so callers should ask for the brush each time, as
    // class_brush does, and not keep it.
    for (auto& [index, brush] : colour_brushes()) DeleteObject(brush);
    colour_brushes().clear();
}

LRESULT erase_background(Window* w, HDC hdc) {
    HBRUSH b = class_brush(w->m_class);
    // 0 reports that nothing was erased, which BeginPaint passes on to the program through fErase.
    if (!b || !hdc) return 0;
    RECT r;
    GetClientRect(w->m_hwnd, &r);
    // A minimized window reports its background as done without filling anything.
    if (w->m_style & WS_MINIMIZE) return 1;
    FillRect(hdc, &r, b);
    return 1;
}

}  // namespace win16

using namespace win16;

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
    Window* w = window_from(hwnd);
    if (!w || !ps) return HDC();
    *ps = PAINTSTRUCT{};
    // The frame is painted before the client. The flag is cleared first, so a request made while
    // WM_NCPAINT is handled is not lost.
    if (w->m_frame_dirty) {
        w->m_frame_dirty = false;
        SendMessage(hwnd, WM_NCPAINT, 0, 0);
        if (!(w = window_from(hwnd))) return HDC();
    }
    RectList update = w->m_update;
    update.intersect(client_in_window(w));
    RECT bounds = update.bounds();
    // From window to client coordinates: with the window at 100 and its client area at 104, an
    // update of 4 to 54 becomes 0 to 50.
    OffsetRect(&bounds, static_cast<INT>(w->m_rect.left - w->m_client.left),
               static_cast<INT>(w->m_rect.top - w->m_client.top));
    ps->rcPaint = update.empty() ? RECT{0, 0, 0, 0} : bounds;
    update.offset(w->m_rect.left, w->m_rect.top);  // to screen coordinates
    // The pending state is saved and cleared before WM_ERASEBKGND goes out, so anything the
    // handler invalidates stays pending for the next paint.
    const bool erase = w->m_erase;
    w->m_update.clear();
    w->m_erase = false;
    w->m_internal_paint = false;

    HDC hdc = window_dc(hwnd, Area::Client, &update);
    ps->hdc = hdc;
    ps->fErase = TRUE;
    // A nonzero answer means the handler painted the background, so fErase turns FALSE; with 0 the
    // program still has to erase.
    if (erase && hdc) ps->fErase = SendMessage(hwnd, WM_ERASEBKGND, hdc.value, 0) ? FALSE : TRUE;
    return hdc;
}

void EndPaint(HWND, const PAINTSTRUCT* ps) {
    // The DC lives only between BeginPaint and EndPaint. Validation was already done in
    // BeginPaint, so the window is not needed here.
    if (ps && ps->hdc) gdi::destroy_dc(ps->hdc);
    flush_screen();
}

HDC GetDC(HWND hwnd) {
    install_display_hooks();
    // No window means a DC on the whole screen; with a window the DC is limited to its client
    // area, but not to the update region.
    if (!hwnd) return gdi::create_dc(gdi::DcKind::Display, gdi::screen_target());
    return window_dc(hwnd, Area::Client);
}

HDC GetWindowDC(HWND hwnd) {
    if (!hwnd) return GetDC(hwnd);
    return window_dc(hwnd, Area::Window);
}

INT ReleaseDC(HWND, HDC hdc) {
    // A handle that is not a DC gives 0. Otherwise the DC is destroyed, so nothing selected into
    // it carries over to the next GetDC.
    if (!gdi::dc(hdc)) return 0;
    gdi::destroy_dc(hdc);
    return 1;
}

void ScrollWindow(HWND hwnd, INT dx, INT dy, LPCRECT scroll, LPCRECT clip) {
    Window* w = window_from(hwnd);
    if (!w || (dx == 0 && dy == 0)) return;
    // Everything in screen coordinates.
    RECT area = w->m_client;
    // The rectangle arrives in client coordinates and is cut to the client area; without one, the
    // whole client area scrolls.
    if (scroll) {
        area = *scroll;
        OffsetRect(&area, w->m_client.left, w->m_client.top);
        area = rect_intersection(area, w->m_client);
    }
    RECT limit = w->m_client;
    if (clip) {
        limit = *clip;
        OffsetRect(&limit, w->m_client.left, w->m_client.top);
        limit = rect_intersection(limit, w->m_client);
    }
    // target is where visible pixels can land: the visible source shifted, then cut to what is
    // visible, inside the area and inside the clip. For an area of 0 to 100 and dy = -10 it is 0
    // to 90, leaving 90 to 100 to be painted.
    RectList visible = visible_region(w, Area::Client);
    RectList source = visible;
    source.intersect(area);
    RectList target = source;
    target.offset(dx, dy);
    target.intersect(visible);
    target.intersect(area);
    target.intersect(limit);
    if (really_visible(w) && !target.empty()) {
        move_pixels(target, dx, dy);
        // The pixels were written straight to the surface, so the screen has to be told which
        // rectangles changed.
        for (const RECT& r : target.rects())
            gdi::Screen::instance().damaged(gdi::IRect{r.left, r.top, r.right, r.bottom});
    }

    // The pending update region moves with the pixels.
    RectList moved = w->m_update;
    moved.offset(w->m_rect.left, w->m_rect.top);
    RectList inside = moved;
    inside.intersect(area);
    moved.subtract(area);
    inside.offset(dx, dy);
    inside.intersect(area);
    moved.add(inside);
    moved.offset(-w->m_rect.left, -w->m_rect.top);
    // This replaces the whole region, so it has to come before the uncovered strip is invalidated
    // below, or that strip would be lost.
    w->m_update = moved;

    // Whatever of the area did not receive moved pixels must be painted.
    RectList invalid(rect_intersection(area, limit));
    invalid.subtract(target);
    invalid.offset(-w->m_rect.left, -w->m_rect.top);
    invalidate_window_area(w, invalid, Erase::Yes, Frame::No);

    // With a scroll rectangle the children stay put. The loop runs over a copy of the list and
    // looks each child up again, since SetWindowPos sends messages that may change or destroy
    // windows.
    if (!scroll) {
        // Children move with the client area.
        for (HWND c : std::vector<HWND>(w->m_children)) {
            Window* cw = window_from(c);
            if (!cw) continue;
            RECT r = window_rect_in_parent(cw);
            SetWindowPos(c, HWND(), static_cast<INT>(r.left + dx), static_cast<INT>(r.top + dy), 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
}

void InvalidateRgn(HWND hwnd, HRGN hrgn, BOOL erase) {
    Window* w = window_from(hwnd);
    if (!w) return;
    // No region means the whole client area, while a handle that is not a region changes nothing.
    if (!hrgn) {
        InvalidateRect(hwnd, nullptr, erase);
        return;
    }
    gdi::RegionObject* r = gdi::region(hrgn);
    if (!r) return;
    RectList area = to_rect_list(r->m_region);
    // The region comes in client coordinates and is moved to window coordinates, then cut so that
    // the frame is not invalidated through this call.
    area.offset(w->m_client.left - w->m_rect.left, w->m_client.top - w->m_rect.top);
    area.intersect(client_in_window(w));
    invalidate_window_area(w, area, erase ? Erase::Yes : Erase::No, Frame::No);
}

void ValidateRgn(HWND hwnd, HRGN hrgn) {
    Window* w = window_from(hwnd);
    if (!w) return;
    if (!hrgn) {
        ValidateRect(hwnd, nullptr);
        return;
    }
    gdi::RegionObject* r = gdi::region(hrgn);
    if (!r) return;
    RectList area = to_rect_list(r->m_region);
    area.offset(w->m_client.left - w->m_rect.left, w->m_client.top - w->m_rect.top);
    w->m_update.subtract(area);
    // With nothing left to paint, the pending erase goes too; otherwise it would carry over to a
    // later, unrelated update.
    if (w->m_update.empty()) w->m_erase = false;
}

INT GetUpdateRgn(HWND hwnd, HRGN hrgn, BOOL erase) {
    Window* w = window_from(hwnd);
    gdi::RegionObject* r = gdi::region(hrgn);
    if (!w || !r) return ERROR;
    RectList u = w->m_update;
    // The caller's region receives a copy in client coordinates; the update itself stays pending,
    // as this does not validate.
    u.intersect(client_in_window(w));
    u.offset(w->m_rect.left - w->m_client.left, w->m_rect.top - w->m_client.top);
    r->m_region = to_region(u);
    if (erase && !u.empty() && w->m_erase) {
        HDC hdc = GetDC(hwnd);
        bool erased = SendMessage(hwnd, WM_ERASEBKGND, hdc.value, 0) != 0;
        ReleaseDC(hwnd, hdc);
        // If the handler did not erase, the flag stays set and BeginPaint will ask again. The
        // window is looked up anew because the handler may have destroyed it.
        if (Window* still = window_from(hwnd)) still->m_erase = !erased;
    }
    return static_cast<INT>(r->m_region.complexity());
}

BOOL RedrawWindow(HWND hwnd, LPCRECT rect, HRGN hrgn, UINT flags) {
    if (!hwnd) hwnd = desktop_window();
    Window* w = window_from(hwnd);
    if (!w) return FALSE;
    if (flags & RDW_INVALIDATE) {
        Frame frame = (flags & RDW_FRAME) ? Frame::Yes : Frame::No;
        Erase erase = (flags & RDW_ERASE) ? Erase::Yes : Erase::No;
        RectList area;
        // A valid region takes precedence over the rectangle; a bad region handle falls back to
        // it.
        if (hrgn && gdi::region(hrgn)) {
            area = to_rect_list(gdi::region(hrgn)->m_region);
            area.offset(w->m_client.left - w->m_rect.left, w->m_client.top - w->m_rect.top);
        } else if (rect) {
            RECT r = *rect;
            OffsetRect(&r, static_cast<INT>(w->m_client.left - w->m_rect.left),
                       static_cast<INT>(w->m_client.top - w->m_rect.top));
            area.add(r);
        } else {
            // With neither given, the whole window is taken if the frame is wanted, otherwise just
            // the client area.
            area.add(frame == Frame::Yes
                         ? RECT{0, 0, INT(w->m_rect.right - w->m_rect.left), INT(w->m_rect.bottom - w->m_rect.top)}
                         : client_in_window(w));
        }
        invalidate_window_area(w, area, erase, frame);
    }
    if (flags & RDW_INTERNALPAINT) w->m_internal_paint = true;
    if (flags & RDW_VALIDATE) ValidateRect(hwnd, rect);
    // Comes last, so the immediate paint includes what this call has just invalidated.
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) UpdateWindow(hwnd);
    return TRUE;
}

INT FillRect(HDC hdc, LPCRECT r, HBRUSH brush) {
    if (!r || !gdi::dc(hdc)) return 0;
    HBRUSH b = brush;
    if (!b) return 0;
    // PatBlt paints with the selected brush, so the caller's own brush is put back afterwards.
    HGDIOBJ old = SelectObject(hdc, b);
    PatBlt(hdc, r->left, r->top, static_cast<INT>(r->right - r->left), static_cast<INT>(r->bottom - r->top), PATCOPY);
    SelectObject(hdc, old);
    return 1;
}

INT FrameRect(HDC hdc, LPCRECT r, HBRUSH brush) {
    if (!r || IsRectEmpty(r)) return 0;
    // Four strips one pixel thick. They overlap at the corners, which does not matter for a copied
    // colour as it would for inversion.
    RECT sides[4] = {
        {r->left, r->top, r->right, static_cast<INT>(r->top + 1)},
        {r->left, static_cast<INT>(r->bottom - 1), r->right, r->bottom},
        {r->left, r->top, static_cast<INT>(r->left + 1), r->bottom},
        {static_cast<INT>(r->right - 1), r->top, r->right, r->bottom},
    };
    for (const RECT& s : sides)
        if (!FillRect(hdc, &s, brush)) return 0;
    return 1;
}

void InvertRect(HDC hdc, LPCRECT r) {
    if (!r) return;
    PatBlt(hdc, r->left, r->top, static_cast<INT>(r->right - r->left), static_cast<INT>(r->bottom - r->top), DSTINVERT);
}

// A dotted frame drawn by inverting every other pixel, so drawing it twice removes it.
void DrawFocusRect(HDC hdc, LPCRECT r) {
    if (!r || IsRectEmpty(r)) return;
    for (INT x = r->left; x < r->right; x = static_cast<INT>(x + 2)) {
        PatBlt(hdc, x, r->top, 1, 1, DSTINVERT);
        // In a rectangle one pixel high, top and bottom are the same row, and a second inversion
        // would wipe out the dots.
        if (r->bottom - 1 > r->top) PatBlt(hdc, x, static_cast<INT>(r->bottom - 1), 1, 1, DSTINVERT);
    }
    // Starts at top + 2 and stops above the bottom row because the first loop did the corners. A 5
    // by 5 rectangle gets x = 0, 2, 4 on rows 0 and 4, then y = 2 on both sides.
    for (INT y = static_cast<INT>(r->top + 2); y < r->bottom - 1; y = static_cast<INT>(y + 2)) {
        PatBlt(hdc, r->left, y, 1, 1, DSTINVERT);
        if (r->right - 1 > r->left) PatBlt(hdc, static_cast<INT>(r->right - 1), y, 1, 1, DSTINVERT);
    }
}

// The icon's AND mask keeps the screen where it is 1; its colours go where it is 0.
BOOL DrawIcon(HDC hdc, INT x, INT y, HICON icon) {
    const IconImage* img = icon_image(icon);
    // A handle that names no icon is tried as a cursor, so either kind can be drawn.
    if (!img) img = cursor_image(HCURSOR(icon.value));
    if (!img || !gdi::dc(hdc)) return FALSE;
    for (int row = 0; row < 32; ++row)
        for (int col = 0; col < 32; ++col) {
            // The mask has 4 bytes a row with the leftmost pixel in the high bit: column 10 is
            // byte 1, bit 0x20.
            if (img->mask[row * 4 + col / 8] & (0x80 >> (col & 7))) continue;
            // Colours take 16 bytes a row, two pixels to a byte with the left one in the high
            // half: column 5 is the low half of byte 2.
            BYTE b = img->pixels[row * 16 + col / 2];
            BYTE index = (col & 1) ? (b & 0x0F) : (b >> 4);
            SetPixel(hdc, static_cast<INT>(x + col), static_cast<INT>(y + row), img->colors[index]);
        }
    return TRUE;
}
