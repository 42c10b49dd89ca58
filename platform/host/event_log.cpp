// The event log; see event_log.h.
#include "host/event_log.h"

namespace win16::host {
namespace {
std::vector<LogEntry>& entries() {
    static std::vector<LogEntry> log;
    return log;
}
}  // namespace

void log_event(std::string_view kind, std::string text) {
    entries().push_back(LogEntry{std::string(kind), std::move(text)});
}

// The reference is to the live log: later events appear in it, and adding one may invalidate
// references to single entries.
const std::vector<LogEntry>& event_log() { return entries(); }

void clear_event_log() { entries().clear(); }

}  // namespace win16::host
