// Small bitmap files and packed DIBs built byte by byte for the DIB engine's tests, and a
// scratch folder that is removed with the test.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <win16/windows.h>

#include "support/files.h"

namespace fixture {

using Bytes = std::vector<uint8_t>;

inline void put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
inline uint32_t get32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
inline uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// A 40-byte info header.
struct Info {
    int32_t width = 1;
    int32_t height = 1;
    uint16_t bits = 8;
    uint32_t compression = 0;
    uint32_t size_image = 0;
    uint32_t clr_used = 0;
    uint32_t clr_important = 0;
    uint32_t size = 40;  // the size field, for headers of other versions
};

inline Bytes info_header(const Info& i) {
    Bytes b;
    put32(b, i.size);
    put32(b, uint32_t(i.width));
    put32(b, uint32_t(i.height));
    put16(b, 1);
    put16(b, i.bits);
    put32(b, i.compression);
    put32(b, i.size_image);
    put32(b, 0);
    put32(b, 0);
    put32(b, i.clr_used);
    put32(b, i.clr_important);
    // A longer header version carries more fields; they are zero here.
    b.resize(i.size > 40 ? i.size : 40, 0);
    return b;
}

inline Bytes core_header(int16_t width, int16_t height, uint16_t bits) {
    Bytes b;
    put32(b, 12);
    put16(b, uint16_t(width));
    put16(b, uint16_t(height));
    put16(b, 1);
    put16(b, bits);
    return b;
}

// A colour table of n entries, entry i being (blue i, green 2i, red 3i), in quads or triples.
inline Bytes colour_table(unsigned n, unsigned entry_size) {
    Bytes b;
    for (unsigned i = 0; i < n; ++i) {
        b.push_back(uint8_t(i));
        b.push_back(uint8_t(2 * i));
        b.push_back(uint8_t(3 * i));
        if (entry_size == 4) b.push_back(0);
    }
    return b;
}

// A file header whose bfOffBits is `off_bits` (0 allowed), with bfSize left 0.
inline Bytes file_header(uint32_t off_bits) {
    Bytes b;
    put16(b, 0x4D42);
    put32(b, 0);
    put16(b, 0);
    put16(b, 0);
    put32(b, off_bits);
    return b;
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The first n bytes.
inline Bytes prefix(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + n); }

// Bits of `n` bytes counting up from `seed`, so each position is recognisable.
inline Bytes pattern(size_t n, uint8_t seed = 1) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 7);
    return b;
}

// A 3x2 picture in every form the viewer reads (forms "24", "8", "4", "rle8", "rle4" and
// "core"): its RGB rows, top first, are
//   (10,20,30) (40,50,60) (70,80,90)
//   (1,2,3)    (4,5,6)    (7,8,9)
inline Bytes picture_rgb() { return {10, 20, 30, 40, 50, 60, 70, 80, 90, 1, 2, 3, 4, 5, 6, 7, 8, 9}; }

// Colour table entry i is the i-th pixel of the picture, bottom row first, in blue-green-red.
inline Bytes picture_table(unsigned entries, unsigned entry_size) {
    const uint8_t rgb[6][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
    Bytes t;
    for (unsigned i = 0; i < entries; ++i) {
        const uint8_t* c = rgb[i < 6 ? i : 0];
        t.insert(t.end(), {c[2], c[1], c[0]});
        if (entry_size == 4) t.push_back(0);
    }
    return t;
}

// The picture's file in RLE8 with its six colours, its bits the given stream.
inline Bytes rle8_picture_file(const Bytes& stream) {
    return cat({file_header(0),
                info_header({.width = 3,
                             .height = 2,
                             .bits = 8,
                             .compression = 1,
                             .size_image = uint32_t(stream.size()),
                             .clr_used = 6}),
                picture_table(6, 4), stream});
}

inline Bytes picture_file(const std::string& form) {
    if (form == "24") {
        return cat({file_header(54), info_header({.width = 3, .height = 2, .bits = 24}),
                    Bytes{3, 2, 1, 6, 5, 4, 9, 8, 7, 0, 0, 0, 30, 20, 10, 60, 50, 40, 90, 80, 70, 0, 0, 0}});
    }
    if (form == "8") {
        return cat({file_header(0), info_header({.width = 3, .height = 2, .bits = 8, .clr_used = 6}),
                    picture_table(6, 4), Bytes{0, 1, 2, 0, 3, 4, 5, 0}});
    }
    if (form == "4") {
        return cat({file_header(0), info_header({.width = 3, .height = 2, .bits = 4}), picture_table(16, 4),
                    Bytes{0x01, 0x20, 0, 0, 0x34, 0x50, 0, 0}});
    }
    if (form == "rle8") {
        // Line 0 as an absolute run, line 1 as three one-pixel runs, then end of bitmap.
        return rle8_picture_file({0, 3, 0, 1, 2, 0, 0, 0, 1, 3, 1, 4, 1, 5, 0, 1});
    }
    if (form == "rle4") {
        const Bytes stream{0, 3, 0x01, 0x20, 0, 0, 0, 3, 0x34, 0x50, 0, 1};
        return cat(
            {file_header(0),
             info_header({.width = 3, .height = 2, .bits = 4, .compression = 2, .size_image = uint32_t(stream.size())}),
             picture_table(16, 4), stream});
    }
    // OS/2: a core header and triples.
    return cat({file_header(0), core_header(3, 2, 8), picture_table(256, 3), Bytes{0, 1, 2, 0, 3, 4, 5, 0}});
}

// A packed DIB in a new global block.
inline HGLOBAL global_block(const Bytes& bytes) {
    HGLOBAL h = GlobalAlloc(GHND, DWORD(bytes.size()));
    if (!h) return h;
    if (!bytes.empty()) std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
    if (!bytes.empty()) GlobalUnlock(h);
    return h;
}

inline Bytes block_bytes(HGLOBAL h) {
    const DWORD size = GlobalSize(h);
    const auto* p = static_cast<const uint8_t*>(GlobalLock(h));
    Bytes b(p, p + size);
    GlobalUnlock(h);
    return b;
}

// A folder of its own under the system's temporary folder, removed with the object.
using ScratchDir = win16::test::TempDir;

}  // namespace fixture
