// The BI_RLE8 and BI_RLE4 decoders (the rules are at the top of rle.h).
//
// One loop a format, decode8<Fill>() and decode4<Fill>(): a Reader that answers has(n)
// before every read, and a position clipped once per token against the bitmap; the stream's
// four escapes are the cases of one switch.  The ways of one format differ only in how a
// run's bytes are stored (Fill), chosen for the processor.
#include "gdi/rle.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace win16::rle {

namespace {

class Reader {
public:
    explicit Reader(std::span<const uint8_t> data)
        : m_at(data.data()),
          m_end(data.data() + data.size()),
          m_last(data.empty() ? m_at : m_end - 1),
          m_last_two(data.size() < 4 ? m_at : m_end - 3) {}
    bool has(size_t n) const { return left() >= n; }
    // has(2) and has(4) as one comparison each, for the loops that ask before every token.
    bool has_pair() const { return m_at < m_last; }
    bool has_two_pairs() const { return m_at < m_last_two; }
    size_t left() const { return size_t(m_end - m_at); }
    const uint8_t* peek() const { return m_at; }
    uint8_t read() {
        assert(has(1) && "every read is preceded by has()");
        return *m_at++;
    }
    std::span<const uint8_t> take(size_t n) {
        assert(has(n) && "every read is preceded by has()");
        std::span<const uint8_t> part(m_at, n);
        m_at += n;
        return part;
    }

private:
    const uint8_t* m_at;
    const uint8_t* m_end;
    const uint8_t* m_last;      // m_end - 1, or m_at when there is no pair
    const uint8_t* m_last_two;  // m_end - 3, or m_at when there are not two pairs
};

// Sets n bytes at p to v, 1 <= n <= Longest, with a few wide stores, none outside [p, p + n):
// runs are short and of every length, where a general memset spends its time choosing a
// method.  Up to 128 bytes (every RLE4 run) the stores overlap from both ends instead of
// looping, so that the processor does not guess a loop's end wrong at every other run; a
// format whose runs are never longer (Longest) does not even test for the loop.
template <size_t Longest>
inline void fill_bytes(uint8_t* p, uint8_t v, size_t n) {
    if (n >= 16) {
#if defined(__SSE2__)
        const __m128i pattern = _mm_set1_epi8(char(v));
        auto store = [&](size_t at) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p + at), pattern); };
#else
        uint8_t pattern[16];
        std::memset(pattern, v, sizeof pattern);
        auto store = [&](size_t at) { std::memcpy(p + at, pattern, 16); };
#endif
        if (Longest > 128 && n > 128) {
            for (size_t at = 0; at + 16 <= n; at += 16) store(at);
            store(n - 16);
            return;
        }
        // 16, 32 and then 64 bytes from each end cover any n up to twice that.
        store(0);
        store(n - 16);
        if (n <= 32) return;
        store(16);
        store(n - 32);
        if (n <= 64) return;
        store(32);
        store(48);
        store(n - 48);
        store(n - 64);
    } else if (n >= 8) {
        const uint64_t word = v * 0x0101010101010101u;
        std::memcpy(p, &word, 8);
        std::memcpy(p + n - 8, &word, 8);
    } else if (n >= 4) {
        const uint32_t word = v * 0x01010101u;
        std::memcpy(p, &word, 4);
        std::memcpy(p + n - 4, &word, 4);
    } else {
        for (size_t i = 0; i < n; ++i) p[i] = v;
    }
}

// How a run's bytes are stored: fill_bytes on any processor; where the processor has them,
// 32-byte stores from both ends (Wide), or masked 64-byte stores (Masked), of which two
// cover any run of up to 128 bytes with no branch on its length.  Masked stores suit RLE8;
// RLE4 writes a run's first byte once more over the fill, and a store over part of a masked
// one is slow, so RLE4 takes the wide stores.
struct PlainFill {
    template <size_t Longest>
    static void fill(uint8_t* p, uint8_t v, size_t n) {
        fill_bytes<Longest>(p, v, n);
    }
};

