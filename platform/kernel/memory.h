// Inside view of the global and local heaps (memory.cpp), for tests and the testing layer.
#pragma once

#include <cstdint>

#include "win16/types.h"

namespace win16 {

// Bytes held by live global blocks: what WIN16_HEAP_LIMIT counts.
uint64_t global_live_bytes();

// A read-only global block over data that the block does not own (a resource table, for
// LoadResource).  GlobalSize gives 0; GlobalReAlloc refuses it; GlobalFree forgets it.
HGLOBAL global_over_external(const void* data);

// The largest block the platform hands out.  The 16-bit heap held far less; anything
// larger than this is refused as a bad request rather than tried.
constexpr uint64_t kMaxBlockSize = uint64_t(1) << 30;

// Byte values of the debug heap: freed and moved-from memory, and memory that a call
// leaves unfilled.
constexpr uint8_t kPoisonFreed = 0xDD;
constexpr uint8_t kPoisonUnfilled = 0xCD;

}  // namespace win16
