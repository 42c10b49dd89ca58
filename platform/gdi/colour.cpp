// Static colour tables and the inverse colour map.  InverseColourMap::build is the only
// expensive step: for every one of the 32768 cells it searches the colour list once, at the
// cell's centre; per pixel, a lookup is one table read.
#include "gdi/colour.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace win16::gdi {

// The 20 static colours of the system palette.  Entry i and entry 255 - i are exact
// complements, so inverting an index on the 8-bit screen inverts its colour; within that
// rule the set keeps black, white, the greys of the window frames, the dark colours of
// captions and selections, and all six bright primaries and secondaries.
//                                              entry   colour
const std::array<uint32_t, 20> kStaticColours = {
    rgb(0, 0, 0),        //   0  black
    rgb(128, 0, 0),      //   1  dark red
    rgb(0, 128, 0),      //   2  dark green
    rgb(128, 128, 0),    //   3  dark yellow
    rgb(0, 0, 128),      //   4  dark blue
    rgb(255, 0, 0),      //   5  red
    rgb(0, 255, 0),      //   6  green
    rgb(192, 192, 192),  //   7  light grey
    rgb(128, 128, 128),  //   8  grey
    rgb(0, 0, 255),      //   9  blue
    rgb(255, 255, 0),    // 246  yellow          (complement of 9)
    rgb(127, 127, 127),  // 247  grey            (complement of 8)
    rgb(63, 63, 63),     // 248  dark grey       (complement of 7)
    rgb(255, 0, 255),    // 249  magenta         (complement of 6)
    rgb(0, 255, 255),    // 250  cyan            (complement of 5)
    rgb(255, 255, 127),  // 251  light yellow    (complement of 4)
    rgb(127, 127, 255),  // 252  light blue      (complement of 3)
    rgb(255, 127, 255),  // 253  light magenta   (complement of 2)
    rgb(127, 255, 255),  // 254  light cyan      (complement of 1)
    rgb(255, 255, 255),  // 255  white           (complement of 0)
};

// The 16 colours of 4-bit device bitmaps, in the order of the 16-colour display adapters:
// the dark colours with light grey, then dark grey and the bright ones.
//                                                index  colour
const std::array<uint32_t, 16> kStandardColours = {
    rgb(0, 0, 0),        //  0  black
    rgb(128, 0, 0),      //  1  dark red
    rgb(0, 128, 0),      //  2  dark green
    rgb(128, 128, 0),    //  3  dark yellow
    rgb(0, 0, 128),      //  4  dark blue
    rgb(128, 0, 128),    //  5  dark magenta
    rgb(0, 128, 128),    //  6  dark cyan
    rgb(192, 192, 192),  //  7  light grey
    rgb(128, 128, 128),  //  8  dark grey
    rgb(255, 0, 0),      //  9  red
    rgb(0, 255, 0),      // 10  green
    rgb(255, 255, 0),    // 11  yellow
    rgb(0, 0, 255),      // 12  blue
    rgb(255, 0, 255),    // 13  magenta
    rgb(0, 255, 255),    // 14  cyan
    rgb(255, 255, 255),  // 15  white
};

int nearest_index(std::span<const uint32_t> colours, uint32_t c, std::span<const bool> allowed) {
    int best = -1;
    uint32_t best_d = UINT32_MAX;
    for (size_t i = 0; i < colours.size(); ++i) {
        if (!allowed.empty() && !allowed[i]) continue;
        uint32_t d = distance2(colours[i], c);
        if (d < best_d) {
            best_d = d;
            best = int(i);
            if (d == 0) break;
        }
    }
    return best < 0 ? 0 : best;
}

void InverseColourMap::build(std::span<const uint32_t> colours, std::span<const uint16_t> values) {
    m_cells.assign(32 * 32 * 32, values.empty() ? 0 : values[0]);
    if (colours.empty()) return;
    // Each colour's distance and index packed into one key, d * 1024 + i (d is at most
    // 3 * 255 * 255, so the key fits 31 bits): the smallest key is the nearest colour, the
    // lowest index winning a tie, and a plain minimum over keys vectorises.  The red and
    // green parts of the distance are summed once per row of cells.  Beyond 1024 colours
    // (a palette may hold more) each cell takes the plain search.
    const size_t n = colours.size();
    if (n > 1024) {
        for (size_t cell = 0; cell < m_cells.size(); ++cell) {
            const uint32_t centre =
                rgb(uint8_t((cell >> 10) * 8 + 4), uint8_t(((cell >> 5) & 31) * 8 + 4), uint8_t((cell & 31) * 8 + 4));
            m_cells[cell] = values[size_t(nearest_index(colours, centre))];
        }
        return;
    }
    std::vector<int32_t> base(n), cb(n);
    for (size_t i = 0; i < n; ++i) cb[i] = blue(colours[i]);
    for (int r = 0; r < 32; ++r) {
        const int vr = r * 8 + 4;
        for (int g = 0; g < 32; ++g) {
            const int vg = g * 8 + 4;
            for (size_t i = 0; i < n; ++i) {
                const int dr = int(red(colours[i])) - vr, dg = int(green(colours[i])) - vg;
                base[i] = (dr * dr + dg * dg) * 1024 + int32_t(i);
            }
            for (int b = 0; b < 32; ++b) {
                const int vb = b * 8 + 4;
                int32_t best = INT32_MAX;
                for (size_t i = 0; i < n; ++i) {
                    const int32_t db = cb[i] - vb;
                    best = std::min(best, base[i] + db * db * 1024);
                }
                m_cells[(size_t(r) << 10) | (size_t(g) << 5) | size_t(b)] = values[size_t(best & 1023)];
            }
        }
    }
}

}  // namespace win16::gdi
