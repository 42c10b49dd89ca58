// The escape log and the escape faults: plain lists, as the platform has one thread.
#include "printer/escape_log.h"

#include <map>

namespace win16::printer {

namespace {

std::vector<EscapeRecord>& log() {
    static std::vector<EscapeRecord> records;
    return records;
}

std::map<INT, INT>& faults() {
    static std::map<INT, INT> armed;
    return armed;
}

}  // namespace

std::vector<EscapeRecord> escape_log() { return log(); }
void clear_escape_log() { log().clear(); }
void record_escape(EscapeRecord record) { log().push_back(std::move(record)); }

void fail_next_escape(INT code, INT result) { faults()[code] = result; }
void clear_escape_faults() { faults().clear(); }

std::optional<INT> escape_fault_fires(INT code) {
    auto it = faults().find(code);
    if (it == faults().end()) return std::nullopt;
    INT result = it->second;
    faults().erase(it);
    return result;
}

}  // namespace win16::printer
