// The clipboard's image import over any bytes another X client could hand over: a PNG (the
// input starts with the PNG signature) or a BMP file becomes a packed DIB, which the
// platform then checks, expands and turns into a device bitmap on the 8-bit and the 24-bit
// screen, as a paste does.  What must hold beyond "no fault":
//   what the converters accept is a packed DIB the platform takes (packed_dib_layout);
//   its uncompressed form goes out as a BMP and comes back unchanged;
//   a 24-bit one goes out as a PNG and comes back with the same pixels.
// A picture declared beyond a small pixel budget (that the converters would still take) is
// only converted and checked for its layout: expanding, round-tripping and pasting it cost a
// pass over every declared pixel, and a few hundred a side reach every path there.  A PNG
// declaring such a picture is not decoded at all, as decoding fills every declared row; one
// the converter refuses for its size still goes through it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "fuzz/fuzz_fail.h"
#include "gdi/screen.h"
#include "host/x11/x11_clipboard_image.h"
#include "kernel/settings.h"
#include "user/clipboard.h"
#include "win16/windows.h"

namespace {

constexpr uint64_t kMaxSide = 512;
constexpr uint64_t kMaxPixels = 64 << 10;

bool within_budget(uint64_t w, uint64_t h) {
    return w <= kMaxSide && h <= kMaxSide && w * h <= kMaxPixels;
}

uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// A PNG whose header chunk declares a picture the converter takes but the budget does not.
bool png_too_large_to_decode(std::span<const uint8_t> png) {
    if (png.size() < 24 || std::memcmp(png.data() + 12, "IHDR", 4) != 0) return false;
    const uint64_t w = be32(png.data() + 16), h = be32(png.data() + 20);
    const bool converter_takes = w > 0 && h > 0 && w <= 32767 && h <= 32767 &&
                                 w * h <= win16::host::x11::kMaxClipboardPixels;
    return converter_takes && !within_budget(w, h);
}

void use_screen(int depth) {
    static int current = 0;
    if (current == depth) return;
    if (current == 0) {
        ::setenv("WIN16_HOST", "headless", 1);
        ::setenv("WIN16_HEAP_LIMIT", "268435456", 1);
    }
    current = depth;
    ::setenv("WIN16_SCREEN", depth == 8 ? "48x32x8" : "48x32x24", 1);
    win16::reload_settings();
    win16::gdi::Screen::instance().reset();
}

void paste_on(const std::vector<uint8_t>& dib, int depth) {
    use_screen(depth);
    const HBITMAP bitmap = win16::bitmap_from_packed_dib(dib);
    if (!bitmap) return;  // a picture beyond the memory budget
    const HDC screen = GetDC(nullptr);
    const HDC source = CreateCompatibleDC(screen);
    const HBITMAP old = SelectObject(source, bitmap);
    BitBlt(screen, 0, 0, 48, 32, source, 0, 0, SRCCOPY);
    SelectObject(source, old);
    DeleteDC(source);
    ReleaseDC(nullptr, screen);
    DeleteObject(bitmap);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace win16::host::x11;
    static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const std::span<const uint8_t> input(data, size);
    std::vector<uint8_t> dib;
    const bool png = size >= 8 && std::memcmp(data, kPngSignature, 8) == 0;
    if (png && png_too_large_to_decode(input)) return 0;
    if (!(png ? png_to_dib(input, dib) : bmp_to_dib(input, dib))) {
        if (!dib.empty()) FUZZ_FAIL();
        return 0;
    }
    win16::PackedDibLayout layout;
    if (!win16::packed_dib_layout(dib, layout)) FUZZ_FAIL();
    BITMAPINFOHEADER bi;
    std::memcpy(&bi, dib.data(), sizeof bi);
    const uint64_t w = uint64_t(std::abs(int64_t(bi.biWidth))), h = uint64_t(std::abs(int64_t(bi.biHeight)));
    if (!within_budget(w, h)) return 0;

    std::vector<uint8_t> flat, file, back;
    if (!win16::uncompressed_packed_dib(dib, flat)) FUZZ_FAIL();
    if (!dib_to_bmp(flat, file) || !bmp_to_dib(file, back) || back != flat) FUZZ_FAIL();
    std::memcpy(&bi, flat.data(), sizeof bi);
    if (bi.biBitCount == 24 && size_t(bi.biWidth) * size_t(bi.biHeight) <= 4096) {
        // A PNG has no place for the colour table a 24-bit DIB may carry: the pixels come back
        // without it.
        const size_t table = size_t(bi.biClrUsed) * 4;
        if (!dib_to_png(flat, file) || !png_to_dib(file, back) || back.size() != flat.size() - table) FUZZ_FAIL();
        const size_t stride = (size_t(bi.biWidth) * 3 + 3) / 4 * 4;
        for (size_t y = 0; y < size_t(bi.biHeight); ++y) {
            const size_t at = sizeof bi + y * stride;  // the padding after each row is not a pixel
            if (std::memcmp(back.data() + at, flat.data() + table + at, size_t(bi.biWidth) * 3) != 0) FUZZ_FAIL();
        }
    }

    paste_on(dib, 8);
    paste_on(dib, 24);
    return 0;
}