#if defined(__x86_64__) && defined(__GNUC__)
#define WIN16_RLE_WIDE_FILLS 1
#define WIN16_RLE_WIDE_TARGET __attribute__((target("avx2")))
#define WIN16_RLE_MASKED_TARGET __attribute__((target("avx512f,avx512bw,bmi2")))

struct WideFill {
    template <size_t Longest>
    WIN16_RLE_WIDE_TARGET static void fill(uint8_t* p, uint8_t v, size_t n) {
        const __m256i pattern = _mm256_set1_epi8(char(v));
        if (n < 32) {
            // Two stores from each end of the widest size that fits, all from the one register
            // (fewer registers live across the caller's loop than fill_bytes' own patterns).
            const __m128i half = _mm256_castsi256_si128(pattern);
            if (n >= 16) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(p), half);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(p + n - 16), half);
            } else if (n >= 8) {
                _mm_storel_epi64(reinterpret_cast<__m128i*>(p), half);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(p + n - 8), half);
            } else if (n >= 4) {
                _mm_storeu_si32(p, half);
                _mm_storeu_si32(p + n - 4, half);
            } else {  // 1 to 3 bytes: the first, the middle and the last, without a loop
                p[0] = v;
                p[n / 2] = v;
                p[n - 1] = v;
            }
            return;
        }
        auto store = [&](size_t at)
                         WIN16_RLE_WIDE_TARGET { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + at), pattern); };
        if (Longest > 128 && n > 128) {
            for (size_t at = 0; at + 32 <= n; at += 32) store(at);
            store(n - 32);
            return;
        }
        // 32 and then 64 bytes from each end cover any n up to twice that.
        store(0);
        store(n - 32);
        if (n <= 64) return;
        store(32);
        store(n - 64);
    }
};

struct MaskedFill {
    template <size_t Longest>
    WIN16_RLE_MASKED_TARGET static void fill(uint8_t* p, uint8_t v, size_t n) {
        const __m512i pattern = _mm512_set1_epi8(char(v));
        // Each store writes the bytes of its 64 that lie below n (a store with an empty mask
        // writes nothing); the masks are computed without a branch.
        const uint64_t all = ~uint64_t(0);
        auto store = [&](size_t at) WIN16_RLE_MASKED_TARGET {
            const uint64_t mask = _bzhi_u64(all, unsigned(n - at)) & -uint64_t(n > at);
            _mm512_mask_storeu_epi8(p + at, mask, pattern);
        };
        store(0);
        store(64);
        if (Longest <= 128 || n <= 128) return;
        store(128);
        store(192);
    }
};
#endif

// The bitmap of one byte a pixel.  Every pixel is checked against the bitmap once per token,
// before any is written: runs and absolute blocks are clipped to what is left of the line
// (nothing when x is at its end), and the current row exists while rows > 0, the loop's
// condition, since only end of line and delta move up and both are checked.
template <class Fill>
DecodeStatus decode8(std::span<const uint8_t> src, uint8_t* dst, uint32_t width, uint32_t height, size_t stride) {
    assert((height == 0 || stride >= width) && "rows must not overlap");
    Reader in(src);
    // The position: `left` pixels before the end of the current row (column width - left;
    // what passes the line's end is dropped), `rows` rows from it to the top.  Counting
    // down keeps each token's step on the position to a subtraction and a select.
    uint32_t left = width, rows = height;
    uint8_t* row = dst;
    while (rows > 0) {
        if (!in.has(2)) return DecodeStatus::Truncated;
        const uint8_t count = in.read();
        const uint8_t value = in.read();
        if (count != 0) {  // an encoded run
            const uint32_t after = left > count ? left - count : 0;
            if (left != after) Fill::template fill<255>(row + (width - left), value, left - after);
            left = after;
            continue;
        }
        switch (value) {
            case 0:  // end of line
                left = width;
                --rows;
                row += stride;
                break;
            case 1:  // end of bitmap
                return DecodeStatus::Ok;
            case 2: {  // delta: move right dx and up dy
                if (!in.has(2)) return DecodeStatus::Truncated;
                const uint32_t dx = in.read();
                const uint32_t dy = in.read();
                if (dx > left || dy >= rows) return DecodeStatus::DeltaOutside;
                left -= dx;
                rows -= dy;
                row += dy * stride;
                break;
            }
            default: {  // an absolute run of `value` pixels, padded to a 16-bit boundary
                const bool whole = in.has(value);
                // A block cut short by the end of the data writes the pixels it has.
                const std::span<const uint8_t> data = in.take(whole ? value : in.left());
                const uint32_t n = std::min<uint32_t>(uint32_t(data.size()), left);
                if (n) std::memcpy(row + (width - left), data.data(), n);
                if (!whole) return DecodeStatus::Truncated;
                left -= std::min<uint32_t>(value, left);
                if (value & 1) {
                    if (!in.has(1)) return DecodeStatus::Truncated;
                    in.read();
                }
                break;
            }
        }
    }
    return DecodeStatus::Ok;  // an end of line passed the last row: the bitmap is complete
}

