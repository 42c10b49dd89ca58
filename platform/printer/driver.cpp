// The table of built-in drivers.
#include "printer/driver.h"

#include <strings.h>

namespace win16::printer {

namespace {

// Finds a printer driver by name and builds it. The table answers driver_kind(), which ignores
// case, and writes_file(); make_driver() does not read it but switches on the kind. A new driver
// therefore needs a row in the table as well as a case in the switch.
struct DriverEntry {
    const char* name;
    DriverKind kind;
    bool writes_file;
};

// clang-format off
constexpr DriverEntry kDrivers[] = {
    // name   kind                    writes a file at the port
    {"PDF",  DriverKind::Pdf,        true},
    {"PS",   DriverKind::PostScript, true},
    {"PNG",  DriverKind::Png,        true},
    {"CUPS", DriverKind::Cups,       false},
};
// clang-format on

}  // namespace

std::optional<DriverKind> driver_kind(const char* name) {
    if (!name) return std::nullopt;
    for (const DriverEntry& d : kDrivers)
        if (strcasecmp(name, d.name) == 0) return d.kind;
    return std::nullopt;
}

bool writes_file(DriverKind kind) {
    for (const DriverEntry& d : kDrivers)
        if (d.kind == kind) return d.writes_file;
    return false;
}

std::unique_ptr<OutputDriver> make_driver(DriverKind kind, const PageSetup& setup, const std::string& port) {
    switch (kind) {
        case DriverKind::Pdf: return make_pdf_driver(setup, port);
        case DriverKind::PostScript: return make_ps_driver(setup, port);
        case DriverKind::Png: return make_png_driver(setup, port);
        case DriverKind::Cups: return make_cups_driver(setup, port);
    }
    // Reached only by a value that is none of the four enumerators, so a caller must expect null
    // then.
    return nullptr;
}

}  // namespace win16::printer
