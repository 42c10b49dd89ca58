// The BI_RLE8 and BI_RLE4 encoders (the rules are at the top of rle.h).
//
// encode<Format>() splits a picture into strips of lines, encodes them on several cores
// with the fastest line encoder the processor runs (rle_encode_kernels.h; the search
// itself is in rle_encode_lines.h), and joins the strips into one stream.
#include "gdi/rle_encode_lines.h"

#include <memory>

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

// Large pictures are encoded in strips of whole groups of lines, on several cores; there are more strips than cores where the picture is
// large enough, so that a busy core holds up no more than a small part.
constexpr uint64_t kPixelsPerStrip = 1 << 15;
constexpr uint32_t kStripsPerCore = 3;

template <class Format>
void encode(kernels::EncodeLines encode_lines, const uint8_t* src, uint32_t width, uint32_t height, size_t stride,
            std::vector<uint8_t>& out) {
    const size_t line_bound = kernels::line_bound(width, Format::kRunPeriod == 1 ? 8 : 4);
    const size_t begin = out.size();
    const uint32_t groups = (height + kLanes - 1) / kLanes;
    const uint32_t strips = uint32_t(std::max<uint64_t>(1, std::min({uint64_t{width} * height / kPixelsPerStrip, uint64_t{groups},
                                                                      uint64_t{kStripsPerCore} * gdi::core_count()})));
    if (strips == 1) {
        out.resize(begin + size_t{height} * line_bound + 2);
        out.resize(size_t(encode_lines(src, width, stride, 0, height, out.data() + begin) - out.data()));
    } else {
        // Each strip into memory of its own, then one copy of each into place.
        auto first_line = [&](uint32_t t) { return std::min(height, uint32_t(uint64_t{groups} * t / strips) * kLanes); };
        std::vector<std::unique_ptr<uint8_t[]>> parts(strips);
        std::vector<size_t> sizes(strips);
        gdi::run_strips(strips, [&](uint32_t t) {
            parts[t].reset(new uint8_t[size_t{first_line(t + 1) - first_line(t)} * line_bound]);
            sizes[t] = size_t(encode_lines(src, width, stride, first_line(t), first_line(t + 1), parts[t].get()) -
                              parts[t].get());
        });
        size_t total = 2;
        for (size_t n : sizes) total += n;
        out.reserve(begin + total);
        for (uint32_t t = 0; t < strips; ++t) out.insert(out.end(), parts[t].get(), parts[t].get() + sizes[t]);
    }
    if (height > 0) out.back() = 1;  // the last line's end of line becomes the end of bitmap
    else out.insert(out.end(), {0, 1});
}

}  // namespace

void encode_rle8(const uint8_t* src, uint32_t width, uint32_t height, size_t stride, std::vector<uint8_t>& out) {
    encode<Rle8>(kernels::best().rle8, src, width, height, stride, out);
}

void encode_rle4(const uint8_t* src, uint32_t width, uint32_t height, size_t stride, std::vector<uint8_t>& out) {
    encode<Rle4>(kernels::best().rle4, src, width, height, stride, out);
}

}  // namespace win16::rle
