// Device contexts and the targets they draw onto.  Start reading here to build on GDI.
//
// A device context (HDC, a handle-table object) holds the drawing attributes of the API
// (objects, colours, modes, mapping, clip region) and draws onto a *target*.  The target is
// what its owner supplies; GDI never knows which window or printer is behind it:
//
//   surface()        the pixels: the whole screen, a bitmap, a printer page (or none, for an
//                    information context).  A memory DC's surface is its selected bitmap's.
//   geometry()       the surface's format and size only, for calls that have not yet come
//                    to the pixels (a printer page that holds none yet makes none for it)
//   keep_copy()      offered a source that a drawing call is about to put onto a clipped
//                    rectangle with SRCCOPY: a target that takes a copy, to put it down when
//                    its pixels are next asked for, returns true and the call is done (a
//                    printer page keeps a picture stretched over blank paper as the picture,
//                    and its driver encodes the page's rows from it; print_job.h)
//   caps()           what GetDeviceCaps answers
//   origin()         where the DC's device point (0, 0) lies on the surface (a window's
//                    client or whole-window corner on the screen)
//   visible_region() the part of the surface the DC may touch, in surface coordinates (the
//                    window manager's visible region, its update region while painting);
//                    null means the whole surface.  GDI intersects it with the DC's own clip
//                    region and the surface bounds on every drawing call.
//   damaged()        told after every drawing call the surface rectangle it changed (the
//                    screen target passes it on to the host as a dirty rectangle)
//   is_active()      TRUE when the DC belongs to the active window: SelectPalette without
//                    bForceBackground then realizes in the foreground
//   before_draw()    called at the start of every drawing call (the printer layer calls the
//                    job's abort procedure from here while a page is produced)
//   escape()         Escape() on this DC; the printer layer implements the printer escapes
//   released()       the DC is being deleted
//
// Targets: the screen (screen_target() for the whole screen; the window manager derives its
// own for a window's client area or whole window), memory (CreateCompatibleDC, made here)
// and a printer page (made by the printer driver factory that the printer layer registers).
// create_dc() wraps a target into a new HDC; DeleteDC (or destroy_dc) frees it again.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "gdi/object.h"
#include "gdi/palette.h"
#include "gdi/region.h"
#include "gdi/rop.h"
#include "gdi/surface.h"
#include "kernel/handle_table.h"
#include "win16/gdi.h"

namespace win16::gdi {

struct DeviceCaps {
    INT technology = DT_RASDISPLAY;
    INT horz_size_mm = 0, vert_size_mm = 0;
    INT horz_res = 0, vert_res = 0;
    INT bits_pixel = 8, planes = 1;
    INT num_colors = 20;
    INT size_palette = 0, num_reserved = 0, color_res = 0;
    INT raster_caps = 0;
    INT logpixels_x = 96, logpixels_y = 96;
    INT clip_caps = CP_RECTANGLE;
};

class DcTarget {
public:
    virtual ~DcTarget() = default;
    virtual Surface* surface() = 0;
    virtual const Surface* geometry() { return surface(); }
    virtual bool keep_copy(const IRect& area, const Source& source) {
        (void)area, (void)source;
        return false;
    }
    virtual DeviceCaps caps() const = 0;
    virtual POINT origin() const { return {0, 0}; }
    virtual const Region* visible_region() const { return nullptr; }
    virtual void damaged(const IRect& surface_rect) { (void)surface_rect; }
    virtual bool is_active() const { return true; }
    virtual void before_draw(HDC hdc) { (void)hdc; }
    virtual INT escape(HDC hdc, INT code, INT cb_in, const void* in, void* out) {
        (void)hdc, (void)code, (void)cb_in, (void)in, (void)out;
        return 0;
    }
    virtual void released(HDC hdc) { (void)hdc; }
};

enum class DcKind { Display, Memory, Printer, Information };

// The attributes SaveDC keeps.
struct DcState {
    HPEN pen;
    HBRUSH brush;
    HFONT font;
    HPALETTE palette;
    HBITMAP bitmap;  // memory DCs
    bool force_background = false;
    COLORREF bk_color = RGB(255, 255, 255);
    COLORREF text_color = RGB(0, 0, 0);
    INT bk_mode = OPAQUE;
    INT rop2 = R2_COPYPEN;
    INT stretch_mode = BLACKONWHITE;
    UINT text_align = TA_LEFT | TA_TOP | TA_NOUPDATECP;
    INT char_extra = 0;  // SetTextCharacterExtra, logical units
    INT map_mode = MM_TEXT;
    POINT window_org{0, 0}, window_ext{1, 1}, viewport_org{0, 0}, viewport_ext{1, 1};
    POINT position{0, 0};
    std::optional<Region> clip;  // device coordinates; none: no clip region
};

class DeviceContext : public HandleObject {
public:
    DeviceContext(DcKind kind, std::unique_ptr<DcTarget> target);
    ~DeviceContext() override;

    DcKind kind() const { return m_kind; }
    DcTarget& target() { return *m_target; }
    const DcTarget& target() const { return *m_target; }
    Surface* surface();
    // Format and size, without asking a target for its pixels (see DcTarget::geometry()).
    const Surface* geometry();
    DeviceCaps caps() const { return m_target->caps(); }

    DcState m_state;
    std::vector<DcState> m_saved;
    HDC m_handle;

    // Coordinates: logical <-> device (the mapping), device <-> surface (the origin).
    POINT to_device(INT x, INT y) const;
    POINT to_logical(INT x, INT y) const;
    int32_t to_device_dx(int32_t dx) const;  // a width, with its sign
    int32_t to_device_dy(int32_t dy) const;
    // A logical rectangle as a normalized surface rectangle.
    IRect surface_rect(INT left, INT top, INT right, INT bottom) const;

    // Where drawing may go now, in surface coordinates.
    Region effective_clip();

    // Colours: an API colour as a pixel of the surface, and a pixel as its RGB colour.
    uint32_t pixel_of(COLORREF c);
    uint32_t colour_of(uint32_t pixel) const;
    PaletteObject* selected_palette();

    // Drawing bookkeeping: before_draw at the start, damaged at the end.
    void begin_draw();
    void end_draw(const IRect& surface_rect);

private:
    DcKind m_kind;
    std::unique_ptr<DcTarget> m_target;
};

inline DeviceContext* dc(HDC h) { return lookup<DeviceContext>(h); }

HDC create_dc(DcKind kind, std::unique_ptr<DcTarget> target);
BOOL destroy_dc(HDC hdc);

// The whole screen as a target (GetDC(NULL), CreateDC("DISPLAY")).
std::unique_ptr<DcTarget> screen_target();

// The printer layer registers the factory of printer targets; CreateDC/CreateIC with any
// driver name but "DISPLAY" asks it (null: the printer cannot be opened).
using PrinterFactory = std::function<std::unique_ptr<DcTarget>(LPCSTR driver, LPCSTR device, LPCSTR output,
                                                               LPCVOID init_data, DcKind kind)>;
void set_printer_factory(PrinterFactory factory);

// Selecting into a DC and out of it keeps the objects' selection counts.
void hold(GdiObjectHandle h);
void let_go(GdiObjectHandle h);

}  // namespace win16::gdi
