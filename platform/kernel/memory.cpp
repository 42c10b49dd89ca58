// Global and local memory blocks.  Start reading at Block, then allocate() and reallocate().
//
// Every block is an object of the handle table (kind GlobalMemory or LocalMemory) holding
// its bytes in a buffer of its own.  A movable block may move whenever it is not locked; a
// locked one keeps its address until its last unlock, and a fixed block keeps it for life
// unless a reallocation asks for GMEM_MOVEABLE.  A block that cannot grow where it is and
// may not move fails to grow (the 16-bit platform could keep a locked block's far pointer
// valid across a move; flat pointers cannot, so a reallocation never invalidates a pointer
// the program holds through a lock).
//
// Fixed blocks count no locks: GlobalLock gives their address, GlobalFree frees them.
// A movable block of size 0 is discarded: it has no memory and GlobalLock gives NULL.
// A locked movable block cannot be freed (GlobalFree returns the handle).
//
// WIN16_HEAP_LIMIT counts the live bytes of global blocks and of heap charges (device
// bitmaps, working surfaces).  Zero-filled memory comes from calloc, so the pages of a block
// that nothing writes (a picture whose file is shorter than it claims) cost no memory until
// they are touched.  With WIN16_DEBUG_HEAP=1 every
// reallocation of a block that may move moves it, memory left unfilled reads 0xCD, and
// freed or moved-from memory is filled with 0xDD and kept out of use for a while (a
// quarantine), so a pointer kept across an unlock shows up.
#include "kernel/memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>

#include "kernel/faults.h"
#include "kernel/handle_table.h"
#include "kernel/settings.h"
#include "win16/kernel.h"

namespace win16 {
namespace {

struct Buffer {
    void operator()(std::byte* p) const { std::free(p); }
};
using BufferPtr = std::unique_ptr<std::byte, Buffer>;

enum class Ownership { Owned, External };

struct Block : HandleObject {
    BufferPtr m_owned;
    std::byte* m_data = nullptr;  // m_owned.get(), or read-only data of a resource
    DWORD m_size = 0;
    DWORD m_capacity = 0;
    UINT m_flags = 0;  // GMEM_MOVEABLE, GMEM_DISCARDABLE as allocated
    WORD m_locks = 0;
    Ownership m_ownership = Ownership::Owned;

    bool movable() const { return (m_flags & GMEM_MOVEABLE) != 0; }
};

struct Heap {
    HandleKind m_kind;
    uint64_t m_live = 0;                        // bytes of live blocks
    std::map<uintptr_t, uint16_t> m_addresses;  // data address -> handle value
};

Heap g_global{HandleKind::GlobalMemory, 0, {}};
Heap g_local{HandleKind::LocalMemory, 0, {}};

// Freed memory of the debug heap waits here, poisoned, before it goes back to the system.
struct Quarantine {
    static constexpr size_t kMaxBytes = size_t(16) << 20;
    std::deque<std::pair<BufferPtr, size_t>> m_buffers;
    size_t m_bytes = 0;

