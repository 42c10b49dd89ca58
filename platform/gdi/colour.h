// Colour tables and nearest-colour matching.
//
// Colours inside the graphics layer are COLORREF-like values 0x00BBGGRR without the
// palette-index and palette-relative flags.  The 20 static colours of the system palette
// sit at 0-9 and 246-255; entry 255 - i is the exact complement of entry i, so inverting
// an index (a raster operation on an 8-bit screen) inverts its colour.  The 16 standard
// colours are those of 4-bit surfaces, in the same complement arrangement (15 - i).
//
// Nearest-colour matching of many pixels goes through an InverseColourMap: a 32x32x32 table
// (5 bits per channel) of the nearest entry of a colour list, built once per list.  Exact
// matching of a few colours (colour tables, GetNearestPaletteIndex) uses nearest_index().
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace win16::gdi {

inline constexpr uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }
inline constexpr uint8_t red(uint32_t c) { return uint8_t(c); }
inline constexpr uint8_t green(uint32_t c) { return uint8_t(c >> 8); }
inline constexpr uint8_t blue(uint32_t c) { return uint8_t(c >> 16); }

// The static colours in system-palette order: [0..9] are entries 0-9, [10..19] 246-255.
extern const std::array<uint32_t, 20> kStaticColours;
// The 16 colours of 4-bit surfaces.
extern const std::array<uint32_t, 16> kStandardColours;

// The index in `colours` nearest to `c` (squared distance; the lowest index wins a tie).
// `allowed`, when given, has one flag per colour: only flagged colours are considered.
int nearest_index(std::span<const uint32_t> colours, uint32_t c, std::span<const bool> allowed = {});

inline uint32_t distance2(uint32_t a, uint32_t b) {
    int dr = int(red(a)) - int(red(b)), dg = int(green(a)) - int(green(b)), db = int(blue(a)) - int(blue(b));
    return uint32_t(dr * dr + dg * dg + db * db);
}

// Mono surfaces: white (1) for a colour of luminance at least half, else black (0).
inline uint32_t mono_of(uint32_t c) {
    return (uint32_t(red(c)) * 30 + uint32_t(green(c)) * 59 + uint32_t(blue(c)) * 11) >= 12750;
}

class InverseColourMap {
public:
    InverseColourMap() = default;
    // `values[i]` is what a colour nearest to colours[i] maps to (an index or a pixel).
    void build(std::span<const uint32_t> colours, std::span<const uint16_t> values);
    uint16_t lookup(uint8_t r, uint8_t g, uint8_t b) const {
        return m_cells[(size_t(r >> 3) << 10) | (size_t(g >> 3) << 5) | size_t(b >> 3)];
    }
    uint16_t lookup(uint32_t c) const { return lookup(red(c), green(c), blue(c)); }
    bool built() const { return !m_cells.empty(); }

private:
    std::vector<uint16_t> m_cells;
};

}  // namespace win16::gdi
