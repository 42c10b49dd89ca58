// The line encoder of BI_RLE8 and BI_RLE4, compiled once per instruction set: rle_encode.cpp
// includes it for the processor's baseline, rle_encode_avx2.cpp (defining
// WIN16_RLE_AVX2_KERNEL) for processors with AVX2, and rle_encode_avx512.cpp (defining
// WIN16_RLE_AVX512_KERNEL too) for processors with AVX-512BW and VL, where the same 256-bit
// code has 32 vector registers and mask registers: the four groups' states, which spill
// with 16, stay in registers.  Each exports its encode_lines() as a kernel of
// rle_encode_kernels.h.  Everything here has internal linkage, so the copies never meet.
//
// Every line is written as its smallest encoding, found by a dynamic program over a handful
// of states per pixel, run on a group of kLanes lines at once, one line a vector lane (the
// lines of a picture have one width, so they step together), and up to four groups side by
// side, as each pixel's step waits on the one before.  Every pixel is searched, runs too:
// lanes cannot skip apart.  Start reading at encode_lines() and encode_groups():
// gather_repeats() turns a group's rows into columns and notes where a pixel repeats the
// one a period before it; search() runs the states forwards over the columns, recording a
// decision per lane and pixel (Search::step()); trace() walks the decisions backwards,
// collecting where each line's tokens start; write_line() writes them.  Each thread keeps
// its scratch (ScratchCache) for its next strip where it is small.
//
// The search.  An encoding is a sequence of encoded runs (1..255 pixels, 2 bytes, repeating
// with the format's period: RLE8 one value, RLE4 two alternating nibbles) and absolute runs
// (3..255 pixels, 2 bytes plus the pixels in 16-bit words of k pixels: RLE8 2, RLE4 4).
// Consecutive absolute runs are best cut at multiples of k pixels, where no padding is lost,
// so the search models an absolute *segment* of any length L >= 3 written as pieces of
// kPiece (RLE8 254, RLE4 252) pixels and a last piece of up to 255: 2 bytes a piece plus 2
// bytes a word of the whole segment; a single piece is any one absolute run.  Likewise an
// encoded *segment* of any length is written as pieces of 255.  The states after a pixel:
//   C     at a token boundary (the minimum over the states a token may end in);
//   R     inside an encoded segment (RLE4: one of at least two pixels; a lone pixel is a
//         one-pixel run S, which only ends a token);
//   P1 P2 the first and second pixel of an absolute segment, which cannot end yet;
//   A_r   inside an absolute segment of L >= 3 pixels with L = r mod k.
// Each state keeps its cost so far (counting a word when its first pixel comes) and the
// length of its current piece, and between two ways of reaching a state keeps the cheaper,
// on equal cost the shorter piece.  That loses nothing: the state with the shorter piece can
// follow any continuation of the other at no greater cost, and the one cheaper by a word
// starts at most one more piece (2 bytes) on any continuation, as pieces start at fixed
// distances.  So C at the line's end is the size of its smallest encoding
// (tests/gdi/rle_reference.h is the plain search it is tested against).
//
// The arithmetic.  A state is one 16-bit key, cost * kWord + piece * kPixel + state code, so
// that the smaller of two keys is the cheaper and then the shorter, and the code (the low
// three bits) of C's minimum says which state the boundary came from.  Every other pixel all
// keys drop by C's cost, so they stay within a few words of zero whatever the line's width.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

// The vectors of the search never cross a call that is not inlined.
#pragma GCC diagnostic ignored "-Wpsabi"

// The AVX2 and AVX-512 builds: every function from here on is compiled for the build's
// instruction set, and nothing else in its file is, so no out-of-line copy of a library
// function made for it can stand in for another file's copy of it.
#if defined(WIN16_RLE_AVX512_KERNEL)
#if !defined(WIN16_RLE_AVX2_KERNEL)
#error "the AVX-512 build is the AVX2 build with more registers: define WIN16_RLE_AVX2_KERNEL too"
#endif
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,avx512f,avx512bw,avx512vl"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512bw,avx512vl")
#endif
#elif defined(WIN16_RLE_AVX2_KERNEL)
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
#endif