    void put(BufferPtr buffer, size_t size) {
        m_buffers.emplace_back(std::move(buffer), size);
        m_bytes += size;
        while (m_bytes > kMaxBytes && !m_buffers.empty()) {
            m_bytes -= m_buffers.front().second;
            m_buffers.pop_front();
        }
    }
};

Quarantine& quarantine() {
    static Quarantine q;
    return q;
}

void release_buffer(BufferPtr buffer, size_t size) {
    if (!buffer) return;
    if (settings().debug_heap) {
        std::memset(buffer.get(), kPoisonFreed, size);
        quarantine().put(std::move(buffer), size);
    }
}

BufferPtr new_buffer(size_t size, bool zeroed) {
    // One byte at least, so that every live block has an address of its own.
    size = size ? size : 1;
    return BufferPtr(static_cast<std::byte*>(zeroed ? std::calloc(size, 1) : std::malloc(size)));
}

Block* find(Heap& heap, uint16_t value) { return static_cast<Block*>(HandleTable::instance().get(value, heap.m_kind)); }

bool within_limit(const Heap& heap, uint64_t release, uint64_t add) {
    if (add > kMaxBlockSize) return false;
    if (&heap != &g_global) return true;
    uint64_t limit = settings().heap_limit;
    return limit == 0 || heap.m_live - release + add <= limit;
}

void forget_address(Heap& heap, const Block& block) {
    if (block.m_data) heap.m_addresses.erase(reinterpret_cast<uintptr_t>(block.m_data));
}

void remember_address(Heap& heap, const Block& block, uint16_t value) {
    if (block.m_data) heap.m_addresses[reinterpret_cast<uintptr_t>(block.m_data)] = value;
}

void fill_new_bytes(std::byte* from, size_t count, UINT flags) {
    if (flags & GMEM_ZEROINIT) std::memset(from, 0, count);
    else if (settings().debug_heap) std::memset(from, kPoisonUnfilled, count);
}

uint16_t allocate(Heap& heap, UINT flags, DWORD size) {
    bool movable = (flags & GMEM_MOVEABLE) != 0;
    if (size == 0 && !movable) return 0;
    if (!within_limit(heap, 0, size) || allocation_fault_fires()) return 0;

    auto block = std::make_unique<Block>();
    block->m_flags = flags & (GMEM_MOVEABLE | GMEM_DISCARDABLE);
    if (size > 0) {
        const bool zeroed = (flags & GMEM_ZEROINIT) != 0;
        block->m_owned = new_buffer(size, zeroed);
        if (!block->m_owned) return 0;
        block->m_data = block->m_owned.get();
        block->m_size = block->m_capacity = size;
        if (!zeroed) fill_new_bytes(block->m_data, size, flags);
    }
    Block* raw = block.get();
    uint16_t value = HandleTable::instance().add(heap.m_kind, std::move(block));
    if (value == 0) return 0;
    heap.m_live += size;
    remember_address(heap, *raw, value);
    return value;
}

// Moves the block's contents to a new buffer of `size` bytes.
bool move_block(Heap& heap, Block& block, uint16_t value, DWORD size, UINT flags) {
    DWORD kept = std::min(block.m_size, size);
    const bool zeroed = (flags & GMEM_ZEROINIT) != 0 && size > kept;
    BufferPtr fresh = new_buffer(size, zeroed);
    if (!fresh) return false;
    if (kept) std::memcpy(fresh.get(), block.m_data, kept);
    if (size > kept && !zeroed) fill_new_bytes(fresh.get() + kept, size - kept, flags);
    forget_address(heap, block);
    release_buffer(std::move(block.m_owned), block.m_capacity);
    block.m_owned = std::move(fresh);
    block.m_data = block.m_owned.get();
    block.m_capacity = size;
    block.m_size = size;
    remember_address(heap, block, value);
    return true;
}

uint16_t reallocate(Heap& heap, uint16_t value, DWORD size, UINT flags) {
    Block* block = find(heap, value);
    if (!block || block->m_ownership == Ownership::External) return 0;

    if (flags & GMEM_MODIFY) {
        block->m_flags = (block->m_flags & ~UINT(GMEM_DISCARDABLE)) | (flags & GMEM_DISCARDABLE);
        if (flags & GMEM_MOVEABLE) block->m_flags |= GMEM_MOVEABLE;
        return value;
    }

    if (size == 0) {
        // Discarding: only an unlocked movable block, and only when asked with GMEM_MOVEABLE.
        if (!(flags & GMEM_MOVEABLE) || !block->movable() || block->m_locks > 0) return 0;
        heap.m_live -= block->m_size;
        forget_address(heap, *block);
        release_buffer(std::move(block->m_owned), block->m_capacity);
        block->m_data = nullptr;
        block->m_size = block->m_capacity = 0;
        return value;
    }

    bool may_move = block->movable() ? block->m_locks == 0 : (flags & GMEM_MOVEABLE) != 0;
    bool fits = block->m_data && size <= block->m_capacity;
    bool move = !fits || (may_move && settings().debug_heap);
    if (move && !may_move) return 0;
    if ((move || size > block->m_size) && (!within_limit(heap, block->m_size, size) || allocation_fault_fires())) {
        return 0;
    }

    DWORD old_size = block->m_size;
    if (move) {
        if (!move_block(heap, *block, value, size, flags)) return 0;
    } else {
        if (size > old_size) fill_new_bytes(block->m_data + old_size, size - old_size, flags);
        block->m_size = size;
    }
    heap.m_live = heap.m_live - old_size + size;
    return value;
}

uint16_t free_block(Heap& heap, uint16_t value) {
    Block* block = find(heap, value);
    if (!block || (block->movable() && block->m_locks > 0)) return value;
    if (block->m_ownership == Ownership::Owned) heap.m_live -= block->m_size;
    forget_address(heap, *block);
    auto object = HandleTable::instance().remove(value, heap.m_kind);
    release_buffer(std::move(block->m_owned), block->m_capacity);
    return 0;
}

void* lock(Heap& heap, uint16_t value) {
    Block* block = find(heap, value);
    if (!block || !block->m_data) return nullptr;
    if (block->movable() && block->m_locks < 0xFFFF) ++block->m_locks;
    return block->m_data;
}

BOOL unlock(Heap& heap, uint16_t value) {
    Block* block = find(heap, value);
    if (!block || !block->movable() || block->m_locks == 0) return FALSE;
    --block->m_locks;
    return block->m_locks > 0 ? TRUE : FALSE;
}

UINT flags_of(Heap& heap, uint16_t value) {
    Block* block = find(heap, value);
    if (!block) return 0;
    UINT flags = std::min<UINT>(block->m_locks, GMEM_LOCKCOUNT);
    if (block->m_flags & GMEM_DISCARDABLE) flags |= GMEM_DISCARDABLE;
    if (block->movable() && !block->m_data) flags |= GMEM_DISCARDED;
    return flags;
}

DWORD size_of(Heap& heap, uint16_t value) {
    Block* block = find(heap, value);
    return block ? block->m_size : 0;
}

uint16_t handle_of(Heap& heap, const void* address) {
    auto p = reinterpret_cast<uintptr_t>(address);
    auto it = heap.m_addresses.upper_bound(p);
    if (it == heap.m_addresses.begin()) return 0;
    --it;
    Block* block = find(heap, it->second);
    if (!block || p >= it->first + std::max<DWORD>(block->m_size, 1)) return 0;
    return it->second;
}

}  // namespace

uint64_t global_live_bytes() { return g_global.m_live; }

bool HeapCharge::reserve(uint64_t bytes) {
    if (!within_limit(g_global, 0, bytes)) return false;
    g_global.m_live += bytes;
    m_bytes += bytes;
    return true;
}

void HeapCharge::release() {
    g_global.m_live -= m_bytes;
    m_bytes = 0;
}

// A read-only global block over a module's resource data (LoadResource).
HGLOBAL global_over_external(const void* data) {
    auto block = std::make_unique<Block>();
    block->m_data = const_cast<std::byte*>(static_cast<const std::byte*>(data));
    block->m_ownership = Ownership::External;
    block->m_flags = GMEM_MOVEABLE | GMEM_DISCARDABLE;
    return HGLOBAL(HandleTable::instance().add(HandleKind::GlobalMemory, std::move(block)));
}

}  // namespace win16

