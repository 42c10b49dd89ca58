// The outcome of one step of a print job inside the printer layer: a result code that maps
// straight onto the escape results, with a fixed message for the escape log.
#pragma once

#include "win16/gdi.h"

namespace win16::printer {

enum class Outcome : INT {
    Ok = 1,
    Error = SP_ERROR,
    AppAbort = SP_APPABORT,
    OutOfDisk = SP_OUTOFDISK,
    OutOfMemory = SP_OUTOFMEMORY,
};

struct Status {
    Outcome outcome = Outcome::Ok;
    const char* message = "";

    bool ok() const { return outcome == Outcome::Ok; }
    INT escape_result() const { return INT(outcome); }

    static Status success() { return {}; }
    static Status fail(Outcome outcome, const char* message) { return {outcome, message}; }
};

}  // namespace win16::printer