namespace win16::rle {
namespace {

struct Rle8 {
    static constexpr uint32_t kRunPeriod = 1;      // pixels an encoded run repeats
    static constexpr uint32_t kPixelsPerWord = 2;  // pixels an absolute run packs in 16 bits
    static constexpr uint32_t kPiece = 254;        // the pieces a long absolute segment is cut into
    static size_t row_bytes(uint32_t width) { return width; }
};

struct Rle4 {
    static constexpr uint32_t kRunPeriod = 2;
    static constexpr uint32_t kPixelsPerWord = 4;
    static constexpr uint32_t kPiece = 252;
    static size_t row_bytes(uint32_t width) { return (size_t{width} + 1) / 2; }
};

constexpr uint32_t kMaxRun = 255;  // the most pixels one token holds
constexpr uint32_t kMinAbsolute = 3;

// ---------------------------------------------------------------------------------------------
// Vectors of kLanes 16-bit lanes

constexpr int kLanes = 16;
using Block = uint8_t __attribute__((vector_size(16)));  // 16 bytes of a row, or of a column
using Bytes = int8_t __attribute__((vector_size(16)));  // a byte a lane
using ByteMask = Bytes;

#if defined(WIN16_RLE_AVX2_KERNEL) || !defined(__SSE2__)
using Keys = int16_t __attribute__((vector_size(2 * kLanes)));
inline Keys splat(int v) { return Keys{} + int16_t(v); }
inline Keys select(Keys m, Keys a, Keys b) { return m ? a : b; }
inline Keys min(Keys a, Keys b) { return a < b ? a : b; }
inline Keys widen(ByteMask m) {  // -1 bytes to -1 lanes
    return __builtin_bit_cast(Keys, __builtin_shufflevector(m, m, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8,
                                                          9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15));
}
#else
// Two 128-bit halves: the compiler would take a vector wider than the registers apart lane by lane.
using Half = int16_t __attribute__((vector_size(16)));
struct Keys {
    Half lo, hi;
};
inline Keys operator+(Keys a, Keys b) { return {a.lo + b.lo, a.hi + b.hi}; }
inline Keys operator-(Keys a, Keys b) { return {a.lo - b.lo, a.hi - b.hi}; }
inline Keys operator&(Keys a, Keys b) { return {a.lo & b.lo, a.hi & b.hi}; }
inline Keys operator|(Keys a, Keys b) { return {a.lo | b.lo, a.hi | b.hi}; }
inline Keys operator==(Keys a, Keys b) { return {a.lo == b.lo, a.hi == b.hi}; }
inline Keys operator!=(Keys a, Keys b) { return {a.lo != b.lo, a.hi != b.hi}; }
inline Keys operator<(Keys a, Keys b) { return {a.lo < b.lo, a.hi < b.hi}; }
inline Keys& operator-=(Keys& a, Keys b) { return a = a - b; }
inline Keys splat(int v) {
    const Half h = Half{} + int16_t(v);
    return {h, h};
}
inline Keys select(Keys m, Keys a, Keys b) { return {m.lo ? a.lo : b.lo, m.hi ? a.hi : b.hi}; }
inline Keys min(Keys a, Keys b) { return {a.lo < b.lo ? a.lo : b.lo, a.hi < b.hi ? a.hi : b.hi}; }
inline Keys widen(ByteMask m) {
    return {__builtin_bit_cast(Half, __builtin_shufflevector(m, m, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7)),
            __builtin_bit_cast(Half, __builtin_shufflevector(m, m, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14,
                                                             15, 15))};
}
#endif


// Bit l set where lane l of `m` (0 or -1 per lane) is set.
inline uint32_t lane_mask(Bytes m) {
#if defined(__SSE2__)
    return uint32_t(_mm_movemask_epi8(__builtin_bit_cast(__m128i, m)));
#else
    uint32_t bits = 0;
    for (int l = 0; l < kLanes; ++l) bits |= uint32_t(m[l] < 0) << l;
    return bits;
#endif
}

// The decisions of two pixels (each lane < 128) as bytes, into out[0] and out[1].
inline void narrow(Keys a, Keys b, Bytes* out) {
#if defined(WIN16_RLE_AVX2_KERNEL)
    const __m256i packed =
        _mm256_permute4x64_epi64(_mm256_packs_epi16(__builtin_bit_cast(__m256i, a), __builtin_bit_cast(__m256i, b)), 0xD8);
    std::memcpy(out, &packed, sizeof packed);
#elif defined(__SSE2__)
    out[0] = __builtin_bit_cast(Bytes, _mm_packs_epi16(__builtin_bit_cast(__m128i, a.lo), __builtin_bit_cast(__m128i, a.hi)));
    out[1] = __builtin_bit_cast(Bytes, _mm_packs_epi16(__builtin_bit_cast(__m128i, b.lo), __builtin_bit_cast(__m128i, b.hi)));
#else
    out[0] = __builtin_convertvector(a, Bytes);
    out[1] = __builtin_convertvector(b, Bytes);
#endif
}

// ---------------------------------------------------------------------------------------------
// The search

// Key units: a word of cost; a pixel of the current piece's length (1..255); the state code.
constexpr int kWord = 2048;
constexpr int kPixel = 8;
constexpr int kPieceMask = 0xFF * kPixel;
constexpr int kCostMask = ~(kWord - 1);

// State codes: the low three bits of a key, and what the backward walk follows.
constexpr int kRun = 0;     // R
constexpr int kOpen1 = 1;   // P1
constexpr int kOpen2 = 2;   // P2
constexpr int kSingle = 3;  // S (RLE4)
constexpr int kAbs = 4;     // A_r is kAbs + r

// A state no line is in yet: far above any reachable key, and still far from overflowing in
// the few pixels it takes every state to be reached.
constexpr int kUnreached = 10 * kWord;

// A decision: the code of the state the boundary after the pixel came from, and two flags.
constexpr int kCodeMask = 7;
constexpr int kRunStarts = 8;   // R here is a new encoded segment (RLE8: from C before the pixel;
                                // RLE4: a pair from C before the pixel before)
constexpr int kFromOpen2 = 16;  // the A_r that P2 feeds came from P2 here

template <class Format>
struct Search {
    static constexpr int k = Format::kPixelsPerWord;
    static constexpr bool kPairs = Format::kRunPeriod == 2;
    static constexpr int kThird = 3 % k;             // the residue of 3 pixels: the A_r that P2 feeds
    static constexpr int kWrapResidue = kMaxRun % k;  // the residue of a full piece
    // A full piece (255 pixels) going on: one more piece, a word; the piece length drops by
    // kPiece (absolute) or 255 (encoded), having gained the pixel.
    static constexpr int kPieceWrap = kWord - int(Format::kPiece) * kPixel;
    static constexpr int kRunWrap = kWord - int(kMaxRun) * kPixel;
    static constexpr int kNewRun = kWord + kPixel + kRun;        // RLE8: one pixel
    static constexpr int kNewPair = kWord + 2 * kPixel + kRun;   // RLE4: two pixels
    static constexpr int kNewSingle = kWord + kPixel + kSingle;  // RLE4: a lone pixel
    static constexpr int kNewOpen = 2 * kWord + kPixel + kOpen1;  // the header and the first word

