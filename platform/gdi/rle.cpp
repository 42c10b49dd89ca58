// The BI_RLE8 and BI_RLE4 codecs (the rules are at the top of rle.h).
//
// Decoding is one loop, decode<Format>(): a Reader that answers has(n) before every read and
// a Writer whose every write is checked against the bitmap; the stream's four escapes are
// the cases of one switch.  Encoding is encode<Format>(): per line, search_line() runs a
// shortest-path search over the two token kinds (an encoded run, an absolute run) that finds
// the smallest encoding of the line, in time linear in its width, stepping over the inside of
// long runs, and write_line() writes the tokens it chose.  The two formats differ only in
// their Format traits (Rle8, Rle4) and Writer.
#include "gdi/rle.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>

#include "gdi/parallel.h"


namespace win16::rle {

namespace {

// ---------------------------------------------------------------------------------------------
// Decoding

class Reader {
public:
    explicit Reader(std::span<const uint8_t> data) : m_data(data) {}
    bool has(size_t n) const { return m_data.size() - m_pos >= n; }
    size_t left() const { return m_data.size() - m_pos; }
    uint8_t read() {
        assert(has(1) && "every read is preceded by has()");
        return m_data[m_pos++];
    }
    std::span<const uint8_t> take(size_t n) {
        assert(has(n) && "every read is preceded by has()");
        auto part = m_data.subspan(m_pos, n);
        m_pos += n;
        return part;
    }

private:
    std::span<const uint8_t> m_data;
    size_t m_pos = 0;
};

// Sets n bytes at p to v with a few wide stores, none outside [p, p + n): runs are short and
// of every length, where a general memset spends its time choosing a method.  Up to 128
// bytes (every RLE4 run) the stores overlap from both ends instead of looping, so that the
// processor does not guess a loop's end wrong at every other run.
inline void fill_bytes(uint8_t* p, uint8_t v, size_t n) {
    if (n >= 16) {
        uint8_t pattern[16];
        std::memset(pattern, v, sizeof pattern);
        auto store = [&](size_t at) { std::memcpy(p + at, pattern, 16); };
        if (n > 128) {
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

// The bitmap of one byte a pixel.
class Writer8 {
public:
    Writer8(uint8_t* dst, uint32_t width, uint32_t height, size_t stride)
        : m_dst(dst), m_width(width), m_height(height), m_stride(stride) {}

    void put(uint32_t x, uint32_t y, uint8_t v) {
        if (x >= m_width || y >= m_height) return;
        m_dst[y * m_stride + x] = v;
    }
    // `count` pixels of `value` from (x, y), clipped at the line's end.
    void run(uint32_t x, uint32_t y, uint32_t count, uint8_t value) {
        if (x >= m_width || y >= m_height) return;
        fill_bytes(m_dst + y * m_stride + x, value, std::min(count, m_width - x));
    }
    // The pixels of `data` from (x, y), clipped at the line's end.
    void absolute(uint32_t x, uint32_t y, std::span<const uint8_t> data) {
        const size_t count = std::min<size_t>(data.size(), m_width - std::min(x, m_width));
        if (count == 0 || y >= m_height) return;
        std::memcpy(m_dst + y * m_stride + x, data.data(), count);
    }

private:
    uint8_t* m_dst;
    uint32_t m_width, m_height;
    size_t m_stride;
};

// The bitmap of two pixels a byte, the left one in the high nibble.
class Writer4 {
public:
    Writer4(uint8_t* dst, uint32_t width, uint32_t height, size_t stride)
        : m_dst(dst), m_width(width), m_height(height), m_stride(stride) {}

    void put(uint32_t x, uint32_t y, uint8_t v) {
        if (x >= m_width || y >= m_height) return;
        uint8_t& b = m_dst[y * m_stride + x / 2];
        b = (x & 1) ? uint8_t((b & 0xF0) | (v & 0x0F)) : uint8_t((b & 0x0F) | (v << 4));
    }
    // `count` pixels alternating the high and the low nibble of `value`, clipped.
    void run(uint32_t x, uint32_t y, uint32_t count, uint8_t value) {
        if (x >= m_width || y >= m_height) return;
        const uint32_t end = x + std::min(count, m_width - x);
        uint8_t* row = m_dst + y * m_stride;
        uint8_t pair = value;
        if (x & 1) {  // the first pixel takes the low nibble; the run continues swapped
            row[x / 2] = uint8_t((row[x / 2] & 0xF0) | (value >> 4));
            ++x;
            pair = uint8_t((value << 4) | (value >> 4));
        }
        const uint32_t pairs = (end - x) / 2;
        fill_bytes(row + x / 2, pair, pairs);
        x += 2 * pairs;
        if (x < end) row[x / 2] = uint8_t((row[x / 2] & 0x0F) | (pair & 0xF0));
    }
    // The nibbles of `data`, high first, `count` of them, clipped.
    void absolute(uint32_t x, uint32_t y, std::span<const uint8_t> data, uint32_t count) {
        if (x >= m_width || y >= m_height) return;
        count = std::min<uint32_t>({count, m_width - x, uint32_t(data.size() * 2)});
        if (count == 0) return;
        if ((x & 1) == 0) {
            std::memcpy(m_dst + y * m_stride + x / 2, data.data(), count / 2);
            if (count & 1) put(x + count - 1, y, data[count / 2] >> 4);
            return;
        }
        // From an odd column every output byte takes a low and the next high nibble.
        put(x, y, data[0] >> 4);
        uint8_t* out = m_dst + y * m_stride + (x + 1) / 2;
        uint32_t i = 1;  // the run's next pixel, at an even column
        for (; i + 1 < count; i += 2) *out++ = uint8_t((data[i / 2] << 4) | (data[(i + 1) / 2] >> 4));
        if (i < count) put(x + i, y, data[i / 2] & 0x0F);
    }

private:
    uint8_t* m_dst;
    uint32_t m_width, m_height;
    size_t m_stride;
};

struct Rle8 {
    using Writer = Writer8;
    static constexpr uint32_t kRunPeriod = 1;      // pixels an encoded run repeats
    static constexpr uint32_t kPixelsPerWord = 2;  // pixels an absolute run packs in 16 bits
    static size_t row_bytes(uint32_t width) { return width; }
    static size_t absolute_bytes(uint32_t count) { return count; }
    static void absolute(Writer& w, uint32_t x, uint32_t y, std::span<const uint8_t> data, uint32_t) {
        w.absolute(x, y, data);
    }
};

struct Rle4 {
    using Writer = Writer4;
    static constexpr uint32_t kRunPeriod = 2;
    static constexpr uint32_t kPixelsPerWord = 4;
    static size_t row_bytes(uint32_t width) { return (size_t{width} + 1) / 2; }
    static size_t absolute_bytes(uint32_t count) { return (size_t{count} + 1) / 2; }
    static void absolute(Writer& w, uint32_t x, uint32_t y, std::span<const uint8_t> data, uint32_t count) {
        w.absolute(x, y, data, count);
    }
};

template <class Format>
DecodeStatus decode(std::span<const uint8_t> src, uint8_t* dst, uint32_t width, uint32_t height, size_t stride) {
    assert((height == 0 || stride >= Format::row_bytes(width)) && "rows must not overlap");
    Reader in(src);
    typename Format::Writer out(dst, width, height, stride);
    uint32_t x = 0, y = 0;  // x stops at width: what passes the line's end is dropped
    while (y < height) {
        if (!in.has(2)) return DecodeStatus::Truncated;
        const uint8_t count = in.read();
        const uint8_t value = in.read();
        if (count != 0) {  // an encoded run
            out.run(x, y, count, value);
            x = std::min(x + count, width);
            continue;
        }
        switch (value) {
            case 0:  // end of line
                x = 0;
                ++y;
                break;
            case 1:  // end of bitmap
                return DecodeStatus::Ok;
            case 2: {  // delta: move right dx and up dy
                if (!in.has(2)) return DecodeStatus::Truncated;
                const uint32_t dx = in.read();
                const uint32_t dy = in.read();
                if (x + dx > width || y + dy >= height) return DecodeStatus::DeltaOutside;
                x += dx;
                y += dy;
                break;
            }
            default: {  // an absolute run of `value` pixels, padded to a 16-bit boundary
                const size_t bytes = Format::absolute_bytes(value);
                if (!in.has(bytes)) {
                    Format::absolute(out, x, y, in.take(in.left()), value);
                    return DecodeStatus::Truncated;
                }
                Format::absolute(out, x, y, in.take(bytes), value);
                x = std::min<uint32_t>(x + value, width);
                if (bytes & 1) {
                    if (!in.has(1)) return DecodeStatus::Truncated;
                    in.read();
                }
                break;
            }
        }
    }
    return DecodeStatus::Ok;  // an end of line passed the last row: the bitmap is complete
}

// ---------------------------------------------------------------------------------------------
// Encoding
//
// cost[i] is the size of the smallest encoding of the line's first i pixels.  A token ending
// at i is either
//   - an encoded run of up to 255 pixels (2 bytes) repeating with the format's period (RLE8:
//     one value; RLE4: two alternating nibbles): the best start is the earliest one the run
//     allows, since cost[] never decreases with i (dropping a prefix's last pixel never
//     makes its encoding larger);
//   - an absolute run of 3..255 pixels, 2 + 2 * ceil(n / k) bytes for k pixels a 16-bit word.
//     Writing a start j as k*q + s, that is cost[j] - 2q + 2 + 2 * ceil((i - s) / k), so one
//     sliding-window minimum of cost[j] - 2q per residue s finds the best start.
//
// The line is walked a stretch at a time, a stretch being a longest piece one encoded run can
// repeat, whose end is found eight pixels a compare.  A smallest encoding puts no token
// boundary inside a long stretch (kLongStretch pixels or more) but between encoded runs,
// except that an absolute run from before it may end within kEdge pixels of its start, and
// one that goes on past it may start within kEdge pixels of its end: any other absolute run
// ending or starting there would shrink by moving that end towards the stretch's edge,
// while the encoded run beside it took the pixels for free.  Where two long stretches meet,
// neither edge is needed.  So only the short stretches and those edges are searched; the
// rest of a long stretch costs what its encoded runs cost, and offers no absolute run a start.

constexpr uint32_t kMaxRun = 255;
constexpr uint32_t kMinAbsolute = 3;
constexpr uint32_t kLongStretch = 16;
constexpr uint32_t kEdge = 8;
constexpr uint16_t kAbsolute = 0x100;         // marks an absolute run in LineEncoder::last

// The starts j of one residue class still inside the absolute-run window, by rising key
// (each start kept beside its key): a ring of 256 slots, enough for the 253 starts the
// window can hold.
class StartQueue {
public:
    bool empty() const { return m_head == m_tail; }
    uint32_t front() const { return m_starts[m_head & 0xFF]; }
    int32_t front_key() const { return m_keys[m_head & 0xFF]; }
    // Drops the starts more than `reach` pixels before i.
    void expire(uint32_t i, uint32_t reach) {
        while (m_head != m_tail && i - m_starts[m_head & 0xFF] > reach) ++m_head;
    }
    // Adds j, dropping the starts it makes useless: those at least as costly.
    void push(uint32_t j, int32_t key) {
        while (m_head != m_tail && m_keys[(m_tail - 1) & 0xFF] >= key) --m_tail;
        assert(m_tail - m_head < 256 && "the window holds at most 253 starts");
        m_starts[m_tail & 0xFF] = j;
        m_keys[m_tail & 0xFF] = key;
        ++m_tail;
    }
    void clear() { m_head = m_tail = 0; }

private:
    std::array<uint32_t, 256> m_starts;
    std::array<int32_t, 256> m_keys;
    uint32_t m_head = 0, m_tail = 0;
};

// The scratch space of one encode call, sized once for the width.
struct LineEncoder {
    std::vector<uint8_t> unpacked;  // RLE4: the line's pixels, one a byte
    std::vector<uint32_t> cost;     // cost[i]: the smallest encoding of the first i pixels
    std::vector<uint16_t> last;     // last[i]: the length of its last token, | kAbsolute
    std::vector<uint32_t> ends;     // the line's token ends, back to front
    std::array<StartQueue, 4> windows;  // per residue class of the start j

    explicit LineEncoder(uint32_t width) : cost(size_t{width} + 1), last(size_t{width} + 1) {}
};

// The first t in [from, end) with p[t] != p[t - Period], or `end`; from >= Period.
template <uint32_t Period>
uint32_t stretch_end(const uint8_t* p, uint32_t from, uint32_t end) {
    uint32_t t = from;
    for (; t + 8 <= end; t += 8) {
        uint64_t here, before;
        std::memcpy(&here, p + t, 8);
        std::memcpy(&before, p + t - Period, 8);
        if (const uint64_t diff = here ^ before) {
            const int bit = std::endian::native == std::endian::little ? std::countr_zero(diff) : std::countl_zero(diff);
            return t + uint32_t(bit) / 8;
        }
    }
    for (; t < end; ++t)
        if (p[t] != p[t - Period]) return t;
    return end;
}

// Whether the stretch from `start` is long: p[t] == p[t - Period] for t in [start + Period,
// start + kLongStretch), all of it inside the line.
template <uint32_t Period>
bool long_from(const uint8_t* p, uint32_t start, uint32_t width) {
    static_assert(kLongStretch == 16 && Period <= 8);
    if (size_t{start} + kLongStretch > width) return false;
    uint64_t a, b, c, d;
    std::memcpy(&a, p + start + Period, 8);
    std::memcpy(&b, p + start, 8);
    std::memcpy(&c, p + start + 8, 8);
    std::memcpy(&d, p + start + 8 - Period, 8);
    return ((a ^ b) | (c ^ d)) == 0;
}

// The costs of prefix ends [i, last] of a stretch from `start` ended by encoded runs alone.
inline void runs_only(uint32_t* cost, uint16_t* length, uint32_t start, uint32_t i, uint32_t last) {
    const uint32_t reach = std::min(last, start + kMaxRun);  // one run from `start`
    for (const uint32_t c = cost[start] + 2; i <= reach; ++i) {
        cost[i] = c;
        length[i] = uint16_t(i - start);
    }
    for (; i <= last; ++i) {  // a chain of 255-pixel runs
        cost[i] = cost[i - kMaxRun] + 2;
        length[i] = kMaxRun;
    }
}

// Fills e.cost and e.last for the `width` pixels at p.
template <class Format>
void search_line(LineEncoder& e, const uint8_t* p, uint32_t width) {
    constexpr uint32_t k = Format::kPixelsPerWord;
    constexpr uint32_t period = Format::kRunPeriod;
    uint32_t* cost = e.cost.data();
    uint16_t* last = e.last.data();
    auto* windows = e.windows.data();
    for (uint32_t s = 0; s < k; ++s) windows[s].clear();
    uint32_t next_offer = 0;  // the next start j to offer the absolute-run windows
    auto offer_starts_below = [&](uint32_t limit) {
        for (; next_offer < limit; ++next_offer)
            windows[next_offer % k].push(next_offer, int32_t(cost[next_offer]) - 2 * int32_t(next_offer / k));
    };
    // The full search at prefix end i, whose last pixels from `start` repeat with the period.
    auto step = [&](uint32_t i, uint32_t start) {
        if (i >= kMinAbsolute) offer_starts_below(i - kMinAbsolute + 1);
        const uint32_t from = std::max(start, i > kMaxRun ? i - kMaxRun : 0);
        uint32_t best = cost[from] + 2;
        uint16_t token = uint16_t(i - from);
        for (uint32_t s = 0; s < k; ++s) {
            StartQueue& w = windows[s];
            w.expire(i, kMaxRun);
            if (w.empty()) continue;
            // cost[j] + 2 + 2 * ceil((i - j) / k) for the best j = k*q + s of the window
            const uint32_t c = uint32_t(w.front_key() + 2 + 2 * int32_t((i - s + k - 1) / k));
            if (c < best) {
                best = c;
                token = uint16_t((i - w.front()) | kAbsolute);
            }
        }
        cost[i] = best;
        last[i] = token;
    };

    cost[0] = 0;
    last[0] = 0;
    uint32_t start = 0;     // where the stretch holding the last pixel so far begins
    uint32_t long_end = 0;  // where the last long stretch ended (the line's start is as clean an edge)
    for (uint32_t i = 1; i <= width;) {
        const uint32_t x = i - 1;  // the pixel that prefix end i adds
        if (x < period || p[x] != p[x - period]) {
            start = x < period ? 0 : x - period + 1;
            if (long_from<period>(p, start, width)) {
                const uint32_t end = stretch_end<period>(p, start + kLongStretch, width);
                // Long stretches that meet, or (RLE4) meet but for the two pixels where one
                // pattern gives way to the other, need no edge between them.
                const bool next_long = end == width || long_from<period>(p, end - period + 1, width) ||
                                       long_from<period>(p, end, width);
                if (start > long_end)
                    for (; i < start + kEdge; ++i) step(i, start);
                offer_starts_below(i);
                runs_only(cost, last, start, i, end);
                i = end + 1;
                next_offer = next_long ? i : std::max(next_offer, end - kEdge);
                long_end = end;
                continue;
            }
        }
        step(i, start);
        ++i;
    }
}

// Writes the tokens search_line() chose for the `width` pixels at p; returns the new end.
template <class Format>
uint8_t* write_line(LineEncoder& e, const uint8_t* p, uint32_t width, uint8_t* out) {
    e.ends.clear();
    for (uint32_t i = width; i > 0; i -= e.last[i] & 0xFF) e.ends.push_back(i);
    uint32_t from = 0;
    for (auto it = e.ends.rbegin(); it != e.ends.rend(); ++it) {
        const uint32_t to = *it;
        const uint32_t n = to - from;
        if (!(e.last[to] & kAbsolute)) {
            *out++ = uint8_t(n);
            if constexpr (Format::kRunPeriod == 1) {
                *out++ = p[from];
            } else {
                *out++ = uint8_t((p[from] << 4) | p[n > 1 ? from + 1 : from]);
            }
        } else {
            *out++ = 0;
            *out++ = uint8_t(n);
            size_t bytes;
            if constexpr (Format::kRunPeriod == 1) {
                std::memcpy(out, p + from, n);
                bytes = n;
            } else {
                bytes = (size_t{n} + 1) / 2;
                for (uint32_t t = from; t + 1 < to; t += 2) out[(t - from) / 2] = uint8_t((p[t] << 4) | p[t + 1]);
                if (n & 1) out[bytes - 1] = uint8_t(p[to - 1] << 4);
            }
            out += bytes;
            if (bytes & 1) *out++ = 0;
        }
        from = to;
    }
    return out;
}

// Lines [first, last) of the picture, each followed by an end of line, written from `o`;
// returns the new end.
template <class Format>
uint8_t* encode_lines(const uint8_t* src, uint32_t width, size_t stride, uint32_t first, uint32_t last, uint8_t* o) {
    LineEncoder e(width);
    if constexpr (Format::kRunPeriod == 2) e.unpacked.resize(size_t{width} + 1);
    for (uint32_t y = first; y < last; ++y) {
        const uint8_t* row = src + y * stride;
        const uint8_t* p = row;
        if constexpr (Format::kRunPeriod == 2) {
            uint8_t* u = e.unpacked.data();
            for (uint32_t x = 0; x < (width + 1) / 2; ++x) {
                u[2 * x] = uint8_t(row[x] >> 4);
                u[2 * x + 1] = uint8_t(row[x] & 0x0F);
            }
            p = u;
        }
        search_line<Format>(e, p, width);
        o = write_line<Format>(e, p, width, o);
        *o++ = 0;
        *o++ = 0;
    }
    return o;
}

// Large pictures are encoded in strips of lines on several cores: lines are independent.
constexpr uint64_t kPixelsPerStrip = 1 << 17;

template <class Format>
void encode(const uint8_t* src, uint32_t width, uint32_t height, size_t stride, std::vector<uint8_t>& out) {
    // A line never needs more than its pixels' bytes plus 4 bytes per 254 of them (absolute
    // runs of 254 pixels, or one-pixel runs on the shortest lines) and its end of line.
    // Each strip is written at the bound of the lines before it, then moved up to close the gaps.
    const size_t line_bound = Format::row_bytes(width) + 4 * (size_t{width} / 254 + 1) + 2;
    const size_t begin = out.size();
    out.resize(begin + size_t{height} * line_bound + 2);
    uint8_t* base = out.data() + begin;
    const uint32_t strips = gdi::strip_count(uint64_t{width} * height, kPixelsPerStrip, height);
    auto first_line = [&](uint32_t t) { return gdi::strip_start(height, t, strips); };
    std::vector<uint8_t*> ends(strips);
    gdi::run_strips(strips, [&](uint32_t t) {
        ends[t] = encode_lines<Format>(src, width, stride, first_line(t), first_line(t + 1),
                                       base + first_line(t) * line_bound);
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

DecodeStatus decode_rle8(std::span<const uint8_t> src, uint8_t* dst, uint32_t width, uint32_t height, size_t stride) {
    return decode<Rle8>(src, dst, width, height, stride);
}

DecodeStatus decode_rle4(std::span<const uint8_t> src, uint8_t* dst, uint32_t width, uint32_t height, size_t stride) {
    return decode<Rle4>(src, dst, width, height, stride);
}

void encode_rle8(const uint8_t* src, uint32_t width, uint32_t height, size_t stride, std::vector<uint8_t>& out) {
    encode<Rle8>(src, width, height, stride, out);
}

void encode_rle4(const uint8_t* src, uint32_t width, uint32_t height, size_t stride, std::vector<uint8_t>& out) {
    encode<Rle4>(src, width, height, stride, out);
}

}  // namespace win16::rle
