// The BI_RLE8 and BI_RLE4 codecs (the rules are at the top of rle.h).
//
// Decoding is one loop, decode<Format>(): a Reader that answers has(n) before every read and
// a Writer whose every write is checked against the bitmap; the stream's four escapes are
// the cases of one switch.  Encoding is encode<Format>(): per line, a shortest-path search
// over the two token kinds (an encoded run, an absolute run) that finds the smallest
// encoding of the line, in time linear in its width.  The two formats differ only in their
// Format traits (Rle8, Rle4) and Writer.
#include "gdi/rle.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>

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
// of every length, where a general memset spends its time choosing a method.
inline void fill_bytes(uint8_t* p, uint8_t v, size_t n) {
    if (n >= 16) {
        uint8_t pattern[16];
        std::memset(pattern, v, sizeof pattern);
        for (size_t i = 0; i + 16 <= n; i += 16) std::memcpy(p + i, pattern, 16);
        std::memcpy(p + n - 16, pattern, 16);
    } else if (n >= 4) {
        const uint32_t word = v * 0x01010101u;
        for (size_t i = 0; i + 4 <= n; i += 4) std::memcpy(p + i, &word, 4);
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
    static constexpr uint32_t kPixelsPerWord = 2;  // pixels an absolute run packs in 16 bits
    static size_t row_bytes(uint32_t width) { return width; }
    static size_t absolute_bytes(uint32_t count) { return count; }
    static void absolute(Writer& w, uint32_t x, uint32_t y, std::span<const uint8_t> data, uint32_t) {
        w.absolute(x, y, data);
    }
};

struct Rle4 {
    using Writer = Writer4;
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

constexpr uint32_t kMaxRun = 255;
constexpr uint32_t kMinAbsolute = 3;

enum class Token : uint8_t { Run, Absolute };

struct Step {
    uint32_t cost;
    uint16_t length;
    Token token;
};

// The starts j of one residue class still inside the absolute-run window, by rising key: a
// ring of 256 slots, enough for the 253 starts the window can hold.
class StartQueue {
public:
    bool empty() const { return m_head == m_tail; }
    uint32_t front() const { return m_items[m_head & 0xFF]; }
    uint32_t back() const { return m_items[(m_tail - 1) & 0xFF]; }
    void pop_front() { ++m_head; }
    void pop_back() { --m_tail; }
    void push_back(uint32_t j) {
        assert(m_tail - m_head < 256 && "the window holds at most 253 starts");
        m_items[m_tail++ & 0xFF] = j;
    }
    void clear() { m_head = m_tail = 0; }

private:
    std::array<uint32_t, 256> m_items;
    uint32_t m_head = 0, m_tail = 0;
};

// The scratch space of one encode call, sized once for the width.
struct LineEncoder {
    std::vector<uint8_t> pixels;
    std::vector<Step> steps;            // steps[i]: the best last token of the first i pixels
    std::vector<uint32_t> period;       // period[i]: length of the periodic suffix of pixels[0, i)
    std::vector<uint16_t> lengths;      // tokens of the line, back to front
    std::array<StartQueue, 4> windows;  // per residue class of the start j

    explicit LineEncoder(uint32_t width) : pixels(width), steps(size_t{width} + 1), period(size_t{width} + 1) {}
};

template <class Format>
void encode_line(LineEncoder& e, uint32_t width, std::vector<uint8_t>& out) {
    constexpr uint32_t k = Format::kPixelsPerWord;
    constexpr uint32_t run_period = k == 2 ? 1 : 2;  // RLE8 repeats one value, RLE4 two
    const uint8_t* p = e.pixels.data();
    auto key = [&](uint32_t j) { return int64_t{e.steps[j].cost} - 2 * int64_t{j / k}; };
    for (auto& w : e.windows) w.clear();

    e.steps[0] = {0, 0, Token::Run};
    for (uint32_t i = 1; i <= width; ++i) {
        // Periodic suffix: pixels i-L .. i-1 with p[t] == p[t - run_period].
        e.period[i] =
            (i > run_period && p[i - 1] == p[i - 1 - run_period]) ? e.period[i - 1] + 1 : std::min(i, run_period);
        const uint32_t run = std::min(e.period[i], kMaxRun);
        Step best{e.steps[i - run].cost + 2, uint16_t(run), Token::Run};

        if (i >= kMinAbsolute) {
            const uint32_t j = i - kMinAbsolute;  // the newest start an absolute run allows
            auto& w = e.windows[j % k];
            while (!w.empty() && key(w.back()) >= key(j)) w.pop_back();
            w.push_back(j);
        }
        for (uint32_t s = 0; s < k; ++s) {
            auto& w = e.windows[s];
            while (!w.empty() && i - w.front() > kMaxRun) w.pop_front();
            if (w.empty()) continue;
            const uint32_t j = w.front();
            const uint32_t cost = e.steps[j].cost + 2 + 2 * ((i - j + k - 1) / k);
            if (cost < best.cost) best = {cost, uint16_t(i - j), Token::Absolute};
        }
        e.steps[i] = best;
    }

    e.lengths.clear();
    for (uint32_t i = width; i > 0; i -= e.steps[i].length) e.lengths.push_back(uint16_t(i));
    uint32_t start = 0;
    for (auto it = e.lengths.rbegin(); it != e.lengths.rend(); ++it) {
        const uint32_t end = *it;
        const uint32_t n = end - start;
        const Step& step = e.steps[end];
        if (step.token == Token::Run) {
            out.push_back(uint8_t(n));
            if constexpr (k == 2) {
                out.push_back(p[start]);
            } else {
                const uint8_t second = n > 1 ? p[start + 1] : p[start];
                out.push_back(uint8_t((p[start] << 4) | second));
            }
        } else {
            out.push_back(0);
            out.push_back(uint8_t(n));
            size_t bytes;
            if constexpr (k == 2) {
                out.insert(out.end(), p + start, p + end);
                bytes = n;
            } else {
                for (uint32_t t = start; t < end; t += 2)
                    out.push_back(uint8_t((p[t] << 4) | (t + 1 < end ? p[t + 1] : 0)));
                bytes = (n + 1) / 2;
            }
            if (bytes & 1) out.push_back(0);
        }
        start = end;
    }
}

template <class Format>
void encode(const uint8_t* src, uint32_t width, uint32_t height, size_t stride, std::vector<uint8_t>& out) {
    LineEncoder e(width);
    // A line never needs more than its pixels' bytes plus 4 bytes per 255 of them.
    out.reserve(out.size() + size_t{height} * (Format::row_bytes(width) + 4 * (width / 254 + 1) + 2) + 2);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = src + y * stride;
        if constexpr (Format::kPixelsPerWord == 2) {
            std::copy_n(row, width, e.pixels.data());
        } else {
            for (uint32_t x = 0; x < width; ++x) e.pixels[x] = (x & 1) ? (row[x / 2] & 0x0F) : (row[x / 2] >> 4);
        }
        encode_line<Format>(e, width, out);
        if (y + 1 < height) {  // the last line ends with the end of bitmap instead
            out.push_back(0);
            out.push_back(0);
        }
    }
    out.push_back(0);
    out.push_back(1);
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