using win16::g_global;
using win16::g_local;

HGLOBAL GlobalAlloc(UINT fuAlloc, DWORD cbAlloc) { return HGLOBAL(win16::allocate(g_global, fuAlloc, cbAlloc)); }

HGLOBAL GlobalReAlloc(HGLOBAL hglb, DWORD cbNewSize, UINT fuAlloc) {
    return HGLOBAL(win16::reallocate(g_global, hglb.value, cbNewSize, fuAlloc));
}

HGLOBAL GlobalFree(HGLOBAL hglb) { return HGLOBAL(win16::free_block(g_global, hglb.value)); }
void FAR* GlobalLock(HGLOBAL hglb) { return win16::lock(g_global, hglb.value); }
BOOL GlobalUnlock(HGLOBAL hglb) { return win16::unlock(g_global, hglb.value); }
DWORD GlobalSize(HGLOBAL hglb) { return win16::size_of(g_global, hglb.value); }
UINT GlobalFlags(HGLOBAL hglb) { return win16::flags_of(g_global, hglb.value); }
HGLOBAL GlobalHandle(LPCVOID pMem) { return HGLOBAL(win16::handle_of(g_global, pMem)); }

DWORD GlobalCompact(DWORD) { return GetFreeSpace(0); }

DWORD GetFreeSpace(UINT) {
    uint64_t limit = win16::settings().heap_limit;
    uint64_t cap = limit ? limit : 0xFFFFFFFFull;
    return cap > g_global.m_live ? DWORD(cap - g_global.m_live) : 0;
}

HLOCAL LocalAlloc(UINT fuAllocFlags, UINT fuAlloc) { return HLOCAL(win16::allocate(g_local, fuAllocFlags, fuAlloc)); }

HLOCAL LocalReAlloc(HLOCAL hloc, UINT fuNewSize, UINT fuFlags) {
    // LMEM_DISCARDABLE is a wider field than GMEM_DISCARDABLE; map it onto the one bit.
    UINT flags = (fuFlags & ~UINT(LMEM_DISCARDABLE)) | ((fuFlags & LMEM_DISCARDABLE) ? GMEM_DISCARDABLE : 0);
    return HLOCAL(win16::reallocate(g_local, hloc.value, fuNewSize, flags));
}

HLOCAL LocalFree(HLOCAL hloc) { return HLOCAL(win16::free_block(g_local, hloc.value)); }
void NEAR* LocalLock(HLOCAL hloc) { return win16::lock(g_local, hloc.value); }
BOOL LocalUnlock(HLOCAL hloc) { return win16::unlock(g_local, hloc.value); }
UINT LocalSize(HLOCAL hloc) { return UINT(win16::size_of(g_local, hloc.value)); }
UINT LocalFlags(HLOCAL hloc) { return win16::flags_of(g_local, hloc.value); }
HLOCAL LocalHandle(LPCVOID pMem) { return HLOCAL(win16::handle_of(g_local, pMem)); }

void hmemcpy(void FAR* hpvDest, const void FAR* hpvSource, LONG cbCopy) {
    if (cbCopy > 0) std::memmove(hpvDest, hpvSource, size_t(cbCopy));
}