// The nibbles of `data`, n of them from column x of `row`, high first; x + n is within the
// line.  Kept out of line: the loop around runs stays small.
void put_nibble(uint8_t* row, uint32_t x, uint8_t v) {
    uint8_t& b = row[x / 2];
    b = (x & 1) ? uint8_t((b & 0xF0) | (v & 0x0F)) : uint8_t((b & 0x0F) | (v << 4));
}

// out[k] = the low nibble of data[k] and the high nibble of data[k + 1], k < n: the bytes of
// a block that starts on a low nibble.  Reads data[0..n].
void shift_nibbles(uint8_t* out, const uint8_t* data, uint32_t n) {
    uint32_t k = 0;
#if defined(__SSE2__)
    const __m128i high = _mm_set1_epi8(char(0xF0));
    auto shifted = [&](__m128i here, __m128i next) {
        return _mm_or_si128(_mm_and_si128(_mm_slli_epi16(here, 4), high),
                            _mm_andnot_si128(high, _mm_srli_epi16(next, 4)));
    };
    auto sixteen = [&](uint32_t at) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), shifted(here, next));
    };
    auto eight = [&](uint32_t at) {
        const __m128i here = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(data + at));
        const __m128i next = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(data + at + 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + at), shifted(here, next));
    };
    // Whole vectors, then one more ending at n over bytes already written (the same values).
    if (n >= 16) {
        for (; k + 16 <= n; k += 16) sixteen(k);
        if (k < n) sixteen(n - 16);
        return;
    }
    if (n >= 8) {
        eight(0);
        eight(n - 8);
        return;
    }
#endif
    for (; k < n; ++k) out[k] = uint8_t((data[k] << 4) | (data[k + 1] >> 4));
}

[[gnu::noinline]] void absolute4(uint8_t* row, uint32_t x, uint32_t n, const uint8_t* data) {
    if ((x & 1) == 0) {
        std::memcpy(row + x / 2, data, n / 2);
        if (n & 1) put_nibble(row, x + n - 1, data[n / 2] >> 4);
        return;
    }
    // From an odd column every output byte takes a low and the next high nibble: the first
    // pixel goes into the low nibble of its byte, the pairs after it into whole bytes.
    put_nibble(row, x, data[0] >> 4);
    const uint32_t pairs = (n - 1) / 2;
    shift_nibbles(row + (x + 1) / 2, data, pairs);
    if ((n - 1) & 1) put_nibble(row, x + n - 1, data[pairs] & 0x0F);
}

