// Global and local memory: lock counts, reallocation, fixed and discardable blocks, the debug
// heap, the heap limit and allocation fault injection.
#include "kernel/memory.h"

#include <cstring>

#include <win16/kernel.h>

#include "kernel_fixture.h"

namespace win16 {
namespace {

using test::Environment;

// Drives the global and local allocators through their handles, writing patterns through locked
// pointers and checking what survives a reallocation, discard or free. The lock count of a movable
// block governs what may happen to it: while it is locked, it is neither freed, discarded nor
// moved. Tests that change the heap settings or arm a fault hold an Environment, which undoes this
// at the end of the test.
TEST(GlobalMemory, LockCountsAndFreeingLockedBlocks) {
    HGLOBAL h = GlobalAlloc(GHND, 100);
    ASSERT_TRUE(h);
    EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 0u);
    void* first = GlobalLock(h);
    void* second = GlobalLock(h);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 2u);
    // Any address inside the block leads back to its handle: offset 99 is the last byte, offset
    // 100 is already outside.
    EXPECT_EQ(GlobalHandle(static_cast<char*>(first) + 99), h);
    EXPECT_FALSE(GlobalHandle(static_cast<char*>(first) + 100) == h);

    // GlobalFree returns the handle when it fails and a null handle when it succeeds.
    EXPECT_EQ(GlobalFree(h), h) << "a locked block is not freed";
    // The result says whether locks remain: going from 2 to 1 gives true, from 1 to 0 false, and a
    // further call on the unlocked block false again.
    EXPECT_TRUE(GlobalUnlock(h));
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_FALSE(GlobalUnlock(h)) << "unlocking an unlocked block";
    EXPECT_EQ(GlobalFree(h), HGLOBAL());

    // The handle is stale now.
    EXPECT_EQ(GlobalSize(h), 0u);
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_EQ(GlobalFree(h), h);
}

TEST(GlobalMemory, ReallocKeepsContentsAndZeroFillsWithGhnd) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 100);
    ASSERT_TRUE(h);
    auto* p = static_cast<uint8_t*>(GlobalLock(h));
    // The pattern runs from 1 to 100 and has no zero, so a kept byte cannot be mistaken for a
    // zero-filled one.
    for (int i = 0; i < 100; ++i) p[i] = uint8_t(i + 1);
    GlobalUnlock(h);

    // Past 64 KB, with 32-bit sizes.
    ASSERT_EQ(GlobalReAlloc(h, 200000, GHND), h);
    EXPECT_EQ(GlobalSize(h), 200000u);
    p = static_cast<uint8_t*>(GlobalLock(h));
    for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], i + 1);
    for (int i = 100; i < 200000; ++i) ASSERT_EQ(p[i], 0) << i;
    GlobalUnlock(h);

    ASSERT_EQ(GlobalReAlloc(h, 10, 0), h);
    EXPECT_EQ(GlobalSize(h), 10u);
    p = static_cast<uint8_t*>(GlobalLock(h));
    // Byte 9 was written as 9 + 1 = 10 and is the last one left after the cut.
    EXPECT_EQ(p[9], 10);
    GlobalUnlock(h);
    GlobalFree(h);
}

TEST(GlobalMemory, FixedBlocksKeepTheirAddress) {
    HGLOBAL h = GlobalAlloc(GPTR, 64);
    ASSERT_TRUE(h);
    auto* p = static_cast<uint8_t*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[63], 0);
    EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 0u) << "fixed blocks count no locks";
    // 32 bytes and then 64 again both fit the original 64-byte block, so p stays valid. 4096 bytes
    // need a move, which a fixed block makes only when GMEM_MOVEABLE is passed.
    EXPECT_EQ(GlobalReAlloc(h, 32, 0), h) << "shrinking in place";
    EXPECT_EQ(GlobalLock(h), p);
    EXPECT_EQ(GlobalReAlloc(h, 64, 0), h) << "growing back within the block";
    EXPECT_EQ(GlobalReAlloc(h, 4096, 0), HGLOBAL()) << "a fixed block may not move";
    EXPECT_EQ(GlobalReAlloc(h, 4096, GMEM_MOVEABLE), h);
    EXPECT_EQ(GlobalSize(h), 4096u);
    // Succeeds although GlobalLock was called without a matching unlock, because a fixed block
    // counts no locks.
    EXPECT_EQ(GlobalFree(h), HGLOBAL());
    EXPECT_EQ(GlobalAlloc(GMEM_FIXED, 0), HGLOBAL());
}

TEST(GlobalMemory, DiscardedBlocksHaveNoMemoryUntilReallocated) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DISCARDABLE, 16);
    ASSERT_TRUE(h);
    GlobalLock(h);
    EXPECT_EQ(GlobalDiscard(h), HGLOBAL()) << "a locked block stays";
    GlobalUnlock(h);
    EXPECT_EQ(GlobalDiscard(h), h);
    // The whole flag word is compared, so this also shows that the lock count is back to zero.
    EXPECT_EQ(GlobalFlags(h), UINT(GMEM_DISCARDED | GMEM_DISCARDABLE));
    EXPECT_EQ(GlobalLock(h), nullptr);
    // The handle outlives the discarded memory. Reallocating gives it new memory, which GHND fills
    // with zeros.
    EXPECT_EQ(GlobalReAlloc(h, 8, GHND), h);
    auto* p = static_cast<uint8_t*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[7], 0);
    GlobalUnlock(h);
    GlobalFree(h);
}

