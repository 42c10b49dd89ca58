// The printer layer's side of the escape log and escape faults (printer.h).
#pragma once

#include <optional>

#include "printer/printer.h"

namespace win16::printer {

void record_escape(EscapeRecord record);
// The injected result for this escape, if a fault is armed for its code (disarms it).
std::optional<INT> escape_fault_fires(INT code);

}  // namespace win16::printer