// The bitmap of two pixels a byte, the left one in the high nibble; checked as in decode8,
// with `left` and `rows`.  Beside them the position is kept as the byte it falls in (`at`)
// and the column's parity (`odd`), so that a run steps it with an add and a mask.  At an odd
// column the decoder carries the byte there (`held`) between tokens, its high nibble the
// pixel before the position.  After a run that ended there the bitmap's byte still has the
// fill's low nibble where the caller's zero fill belongs (nothing of this row to the right of
// the position has been written yet): the next run writes the byte whole, so a run costs one
// byte store beside its fill and the decoder never reads the bitmap back for it, and any
// other token, and every way out of the decoder, first writes the held byte (flush()).
//
// Most tokens of a picture with long runs are runs that end inside the line, two by two: the
// loop takes two such runs at once, with one test of the data and one of the line for both,
// and every other token one at a time.
template <class Fill>
DecodeStatus decode4(std::span<const uint8_t> src, uint8_t* dst, uint32_t width, uint32_t height, size_t stride) {
    assert((height == 0 || stride >= (size_t{width} + 1) / 2) && "rows must not overlap");
    Reader in(src);
    uint32_t left = width, rows = height;
    uint8_t* row = dst;
    uint8_t* at = dst;
    uint32_t odd = 0;
    // The held byte shifted left by 4: its high nibble in bits 8-11, where a shift by 4 (an
    // odd column) brings it beside the high nibble of the next run's value; after seek() its
    // low nibble in bits 12-15, for flush() to put back as it was.  Only read when odd is 1.
    uint32_t held = 0;
    auto flush = [&] {
        if (odd) *at = uint8_t(uint8_t(held >> 4) | (held >> 12));
    };
    // After a token other than a run: the position and held byte from column width - left.
    auto seek = [&] {
        const uint32_t x = width - left;
        at = row + x / 2;
        odd = x & 1;
        held = odd ? uint32_t(*at & 0xF0) << 4 | uint32_t(*at & 0x0F) << 12 : 0;
    };
    // A run of n pixels, 1 <= n <= left, alternating the high and the low nibble of `value`.
    // Every byte the run touches is filled with one pattern (from an odd column the run starts
    // on a low nibble, so the pattern is `value` swapped), then the first byte is written
    // whole, with the held high nibble from an odd column: no branch on the run's parity.  A
    // run that ends on a high nibble leaves its last byte held, its high nibble the pattern's.
    auto run = [&](uint32_t n, uint8_t value) {
        left -= n;
        const int shift = int(odd) * 4;
        const uint8_t pattern = std::rotl(value, shift);
        const uint8_t first = uint8_t((held | value) >> shift);
        const uint32_t nibbles = odd + n;  // from the first byte's high nibble, at most 256
        Fill::template fill<128>(at, pattern, (nibbles + 1) / 2);
        *at = first;
        at += nibbles / 2;
        odd = nibbles & 1;
        held = uint32_t(pattern & 0xF0) << 4;
    };
    while (rows > 0) {
        if (in.has_two_pairs()) [[likely]] {
            const uint8_t* two = in.peek();
            const uint32_t count1 = two[0], count2 = two[2];
            if (count1 != 0 && count2 != 0 && count1 + count2 <= left) [[likely]] {
                in.take(4);
                run(count1, two[1]);
                run(count2, two[3]);
                continue;
            }
        }
        if (!in.has_pair()) {
            flush();
            return DecodeStatus::Truncated;
        }
        const uint8_t* token = in.take(2).data();
        const uint32_t count = token[0];
        const uint8_t value = token[1];
        if (count != 0) [[likely]] {  // an encoded run, clipped at the line's end
            const uint32_t n = std::min(count, left);
            if (n == 0) [[unlikely]]
                continue;  // at the line's end: dropped
            run(n, value);
            continue;
        }
        // Every escape and every way out below comes after this flush.
        flush();
        switch (value) {
            case 0:  // end of line
                left = width;
                --rows;
                row += stride;
                at = row;
                odd = 0;
                held = 0;
                break;
            case 1:  // end of bitmap
                return DecodeStatus::Ok;
            case 2: {  // delta: move right dx and up dy
                if (!in.has(2)) return DecodeStatus::Truncated;
                const uint32_t dx = in.read();
                const uint32_t dy = in.read();
                if (dx > left || dy >= rows) return DecodeStatus::DeltaOutside;
                left -= dx;
                rows -= dy;
                row += dy * stride;
                seek();
                break;
            }
            default: {  // an absolute run of `value` pixels, padded to a 16-bit boundary
                const size_t bytes = (size_t{value} + 1) / 2;
                const bool whole = in.has(bytes);
                // A block cut short by the end of the data writes the pixels it has.
                const std::span<const uint8_t> data = in.take(whole ? bytes : in.left());
                const uint32_t n = std::min<uint32_t>(uint32_t(std::min<size_t>(value, data.size() * 2)), left);
                if (n) absolute4(row, width - left, n, data.data());
                if (!whole) return DecodeStatus::Truncated;
                left -= std::min<uint32_t>(value, left);
                seek();
                if (bytes & 1) {
                    if (!in.has(1)) return DecodeStatus::Truncated;
                    in.read();
                }
                break;
            }
        }
    }
    return DecodeStatus::Ok;  // an end of line (flushed) passed the last row: the bitmap is complete
}
#if defined(WIN16_RLE_WIDE_FILLS)
WIN16_RLE_MASKED_TARGET __attribute__((flatten)) DecodeStatus decode_rle8_masked(std::span<const uint8_t> src,
                                                                                 uint8_t* dst, uint32_t width,
                                                                                 uint32_t height, size_t stride) {
    return decode8<MaskedFill>(src, dst, width, height, stride);
}

