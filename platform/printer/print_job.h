// A printer DC's target: the page surface, the print job and the printer escapes.
//
// State: the page (24-bit, white at the start and after every NEWFRAME), the abort
// procedure, and the job, which is
//   Idle       no document (before STARTDOC, after ENDDOC or ABORTDOC)
//   Printing   STARTDOC succeeded; NEWFRAME hands pages to the driver
//   Cancelled  the abort procedure returned FALSE: the output is already discarded;
//              the next NEWFRAME reports SP_APPABORT, everything else but ABORTDOC and a
//              new STARTDOC fails with SP_ERROR
//   Failed     the driver failed (its output discarded); the same rules as Cancelled
// ABORTDOC leaves any of the last three for Idle.  ENDDOC of a job without a page writes
// nothing and fails.  Deleting the DC in the middle of a job discards the job.
//
// The abort procedure is called with (hdc, 0) from NEWFRAME before the page goes to the
// driver and, while the driver encodes it, at least every kAbortInterval (between strips),
// so a cancel stops a large page at once; and from before_draw(): on the first drawing call
// of each page, then at most once per kAbortInterval (half the 50 ms a user may wait for a
// Cancel to be seen, so that a call that ends just after the interval still keeps it), so a
// page drawn in many small calls does not pump messages for each.  While the page is encoded the job escapes fail and
// the page cannot be drawn on.  The page goes to the driver with the bounds of what was drawn. An information context
// has no page and refuses the job escapes.
//
// The page costs only what is drawn on it.  Until something asks for its pixels (surface())
// it is white paper holding no memory, and a picture put onto blank paper with SRCCOPY
// through one rectangle of clip (keep_copy()) is kept as a copy of its source and its sample
// maps, when that copy is at most half the size of what it covers (so the copies of a page
// never take more than half its pixels would); the driver then encodes
// the page's rows from the pictures (page_encoder.h), and a stretched picture's repeated rows
// cost nothing.  The first call that needs pixels (any other drawing, GetPixel, the page as
// a blit's source) makes them: white, with the kept pictures put down by apply_rop as the
// drawing call would have put them, so what prints is the same either way.
//
// A job that fails (its document cannot start, a page or the end cannot be written, or an
// escape fault says so) is reported once through the kernel's report_failed_job, with the
// document, the printer and the reason: the program cannot tell it apart from a cancel by
// the escape results alone, and a script must not take a job that printed nothing for
// one that did.  A cancel (the abort procedure's FALSE, ABORTDOC) is no failure.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "gdi/dc.h"
#include "printer/driver.h"
#include "printer/page_setup.h"
#include "printer/printer.h"

namespace win16::printer {

enum class TargetUse { Drawing, Information };

class PrinterTarget : public gdi::DcTarget {
public:
    static constexpr std::chrono::milliseconds kAbortInterval{25};

    static std::unique_ptr<PrinterTarget> open(DriverKind kind, const PageSetup& setup, std::string device,
                                               std::string port, TargetUse use);

    // None while the page is being encoded: the abort procedure runs then, and whatever it
    // dispatches must not draw on the page the encoder reads; and none when the memory for
    // the page's pixels cannot be had.
    gdi::Surface* surface() override;
    const gdi::Surface* geometry() override;
    bool keep_copy(const gdi::IRect& area, const gdi::Source& source) override;
    gdi::DeviceCaps caps() const override { return m_setup.caps(); }
    void before_draw(HDC hdc) override;
    void damaged(const gdi::IRect& surface_rect) override;
    INT escape(HDC hdc, INT code, INT cb_in, const void* in, void* out) override;
    void released(HDC hdc) override;

private:
    enum class Job { Idle, Printing, Cancelled, Failed };

    PrinterTarget(DriverKind kind, const PageSetup& setup, std::string device, std::string port);

    INT run_escape(HDC hdc, INT code, INT cb_in, const void* in, void* out, EscapeRecord& record);
    INT start_doc(INT cb_in, const void* in, EscapeRecord& record);
    INT new_frame(HDC hdc, EscapeRecord& record);
    INT end_doc(EscapeRecord& record);
    INT abort_doc();

    bool keep_going(HDC hdc);
    void cancel();
    INT fail(const Status& status, EscapeRecord& record);
    void report_failure(const std::string& why) const;
    void clear_page();
    bool page_holds_pixels() const { return !m_page->pixels.empty() && !m_page_needs_white && !m_materialising; }

    // A picture kept by the page: copies of the source's pixels and of the parts of its maps
    // that `area` reads.
    struct Kept {
        gdi::IRect area;
        gdi::Surface pixels;
        std::vector<int32_t> xmap, ymap;
        int32_t map_left = 0, map_top = 0;
        gdi::Source source() const;
    };

    DriverKind m_kind;
    PageSetup m_setup;
    std::string m_device;
    std::string m_port;
    std::string m_document;  // of the job that is or was last open
    std::optional<gdi::Surface> m_page;  // format and size; pixels only once asked for
    std::vector<Kept> m_kept;
    bool m_materialising = false;  // surface() is making the page's pixels, band by band
    int32_t m_rows_made = 0;       // how far it has come
    HDC m_hdc;                     // the DC drawing on the page, for the abort procedure
    ABORTPROC m_abort_proc = nullptr;
    bool m_in_abort_proc = false;
    std::chrono::steady_clock::time_point m_last_abort_call{};
    bool m_page_untouched = true;     // no drawing call since the page began
    bool m_page_needs_white = false;  // the page's pixels still hold the last page
    gdi::IRect m_drawn;               // the bounds of what was drawn on the page
    bool m_encoding = false;          // the driver is encoding the page (NEWFRAME)

    Job m_job = Job::Idle;
    bool m_abort_unreported = false;
    int m_pages = 0;
    std::unique_ptr<OutputDriver> m_driver;
};

}  // namespace win16::printer
