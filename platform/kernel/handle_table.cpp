// The one handle table of the process; see handle_table.h for the rules of its values.
#include "kernel/handle_table.h"

#include <cassert>

namespace win16 {

HandleTable& HandleTable::instance() {
    static HandleTable table;
    return table;
}

// The slots grow as values are first handed out (round-robin from kFirstValue, so the ones
// in use lie below m_slots.size() until the values wrap): a slot past the end is free, and
// a run that makes a few hundred objects touches a few pages, not the whole table.
HandleTable::HandleTable() = default;

uint16_t HandleTable::add(HandleKind kind, std::unique_ptr<HandleObject> object) {
    assert(kind != HandleKind::Free && kind != HandleKind::Count && "a handle needs a kind");
    assert(object && "a handle needs an object");
    for (uint32_t tried = 0; tried <= kLastValue - kFirstValue; ++tried) {
        uint32_t value = m_next;
        m_next = m_next == kLastValue ? kFirstValue : m_next + 1;
        if (value >= m_slots.size()) m_slots.resize(size_t(value) + 1);
        Slot& slot = m_slots[value];
        if (slot.m_kind != HandleKind::Free) continue;
        slot.m_kind = kind;
        slot.m_object = std::move(object);
        ++m_counts[static_cast<size_t>(kind)];
        return static_cast<uint16_t>(value);
    }
    return 0;
}

HandleObject* HandleTable::get(uint16_t value, HandleKind kind) const {
    if (value == 0 || value >= m_slots.size()) return nullptr;
    const Slot& slot = m_slots[value];
    return slot.m_kind == kind ? slot.m_object.get() : nullptr;
}

HandleKind HandleTable::kind_of(uint16_t value) const {
    return value == 0 || value >= m_slots.size() ? HandleKind::Free : m_slots[value].m_kind;
}

std::unique_ptr<HandleObject> HandleTable::remove(uint16_t value, HandleKind kind) {
    if (value == 0 || value >= m_slots.size()) return nullptr;
    Slot& slot = m_slots[value];
    if (slot.m_kind != kind) return nullptr;
    slot.m_kind = HandleKind::Free;
    --m_counts[static_cast<size_t>(kind)];
    return std::move(slot.m_object);
}

size_t HandleTable::count(HandleKind kind) const { return m_counts[static_cast<size_t>(kind)]; }

}  // namespace win16
