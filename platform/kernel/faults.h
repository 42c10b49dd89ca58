// Fault injection for tests and the testing layer: make a chosen allocation or file write
// fail, so that the out-of-memory and disk-full paths of the platform and the programs run.
//
// Counting starts when the fault is armed; n = 1 fails the very next one.  A fault fires
// once and is then disarmed.  Allocations are GlobalAlloc, LocalAlloc and every reallocation
// that grows or moves a block; file writes are the writes of _lwrite/_hwrite and the writes of a
// profile update (one per line of the new file), so a profile write can fail mid-way.
#pragma once

#include <cstdint>

namespace win16 {

void fail_nth_allocation(uint32_t n);
void fail_nth_file_write(uint32_t n);
void clear_faults();

// Used by the kernel itself: true when this allocation (write) is the one to fail.
bool allocation_fault_fires();
bool file_write_fault_fires();

}  // namespace win16
