// The handle table: every object that a program names by a 16-bit handle lives here.
//
// A handle value is an index into one table of 65535 slots (0 means none).  Each slot
// records the kind of the object it holds, so a handle looked up as the wrong kind, or a
// handle whose object was freed, is found out: lookups return null, and the API call turns
// that into its documented failure result.  New values are handed out round-robin over the
// whole 16-bit range, so a freed value is not reused until every other free value has been,
// and a stale handle keeps failing for as long as a program can reasonably hold on to it.
//
// Values 1..0x20 and 0xFFFE..0xFFFF are never handed out: programs pass small numbers where
// a handle is expected (a class brush given as a colour index + 1) and the window manager
// gives 0xFFFE and 0xFFFF their own meanings (HWND_TOPMOST, HWND_NOTOPMOST), so no real
// handle may be mistaken for one of them.
//
// One thread uses the table (the platform has one message loop); there are no locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "win16/types.h"

namespace win16 {

// Base of everything the table owns; destroyed when its handle is removed.
class HandleObject {
public:
    virtual ~HandleObject() = default;
};

class HandleTable {
public:
    static constexpr uint32_t kSlots = 65536;
    static constexpr uint32_t kFirstValue = 0x21;   // below: colour indices and the like
    static constexpr uint32_t kLastValue = 0xFFFD;  // above: HWND_TOPMOST, HWND_NOTOPMOST

    static HandleTable& instance();

    // Stores the object and returns its new handle value, or 0 when every value is taken.
    uint16_t add(HandleKind kind, std::unique_ptr<HandleObject> object);

    // The object behind a value of the given kind, or null for 0, a stale value, or a value
    // of another kind.
    HandleObject* get(uint16_t value, HandleKind kind) const;

    // The kind behind a value, HandleKind::Free for none.
    HandleKind kind_of(uint16_t value) const;

    // Takes the object out of the table, freeing its value; null when it was not there.
    std::unique_ptr<HandleObject> remove(uint16_t value, HandleKind kind);

    size_t count(HandleKind kind) const;

private:
    struct Slot {
        HandleKind m_kind = HandleKind::Free;
        std::unique_ptr<HandleObject> m_object;
    };

    HandleTable();

    std::vector<Slot> m_slots;
    uint32_t m_next = kFirstValue;
    size_t m_counts[static_cast<size_t>(HandleKind::Count)] = {};
};

// Typed helpers for the API layers: T is the object type that kind K always holds.
template <class T, HandleKind K>
Handle<K> add_handle(std::unique_ptr<T> object) {
    return Handle<K>(HandleTable::instance().add(K, std::move(object)));
}

template <class T, HandleKind K>
T* lookup(Handle<K> h) {
    return static_cast<T*>(HandleTable::instance().get(h.value, K));
}

template <class T, HandleKind K>
std::unique_ptr<T> remove_handle(Handle<K> h) {
    auto object = HandleTable::instance().remove(h.value, K);
    return std::unique_ptr<T>(static_cast<T*>(object.release()));
}

}  // namespace win16
