// The BI_RLE8 and BI_RLE4 encoders (the rules are at the top of rle.h).
//
// encode<Format>(): per line, search_line() runs a shortest-path search over the two token
// kinds (an encoded run, an absolute run) that finds the smallest encoding of the line, in
// time linear in its width, stepping over the inside of long runs, and write_line() writes
// the tokens it chose.  The two formats differ only in their Format traits (Rle8, Rle4).
#include "gdi/rle.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>

#include "gdi/parallel.h"

namespace win16::rle {

namespace {

struct Rle8 {
    static constexpr uint32_t kRunPeriod = 1;      // pixels an encoded run repeats
    static constexpr uint32_t kPixelsPerWord = 2;  // pixels an absolute run packs in 16 bits
    static size_t row_bytes(uint32_t width) { return width; }
};

struct Rle4 {
    static constexpr uint32_t kRunPeriod = 2;
    static constexpr uint32_t kPixelsPerWord = 4;
    static size_t row_bytes(uint32_t width) { return (size_t{width} + 1) / 2; }
};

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

void encode_rle8(const uint8_t* src, uint32_t width, uint32_t height, size_t stride, std::vector<uint8_t>& out) {
    encode<Rle8>(src, width, height, stride, out);
}

void encode_rle4(const uint8_t* src, uint32_t width, uint32_t height, size_t stride, std::vector<uint8_t>& out) {
    encode<Rle4>(src, width, height, stride, out);
}

}  // namespace win16::rle
