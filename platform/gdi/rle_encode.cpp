// The BI_RLE8 and BI_RLE4 encoders (the rules are at the top of rle.h).
//
// encode<Format>() splits a picture into strips of lines, encodes them on several cores
// with the fastest line encoder the processor runs (rle_encode_kernels.h; the search
// itself is in rle_encode_lines.h), and joins the strips into one stream.
#include "gdi/rle_encode_lines.h"

#include "gdi/parallel.h"
#include "gdi/rle.h"
#include "gdi/rle_encode_kernels.h"

namespace win16::rle {

namespace kernels {

extern const Kernel kBaseline = {"baseline", encode_lines<Rle8>, encode_lines<Rle4>};

#if defined(WIN16_RLE_AVX2)
extern const Kernel kAvx2;
const Kernel* avx2() { return __builtin_cpu_supports("avx2") ? &kAvx2 : nullptr; }
#else
const Kernel* avx2() { return nullptr; }
#endif

size_t line_bound(uint32_t width, uint32_t bits) {
    // Its pixels' bytes plus 4 bytes per 254 pixels (absolute runs of 254 pixels, or
    // one-pixel runs on the shortest lines) and its end of line: some encoding fits, so the
    // smallest does.
    return (size_t{width} * bits + 7) / 8 + 4 * (size_t{width} / 254 + 1) + 2;
}

const Kernel& best() {
    static const Kernel& chosen = avx2() ? *avx2() : kBaseline;
    return chosen;
}

}  // namespace kernels

namespace {

// Large pictures are encoded in strips of lines on several cores: lines are independent.
constexpr uint64_t kPixelsPerStrip = 1 << 17;

template <class Format>
void encode(kernels::EncodeLines encode_lines, const uint8_t* src, uint32_t width, uint32_t height, size_t stride,
            std::vector<uint8_t>& out) {
    // Each strip is written at the bound of the lines before it, then moved up to close the gaps.
    const size_t line_bound = kernels::line_bound(width, Format::kRunPeriod == 1 ? 8 : 4);
    const size_t begin = out.size();
    out.resize(begin + size_t{height} * line_bound + 2);
    uint8_t* base = out.data() + begin;
    const uint32_t strips = gdi::strip_count(uint64_t{width} * height, kPixelsPerStrip, height);
    auto first_line = [&](uint32_t t) { return gdi::strip_start(height, t, strips); };
    std::vector<uint8_t*> ends(strips);
    gdi::run_strips(strips, [&](uint32_t t) {
        ends[t] = encode_lines(src, width, stride, first_line(t), first_line(t + 1), base + first_line(t) * line_bound);
    });
    uint8_t* o = ends[0];
    for (uint32_t t = 1; t < strips; ++t) {
        const uint8_t* from = base + first_line(t) * line_bound;
        const size_t n = size_t(ends[t] - from);
        std::memmove(o, from, n);
        o += n;
    }
    if (height > 0) o -= 2;  // the last line ends with the end of bitmap instead
    *o++ = 0;
    *o++ = 1;
    out.resize(size_t(o - out.data()));
}

}  // namespace

void encode_rle8(const uint8_t* src, uint32_t width, uint32_t height, size_t stride, std::vector<uint8_t>& out) {
    encode<Rle8>(kernels::best().rle8, src, width, height, stride, out);
}

void encode_rle4(const uint8_t* src, uint32_t width, uint32_t height, size_t stride, std::vector<uint8_t>& out) {
    encode<Rle4>(kernels::best().rle4, src, width, height, stride, out);
}

}  // namespace win16::rle
