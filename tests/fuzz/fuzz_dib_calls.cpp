// The GDI's DIB calls with any header, colour table, rectangles and bits: SetDIBits onto a
// bitmap, SetDIBitsToDevice and StretchDIBits onto the 8-bit or the 24-bit screen or a
// memory DC (plain, or scaled by a mapping mode and clipped), and CreateDIBitmap.  The
// caller's side of each call is kept exactly as a sound program keeps it: the header
// block holds biSize bytes and the table the header declares, the bits hold the scan lines
// (or the biSizeImage bytes of a compressed stream) the call reads, each in an allocation of
// exactly that size, so the sanitizers see any read past them.  Beyond "no fault": no call
// reports more scan lines of uncompressed bits than it was given (a compressed stream is
// drawn whole), and a bitmap CreateDIBitmap makes has the header's size.
//
// Input: 26 bytes of parameters (see Params), then the header and table, then the bits.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fuzz/fuzz_fail.h"
#include "gdi/screen.h"
#include "kernel/settings.h"
#include "win16/gdi.h"

namespace {

constexpr size_t kParams = 26;
constexpr size_t kMostBits = 256 * 1024;
constexpr uint32_t kMostColours = 4096;

struct Params {
    explicit Params(const uint8_t* p)
        : call(p[0] & 3), depth(p[0] & 4 ? 24 : 8), usage(p[0] & 8 ? DIB_PAL_COLORS : DIB_RGB_COLORS),
          memory(p[0] & 16), scaled(p[0] & 32), init(p[0] & 64), rop(DWORD(p[1]) << 16),
          stretch_mode(1 + p[2] % 4), bitmap_width(1 + p[3] % 64), bitmap_height(1 + p[4] % 64),
          mono(p[5] & 1) {
        for (int i = 0; i < 8; ++i) r[i] = int16_t(p[6 + 2 * i] | p[7 + 2 * i] << 8);
        start = uint16_t(p[22] | p[23] << 8);
        scans = uint16_t(p[24] | p[25] << 8);
    }
    int call, depth;
    UINT usage;
    bool memory, scaled, init;
    DWORD rop;
    int stretch_mode, bitmap_width, bitmap_height;
    bool mono;
    int16_t r[8];  // destination x, y, width, height; source x, y, width, height
    UINT start, scans;
};

uint32_t get32(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24); }

void use_screen(int depth) {
    static int current = 0;
    if (current == depth) return;
    if (current == 0) ::setenv("WIN16_HOST", "headless", 1);
    current = depth;
    ::setenv("WIN16_SCREEN", depth == 8 ? "48x32x8" : "48x32x24", 1);
    // Headers claim bitmaps of any size: a budget like a small machine's keeps each run short.
    ::setenv("WIN16_HEAP_LIMIT", "1048576", 1);
    win16::reload_settings();
    win16::gdi::Screen::instance().reset();
}

// The bytes the caller must hand over for a header: its own size and its colour table
// (0 when the header is one no sound caller could describe in bounds).
size_t info_size(const uint8_t* p, size_t available, UINT usage) {
    if (available < 16) return 0;
    const uint32_t size = get32(p);
    uint32_t bits, colours;
    if (size == 12) {
        bits = uint32_t(p[10] | p[11] << 8);
        colours = bits <= 8 ? 1u << bits : 0;
    } else if (size >= 40 && size <= 1024 && available >= 40) {
        bits = uint32_t(p[14] | p[15] << 8);
        colours = get32(p + 32);
        if (colours == 0) colours = bits <= 8 ? 1u << bits : 0;
    } else {
        return 0;
    }
    if (colours > kMostColours) return 0;
    const size_t entry = usage == DIB_PAL_COLORS ? 2 : size == 12 ? 3 : 4;
    return size + colours * entry;
}

// The bytes of bits a call reading `rows` scan lines (all of them when negative) needs.
size_t bits_size(const BITMAPINFOHEADER& h, bool core, long rows) {
    long width, height;
    uint32_t bits, compression = BI_RGB;
    if (core) {
        const auto& c = reinterpret_cast<const BITMAPCOREHEADER&>(h);
        width = c.bcWidth, height = c.bcHeight, bits = c.bcBitCount;
    } else {
        width = h.biWidth, height = h.biHeight, bits = h.biBitCount, compression = h.biCompression;
    }
    if (compression == BI_RLE8 || compression == BI_RLE4) return h.biSizeImage > kMostBits ? SIZE_MAX : h.biSizeImage;
    if (width <= 0 || height <= 0 || bits == 0 || bits > 32) return 0;
    const uint64_t stride = (uint64_t(width) * bits + 31) / 32 * 4;
    const uint64_t lines = rows < 0 ? uint64_t(height) : std::min<uint64_t>(uint64_t(rows), uint64_t(height));
    const uint64_t total = stride * lines;
    return total > kMostBits ? SIZE_MAX : size_t(total);
}

