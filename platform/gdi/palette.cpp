// Logical palettes and the system palette.  Start at SystemPalette::realize, which works on
// a copy of the system state and commits it (with the hooks) only when something changed.
#include "gdi/palette.h"

#include <algorithm>
#include <cstdio>

#include "kernel/task.h"

namespace win16::gdi {

namespace {
// Shares the 256 system colours among logical palettes. SystemPalette::realize gives each logical
// entry a system index, by sharing, taking or approximating a colour, and stores the result in the
// palette's m_mapping; system_index and animate then work from that mapping. Ownership is recorded
// by palette serial in m_owner and by task in m_taken_by, which forget and release_task use to
// free entries. Version counters tell cached nearest-colour tables when to rebuild. Serials start
// at 1 because 0 in m_owner means that nobody holds the entry.
uint32_t g_next_serial = 1;

// The system entries of each colour, in ascending order, for realize()'s searches (which
// take the lowest entry of a colour that passes a test): a chain of entries per colour,
// found through a small open-addressed table.  A colour keeps its bucket when its chain
// empties, so no bucket is ever removed.
class EntriesByColour {
public:
    // Each entry is pushed at the head of its colour's chain. If entries 3 and 9 share a colour, 9
    // goes in first and 3 before it, giving 3, 9.
    explicit EntriesByColour(const std::array<uint32_t, 256>& colours) {
        m_next.fill(kEnd);
        for (int s = 255; s >= 0; --s) {  // from the top, so each chain ascends
            Bucket& b = bucket(colours[size_t(s)]);
            m_next[size_t(s)] = b.head;
            b.head = uint16_t(s);
        }
    }

    // The lowest entry of colour `c` for which `test` holds, or -1.
    template <class Test>
    int lowest(uint32_t c, Test test) const {
        for (size_t i = hash(c);; i = (i + 1) & (kBuckets - 1)) {
            const Bucket& b = m_buckets[i];
            // Buckets are never removed, so an unused one ends the probe: the colour was never
            // stored.
            if (!b.used) return -1;
            if (b.colour != c) continue;
            for (uint16_t s = b.head; s != kEnd; s = m_next[s])
                if (test(int(s))) return int(s);
            return -1;
        }
    }

    // Entry `s` changes from colour `from` to `to`.
    void recolour(int s, uint32_t from, uint32_t to) {
        // `link` points at the field that refers to the current entry, so head and middle are
        // unlinked alike. `s` must be in the chain of `from`, or the walk would run past its end.
        // Moving 7 out of 2, 7, 9 leaves 2, 9; putting it into 4, 200 gives 4, 7, 200.
        uint16_t* link = &bucket(from).head;
        while (*link != s) link = &m_next[*link];
        *link = m_next[size_t(s)];
        // The chain must stay ascending, as lowest() returns the first entry that passes.
        link = &bucket(to).head;
        while (*link != kEnd && *link < s) link = &m_next[*link];
        m_next[size_t(s)] = *link;
        *link = uint16_t(s);
    }

private:
    static constexpr uint16_t kEnd = 0xFFFF;
    // The table starts with at most 256 colours, and a realization recolours at most 254 entries,
    // each once, so at most 510 buckets fill. Probing relies on an unused bucket remaining to stop
    // at. The count must stay a power of two for the wrap-around mask.
    static constexpr size_t kBuckets = 1024;  // more than twice the colours one realization meets
    struct Bucket {
        uint32_t colour = 0;
        uint16_t head = kEnd;
        bool used = false;
    };

    // The product wraps at 32 bits and the shift keeps its top 10 bits, 0 to 1023, matching
    // kBuckets. Colour 1 gives 2654435761 >> 22 = 632. Changing kBuckets means changing the shift.
    static size_t hash(uint32_t c) { return (c * 2654435761u) >> 22; }
    // Finds the colour's bucket or claims the first unused one with an empty chain, unlike
    // lowest(), which adds nothing.
    Bucket& bucket(uint32_t c) {
        for (size_t i = hash(c);; i = (i + 1) & (kBuckets - 1)) {
            Bucket& b = m_buckets[i];
            if (!b.used) {
                b.used = true;
                b.colour = c;
                return b;
            }
            if (b.colour == c) return b;
        }
    }

