// The PDF and PostScript drivers: each page surface becomes one cairo image painted over a
// whole sheet (paper size in points) at 72/dpi, with nearest-neighbour filtering so that
// the page's pixels stay exact, and cairo's lossless (Flate) image encoding.  cairo's
// output streams into an OutputFile, so the file at the port appears only at finish().
#include <cairo-pdf.h>
#include <cairo-ps.h>
#include <cairo.h>

#include <cstdint>

#include "printer/driver.h"
#include "printer/output_file.h"

namespace win16::printer {

namespace {

// The file's own error comes first, since cairo knows a failed write only as a general write
// error.
Status cairo_failure(cairo_status_t status, const OutputFile& file, const char* message) {
    if (!file.write_status().ok()) return file.write_status();
    if (status == CAIRO_STATUS_NO_MEMORY) return Status::fail(Outcome::OutOfMemory, message);
    return Status::fail(Outcome::Error, message);
}

// The 24-bit page (blue, green, red bytes) as a cairo RGB24 image (native 0x00RRGGBB).
cairo_surface_t* page_image(const gdi::Surface& page) {
    // cairo returns an error surface rather than null, so the caller checks the status and
    // destroys the result in either case.
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, page.width, page.height);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) return image;
    cairo_surface_flush(image);
    uint8_t* data = cairo_image_surface_get_data(image);
    size_t stride = size_t(cairo_image_surface_get_stride(image));
    for (int32_t y = 0; y < page.height; ++y) {
        const uint8_t* src = page.row(y);
        // Rows are placed by cairo's stride, not by the width. Source bytes 10 20 30 (hex) become
        // 0x00302010.
        auto* dst = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
        for (int32_t x = 0; x < page.width; ++x, src += 3)
            dst[x] = uint32_t(src[2]) << 16 | uint32_t(src[1]) << 8 | src[0];
    }
    // cairo must be told that the pixels were changed behind its back.
    cairo_surface_mark_dirty(image);
    return image;
}

// One document at a time: start(), a page() for each sheet, then finish() or discard(). A non-null
// m_surface means a document is open, and the driver can be started again afterwards.
class CairoDriver : public OutputDriver {
public:
    CairoDriver(CairoFormat format, const PageSetup& setup, std::string path)
        : m_format(format), m_setup(setup), m_path(std::move(path)) {}
    // The surface has to go before m_file does, because destroying it still calls write() on this
    // object.
    ~CairoDriver() override { discard(); }

    Status start(const std::string& document) override {
        // Drops a document that was started but not finished.
        discard();
        // Opened before the surface is made, so that the file is ready whenever cairo first calls
        // write().
        if (Status s = m_file.open(m_path); !s.ok()) return s;
        double w = m_setup.width_pt(), h = m_setup.height_pt();
        m_surface = m_format == CairoFormat::Pdf
                        ? cairo_pdf_surface_create_for_stream(&CairoDriver::write, this, w, h)
                        : cairo_ps_surface_create_for_stream(&CairoDriver::write, this, w, h);
        if (cairo_status_t st = cairo_surface_status(m_surface); st != CAIRO_STATUS_SUCCESS) {
            Status s = cairo_failure(st, m_file, "cannot start the document");
            discard();
            return s;
        }
        if (m_format == CairoFormat::Pdf && !document.empty())
            cairo_pdf_surface_set_metadata(m_surface, CAIRO_PDF_METADATA_TITLE, document.c_str());
        if (m_format == CairoFormat::PostScript && !document.empty()) {
            std::string title = "%%Title: " + document;
            // A line break would end the comment, and the rest of the title would be read as
            // PostScript.
            for (char& c : title)
                if (c == '\r' || c == '\n') c = ' ';
            cairo_ps_surface_dsc_comment(m_surface, title.c_str());
        }
        return Status::success();
    }

    Status page(const gdi::Surface& page) override {
        if (!m_surface) return Status::fail(Outcome::Error, "no document started");
        cairo_surface_t* image = page_image(page);
        if (cairo_status_t st = cairo_surface_status(image); st != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(image);
            return cairo_failure(st, m_file, "cannot make the page image");
        }
        cairo_t* cr = cairo_create(m_surface);
        // Maps page pixels to points: at 300 dpi the factor is 0.24, so 2400 pixels cover 576
        // points. It must precede setting the source, which is fixed to the scale in force at that
        // moment.
        cairo_scale(cr, 72.0 / m_setup.dpi, 72.0 / m_setup.dpi);
        cairo_set_source_surface(cr, image, 0, 0);
        // Acts on the pattern that cairo_set_source_surface has just created, so it cannot come
        // earlier.
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_paint(cr);
        cairo_show_page(cr);
        // Errors stick to the context, so one check after the last drawing call covers them all,
        // but it must be read before the context is destroyed.
        cairo_status_t st = cairo_status(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(image);
        if (st == CAIRO_STATUS_SUCCESS) st = cairo_surface_status(m_surface);
        // The file is asked as well, so a failed write is reported even where cairo's status is
        // still success.
        if (st != CAIRO_STATUS_SUCCESS || !m_file.write_status().ok())
            return cairo_failure(st, m_file, "cannot write the page");
        return Status::success();
    }

    Status finish() override {
        if (!m_surface) return Status::fail(Outcome::Error, "no document started");
        // Makes cairo write out the remainder of the document through write(), so the status and
        // the file are judged only after it.
        cairo_surface_finish(m_surface);
        cairo_status_t st = cairo_surface_status(m_surface);
        cairo_surface_destroy(m_surface);
        // Cleared on success and failure alike, so that a later discard() or the destructor does
        // not destroy the surface twice.
        m_surface = nullptr;
        if (st != CAIRO_STATUS_SUCCESS || !m_file.write_status().ok()) {
            Status s = cairo_failure(st, m_file, "cannot write the document");
            m_file.discard();
            return s;
        }
        return m_file.commit();
    }

    void discard() override {
        if (m_surface) {
            m_discarding = true;  // cairo still flushes on destroy: drop those bytes
            cairo_surface_destroy(m_surface);
            m_surface = nullptr;
            m_discarding = false;
        }
        m_file.discard();
    }

private:
    // Called by cairo with the driver as closure. A refused write puts the surface into an error
    // state, which page() and finish() then find.
    static cairo_status_t write(void* closure, const unsigned char* data, unsigned int length) {
        auto* self = static_cast<CairoDriver*>(closure);
        if (self->m_discarding) return CAIRO_STATUS_SUCCESS;
        return self->m_file.write(data, length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
    }

    CairoFormat m_format;
    PageSetup m_setup;
    std::string m_path;
    OutputFile m_file;
    cairo_surface_t* m_surface = nullptr;
    // True only while discard() destroys the surface; write() then reports success without
    // touching the file.
    bool m_discarding = false;
};

}  // namespace

// Opens nothing yet; the output file is first opened in start().
std::unique_ptr<OutputDriver> make_cairo_driver(CairoFormat format, const PageSetup& setup,
                                                const std::string& path) {
    return std::make_unique<CairoDriver>(format, setup, path);
}

}  // namespace win16::printer
