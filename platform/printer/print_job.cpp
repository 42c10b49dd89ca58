// The printer escapes and the job's life (print_job.h).  Start reading at escape().
#include "printer/print_job.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "kernel/loader.h"
#include "kernel/paths.h"
#include "printer/escape_log.h"

namespace win16::printer {

namespace {

// QUERYESCSUPPORT answers from this list and nothing else, so an escape added to or taken out of
// the switch in run_escape() must change here too.
constexpr INT kSupportedEscapes[] = {
    NEWFRAME, ABORTDOC, QUERYESCSUPPORT, SETABORTPROC, STARTDOC, ENDDOC, GETPHYSPAGESIZE, GETPRINTINGOFFSET, SET_BOUNDS,
};

constexpr size_t kMaxDocumentName = 255;

// A count and not a flag, since the abort procedure runs inside page() and may send NEWFRAME to
// another printer DC; the inner page's end must not hide the outer one.
int g_pages_encoding = 0;  // printer DCs inside their driver's page()

// The escapes that need a page and a job. Those left out only answer questions or record bounds,
// so they work on an information context and during encoding.
bool is_job_escape(INT code) {
    return code == NEWFRAME || code == ABORTDOC || code == SETABORTPROC || code == STARTDOC || code == ENDDOC;
}

// STARTDOC's input: the document name, `cb_in` characters long (or NUL-terminated).
std::string document_name(INT cb_in, const void* in) {
    if (!in) return "";
    // A length of 5 with "Letter" gives "Lette"; a length of 0 or less reads up to the NUL, and no
    // more than 255 characters are read in either case.
    size_t limit = cb_in > 0 ? size_t(cb_in) : kMaxDocumentName;
    const char* text = static_cast<const char*>(in);
    return std::string(text, strnlen(text, std::min(limit, kMaxDocumentName)));
}

}  // namespace

bool page_encoding() { return g_pages_encoding > 0; }

std::unique_ptr<PrinterTarget> PrinterTarget::open(DriverKind kind, const PageSetup& setup, std::string device,
                                                   std::string port, TargetUse use) {
    // The constructor is private, so std::make_unique cannot reach it.
    std::unique_ptr<PrinterTarget> target(new PrinterTarget(kind, setup, std::move(device), std::move(port)));
    // For information use m_page stays empty, and that alone is what the other methods test to
    // tell the two uses apart.
    if (use == TargetUse::Drawing) {
        gdi::Surface& page = target->m_page.emplace();
        page.format = gdi::PixelFormat::Rgb24;
        page.width = setup.width_px();
        page.height = setup.height_px();
        page.stride = gdi::Surface::stride_of(page.format, page.width, 4);
    }
    return target;
}

PrinterTarget::PrinterTarget(DriverKind kind, const PageSetup& setup, std::string device, std::string port)
    : m_kind(kind), m_setup(setup), m_device(std::move(device)), m_port(std::move(port)) {}

INT PrinterTarget::escape(HDC hdc, INT code, INT cb_in, const void* in, void* out) {
    EscapeRecord record;
    record.code = code;
    record.result = run_escape(hdc, code, cb_in, in, out, record);
    // Taken out before the record is moved away.
    INT result = record.result;
    record_escape(std::move(record));
    return result;
}

// The refusals come first, so a refused escape never reaches escape_fault_fires(). A fault that
// fires replaces the escape entirely: the switch below is not run.
INT PrinterTarget::run_escape(HDC hdc, INT code, INT cb_in, const void* in, void* out, EscapeRecord& record) {
    if (!m_page && is_job_escape(code)) {
        record.failure = "an information context prints nothing";
        return SP_ERROR;
    }
    if (m_encoding && is_job_escape(code)) {
        record.failure = "the page is being encoded";
        return SP_ERROR;
    }
    if (std::optional<INT> injected = escape_fault_fires(code)) {
        record.failure = "injected fault";
        // Only a fault in NEWFRAME or ENDDOC ends an open job. It becomes Failed even when the
        // injected result is an abort code, with m_abort_unreported left false, so the next
        // NEWFRAME returns SP_ERROR.
        bool ends_job = (code == NEWFRAME || code == ENDDOC) && m_job == Job::Printing;
        if (ends_job) {
            m_driver->discard();
            m_driver.reset();
            m_job = Job::Failed;
        }
        if (code == NEWFRAME) clear_page();
        bool failure = *injected != SP_APPABORT && *injected != SP_USERABORT;
        if (failure && (ends_job || code == STARTDOC)) {
            // start_doc() is not reached on this path, and without this the report would name the
            // previous document.
            if (code == STARTDOC) m_document = document_name(cb_in, in);
            report_failure("the printer failed (injected fault)");
        }
        return *injected;
    }
    switch (code) {
        case QUERYESCSUPPORT: {
            if (!in || cb_in < INT(sizeof(INT))) return 0;
            INT asked;
            // Copied bytewise, so the caller's input need not be aligned for an INT.
            std::memcpy(&asked, in, sizeof asked);
            return std::find(std::begin(kSupportedEscapes), std::end(kSupportedEscapes), asked) !=
                           std::end(kSupportedEscapes)
                       ? 1
                       : 0;
        }
        case GETPHYSPAGESIZE:
        case GETPRINTINGOFFSET: {
            // No output size is passed, so the caller's buffer must have room for a POINT. The
            // offset is always 0,0, as the page surface covers the whole sheet.
            if (!out) return SP_ERROR;
            POINT p{0, 0};
            if (code == GETPHYSPAGESIZE) p = {INT(m_setup.width_px()), INT(m_setup.height_px())};
            std::memcpy(out, &p, sizeof p);
            return 1;
        }
        case SET_BOUNDS:
            if (!in || cb_in < INT(sizeof(RECT))) return SP_ERROR;
            // The bounds go into the record only; what the driver encodes is set by damaged().
            std::memcpy(&record.bounds, in, sizeof(RECT));
            return 1;
        // The procedure outlives the job: neither STARTDOC, ENDDOC nor ABORTDOC clears it. A null
        // input removes it, and keep_going() then always says to go on.
        case SETABORTPROC:
            // The input data is the procedure itself, as MakeProcInstance gave it.
            m_abort_proc = reinterpret_cast<ABORTPROC>(const_cast<void*>(in));
            return 1;
        case STARTDOC: return start_doc(cb_in, in, record);
        case NEWFRAME: return new_frame(hdc, record);
        case ENDDOC: return end_doc(record);
        case ABORTDOC: return abort_doc();
        default: return 0;
    }
}

// Refused only while a job is Printing, so a Cancelled or Failed job can be followed by a new
// STARTDOC without ABORTDOC. The page is not cleared here: what was drawn before STARTDOC goes out
// with the first page.
INT PrinterTarget::start_doc(INT cb_in, const void* in, EscapeRecord& record) {
    if (m_job == Job::Printing) {
        record.failure = "a job is already open";
        return SP_ERROR;
    }
    std::string name = document_name(cb_in, in);
    record.document = name;
    m_document = name;

    std::string port = m_port;
    if (writes_file(m_kind)) {
        port = path_for_create(native_path(m_port.c_str()));
        if (port.empty()) {
            record.failure = "the output folder does not exist";
            m_job = Job::Idle;
            report_failure(record.failure);
            return SP_ERROR;
        }
        // Made absolute once, because the PNG driver opens a file at every page and a relative
        // path would follow a change of the current directory between pages.
        port = absolute_path(port);
    }
    m_driver = make_driver(m_kind, m_setup, port);
    Status s = m_driver->start(name);
    if (!s.ok()) {
        m_driver.reset();
        m_job = Job::Idle;
        record.failure = s.message;
        report_failure(s.text());
        return s.escape_result();
    }
    m_job = Job::Printing;
    m_abort_unreported = false;
    m_pages = 0;
    return 1;
}

INT PrinterTarget::new_frame(HDC hdc, EscapeRecord& record) {
    switch (m_job) {
        case Job::Idle: record.failure = "no job open"; return SP_ERROR;
        case Job::Cancelled:
        case Job::Failed:
            clear_page();
            record.failure = "the job was cancelled";
            // A cancel made during drawing has not been seen by the program yet. The first
            // NEWFRAME after it returns SP_APPABORT, and later ones return SP_ERROR.
            if (m_abort_unreported) {
                m_abort_unreported = false;
                return SP_APPABORT;
            }
            return SP_ERROR;
        case Job::Printing: break;
    }
    if (!keep_going(hdc)) {
        cancel();
        clear_page();
        // cancel() has just set this flag, but the result returned here already tells the program.
        m_abort_unreported = false;
        record.failure = "the abort procedure cancelled the job";
        return SP_APPABORT;
    }
    // An ABORTDOC sent from inside the procedure has reset m_driver, so going on would call
    // through a null pointer.
    if (m_job != Job::Printing) {  // the abort procedure ended the job itself
        clear_page();
        record.failure = "the job ended while the page was produced";
        return SP_ERROR;
    }
    // From here to the reset below, job escapes are refused and surface() and keep_copy() give
    // nothing, so the driver, the pixels and m_kept hold still while page() reads them.
    m_encoding = true;
    ++g_pages_encoding;
    std::optional<PageContent> content;
    if (page_holds_pixels()) {
        content.emplace(*m_page);
    } else {
        std::vector<KeptPicture> pictures;
        // Each source points into m_kept, so the list must not change until page() has returned;
        // clear_page() therefore comes after it. With no kept pictures the content is plain white
        // paper.
        for (const Kept& k : m_kept) pictures.push_back(KeptPicture{k.area, k.source()});
        content.emplace(m_page->width, m_page->height, std::move(pictures));
    }
    // The callback only reports the procedure's answer. The job itself is cancelled below, once
    // the driver has returned, so the driver is not destroyed while its page() is running.
    Status s = m_driver->page(PageImage{*content, m_drawn, [this, hdc] { return keep_going(hdc); }});
    --g_pages_encoding;
    m_encoding = false;
    clear_page();
    if (s.outcome == Outcome::AppAbort) {
        cancel();
        m_abort_unreported = false;
        record.failure = "the abort procedure cancelled the job";
        return SP_APPABORT;
    }
    if (!s.ok()) return fail(s, record);
    // Counts only pages the driver accepted; end_doc() refuses a job where this is still 0.
    ++m_pages;
    return 1;
}

// Drawing done since the last NEWFRAME is not sent to the driver. The job ends as Idle whether
// finish() succeeds or not.
INT PrinterTarget::end_doc(EscapeRecord& record) {
    if (m_job != Job::Printing) {
        record.failure = m_job == Job::Idle ? "no job open" : "the job was cancelled";
        return SP_ERROR;
    }
    if (m_pages == 0) {
        m_driver->discard();
        m_driver.reset();
        m_job = Job::Idle;
        record.failure = "the job has no pages";
        report_failure(record.failure);
        return SP_ERROR;
    }
    Status s = m_driver->finish();
    m_driver.reset();
    m_job = Job::Idle;
    if (!s.ok()) {
        record.failure = s.message;
        report_failure(s.text());
        return s.escape_result();
    }
    return 1;
}

INT PrinterTarget::abort_doc() {
    if (m_job == Job::Idle) return SP_ERROR;
    // A Cancelled or Failed job has no driver any more, hence the test.
    if (m_driver) m_driver->discard();
    m_driver.reset();
    m_job = Job::Idle;
    m_abort_unreported = false;
    return 1;
}

gdi::Surface* PrinterTarget::surface() {
    if (!m_page || m_encoding) return nullptr;
    if (page_holds_pixels()) return &*m_page;
    if (!m_materialising) {
        try {
            // Reserving the whole page first means that running out of memory shows before any
            // state changes, and that the resizes below never move the pixels.
            if (m_page->pixels.empty()) m_page->pixels.reserve(m_page->stride * size_t(m_page->height));
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        m_materialising = true;
        m_rows_made = 0;
    }
    // Band by band, white with the kept pictures put down, asking the abort procedure
    // between bands as between drawing calls: a 600 dpi sheet takes a while.  A drawing call
    // the abort procedure makes comes back here and finishes the page first, so it draws on
    // the whole page, after the pictures, as it would have.
    const bool outer = !m_in_abort_proc;
    // About a megabyte a band: a stride of 15300 bytes gives 1048576 / 15300 = 68 rows. A stride
    // above a megabyte still gets one row, so the loop always advances.
    const int32_t band = std::max<int32_t>(1, int32_t((size_t(1) << 20) / m_page->stride));
    while (m_rows_made < m_page->height) {
        const int32_t top = m_rows_made, bottom = std::min(m_page->height, top + band);
        const size_t begin = m_page->stride * size_t(top), end = m_page->stride * size_t(bottom);
        if (m_page->pixels.size() < end) m_page->pixels.resize(end, uint8_t(0xFF));  // within the reserve
        else std::fill(m_page->pixels.begin() + long(begin), m_page->pixels.begin() + long(end), uint8_t(0xFF));
        const gdi::IRect rows{0, top, m_page->width, bottom};
        for (const Kept& k : m_kept) {
            const gdi::IRect part = gdi::intersect(k.area, rows);
            if (part.empty()) continue;
            const gdi::Source source = k.source();
            // The region limits the drawing to this band, while the full k.area is still passed as
            // the destination, so the sampling does not depend on where bands begin.
            gdi::apply_rop(*m_page, gdi::Region(part), k.area, &source, nullptr, gdi::rop_index(SRCCOPY));
        }
        // Must be set before the abort procedure runs: a nested surface() call carries on from
        // this row, and the outer loop then finds all rows made and does not paint over what was
        // drawn meanwhile.
        m_rows_made = bottom;
        if (outer && m_hdc && m_job == Job::Printing && m_abort_proc &&
            std::chrono::steady_clock::now() - m_last_abort_call >= kAbortInterval && !keep_going(m_hdc))
            cancel();
    }
    if (m_materialising) {
        m_materialising = false;
        m_page_needs_white = false;
        m_kept.clear();
    }
    return &*m_page;
}

// Gives size and format without making the pixels, so the surface's pixel vector may be empty or
// hold the last page.
const gdi::Surface* PrinterTarget::geometry() {
    if (!m_page || m_encoding) return nullptr;
    return &*m_page;
}

bool PrinterTarget::keep_copy(const gdi::IRect& area, const gdi::Source& source) {
    // A large picture comes in chunks of about a megabyte of the page each (a 600 dpi sheet
    // takes about a hundred); the count only bounds the search for overlaps.
    constexpr size_t kMaxKept = 4096;
    if (!m_page || m_encoding || m_materialising || page_holds_pixels() || m_kept.size() >= kMaxKept) return false;
    const gdi::Surface& from = *source.surface;
    if (from.format != m_page->format || source.combine != gdi::StretchCombine::None) return false;
    const uint64_t w = uint64_t(area.right - area.left), h = uint64_t(area.bottom - area.top);
    const uint64_t copy = uint64_t(from.pixels.size()) + 4 * (w + h) + sizeof(Kept);
    // For an area of 1000 by 1000 the page's pixels take 3,000,000 bytes. A 200 by 200 source
    // costs 120,000 plus 8,000 for the maps and is kept; an unstretched source of the same size as
    // the area is not.
    if (copy * 2 > w * h * 3) return false;  // drawing it costs no more
    // Kept pictures never overlap, so the order they are put down in does not matter.
    for (const Kept& k : m_kept)
        if (!gdi::intersect(k.area, area).empty()) return false;
    try {
        Kept k;
        k.area = area;
        k.pixels.format = from.format;
        k.pixels.width = from.width;
        k.pixels.height = from.height;
        k.pixels.stride = from.stride;
        k.pixels.pixels = from.pixels;
        // With area.left 100 and map_left 40 the copy starts at entry 60, and the new map_left of
        // 100 makes column 100 read that same entry.
        if (source.xmap) {
            // Only the entries the area reads, from its corner on.
            k.xmap.assign(source.xmap->begin() + (area.left - source.map_left),
                          source.xmap->begin() + (area.right - source.map_left));
            k.ymap.assign(source.ymap->begin() + (area.top - source.map_top),
                          source.ymap->begin() + (area.bottom - source.map_top));
            k.map_left = area.left;
            k.map_top = area.top;
        } else {
            // The offset form as maps too: destination column x reads x + dx, row y reads y + dy.
            k.xmap.resize(size_t(area.right - area.left));
            k.ymap.resize(size_t(area.bottom - area.top));
            // With area.left 100 and dx -90, entry 0 is 10 and entry 5 is 15.
            for (size_t i = 0; i < k.xmap.size(); ++i) k.xmap[i] = area.left + int32_t(i) + source.dx;
            for (size_t i = 0; i < k.ymap.size(); ++i) k.ymap[i] = area.top + int32_t(i) + source.dy;
            k.map_left = area.left;
            k.map_top = area.top;
        }
        m_kept.push_back(std::move(k));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// The result points at this object's own members and is valid only while it is neither moved nor
// destroyed.
gdi::Source PrinterTarget::Kept::source() const {
    gdi::Source s;
    s.surface = &pixels;
    s.xmap = &xmap;
    s.ymap = &ymap;
    s.map_left = map_left;
    s.map_top = map_top;
    return s;
}

void PrinterTarget::before_draw(HDC hdc) {
    // Stored before the early return, as surface() needs the DC to call the abort procedure
    // between bands.
    m_hdc = hdc;
    if (m_job != Job::Printing || !m_abort_proc || m_in_abort_proc) return;
    auto now = std::chrono::steady_clock::now();
    if (!m_page_untouched && now - m_last_abort_call < kAbortInterval) return;
    m_page_untouched = false;
    if (!keep_going(hdc)) cancel();
}

void PrinterTarget::damaged(const gdi::IRect& r) {
    if (!m_page) return;
    gdi::IRect c = gdi::intersect(r, gdi::IRect{0, 0, m_page->width, m_page->height});
    if (c.empty()) return;
    if (m_drawn.empty()) {
        m_drawn = c;
    } else {
        // One enclosing rectangle, not a region: {10,10,20,20} and {50,0,60,5} give {10,0,60,20}.
        m_drawn = {std::min(m_drawn.left, c.left), std::min(m_drawn.top, c.top), std::max(m_drawn.right, c.right),
                   std::max(m_drawn.bottom, c.bottom)};
    }
}

void PrinterTarget::released(HDC) {
    if (m_driver) m_driver->discard();
    m_driver.reset();
    m_job = Job::Idle;
}

bool PrinterTarget::keep_going(HDC hdc) {
    // A nested call answers "go on", which keeps drawing done by the procedure from calling it
    // again.
    if (!m_abort_proc || m_in_abort_proc) return true;
    m_in_abort_proc = true;
    BOOL go = m_abort_proc(hdc, 0);
    m_in_abort_proc = false;
    // Taken after the call, so time spent inside the procedure does not count towards the
    // interval.
    m_last_abort_call = std::chrono::steady_clock::now();
    return go != FALSE;
}

void PrinterTarget::cancel() {
    // Leaves a job alone that the abort procedure has already ended itself.
    if (m_job != Job::Printing) return;
    if (m_driver) m_driver->discard();
    m_driver.reset();
    m_job = Job::Cancelled;
    m_abort_unreported = true;
}

// Unlike cancel(), this reports the failure and leaves m_abort_unreported unset, so the next
// NEWFRAME returns SP_ERROR and not SP_APPABORT.
INT PrinterTarget::fail(const Status& status, EscapeRecord& record) {
    if (m_driver) m_driver->discard();
    m_driver.reset();
    m_job = Job::Failed;
    record.failure = status.message;
    report_failure(status.text());
    return status.escape_result();
}

void PrinterTarget::report_failure(const std::string& why) const {
    std::string text = "printing";
    if (!m_document.empty()) text += " \"" + m_document + "\"";
    text += " on " + m_device;
    if (!m_port.empty()) text += " (" + m_port + ")";
    report_failed_job(text + " failed: " + why);
}

void PrinterTarget::clear_page() {
    // The page is whitened when it is next drawn on or read (surface()): a page nothing
    // draws on is blank without it (the drivers read only the drawn rows), and the last page
    // of a job is not whitened for nothing.
    m_page_needs_white = m_page.has_value() && !m_page->pixels.empty();
    m_kept.clear();
    m_page_untouched = true;
    m_drawn = {};
}

}  // namespace win16::printer
