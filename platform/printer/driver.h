// The output drivers behind a printer DC.  Start reading here to add a driver.
//
// A driver sees a job as start (STARTDOC), one page() per NEWFRAME with the finished page
// surface (24-bit, top row first, at the page setup's resolution), then finish() (ENDDOC),
// after which its output exists, or discard() (ABORTDOC, an abort or a failure), after
// which nothing of the job is left and any earlier output is untouched.  A page comes with
// the rectangle that was drawn on (everything else is white paper, and may not even be in
// memory) and the job's abort check, which the driver asks while it encodes (page_encoder.h
// does); when that says stop, page() fails with AppAbort and the job is discarded.
//
// Every driver encodes a page once, with page_encoder.h: the image data of a PDF and a
// PostScript page and of a PNG file are the same zlib stream.
//
//   PDF   a PDF of our own writing to the port (a file path), one sheet-sized page per
//         NEWFRAME holding the drawn rectangle as one image at the page's resolution
//   PS    PostScript (DSC, LanguageLevel 3) to the port, likewise
//   PNG   one PNG per page: port "name.png" gives name-1.png, name-2.png, ...
//   CUPS  the job as PDF, submitted to the CUPS queue named by the port (empty or
//         "default": the default destination)
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "gdi/surface.h"
#include "printer/page_encoder.h"
#include "printer/page_setup.h"
#include "printer/status.h"

namespace win16::printer {

enum class DriverKind { Pdf, PostScript, Png, Cups };

struct PageImage {
    const PageContent& content;
    gdi::IRect drawn;  // inside the page; empty for a blank page
    KeepGoing keep_going;
};

class OutputDriver {
public:
    virtual ~OutputDriver() = default;
    virtual Status start(const std::string& document) = 0;
    virtual Status page(const PageImage& page) = 0;
    virtual Status finish() = 0;
    virtual void discard() = 0;
};

// The built-in driver of this name (any case), if there is one.
std::optional<DriverKind> driver_kind(const char* name);

// Whether the driver writes a file at the port (and so needs one).
bool writes_file(DriverKind kind);

// `port` is a native path for the file drivers, a queue name for CUPS.
std::unique_ptr<OutputDriver> make_driver(DriverKind kind, const PageSetup& setup, const std::string& port);

// The drivers themselves (pdf_driver.cpp, ps_driver.cpp, png_driver.cpp, cups_driver.cpp).
std::unique_ptr<OutputDriver> make_pdf_driver(const PageSetup& setup, const std::string& path);
std::unique_ptr<OutputDriver> make_ps_driver(const PageSetup& setup, const std::string& path);
std::unique_ptr<OutputDriver> make_png_driver(const PageSetup& setup, const std::string& path);
std::unique_ptr<OutputDriver> make_cups_driver(const PageSetup& setup, const std::string& queue);

// The file a PNG job writes for page `number` (from 1) when its port is `path`.
std::string png_page_path(const std::string& path, int number);

}  // namespace win16::printer
