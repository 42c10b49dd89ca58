// The byte swap of dibtool's RGB output.  Where the processor has SSSE3, five pixels at a time
// go through one byte shuffle; elsewhere, and for the last pixels of a row, one at a time.
#include "pixels.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace dibtool {
namespace {

void swap_scalar(const uint8_t* bgr, uint8_t* rgb, uint32_t pixels) {
    for (uint32_t i = 0; i < pixels; ++i, bgr += 3, rgb += 3) {
        const uint8_t b = bgr[0], g = bgr[1], r = bgr[2];
        rgb[0] = r;
        rgb[1] = g;
        rgb[2] = b;
    }
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("ssse3"))) void swap_ssse3(const uint8_t* bgr, uint8_t* rgb, uint32_t pixels) {
    // Five pixels are 15 bytes; the 16th byte of each store is written again by the next one,
    // so a store is made only while 16 bytes of input and output remain.
    const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
    uint32_t i = 0;
    for (; i + 6 <= pixels; i += 5) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr + 3 * size_t(i)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rgb + 3 * size_t(i)), _mm_shuffle_epi8(v, order));
    }
    swap_scalar(bgr + 3 * size_t(i), rgb + 3 * size_t(i), pixels - i);
}
#endif

}  // namespace

void swap_red_blue(const uint8_t* bgr, uint8_t* rgb, uint32_t pixels) {
#if defined(__x86_64__) || defined(__i386__)
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3) {
        swap_ssse3(bgr, rgb, pixels);
        return;
    }
#endif
    swap_scalar(bgr, rgb, pixels);
}

}  // namespace dibtool
