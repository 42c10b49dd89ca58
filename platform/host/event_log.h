// The log of what the platform showed to the outside world: message boxes shown (with the
// answer given) and beeps.  Tests read it through platform/testing.
//
// One thread; the log grows until cleared.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace win16::host {

struct LogEntry {
    std::string kind;  // "messagebox" or "beep"
    std::string text;
};

void log_event(std::string_view kind, std::string text);
const std::vector<LogEntry>& event_log();
void clear_event_log();

}  // namespace win16::host
