// Logical palettes and the palette manager of the 8-bit screen.
//
// The system palette has 256 entries.  The 20 static colours (gdi/colour.h) sit at 0-9 and
// 246-255; the 236 entries between them are given out to realized logical palettes.  Each
// entry records which palette placed it (its owner) and whether it is reserved (PC_RESERVED:
// no other palette is matched to it, and AnimatePalette changes it in place).
//
// Realizing a palette maps each of its entries to a system index:
//   PC_EXPLICIT               the entry's low word is the system index, nothing changes
//   PC_RESERVED/PC_NOCOLLAPSE an entry of its own (reserved or not), never shared
//   otherwise                 an exact colour already there (static or another palette's,
//                             not reserved), else an entry of its own, else the nearest
// Foreground realization (the active window's DC, not forced to the background) by a
// palette that is not the foreground one yet takes the whole free part: every other
// palette's mapping becomes stale, and those palettes re-realize in the background when told
// (WM_PALETTECHANGED).  Background realization only takes entries nobody holds.  An entry
// of its own is preferably one that already holds the colour, so realizing the same palette
// twice changes nothing the second time.
//
// RealizePalette's count: system entries whose colour this realization changed, plus
// entries of the palette that now map to another system index than at its last realization.
//
// Each entry also records the task whose realization took it (0 outside tasks); when a task
// ends, release_task frees the entries its realizations still hold.
//
// Hooks: `on_changing`/`on_changed` run before and after a realization changes the system
// palette (the window manager sends WM_PALETTEISCHANGING / WM_PALETTECHANGED from them);
// `on_colours_changed` runs whenever the colours change, AnimatePalette included (the screen
// uses it to tell the host to present again).  On the 24-bit screen nothing is managed:
// realizing does nothing and returns 0.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "gdi/colour.h"
#include "gdi/object.h"

namespace win16::gdi {

class PaletteObject : public GdiObject {
public:
    std::vector<PALETTEENTRY> m_entries;
    uint32_t m_serial = 0;   // unique for the run; the owner mark of system entries
    uint32_t m_version = 0;  // changes with the entries

    // The system index of each entry as last realized (empty: never realized).
    std::vector<uint8_t> m_mapping;
    // Never realized: the nearest shareable entries, as of these versions.
    std::vector<uint8_t> m_nearest;
    uint32_t m_nearest_palette_version = UINT32_MAX;
    uint32_t m_nearest_system_version = UINT32_MAX;
    // The system colours after its last realization, and after the one before it.
    std::array<uint32_t, 256> m_system_at{};
    std::array<uint32_t, 256> m_system_before{};
    bool m_realized = false;

    uint32_t colour(size_t i) const {
        const PALETTEENTRY& e = m_entries[i];
        return rgb(e.peRed, e.peGreen, e.peBlue);
    }
    // The entry nearest to `c` (exact matches first), through a cached inverse map for
    // pixels or an exact search for a single colour.
    uint16_t nearest_fast(uint32_t c);
    uint16_t nearest_exact(uint32_t c) const;
    void entries_changed() { ++m_version; }

private:
    InverseColourMap m_inverse;
    uint32_t m_inverse_version = UINT32_MAX;
};

inline PaletteObject* palette(HPALETTE h) { return lookup<PaletteObject>(h); }
HPALETTE make_palette(const PALETTEENTRY* entries, size_t count);

enum class Realization { Foreground, Background };

class SystemPalette {
public:
    static SystemPalette& instance();

    // Back to the start-up state: statics only, nothing realized, no hooks (tests).
    void reset(bool managed);
    bool managed() const { return m_managed; }

    const std::array<uint32_t, 256>& colours() const { return m_colours; }
    // The colours before the latest realization that changed them (UpdateColors).
    const std::array<uint32_t, 256>& previous_colours() const { return m_previous; }
    uint32_t version() const { return m_version; }
    bool is_static(int index) const;

    UINT realize(PaletteObject& pal, Realization how, HDC hdc);
    // The system index entry `logical` of `pal` stands for now: its mapping when realized,
    // else the nearest entry others may match.
    uint8_t system_index(PaletteObject& pal, uint16_t logical);
    // The static colour nearest to `c`, as a system index (RGB colours on the 8-bit screen).
    uint8_t static_index(uint32_t c) const;
    // Changes the reserved entries of `pal` in [start, start + count) in place.
    void animate(PaletteObject& pal, UINT start, UINT count);
    void forget(PaletteObject& pal);  // the palette is being deleted
    // An ended task's realizations: the entries they took go free (keeping their colours).
    // True when the task had taken any, even ones its program freed itself (deleting its
    // palette): others may now realize into them.
    bool release_task(uint32_t task);
    UINT set_use(UINT use);
    UINT use() const { return m_nostatic ? SYSPAL_NOSTATIC : SYSPAL_STATIC; }

    std::function<void(HDC)> on_changing;
    std::function<void(HDC)> on_changed;
    std::function<void()> on_colours_changed;

private:
    SystemPalette();
    void nearest_mapping(PaletteObject& pal);

    bool m_managed = true;
    bool m_nostatic = false;
    std::array<uint32_t, 256> m_colours{};
    std::array<uint32_t, 256> m_previous{};
    std::array<uint32_t, 256> m_owner{};
    std::array<bool, 256> m_reserved{};
    std::array<uint32_t, 256> m_taken_by{};  // the task whose realization took the entry last
    uint32_t m_foreground = 0;
    uint32_t m_version = 1;
};

}  // namespace win16::gdi
