// The outcome of one step of a print job inside the printer layer: a result code that maps
// straight onto the escape results, with a message for the escape log and, for a
// failed system call, its errno.
#pragma once

#include <cstring>
#include <string>
#include <utility>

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
    std::string message;
    int error = 0;  // errno of the system call that failed, 0 if none

    bool ok() const { return outcome == Outcome::Ok; }
    INT escape_result() const { return INT(outcome); }
    // The message with the system's reason, for people.
    std::string text() const { return error ? message + ": " + std::strerror(error) : message; }

    static Status success() { return {}; }
    static Status fail(Outcome outcome, std::string message, int error = 0) {
        return {outcome, std::move(message), error};
    }
};

}  // namespace win16::printer