    std::array<Bucket, kBuckets> m_buckets{};
    std::array<uint16_t, 256> m_next;
};

}  // namespace

// Collects the colours anew on every call, so it needs no cache but costs a pass over the palette.
uint16_t PaletteObject::nearest_exact(uint32_t c) const {
    std::vector<uint32_t> colours(m_entries.size());
    for (size_t i = 0; i < m_entries.size(); ++i) colours[i] = colour(i);
    return uint16_t(nearest_index(colours, c));
}

uint16_t PaletteObject::nearest_fast(uint32_t c) {
    // The inverse map is rebuilt only when m_version has moved, so code that edits m_entries must
    // call entries_changed(). The starting UINT32_MAX forces a build on first use.
    if (m_inverse_version != m_version) {
        std::vector<uint32_t> colours(m_entries.size());
        std::vector<uint16_t> values(m_entries.size());
        for (size_t i = 0; i < m_entries.size(); ++i) {
            colours[i] = colour(i);
            values[i] = uint16_t(i);
        }
        m_inverse.build(colours, values);
        m_inverse_version = m_version;
    }
    return m_inverse.lookup(c);
}

HPALETTE make_palette(const PALETTEENTRY* entries, size_t count) {
    auto pal = std::make_unique<PaletteObject>();
    pal->m_entries.assign(entries, entries + count);
    pal->m_serial = g_next_serial++;
    return add_handle<PaletteObject, HandleKind::Palette>(std::move(pal));
}

SystemPalette& SystemPalette::instance() {
    static SystemPalette palette;
    return palette;
}

SystemPalette::SystemPalette() { reset(true); }

// m_version is advanced, not set back, so nearest mappings cached in palettes that outlive the
// reset are rebuilt.
void SystemPalette::reset(bool managed) {
    m_managed = managed;
    m_nostatic = false;
    m_colours.fill(0);
    // The first ten static colours go to the bottom and the last ten to the top: i = 3 fills entry
    // 3 from colour 3 and entry 249 from colour 13.
    for (int i = 0; i < 10; ++i) {
        m_colours[size_t(i)] = kStaticColours[size_t(i)];
        m_colours[size_t(246 + i)] = kStaticColours[size_t(10 + i)];
    }
    m_previous = m_colours;
    m_owner.fill(0);
    m_reserved.fill(false);
    m_taken_by.fill(0);
    m_foreground = 0;
    ++m_version;
    on_changing = nullptr;
    on_changed = nullptr;
    on_colours_changed = nullptr;
}

bool SystemPalette::is_static(int index) const {
    if (m_nostatic) return index == 0 || index == 255;
    return index < 10 || index >= 246;
}

// The mask keeps out entries that a palette may recolour, even where one matches `c` better.
uint8_t SystemPalette::static_index(uint32_t c) const {
    std::array<bool, 256> allowed{};
    for (int i = 0; i < 256; ++i) allowed[size_t(i)] = is_static(i);
    return uint8_t(nearest_index(m_colours, c, allowed));
}

void SystemPalette::nearest_mapping(PaletteObject& pal) {
    // Both versions must match: a new palette colour or a new system colour can each change the
    // answer.
    if (pal.m_nearest_palette_version == pal.m_version && pal.m_nearest_system_version == m_version) return;
    std::array<bool, 256> allowed{};
    for (int i = 0; i < 256; ++i)
        allowed[size_t(i)] = is_static(i) || (m_owner[size_t(i)] != 0 && !m_reserved[size_t(i)]);
    pal.m_nearest.resize(pal.m_entries.size());
    for (size_t j = 0; j < pal.m_entries.size(); ++j)
        pal.m_nearest[j] = uint8_t(nearest_index(m_colours, pal.colour(j), allowed));
    pal.m_nearest_palette_version = pal.m_version;
    pal.m_nearest_system_version = m_version;
}

// An index past the end stands for the last entry: 20 in a 16-entry palette reads entry 15. A
// mapping whose size differs from the entries is not used; the nearest matches serve instead.
uint8_t SystemPalette::system_index(PaletteObject& pal, uint16_t logical) {
    if (pal.m_entries.empty()) return 0;
    if (logical >= pal.m_entries.size()) logical = uint16_t(pal.m_entries.size() - 1);
    if (pal.m_mapping.size() == pal.m_entries.size()) return pal.m_mapping[logical];
    nearest_mapping(pal);
    return pal.m_nearest[logical];
}

UINT SystemPalette::realize(PaletteObject& pal, Realization how, HDC hdc) {
    if (!m_managed) return 0;
    std::array<uint32_t, 256> colours = m_colours;
    std::array<uint32_t, 256> owner = m_owner;
    std::array<bool, 256> reserved = m_reserved;
    std::array<uint32_t, 256> taken_by = m_taken_by;
    const uint32_t task = current_task_id();
    std::array<bool, 256> changed{};
    std::array<bool, 256> statics{};
    for (int s = 0; s < 256; ++s) statics[size_t(s)] = is_static(s);
    // A palette already in the foreground does not clear the others again; it only gives up and
    // retakes its own entries.
    bool take_all = how == Realization::Foreground && m_foreground != pal.m_serial;
    for (int s = 0; s < 256; ++s) {
        if (statics[size_t(s)]) continue;
        if (take_all || owner[size_t(s)] == pal.m_serial) {
            // Freed entries keep their colours, so the searches below can find the same ones again
            // and a repeated realization changes nothing.
            owner[size_t(s)] = 0;
            reserved[size_t(s)] = false;
            taken_by[size_t(s)] = 0;
        }
    }

    auto is_free = [&](int s) { return !statics[size_t(s)] && owner[size_t(s)] == 0; };
    // A free entry is not shareable even if its colour fits, because the next palette could take
    // and recolour it. Reserved ones are excluded because animation changes them.
    auto shareable = [&](int s) { return statics[size_t(s)] || (owner[size_t(s)] != 0 && !reserved[size_t(s)]); };
    EntriesByColour by_colour(colours);
    // Below this every entry is taken: entries are only taken from here on, never freed.
    int lowest_free = 0;

    std::vector<uint8_t> mapping(pal.m_entries.size());
    for (size_t j = 0; j < pal.m_entries.size(); ++j) {
        const PALETTEENTRY& e = pal.m_entries[j];
        uint32_t c = pal.colour(j);
        if (e.peFlags & PC_EXPLICIT) {
            mapping[j] = e.peRed;  // the low byte of the entry's low word
            continue;
        }
        // Such an entry skips sharing but still prefers a free system entry that already has its
        // colour.
        bool own = e.peFlags & (PC_RESERVED | PC_NOCOLLAPSE);
        int slot = -1;
        // The lowest entry of the colour that may be shared, else the lowest free one of
        // the colour, else the lowest free one, which takes the colour.
        if (!own) slot = by_colour.lowest(c, shareable);
        if (slot < 0) {
            slot = by_colour.lowest(c, is_free);
            if (slot < 0) {
                while (lowest_free < 256 && !is_free(lowest_free)) ++lowest_free;
                if (lowest_free < 256) {
                    slot = lowest_free;
                    // Must run before colours[slot] is overwritten, since the old colour names the
                    // chain to unlink from.
                    by_colour.recolour(slot, colours[size_t(slot)], c);
                    colours[size_t(slot)] = c;
                    changed[size_t(slot)] = true;
                }
            }
            // Taking an entry that already had the colour sets its owner but not `changed`, so it
            // adds nothing to that part of the count.
            if (slot >= 0) {
                owner[size_t(slot)] = pal.m_serial;
                reserved[size_t(slot)] = (e.peFlags & PC_RESERVED) != 0;
                taken_by[size_t(slot)] = task;
            }
        }
        if (slot < 0) {
            // No entry is left to take. The mask is worked out now so that it includes entries
            // this realization has just taken; static ones keep it from being empty. A PC_RESERVED
            // entry may land here too, and animate then skips it.
            std::array<bool, 256> allowed{};
            for (int s = 0; s < 256; ++s) allowed[size_t(s)] = shareable(s);
            slot = nearest_index(colours, c, allowed);
        }
        mapping[j] = uint8_t(slot);
    }

    // A remapped entry is counted only if its target was not recoloured, so one change is not
    // counted twice. With 3 entries recoloured and one logical entry moved to an unchanged index,
    // the result is 4.
    UINT count = 0;
    for (bool b : changed) count += b ? 1 : 0;
    if (pal.m_mapping.size() == mapping.size()) {
        for (size_t j = 0; j < mapping.size(); ++j)
            if (pal.m_mapping[j] != mapping[j] && !changed[mapping[j]]) ++count;
    }

    bool system_changes = colours != m_colours;
    // Runs before the commit, while colours() still gives the old colours.
    if (system_changes && on_changing) on_changing(hdc);
    if (system_changes) m_previous = m_colours;
    m_colours = colours;
    m_owner = owner;
    m_reserved = reserved;
    m_taken_by = taken_by;
    if (how == Realization::Foreground) m_foreground = pal.m_serial;
    pal.m_mapping = std::move(mapping);
    // What the palette's pixels were drawn in, for UpdateColors: the system colours of its
    // previous realization (another palette may have changed them since).
    pal.m_system_before = pal.m_realized ? pal.m_system_at : (system_changes ? m_previous : m_colours);
    // Overwritten only after m_system_before has taken the old value.
    pal.m_system_at = m_colours;
    pal.m_realized = true;
    if (system_changes) {
        // The version moves before the hooks run, and the new state is already in place, so a hook
        // that reads or realizes palettes works from finished data.
        ++m_version;
        if (on_colours_changed) on_colours_changed();
        if (on_changed) on_changed(hdc);
    }
    return count;
}

// Reads the new colours from the palette, so its entries must be updated first. The range is cut
// off at the palette's end, and an unrealized palette is left alone.
void SystemPalette::animate(PaletteObject& pal, UINT start, UINT count) {
    if (!m_managed || pal.m_mapping.size() != pal.m_entries.size()) return;
    bool any = false;
    for (size_t j = start; j < size_t(start) + count && j < pal.m_entries.size(); ++j) {
        if (!(pal.m_entries[j].peFlags & PC_RESERVED)) continue;
        size_t s = pal.m_mapping[j];
        // The mapping may be stale or may point at a shared entry. Only one still owned by this
        // palette and reserved may be recoloured, or other palettes' pixels would change.
        if (m_owner[s] != pal.m_serial || !m_reserved[s]) continue;
        m_colours[s] = pal.colour(j);
        any = true;
    }
    if (any) {
        ++m_version;
        if (on_colours_changed) on_colours_changed();
    }
}

// Colours stay as they are, so pixels on screen do not change. m_taken_by stays too, which lets
// release_task report entries that the task's program already gave back.
void SystemPalette::forget(PaletteObject& pal) {
    for (size_t s = 0; s < 256; ++s) {
        if (m_owner[s] == pal.m_serial) {
            m_owner[s] = 0;
            m_reserved[s] = false;
        }
    }
    if (m_foreground == pal.m_serial) m_foreground = 0;
}

bool SystemPalette::release_task(uint32_t task) {
    // 0 marks entries no task took, so searching for it would match and free the wrong ones.
    if (!task) return false;
    bool any = false;
    for (size_t s = 0; s < 256; ++s) {
        if (m_taken_by[s] != task) continue;
        any = true;
        m_taken_by[s] = 0;
        // Compared before the owner is cleared. Once the foreground palette loses an entry, its
        // next foreground realization takes the whole free part again.
        if (m_owner[s] == m_foreground) m_foreground = 0;
        m_owner[s] = 0;
        m_reserved[s] = false;
    }
    return any;
}

UINT SystemPalette::set_use(UINT use) {
    UINT previous = this->use();
    if (use != SYSPAL_STATIC && use != SYSPAL_NOSTATIC) return previous;
    m_nostatic = use == SYSPAL_NOSTATIC;
    // Returning to static use puts the 20 colours back and drops any palette's hold on those
    // entries. In the other direction entries 1-9 and 246-254 simply become free, keeping their
    // colours until a realization takes them.
    if (!m_nostatic) {
        for (int i = 0; i < 10; ++i) {
            m_colours[size_t(i)] = kStaticColours[size_t(i)];
            m_colours[size_t(246 + i)] = kStaticColours[size_t(10 + i)];
            m_owner[size_t(i)] = m_owner[size_t(246 + i)] = 0;
            m_taken_by[size_t(i)] = m_taken_by[size_t(246 + i)] = 0;
            m_reserved[size_t(i)] = m_reserved[size_t(246 + i)] = false;
        }
    }
    // Advanced even when no colour changed, because which entries count as static affects the
    // cached nearest mappings.
    ++m_version;
    if (on_colours_changed) on_colours_changed();
    return previous;
}

}  // namespace win16::gdi
