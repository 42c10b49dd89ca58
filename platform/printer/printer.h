// The printer layer as the rest of the platform and the tests see it.  Start reading here.
//
// install() registers the printer DC factory with GDI, after which CreateDC/CreateIC open
// the built-in drivers (PDF, PS, PNG, CUPS; see driver.h).  A program that links
// win16_printer never needs to call it: install.cpp registers the factory from a static
// initializer, and win16_printer's link interface forces that object file into every
// program it is linked into (a plain static initializer in a static library would be
// dropped by the linker when nothing else refers to its object file).  Calling install()
// again is harmless.
//
// The escape log records every Escape sent to a printer DC, in order, with its result
// (and the document name of STARTDOC, the rectangle of SET_BOUNDS), for the testing layer.
// An escape fault makes the next escape of one code fail with a chosen result.
#pragma once

#include <string>
#include <vector>

#include "win16/gdi.h"

namespace win16::printer {

void install();

struct EscapeRecord {
    INT code = 0;
    INT result = 0;
    std::string document;  // STARTDOC
    RECT bounds{};         // SET_BOUNDS
    std::string failure;   // why the escape failed, when it did
};

std::vector<EscapeRecord> escape_log();
void clear_escape_log();

// The next Escape with `code` on a printer DC returns `result` (one of the SP_ values).
// STARTDOC, NEWFRAME and ENDDOC fail as they would when the driver fails: the job's output
// is discarded.  Other escapes just return `result`.  A fault fires once.
void fail_next_escape(INT code, INT result);
void clear_escape_faults();

// Whether a printer DC is encoding a page (inside NEWFRAME) at this moment: the moment a
// test sends a user's Cancel to see it stop the encoding.
bool page_encoding();

}  // namespace win16::printer