WIN16_RLE_WIDE_TARGET __attribute__((flatten)) DecodeStatus decode_rle8_wide(std::span<const uint8_t> src, uint8_t* dst,
                                                                             uint32_t width, uint32_t height,
                                                                             size_t stride) {
    return decode8<WideFill>(src, dst, width, height, stride);
}

WIN16_RLE_WIDE_TARGET __attribute__((flatten)) DecodeStatus decode_rle4_wide(std::span<const uint8_t> src, uint8_t* dst,
                                                                             uint32_t width, uint32_t height,
                                                                             size_t stride) {
    return decode4<WideFill>(src, dst, width, height, stride);
}
#endif

DecodeStatus decode_rle8_plain(std::span<const uint8_t> src, uint8_t* dst, uint32_t width, uint32_t height,
                               size_t stride) {
    return decode8<PlainFill>(src, dst, width, height, stride);
}

DecodeStatus decode_rle4_plain(std::span<const uint8_t> src, uint8_t* dst, uint32_t width, uint32_t height,
                               size_t stride) {
    return decode4<PlainFill>(src, dst, width, height, stride);
}

struct Ways {
    std::vector<Decoder> rle8, rle4;
};

const Ways& ways() {
    static const Ways all = [] {
        Ways w;
#if defined(WIN16_RLE_WIDE_FILLS)
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("bmi2"))
            w.rle8.push_back(decode_rle8_masked);
        if (__builtin_cpu_supports("avx2")) {
            w.rle8.push_back(decode_rle8_wide);
            w.rle4.push_back(decode_rle4_wide);
        }
#endif
        w.rle8.push_back(decode_rle8_plain);
        w.rle4.push_back(decode_rle4_plain);
        return w;
    }();
    return all;
}

}  // namespace

std::span<const Decoder> rle8_decoders() { return ways().rle8; }
std::span<const Decoder> rle4_decoders() { return ways().rle4; }

DecodeStatus decode_rle8(std::span<const uint8_t> src, uint8_t* dst, uint32_t width, uint32_t height, size_t stride) {
    static const Decoder way = rle8_decoders().front();
    return way(src, dst, width, height, stride);
}

DecodeStatus decode_rle4(std::span<const uint8_t> src, uint8_t* dst, uint32_t width, uint32_t height, size_t stride) {
    static const Decoder way = rle4_decoders().front();
    return way(src, dst, width, height, stride);
}

}  // namespace win16::rle