    Keys run = splat(kUnreached + kRun);
    Keys open1 = splat(kUnreached + kOpen1);
    Keys open2 = splat(kUnreached + kOpen2);
    Keys inside[k];  // A_r
    Keys boundary = Keys{};      // C before the next pixel, in the keys' frame (a cost alone)

    Search() {
        for (int r = 0; r < k; ++r) inside[r] = splat(kUnreached + kAbs + r);
    }

    // -1 where the piece of `key` holds 255 pixels.
    static Keys full(Keys key) { return (key & splat(kPieceMask)) == splat(kMaxRun * kPixel); }

    // Adds one pixel; `repeats` is -1 where it equals the pixel a period before it.  Returns
    // the lanes' decisions.  kRebase: bring the keys back to C's frame afterwards.
    template <bool kRebase>
    [[gnu::always_inline]] Keys step(Keys repeats) {
        const Keys c = boundary;
        const Keys extended = run + splat(kPixel) + (full(run) & splat(kRunWrap));
        const Keys fresh = kPairs ? open1 + splat(kNewPair - kNewOpen) : c + splat(kNewRun);
        const Keys new_run = min(select(repeats, extended, splat(0x7FFF)), fresh);

        Keys a[k];  // into A_r from A_(r-1), a word starting where r - 1 == 0
        for (int r = 0; r < k; ++r) {
            const int before = (r + k - 1) % k;
            a[r] = inside[before] + splat(kPixel + (before == 0 ? kWord : 0) + (r - before));
            if (before == kWrapResidue) a[r] = a[r] + (full(inside[before]) & splat(kPieceWrap));
        }
        const Keys from_open2 = open2 + splat(kPixel + (2 % k == 0 ? kWord : 0) + (kAbs + kThird - kOpen2));
        const Keys third = min(a[kThird], from_open2);
        const Keys took_open2 = third == from_open2;
        a[kThird] = third;

        Keys closed;
        if constexpr (k == 4) closed = min(min(a[0], a[1]), min(a[2], a[3]));
        else closed = min(a[0], a[1]);
        if constexpr (kPairs) closed = min(closed, c + splat(kNewSingle));
        const Keys best = min(closed, new_run);
        const Keys cost = best & splat(kCostMask);

        run = new_run;
        open2 = open1 + splat(kPixel + kOpen2 - kOpen1);
        open1 = c + splat(kNewOpen);
        for (int r = 0; r < k; ++r) inside[r] = a[r];
        if constexpr (kRebase) {
            run -= cost;
            open2 -= cost;
            open1 -= cost;
            for (int r = 0; r < k; ++r) inside[r] -= cost;
            boundary = Keys{};
        } else {
            boundary = cost;
        }
        return (best & splat(kCodeMask)) | ((new_run == fresh) & splat(kRunStarts)) | (took_open2 & splat(kFromOpen2));
    }
};

// ---------------------------------------------------------------------------------------------
// Columns

// Interleaves the bytes of the first (lo) or second (hi) halves of a and b.
inline Block interleave_lo(Block a, Block b) {
    return __builtin_shufflevector(a, b, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
}
inline Block interleave_hi(Block a, Block b) {
    return __builtin_shufflevector(a, b, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
}

// Transposes 16 rows of 16 bytes in place: each round moves the byte at (row, column), an
// 8-bit index rrrrcccc, to the index rotated left by one, so four rounds swap the halves.
inline void transpose(Block (&m)[16]) {
    for (int round = 0; round < 4; ++round) {
        Block t[16];
        for (int i = 0; i < 8; ++i) {
            t[2 * i] = interleave_lo(m[i], m[i + 8]);
            t[2 * i + 1] = interleave_hi(m[i], m[i + 8]);
        }
        std::memcpy(m, t, sizeof t);
    }
}

// The scratch space of one strip, sized once for the width.  The keys live in memory of
// their own, not in a library container, whose functions, built for the baseline, would pass
// them differently from the AVX2 build.
class GroupScratch {
public:
    explicit GroupScratch(uint32_t width)
        : m_width(width),
          m_repeats(static_cast<Keys*>(::operator new((size_t{width} + 2) * sizeof(Keys), kKeyAlignment))),
          m_decisions(new Bytes[size_t{width} + 1]),
          m_starts(new uint32_t[size_t{kLanes} * (size_t{width} + 1)]) {}
    ~GroupScratch() { ::operator delete(m_repeats, kKeyAlignment); }
    GroupScratch(const GroupScratch&) = delete;
    GroupScratch& operator=(const GroupScratch&) = delete;

    // The bytes it takes.
    static size_t bytes(uint32_t width) {
        return (size_t{width} + 2) * sizeof(Keys) + (size_t{width} + 1) * (sizeof(Bytes) + kLanes * sizeof(uint32_t));
    }
    // repeats()[x]: -1 in the lanes whose pixel x repeats the one a period before it.
    Keys* repeats() { return m_repeats; }
    // decisions()[x]: the search's decisions after pixel x, a byte a lane.
    Bytes* decisions() { return m_decisions.get(); }
    // Each lane's token starts, filled backwards from lane_end().
    uint32_t* lane_end(int lane) { return m_starts.get() + size_t(lane + 1) * (size_t{m_width} + 1); }

private:
    static constexpr std::align_val_t kKeyAlignment{alignof(Keys)};
    uint32_t m_width;
    Keys* m_repeats;
    std::unique_ptr<Bytes[]> m_decisions;
    std::unique_ptr<uint32_t[]> m_starts;
};

// Fills g.repeats for the lanes' rows: where a pixel equals the one a period before it.
template <class Format>
void gather_repeats(GroupScratch& g, const uint8_t* const* rows, uint32_t width) {
    const size_t bytes = Format::row_bytes(width);
    Keys* out = g.repeats();
    Block before{};  // the column of bytes before
    for (size_t b = 0; b < bytes; b += 16) {
        Block m[16];
        const size_t n = std::min<size_t>(16, bytes - b);
        for (int l = 0; l < kLanes; ++l) {
            if (n == 16) {
                std::memcpy(&m[l], rows[l] + b, 16);
            } else {  // the row's end: read no further than its bytes
                m[l] = Block{};
                std::memcpy(&m[l], rows[l] + b, n);
            }
        }
        transpose(m);
        for (size_t j = 0; j < n; ++j) {
            if constexpr (Format::kRunPeriod == 1) {
                out[b + j] = widen(ByteMask(m[j] == before));
            } else {  // each byte holds two pixels, each a byte after the one a period before
                const Block differ = m[j] ^ before;
                out[2 * (b + j)] = widen(ByteMask((differ & uint8_t(0xF0)) == Block{}));
                out[2 * (b + j) + 1] = widen(ByteMask((differ & uint8_t(0x0F)) == Block{}));
            }
            before = m[j];
        }
    }
    for (uint32_t x = 0; x < std::min(Format::kRunPeriod, width); ++x) out[x] = Keys{};  // nothing before them
}

// Runs the search over the columns of N groups, recording the decisions.  The groups step
// together, so that the processor can work on one while the other waits for a result.
template <class Format, int N>
void search(GroupScratch* const* g, uint32_t width) {
    Search<Format> s[N];
    const Keys* repeats[N];
    Bytes* decision[N];
    for (int i = 0; i < N; ++i) {
        repeats[i] = g[i]->repeats();
        decision[i] = g[i]->decisions();
    }
    uint32_t x = 0;
    for (; x + 2 <= width; x += 2) {
        Keys a[N], b[N];
        for (int i = 0; i < N; ++i) a[i] = s[i].template step<false>(repeats[i][x]);
        for (int i = 0; i < N; ++i) b[i] = s[i].template step<true>(repeats[i][x + 1]);
        for (int i = 0; i < N; ++i) narrow(a[i], b[i], decision[i] + x);
    }
    if (x < width) {
        for (int i = 0; i < N; ++i) {
            Bytes pair[2];
            narrow(s[i].template step<true>(repeats[i][x]), Keys{}, pair);
            decision[i][x] = pair[0];
        }
    }
}

constexpr uint32_t kEncodedToken = 0x80000000u;  // marks an encoded segment's start in GroupScratch::starts

// The backward walk's step for one pixel: from the state each lane is in at the pixel, its
// decisions there (`d`) and the code of the boundary before the pixel (`before`), the state
// at the pixel before; -1 in `starts` where a token starts at the pixel, and in `runs` where
// that token is an encoded run.
template <class Format>
struct Walk {
    static constexpr bool kPairs = Format::kRunPeriod == 2;
    static constexpr int kThird = kAbs + Search<Format>::kThird;
    static constexpr int kLastAbs = kAbs + int(Format::kPixelsPerWord) - 1;

#if defined(WIN16_RLE_AVX2_KERNEL)
    // A table a state code (| kRunStarts) looks up: the state before, or kStart (| kRun for
    // an encoded run) where a token starts.  `open2`: the A_r that P2 feeds came from it.
    static constexpr int8_t kStart = int8_t(0x80), kStartsRun = 0x40;
    static __m128i table(bool open2) {
        int8_t t[16];
        for (int i = 0; i < 16; ++i) {
            const int state = i & 7;
            const bool run_starts = i & kRunStarts;
            int8_t next = int8_t(state - 1);  // P2 -> P1, A_r -> A_(r-1)
            if (state == kAbs) next = kLastAbs;
            if (state == kThird && open2) next = kOpen2;
            if (state == kOpen1) next = kStart;
            if (state == kRun) next = !run_starts ? kRun : kPairs ? kSingle : int8_t(kStart | kStartsRun);
            if (state == kSingle) next = kPairs ? int8_t(kStart | kStartsRun) : kRun;  // (RLE8 has no S)
            t[i] = next;
        }
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
    }
    const __m128i m_table = table(false), m_table_open2 = table(true);

    __m128i step(__m128i state, __m128i d, __m128i before, uint32_t& starts, uint32_t& runs) const {
        const __m128i index = _mm_or_si128(state, _mm_and_si128(d, _mm_set1_epi8(kRunStarts)));
        const __m128i open2 = _mm_slli_epi16(d, 3);  // kFromOpen2 to the sign bit
        const __m128i next = _mm_blendv_epi8(_mm_shuffle_epi8(m_table, index), _mm_shuffle_epi8(m_table_open2, index), open2);
        starts = uint32_t(_mm_movemask_epi8(next));
        runs = uint32_t(_mm_movemask_epi8(_mm_add_epi8(next, next)));
        return _mm_blendv_epi8(next, before, next);
    }
#else
    static Bytes same(Bytes a, int v) { return a == (Bytes{} + int8_t(v)); }
    Bytes step(Bytes state, Bytes d, Bytes before, uint32_t& starts, uint32_t& runs) const {
        const Bytes is_run = same(state, kRun);
        const Bytes run_starts = (d & int8_t(kRunStarts)) != Bytes{};
        // The token's first pixel: P1, or S (RLE4), or R where it starts (RLE8).
        const Bytes start = same(state, kOpen1) | (kPairs ? same(state, kSingle) : is_run & run_starts);
        Bytes next = state - int8_t(1);  // P2 -> P1, A_r -> A_(r-1)
        next = same(state, kAbs) ? Bytes{} + int8_t(kLastAbs) : next;
        next = (same(state, kThird) & ((d & int8_t(kFromOpen2)) != Bytes{})) ? Bytes{} + int8_t(kOpen2) : next;
        next = is_run ? (kPairs ? (run_starts ? Bytes{} + int8_t(kSingle) : Bytes{}) : Bytes{}) : next;
        starts = lane_mask(start);
        runs = lane_mask(start & same(state, kPairs ? kSingle : kRun));
        return start ? before : next;
    }
#endif
};

// Walks the decisions of N groups from the lines' ends back to their starts and records, per
// lane, where each token starts (| kEncodedToken for an encoded segment), in order, ending
// at lane_end(); returns each lane's first token in first[group][lane].
template <class Format, int N>
void trace(GroupScratch* const* g, uint32_t width, uint32_t* (*first)[kLanes]) {
#if defined(WIN16_RLE_AVX2_KERNEL)
    using Lanes = __m128i;
    auto code = [](Lanes d) { return _mm_and_si128(d, _mm_set1_epi8(kCodeMask)); };
#else
    using Lanes = Bytes;
    auto code = [](Lanes d) { return d & int8_t(kCodeMask); };
#endif
    const Walk<Format> walk;
    const Bytes* decision[N];
    Lanes state[N];
    for (int i = 0; i < N; ++i) {
        decision[i] = g[i]->decisions();
        for (int l = 0; l < kLanes; ++l) first[i][l] = g[i]->lane_end(l);
    }
    if (width == 0) return;
    auto at = [&](int i, uint32_t x) { return __builtin_bit_cast(Lanes, decision[i][x]); };
    for (int i = 0; i < N; ++i) state[i] = code(at(i, width - 1));  // where each line's last boundary came from
    for (uint32_t x = width; x-- > 0;) {
        uint32_t starts[N], runs[N];
        for (int i = 0; i < N; ++i) state[i] = walk.step(state[i], at(i, x), x > 0 ? code(at(i, x - 1)) : Lanes{}, starts[i], runs[i]);
        for (int i = 0; i < N; ++i) {
            if (x == 0) starts[i] = (1u << kLanes) - 1;  // every line starts here, whatever the walk says
            for (; starts[i]; starts[i] &= starts[i] - 1) {
                const int l = std::countr_zero(starts[i]);
                *--first[i][l] = x | ((runs[i] >> l) & 1 ? kEncodedToken : 0);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Writing

template <class Format>
uint8_t pixel(const uint8_t* row, uint32_t x) {
    if constexpr (Format::kRunPeriod == 1) return row[x];
    else return (x & 1) ? row[x / 2] & 0x0F : row[x / 2] >> 4;
}

// One absolute run of n (3..255) pixels from `from`.
template <class Format>
uint8_t* write_absolute(const uint8_t* row, uint32_t from, uint32_t n, uint8_t* out) {
    assert(n >= kMinAbsolute && n <= kMaxRun);
    *out++ = 0;
    *out++ = uint8_t(n);
    size_t bytes;
    if constexpr (Format::kRunPeriod == 1) {
        std::memcpy(out, row + from, n);
        bytes = n;
    } else {
        bytes = (size_t{n} + 1) / 2;
        const uint8_t* in = row + from / 2;
        if ((from & 1) == 0) {
            std::memcpy(out, in, bytes);
        } else {  // every output byte takes a low nibble and the next high one
            for (size_t i = 0; i < n / 2; ++i) out[i] = uint8_t((in[i] << 4) | (in[i + 1] >> 4));
            if (n & 1) out[bytes - 1] = uint8_t(in[n / 2] << 4);
        }
        if (n & 1) out[bytes - 1] &= 0xF0;
    }
    out += bytes;
    if (bytes & 1) *out++ = 0;
    return out;
}

// The tokens trace() found for one line, from `token` to `end`, each ending where the next starts.
template <class Format>
uint8_t* write_line(const uint8_t* row, uint32_t width, const uint32_t* token, const uint32_t* end, uint8_t* out) {
    for (; token != end; ++token) {
        uint32_t from = *token & ~kEncodedToken;
        const uint32_t to = token + 1 != end ? token[1] & ~kEncodedToken : width;
        if (*token & kEncodedToken) {
            while (from < to) {
                const uint32_t n = std::min(to - from, kMaxRun);
                *out++ = uint8_t(n);
                if constexpr (Format::kRunPeriod == 1) {
                    *out++ = row[from];
                } else {
                    *out++ = uint8_t((pixel<Format>(row, from) << 4) | pixel<Format>(row, n > 1 ? from + 1 : from));
                }
                from += n;
            }
            continue;
        }
        // Pieces of kPiece while more than one run is left; a last piece of 1 or 2 pixels
        // takes a word from the piece before it.
        while (to - from > kMaxRun) {
            uint32_t n = Format::kPiece;
            if (to - from - n < kMinAbsolute) n -= Format::kPixelsPerWord;
            out = write_absolute<Format>(row, from, n, out);
            from += n;
        }
        out = write_absolute<Format>(row, from, to - from, out);
    }
    return out;
}

// Lines [first, first + lines) of the picture (lines <= N * kLanes), each followed by an end
// of line, written from `o`; returns the new end.
template <class Format, int N>
uint8_t* encode_groups(GroupScratch* const* g, const uint8_t* src, uint32_t width, size_t stride, uint32_t first,
                       uint32_t lines, uint8_t* o) {
    const uint8_t* rows[N][kLanes];
    for (int i = 0; i < N; ++i) {
        for (uint32_t l = 0; l < uint32_t(kLanes); ++l)  // spare lanes repeat a line
            rows[i][l] = src + (first + std::min(uint32_t(i) * kLanes + l, lines - 1)) * stride;
        gather_repeats<Format>(*g[i], rows[i], width);
    }
    search<Format, N>(g, width);
    uint32_t* tokens[N][kLanes];
    trace<Format, N>(g, width, tokens);
    for (uint32_t y = 0; y < lines; ++y) {
        const int i = int(y / kLanes), l = int(y % kLanes);
        o = write_line<Format>(rows[i][l], width, tokens[i][l], g[i]->lane_end(l), o);
        *o++ = 0;
        *o++ = 0;
    }
    return o;
}

// The most groups searched side by side: the processor keeps up to four chains of results
// going at once.
constexpr uint32_t kMaxGroupsAtOnce = 4;

// The scratch of the strips a thread encoded last, kept for its next strip (of the same
// width, as a rule) where it is small: a fresh allocation of this size is fresh pages.
struct ScratchCache {
    static constexpr size_t kKept = size_t{2} << 20;  // the most bytes a thread keeps
    uint32_t width = 0;
    std::unique_ptr<GroupScratch> groups[kMaxGroupsAtOnce];
};

// The groups searched side by side for lines of `width` pixels: fewer for long lines, whose
// scratch would not stay small.
inline uint32_t groups_at_once(uint32_t width) {
    return uint32_t(std::clamp<size_t>(ScratchCache::kKept / GroupScratch::bytes(width), 1, kMaxGroupsAtOnce));
}

// Lines [first, last) of the picture, each followed by an end of line, written from `o`;
// returns the new end.
template <class Format>
uint8_t* encode_lines(const uint8_t* src, uint32_t width, size_t stride, uint32_t first, uint32_t last, uint8_t* o) {
    thread_local ScratchCache cache;
    if (cache.width != width) {
        for (auto& g : cache.groups) g.reset();
        cache.width = width;
    }
    GroupScratch* g[kMaxGroupsAtOnce];
    const uint32_t at_once = groups_at_once(width);
    const uint32_t groups = std::min(at_once, (last - first + kLanes - 1) / kLanes);
    for (uint32_t i = 0; i < groups; ++i) {
        if (!cache.groups[i]) cache.groups[i] = std::make_unique<GroupScratch>(width);
        g[i] = cache.groups[i].get();
    }
    for (uint32_t y = first; y < last;) {
        const uint32_t lines = std::min(groups * kLanes, last - y);
        switch ((lines + kLanes - 1) / kLanes) {
            case 4: o = encode_groups<Format, 4>(g, src, width, stride, y, lines, o); break;
            case 3: o = encode_groups<Format, 3>(g, src, width, stride, y, lines, o); break;
            case 2: o = encode_groups<Format, 2>(g, src, width, stride, y, lines, o); break;
            default: o = encode_groups<Format, 1>(g, src, width, stride, y, lines, o); break;
        }
        y += lines;
    }
    if (GroupScratch::bytes(width) * groups > ScratchCache::kKept)
        for (auto& kept : cache.groups) kept.reset();
    return o;
}

}  // namespace
}  // namespace win16::rle

#if defined(WIN16_RLE_AVX2_KERNEL)
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
