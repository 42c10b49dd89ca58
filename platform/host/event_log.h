// The log of what the platform showed or sent to the outside world: message boxes shown
// (with the answer given), printer escapes, beeps.  Tests read it through platform/testing;
// the printer layer adds its escapes with log_event("escape", ...).
//
// One thread; the log grows until cleared.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace win16::host {

struct LogEntry {
    std::string kind;  // "messagebox", "escape", "beep", ...
    std::string text;
};

void log_event(std::string_view kind, std::string text);
const std::vector<LogEntry>& event_log();
void clear_event_log();

}  // namespace win16::host
