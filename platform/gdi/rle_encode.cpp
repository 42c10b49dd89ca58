// The BI_RLE8 and BI_RLE4 encoders (the rules are at the top of rle.h).
//
// encode<Format>() splits a picture into strips of whole groups of lines, encodes them on
// several cores (gdi/parallel.h) with the fastest line encoder the processor runs
// (rle_encode_kernels.h; the search itself is in rle_encode_lines.h), and copies the strips
// into one stream.
#include "gdi/rle_encode_lines.h"

#include <memory>

#include "gdi/parallel.h"
#include "gdi/rle.h"
#include "gdi/rle_encode_kernels.h"

namespace win16::rle {

namespace kernels {

extern const Kernel kBaseline = {"baseline", encode_lines<Rle8>, encode_lines<Rle4>};

#if defined(WIN16_RLE_AVX2)
extern const Kernel kAvx2, kAvx512;
const Kernel* avx2() { return __builtin_cpu_supports("avx2") ? &kAvx2 : nullptr; }
const Kernel* avx512() {
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                   __builtin_cpu_supports("avx512vl")
               ? &kAvx512
               : nullptr;
}
#else
const Kernel* avx2() { return nullptr; }
const Kernel* avx512() { return nullptr; }
#endif

size_t line_bound(uint32_t width, uint32_t bits) {
    // Its pixels' bytes plus 4 bytes per 254 pixels (absolute runs of 254 pixels, or
    // one-pixel runs on the shortest lines) and its end of line: some encoding fits, so the
    // smallest does.
    return (size_t{width} * bits + 7) / 8 + 4 * (size_t{width} / 254 + 1) + 2;
}

const Kernel& best() {
    static const Kernel& chosen = avx512() ? *avx512() : avx2() ? *avx2() : kBaseline;
    return chosen;
}

}  // namespace kernels

namespace {

// Large pictures are encoded in strips of whole groups of lines, on several cores; there are more strips than cores where the picture is
// large enough, so that a busy core holds up no more than a small part.
constexpr uint64_t kPixelsPerStrip = 1 << 15;
constexpr uint32_t kStripsPerCore = 3;
// The scratch all strips may hold at once, beyond one strip's: long lines take fewer cores.
constexpr size_t kScratchBudget = size_t{64} << 20;

// Memory for the strips of one picture, kept for the next where it is small.
class StripMemory {
public:
    uint8_t* get(size_t n) {
        if (n > m_size) {
            m_data.reset(new uint8_t[n]);
            m_size = n;
        }
        return m_data.get();
    }
    void done() {
        if (m_size > kKept) {
            m_data.reset();
            m_size = 0;
        }
    }

private:
    static constexpr size_t kKept = size_t{8} << 20;
    std::unique_ptr<uint8_t[]> m_data;
    size_t m_size = 0;
};

template <class Format>
void encode(kernels::EncodeLines encode_lines, const uint8_t* src, uint32_t width, uint32_t height, size_t stride,
            std::vector<uint8_t>& out) {
    const size_t line_bound = kernels::line_bound(width, Format::kRunPeriod == 1 ? 8 : 4);
    const size_t begin = out.size();
    const uint32_t groups = (height + kLanes - 1) / kLanes;
    const uint64_t scratch_per_strip = uint64_t{GroupScratch::bytes(width)} * groups_at_once(width);
    const uint32_t strips = uint32_t(std::max<uint64_t>(
        1, std::min({uint64_t{width} * height / kPixelsPerStrip, uint64_t{groups}, uint64_t{kStripsPerCore} * gdi::core_count(),
                     kScratchBudget / scratch_per_strip})));
    if (strips == 1) {
        out.resize(begin + size_t{height} * line_bound + 2);
        out.resize(size_t(encode_lines(src, width, stride, 0, height, out.data() + begin) - out.data()));
    } else {
        // Each strip at the bound of the lines before it in memory of this thread's (kept for
        // its next picture where it is small: fresh memory is fresh pages), copied into place
        // by this thread as soon as it is done, while other threads encode the strips after it.
        auto first_line = [&](uint32_t t) { return std::min(height, uint32_t(uint64_t{groups} * t / strips) * kLanes); };
        thread_local StripMemory memory;
        uint8_t* base = memory.get(size_t{height} * line_bound);
        std::vector<size_t> sizes(strips);
        try {
            gdi::run_strips_collecting(
                strips,
                [&](uint32_t t) {
                    uint8_t* at = base + first_line(t) * line_bound;
                    sizes[t] = size_t(encode_lines(src, width, stride, first_line(t), first_line(t + 1), at) - at);
                },
                [&](uint32_t t) {
                    // Room for the whole stream as the first strip foretells it.
                    if (t == 0) out.reserve(begin + sizes[0] / 4 * 5 * strips + 2);
                    const uint8_t* at = base + first_line(t) * line_bound;
                    out.insert(out.end(), at, at + sizes[t]);
                });
        } catch (...) {
            out.resize(begin);
            throw;
        }
        memory.done();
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
