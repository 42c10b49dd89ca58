// Inside view of the global and local heaps (memory.cpp), for tests and the testing layer.
#pragma once

#include <cstdint>

#include "win16/types.h"

namespace win16 {

// Bytes held by live global blocks and heap charges: what WIN16_HEAP_LIMIT counts.
uint64_t global_live_bytes();

// A share of the global heap's budget taken by memory that is not a global block: device
// bitmaps and the graphics calls' working surfaces.  So one budget bounds everything a
// program makes from the pictures it is given, and an allocation beyond it fails at once.
// Held for the life of the object; moving hands it on.
class HeapCharge {
public:
    HeapCharge() = default;
    ~HeapCharge() { release(); }
    HeapCharge(HeapCharge&& other) noexcept : m_bytes(other.m_bytes) { other.m_bytes = 0; }
    HeapCharge& operator=(HeapCharge&& other) noexcept {
        if (this != &other) {
            release();
            m_bytes = other.m_bytes;
            other.m_bytes = 0;
        }
        return *this;
    }
    HeapCharge(const HeapCharge&) = delete;
    HeapCharge& operator=(const HeapCharge&) = delete;

    // Takes `bytes` more of the budget; false, and nothing taken, when they do not fit.
    bool reserve(uint64_t bytes);
    void release();
    uint64_t bytes() const { return m_bytes; }

private:
    uint64_t m_bytes = 0;
};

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
