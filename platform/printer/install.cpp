// Registering the printer DC factory with GDI (printer.h): explicitly through install(),
// and at start-up through win16_printer_installed, whose object file the library's link
// interface forces into every program that links win16_printer.
#include "gdi/dc.h"
#include "kernel/loader.h"
#include "printer/driver.h"
#include "printer/page_setup.h"
#include "printer/print_job.h"
#include "printer/printer.h"

namespace win16::printer {

namespace {

std::unique_ptr<gdi::DcTarget> open_printer(LPCSTR driver, LPCSTR device, LPCSTR output, LPCVOID init_data,
                                            gdi::DcKind kind) {
    (void)init_data;  // FIXME: no DEVMODE yet; the page comes from the printer's profile section
    TargetUse use = kind == gdi::DcKind::Information ? TargetUse::Information : TargetUse::Drawing;
    std::string port = output ? output : "";
    std::string name = device && *device ? device : "";
    // A printer DC that cannot be made is a print job that failed before it started: the
    // program may go on without a printer, but the run says which printer and why.
    std::optional<DriverKind> found = driver_kind(driver);
    if (!found) {
        if (use == TargetUse::Drawing)
            report_failed_job("cannot open printer \"" + name + "\" (" + port + "): unknown driver \"" + driver + "\"");
        return nullptr;
    }
    if (use == TargetUse::Drawing && writes_file(*found) && port.empty()) {
        report_failed_job("cannot open printer \"" + name + "\": no output file given");
        return nullptr;
    }
    std::string section = device && *device ? device : driver;
    auto default_paper = [&] {
        if (*found == DriverKind::Cups) {
            if (std::optional<Paper> queue = cups_queue_paper(port)) return *queue;
        }
        return system_paper();
    };
    return PrinterTarget::open(*found, read_page_setup(section, default_paper), section, port, use);
}

}  // namespace

void install() { gdi::set_printer_factory(&open_printer); }

}  // namespace win16::printer

extern "C" {
// Referenced by the linker option of win16_printer (platform/printer/CMakeLists.txt).
extern const int win16_printer_installed;
const int win16_printer_installed = (win16::printer::install(), 1);
}