bool compressed(const BITMAPINFO* bmi, bool core) {
    return !core && (bmi->bmiHeader.biCompression == BI_RLE8 || bmi->bmiHeader.biCompression == BI_RLE4);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kParams) return 0;
    const Params p(data);
    data += kParams;
    size -= kParams;
    const size_t info_bytes = info_size(data, size, p.usage);
    if (info_bytes == 0 || info_bytes > size) return 0;
    std::unique_ptr<uint8_t[]> info(new uint8_t[info_bytes]);
    std::memcpy(info.get(), data, info_bytes);
    const auto* bmi = reinterpret_cast<const BITMAPINFO*>(info.get());
    const bool core = get32(info.get()) == 12;
    const long rows = p.call == 0 || p.call == 1 ? long(p.scans) : -1;
    const size_t need = bits_size(bmi->bmiHeader, core, rows);
    if (need == SIZE_MAX) return 0;
    std::unique_ptr<uint8_t[]> bits(new uint8_t[need]);
    const size_t have = std::min(need, size - info_bytes);
    std::memcpy(bits.get(), data + info_bytes, have);
    std::memset(bits.get() + have, 0, need - have);

    use_screen(p.depth);
    const HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    if (!screen) FUZZ_FAIL();
    const HBITMAP target = p.mono ? CreateBitmap(p.bitmap_width, p.bitmap_height, 1, 1, nullptr)
                                  : CreateCompatibleBitmap(screen, p.bitmap_width, p.bitmap_height);
    if (!target) FUZZ_FAIL();
    const HDC memory = CreateCompatibleDC(screen);
    const HBITMAP old = SelectObject(memory, target);
    const HDC dc = p.memory ? memory : screen;
    SetStretchBltMode(dc, p.stretch_mode);
    if (p.scaled) {
        SetMapMode(dc, MM_ANISOTROPIC);
        SetWindowExt(dc, p.r[6] | 1, p.r[7] | 1);
        SetViewportExt(dc, p.r[2] | 1, p.r[3] | 1);
        SetViewportOrg(dc, p.r[4] % 64, p.r[5] % 64);
        IntersectClipRect(dc, p.r[0] % 40, p.r[1] % 40, p.r[0] % 40 + 20, p.r[1] % 40 + 20);
    }

    switch (p.call) {
    case 0: {
        SelectObject(memory, old);  // SetDIBits writes to a bitmap no DC holds
        const INT n = SetDIBits(screen, target, p.start, p.scans, bits.get(), bmi, p.usage);
        if (n < 0 || (!compressed(bmi, core) && UINT(n) > p.scans)) FUZZ_FAIL();
        SelectObject(memory, target);
        break;
    }
    case 1: {
        const INT n = SetDIBitsToDevice(dc, p.r[0], p.r[1], p.r[2], p.r[3], p.r[4], p.r[5], p.start, p.scans,
                                        bits.get(), bmi, p.usage);
        if (n < 0 || (!compressed(bmi, core) && UINT(n) > p.scans)) FUZZ_FAIL();
        break;
    }
    case 2:
        StretchDIBits(dc, p.r[0], p.r[1], p.r[2], p.r[3], p.r[4], p.r[5], p.r[6], p.r[7], bits.get(), bmi, p.usage,
                      p.rop);
        break;
    case 3: {
        const HBITMAP made = CreateDIBitmap(screen, &bmi->bmiHeader, p.init ? CBM_INIT : 0,
                                            p.init ? bits.get() : nullptr, p.init ? bmi : nullptr, p.usage);
        if (made) {
            BITMAP bm;
            if (GetObject(made, sizeof bm, &bm) != sizeof bm) FUZZ_FAIL();
            const long width = core ? reinterpret_cast<const BITMAPCOREHEADER*>(bmi)->bcWidth : bmi->bmiHeader.biWidth;
            const long height = core ? reinterpret_cast<const BITMAPCOREHEADER*>(bmi)->bcHeight : bmi->bmiHeader.biHeight;
            if (bm.bmWidth != width || bm.bmHeight != height) FUZZ_FAIL();
            DeleteObject(made);
        }
        break;
    }
    }

    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(target);
    DeleteDC(screen);
    return 0;
}
