// The output drivers behind a printer DC.  Start reading here to add a driver.
//
// A driver sees a job as start (STARTDOC), one page() per NEWFRAME with the finished page
// surface (24-bit, top row first, at the page setup's resolution), then finish() (ENDDOC),
// after which its output exists, or discard() (ABORTDOC, an abort or a failure), after
// which nothing of the job is left and any earlier output is untouched.
//
//   PDF   cairo PDF to the port (a file path), one sheet-sized page per NEWFRAME
//   PS    cairo PostScript (DSC) to the port, likewise
//   PNG   one PNG per page: port "name.png" gives name-1.png, name-2.png, ...
//   CUPS  the job as PDF, submitted to the CUPS queue named by the port (empty or
//         "default": the default destination)
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "gdi/surface.h"
#include "printer/page_setup.h"
#include "printer/status.h"

namespace win16::printer {

enum class DriverKind { Pdf, PostScript, Png, Cups };

class OutputDriver {
public:
    virtual ~OutputDriver() = default;
    virtual Status start(const std::string& document) = 0;
    virtual Status page(const gdi::Surface& page) = 0;
    virtual Status finish() = 0;
    virtual void discard() = 0;
};

// The built-in driver of this name (any case), if there is one.
std::optional<DriverKind> driver_kind(const char* name);

// Whether the driver writes a file at the port (and so needs one).
bool writes_file(DriverKind kind);

// `port` is a native path for the file drivers, a queue name for CUPS.
std::unique_ptr<OutputDriver> make_driver(DriverKind kind, const PageSetup& setup,
                                          const std::string& port);

// The drivers themselves (cairo_driver.cpp, png_driver.cpp, cups_driver.cpp).
enum class CairoFormat { Pdf, PostScript };
std::unique_ptr<OutputDriver> make_cairo_driver(CairoFormat format, const PageSetup& setup,
                                                const std::string& path);
std::unique_ptr<OutputDriver> make_png_driver(const PageSetup& setup, const std::string& path);
std::unique_ptr<OutputDriver> make_cups_driver(const PageSetup& setup, const std::string& queue);

// The file a PNG job writes for page `number` (from 1) when its port is `path`.
std::string png_page_path(const std::string& path, int number);

}  // namespace win16::printer
