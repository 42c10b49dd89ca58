// Procedure instances made by MakeProcInstance and not yet freed, and frees of instances that
// were not live (module.cpp): a test's view of a program's callback bookkeeping.
#pragma once

#include <cstddef>

namespace win16 {

size_t live_proc_instances();
size_t bad_proc_instance_frees();

}  // namespace win16