TEST(GlobalMemory, DebugHeapMovesOnReallocAndPoisons) {
    Environment env;
    env.set("WIN16_DEBUG_HEAP", "1");
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 32);
    ASSERT_TRUE(h);
    auto* before = static_cast<uint8_t*>(GlobalLock(h));
    EXPECT_EQ(before[0], kPoisonUnfilled) << "memory a call leaves unfilled";
    std::memset(before, 0x11, 32);

    // While locked, the block keeps its address: it may shrink but not move.
    EXPECT_EQ(GlobalReAlloc(h, 64, GHND), HGLOBAL());
    EXPECT_EQ(GlobalReAlloc(h, 16, 0), h);
    EXPECT_EQ(GlobalLock(h), before);
    // Two locks are held, one from taking before and one from the check just above. Both must go
    // before the block can move.
    GlobalUnlock(h);
    GlobalUnlock(h);

    ASSERT_EQ(GlobalReAlloc(h, 16, 0), h) << "same size, still moved";
    auto* after = static_cast<uint8_t*>(GlobalLock(h));
    EXPECT_NE(after, before);
    EXPECT_EQ(after[15], 0x11);
    // The old memory is kept out of use and poisoned, so a stale pointer reads garbage.
    EXPECT_EQ(before[0], kPoisonFreed);
    ASSERT_EQ(GlobalReAlloc(h, 0, 0), HGLOBAL()) << "size 0 needs GMEM_MOVEABLE";
    GlobalUnlock(h);
    // Growing from 16 to 20 bytes adds bytes 16 to 19; without a zero-fill flag the last of them
    // holds the poison value. The refused call for size 0 left the block usable.
    ASSERT_EQ(GlobalReAlloc(h, 20, 0), h);
    after = static_cast<uint8_t*>(GlobalLock(h));
    EXPECT_EQ(after[19], kPoisonUnfilled) << "flags 0 leaves the growth unfilled";
    GlobalUnlock(h);
    GlobalFree(h);
    EXPECT_EQ(after[0], kPoisonFreed);
}

TEST(GlobalMemory, HeapLimitCountsLiveBytes) {
    Environment env;
    // The limit covers every live byte, including blocks that other code in the process holds, so
    // it is set relative to the current total.
    uint64_t live = global_live_bytes();
    env.set("WIN16_HEAP_LIMIT", std::to_string(live + 100000));
    HGLOBAL a = GlobalAlloc(GHND, 60000);
    ASSERT_TRUE(a);
    // 100000 allowed less 60000 in use leaves 40000, so 50000 is refused and 40000 just fits.
    EXPECT_EQ(GetFreeSpace(0), 40000u);
    EXPECT_EQ(GlobalAlloc(GHND, 50000), HGLOBAL());
    HGLOBAL b = GlobalAlloc(GHND, 40000);
    EXPECT_TRUE(b) << "exactly up to the limit";
    // Both blocks together fill the limit, so even one more byte fails.
    EXPECT_EQ(GlobalReAlloc(a, 60001, GHND), HGLOBAL());
    EXPECT_EQ(GlobalSize(a), 60000u) << "a failed reallocation keeps the block";
    GlobalFree(b);
    // Only the new size counts against the limit: if the old 60000 bytes were added to the new
    // 100000, this would fail.
    EXPECT_EQ(GlobalReAlloc(a, 100000, GHND), a);
    GlobalFree(a);
    EXPECT_EQ(global_live_bytes(), live);
}

TEST(Memory, NthAllocationFault) {
    Environment env;  // clears faults afterwards
    // Counting starts here, so the LocalAlloc below is the second allocation.
    fail_nth_allocation(2);
    HGLOBAL first = GlobalAlloc(GHND, 10);
    HLOCAL second = LocalAlloc(LPTR, 10);
    HGLOBAL third = GlobalAlloc(GHND, 10);
    EXPECT_TRUE(first);
    EXPECT_FALSE(second) << "global and local allocations count together";
    EXPECT_TRUE(third) << "a fault fires once";

    fail_nth_allocation(1);
    // A growing reallocation counts as an allocation too, and its failure leaves the old block at
    // 10 bytes.
    EXPECT_EQ(GlobalReAlloc(first, 1000, GHND), HGLOBAL());
    EXPECT_EQ(GlobalSize(first), 10u);
    GlobalFree(first);
    GlobalFree(third);
}

TEST(LocalMemory, FixedAndMovableBlocks) {
    HLOCAL fixed = LocalAlloc(LPTR, 1032);
    ASSERT_TRUE(fixed);
    auto* p = static_cast<uint8_t*>(LocalLock(fixed));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[1031], 0);
    EXPECT_EQ(LocalSize(fixed), 1032u);
    EXPECT_EQ(LocalHandle(p + 5), fixed);
    EXPECT_EQ(LocalFree(fixed), HLOCAL());

    HLOCAL movable = LocalAlloc(LHND, 10);
    ASSERT_TRUE(movable);
    LocalLock(movable);
    EXPECT_EQ(LocalFlags(movable) & LMEM_LOCKCOUNT, 1u);
    // As with global blocks, getting the handle back means the free was refused because of the
    // lock.
    EXPECT_EQ(LocalFree(movable), movable);
    EXPECT_FALSE(LocalUnlock(movable));
    EXPECT_EQ(LocalReAlloc(movable, 20, LMEM_ZEROINIT), movable);
    EXPECT_EQ(LocalFree(movable), HLOCAL());
    EXPECT_EQ(GlobalSize(HGLOBAL(movable.value)), 0u) << "kinds do not mix";
}

}  // namespace
}  // namespace win16
