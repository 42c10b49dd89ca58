// The BI_RLE8 and BI_RLE4 decoders (the rules are at the top of rle.h).
//
// One loop, decode<Format>(): a Reader that answers has(n) before every read and a Writer
// whose every write is checked against the bitmap; the stream's four escapes are the cases
// of one switch.  The two formats differ only in their Format traits (Rle8, Rle4) and Writer.
#include "gdi/rle.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace win16::rle {

namespace {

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
    static size_t row_bytes(uint32_t width) { return width; }
    static size_t absolute_bytes(uint32_t count) { return count; }
    static void absolute(Writer& w, uint32_t x, uint32_t y, std::span<const uint8_t> data, uint32_t) {
        w.absolute(x, y, data);
    }
};

struct Rle4 {
    using Writer = Writer4;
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

}  // namespace

DecodeStatus decode_rle8(std::span<const uint8_t> src, uint8_t* dst, uint32_t width, uint32_t height, size_t stride) {
    return decode<Rle8>(src, dst, width, height, stride);
}

DecodeStatus decode_rle4(std::span<const uint8_t> src, uint8_t* dst, uint32_t width, uint32_t height, size_t stride) {
    return decode<Rle4>(src, dst, width, height, stride);
}

}  // namespace win16::rle
