// The armed faults (see faults.h).  A countdown of 0 means disarmed.
#include "kernel/faults.h"

namespace win16 {
namespace {

uint32_t g_allocation_countdown = 0;
uint32_t g_write_countdown = 0;

bool fires(uint32_t& countdown) {
    if (countdown == 0) return false;
    return --countdown == 0;
}

}  // namespace

void fail_nth_allocation(uint32_t n) { g_allocation_countdown = n; }
void fail_nth_file_write(uint32_t n) { g_write_countdown = n; }

void clear_faults() {
    g_allocation_countdown = 0;
    g_write_countdown = 0;
}

bool allocation_fault_fires() { return fires(g_allocation_countdown); }
bool file_write_fault_fires() { return fires(g_write_countdown); }

}  // namespace win16
