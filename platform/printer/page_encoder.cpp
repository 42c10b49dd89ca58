// The page encoding (page_encoder.h): filtering, deflating strips in parallel and joining
// them into one zlib stream.  Start reading at encode_page().
#include "printer/page_encoder.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

namespace win16::printer {

namespace {

using Clock = std::chrono::steady_clock;

struct Strip {
    std::vector<uint8_t> bytes;  // raw deflate, ending byte-aligned (the last one finished)
    uLong adler = 0;             // of the filtered rows
    size_t filtered = 0;         // their length
    bool ready = false;
};

// Each 9-bit value with its bits in the opposite order.
constexpr std::array<uint16_t, 512> make_reversed9() {
    std::array<uint16_t, 512> t{};
    for (uint32_t v = 0; v < 512; ++v) {
        uint32_t r = 0;
        for (int i = 0; i < 9; ++i) r |= ((v >> i) & 1u) << (8 - i);
        t[v] = uint16_t(r);
    }
    return t;
}
inline constexpr std::array<uint16_t, 512> kReversed9 = make_reversed9();

// The end of the run of equal bytes that starts at data[i]: the first j > i (at most n)
// where data[j] differs from data[i].  Eight bytes are compared at a time, so the long runs
// of a stretched picture's filtered rows cost little.
size_t run_end(const uint8_t* data, size_t i, size_t n) {
    const uint64_t pattern = uint64_t(data[i]) * 0x0101010101010101u;
    size_t j = i + 1;
    for (; j + 8 <= n; j += 8) {
        uint64_t word;
        std::memcpy(&word, data + j, 8);
        if (const uint64_t diff = word ^ pattern) {
            // The first differing byte in memory order.
            if constexpr (std::endian::native == std::endian::little) return j + size_t(std::countr_zero(diff)) / 8;
            else return j + size_t(std::countl_zero(diff)) / 8;
        }
    }
    while (j < n && data[j] == data[i]) ++j;
    return j;
}

// `length` bytes of `value`: a filtered row as runs, each of another value than the one
// before.
struct ByteRun {
    uint8_t value;
    size_t length;
};

// The Sub-filtered row (the filter-type byte and each sample less the one three bytes left,
// in red-green-blue order) of the pixels `runs`, as runs of bytes.
void sub_filtered_runs(const std::vector<PixelRun>& runs, std::vector<ByteRun>& out) {
    out.clear();
    auto add = [&out](uint8_t value, size_t n) {
        if (!out.empty() && out.back().value == value) out.back().length += n;
        else out.push_back(ByteRun{value, n});
    };
    add(1, 1);
    uint8_t r0 = 0, g0 = 0, b0 = 0;
    for (const PixelRun& run : runs) {
        const uint8_t b = run.bgr[0], g = run.bgr[1], r = run.bgr[2];
        add(uint8_t(r - r0), 1);
        add(uint8_t(g - g0), 1);
        add(uint8_t(b - b0), 1);
        // The rest of the run less the pixel before it, which is its own colour.
        if (run.length > 1) add(0, 3 * size_t(run.length - 1));
        r0 = r, g0 = g, b0 = b;
    }
}

// The Adler-32 of the bytes `runs`: per run of n bytes v, s2 gains n s1 + v n(n+1)/2 and
// s1 gains n v (modulo 65521), as adding the bytes one by one does.
uLong adler_of_runs(const std::vector<ByteRun>& runs) {
    constexpr uint64_t kBase = 65521;
    uint64_t s1 = 1, s2 = 0;
    for (const ByteRun& run : runs) {
        const uint64_t n = run.length, v = run.value;
        s2 = (s2 + (n % kBase) * s1 + v * ((n * (n + 1) / 2) % kBase)) % kBase;
        s1 = (s1 + v * (n % kBase)) % kBase;
    }
    return uLong((s2 << 16) | s1);
}

// Bits of a raw deflate stream, least significant first, appended to a byte vector four
// bytes at a time; sync() leaves every bit written.
class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : m_out(out) {}
    void put(uint32_t value, int bits) {  // bits <= 32
        m_bits |= uint64_t(value) << m_count;
        m_count += bits;
        if (m_count >= 32) {
            const uint8_t word[4] = {uint8_t(m_bits), uint8_t(m_bits >> 8), uint8_t(m_bits >> 16),
                                     uint8_t(m_bits >> 24)};
            m_out.insert(m_out.end(), word, word + 4);
            m_bits >>= 32;
            m_count -= 32;
        }
    }
    // A Huffman code of at most 9 bits, which deflate writes from its most significant bit.
    void code(uint32_t value, int bits) { put(uint32_t(kReversed9[value]) >> (9 - bits), bits); }
    // For a writer that started on an empty vector: how many bits it has written; then
    // pad() puts the last of them into the vector, so that put_bits() can write them again.
    size_t written() const { return m_out.size() * 8 + size_t(m_count); }
    void pad() {
        for (; m_count > 0; m_count -= 8) {
            m_out.push_back(uint8_t(m_bits));
            m_bits >>= 8;
        }
        m_count = 0;
    }
    // The first `count` bits of `bits` (least significant first, as written).
    void put_bits(const std::vector<uint8_t>& bits, size_t count) {
        const uint8_t* at = bits.data();
        for (; count >= 32; count -= 32, at += 4)
            put(uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24, 32);
        for (; count >= 8; count -= 8) put(*at++, 8);
        if (count) put(*at & ((1u << count) - 1), int(count));
    }
    // An empty stored block: the stream continues on a byte boundary.
    void sync() {
        put(0, 3);
        pad();  // the last byte padded with zero bits
        static const uint8_t kEmpty[4] = {0x00, 0x00, 0xFF, 0xFF};
        m_out.insert(m_out.end(), kEmpty, kEmpty + 4);
    }

private:
    std::vector<uint8_t>& m_out;
    uint64_t m_bits = 0;
    int m_count = 0;
};

// Fixed-Huffman deflate blocks of our own, for rows that are mostly runs of one byte: the
// rows that repeat the row above (the Up filter byte 2 and zeros) and the rows of a picture
// stretched wide (a few differences, then zeros while a source pixel lasts).  Each run is
// its first byte as a literal and copies of the byte before it; the block ends byte-aligned.
class FixedBlock {
public:
    explicit FixedBlock(std::vector<uint8_t>& out) : m_bits(out) {}
    bool open() const { return m_open; }
    void begin() {
        if (m_open) return;
        m_bits.put(0, 1);  // not the last block
        m_bits.put(1, 2);  // fixed codes
        m_open = true;
    }
    void end() {
        if (!m_open) return;
        m_bits.code(0, 7);  // end of block
        m_bits.sync();
        m_open = false;
    }
    // `rows` rows of `zeros` zero bytes behind the Up filter byte: the codes of one such
    // row, made once, written again for each.
    void up_rows(int32_t rows, size_t zeros) {
        if (m_up_zeros != zeros) {
            m_up_row.clear();
            FixedBlock row(m_up_row);
            row.literal(2);
            row.literal(0);
            row.repeat(0, zeros - 1);
            m_up_bits = row.m_bits.written();
            row.m_bits.pad();
            m_up_zeros = zeros;
        }
        for (int32_t r = 0; r < rows; ++r) m_bits.put_bits(m_up_row, m_up_bits);
    }
    void bytes(const uint8_t* data, size_t n) {
        for (size_t i = 0; i < n;) {
            const size_t j = run_end(data, i, n);
            literal(data[i]);
            repeat(data[i], j - i - 1);
            i = j;
        }
    }
    // The same bytes given as runs.
    void runs(const std::vector<ByteRun>& runs) {
        for (const ByteRun& run : runs) {
            literal(run.value);
            repeat(run.value, run.length - 1);
        }
    }
    // Whether `data` is mostly runs, which these blocks write in far fewer bits than zlib's
    // search finds them in time.
    static bool mostly_runs(const uint8_t* data, size_t n) {
        size_t in_runs = 0;
        for (size_t i = 0; i < n;) {
            const size_t j = run_end(data, i, n);
            if (j - i >= 4) in_runs += j - i - 1;
            i = j;
        }
        return in_runs * 4 >= n * 3;
    }
    static bool mostly_runs(const std::vector<ByteRun>& runs, size_t n) {
        size_t in_runs = 0;
        for (const ByteRun& run : runs)
            if (run.length >= 4) in_runs += run.length - 1;
        return in_runs * 4 >= n * 3;
    }

private:
    void literal(uint32_t v) {
        if (v < 144) m_bits.code(0x30 + v, 8);
        else m_bits.code(0x190 + v - 144, 9);
    }
    // `count` more bytes of `v`, the byte before being `v`.
    void repeat(uint8_t v, size_t count) {
        while (count >= 3) {
            const size_t n = std::min<size_t>(count, 258);
            copy(n);
            count -= n;
        }
        for (; count > 0; --count) literal(v);
    }
    void copy(size_t length) {  // 3 to 258 bytes from 1 back
        struct Length {
            uint16_t base;
            uint8_t extra;
        };
        static const Length kLengths[29] = {{3, 0},   {4, 0},   {5, 0},   {6, 0},   {7, 0},   {8, 0},
                                            {9, 0},   {10, 0},  {11, 1},  {13, 1},  {15, 1},  {17, 1},
                                            {19, 2},  {23, 2},  {27, 2},  {31, 2},  {35, 3},  {43, 3},
                                            {51, 3},  {59, 3},  {67, 4},  {83, 4},  {99, 4},  {115, 4},
                                            {131, 5}, {163, 5}, {195, 5}, {227, 5}, {258, 0}};
        int i = 28;
        if (length < 258)
            for (i = 27; kLengths[i].base > length; --i) {
            }
        const uint32_t symbol = 257 + uint32_t(i);
        if (symbol < 280) m_bits.code(symbol - 256, 7);
        else m_bits.code(0xC0 + symbol - 280, 8);
        if (kLengths[i].extra) m_bits.put(uint32_t(length - kLengths[i].base), kLengths[i].extra);
        m_bits.code(0, 5);  // distance 1
    }

    BitWriter m_bits;
    bool m_open = false;
    std::vector<uint8_t> m_up_row;  // the codes of an Up row of m_up_zeros zeros: m_up_bits bits
    size_t m_up_zeros = 0, m_up_bits = 0;
};

// A worker's buffers: the filtered rows of a zlib part, the deflate output, the row being filtered, and two rows
// made from the page (the one at hand and the one above it).
struct Buffers {
    std::vector<uint8_t> filtered, scratch, line, rows[2];
    // The pixel runs of the row at hand and of the one above, and the filtered row's runs.
    std::vector<PixelRun> runs[2];
    std::vector<ByteRun> filtered_runs;
};

class StripEncoder {
public:
    StripEncoder(const PageContent& page, const gdi::IRect& rect, const gdi::IRect& drawn)
        : m_page(page),
          m_rect(rect),
          m_width(rect.right - rect.left),
          m_row_bytes(1 + 3 * size_t(m_width)),
          m_drawn_top(std::max(drawn.top, rect.top)),
          m_drawn_bottom(std::min(drawn.bottom, rect.bottom)),
          m_strips((rect.bottom - rect.top + kStripRows - 1) / kStripRows) {
        if (drawn.empty() || drawn.right <= rect.left || drawn.left >= rect.right)
            m_drawn_top = m_drawn_bottom = rect.top;
        // The Adler-32 of one Up row: the filter byte 2 and zeros.
        std::vector<uint8_t> up(m_row_bytes, 0);
        up[0] = 2;
        m_up_adler = adler32(adler32(0, nullptr, 0), up.data(), uInt(up.size()));
    }

    int32_t strips() const { return m_strips; }

    // About how many bytes zlib will see: the drawn rows not known to repeat the row above.
    size_t changing_bytes() const {
        size_t bytes = 0;
        for (int32_t y = m_drawn_top; y < m_drawn_bottom; ++y)
            if (y == m_drawn_top || !m_page.repeats(y, m_rect.left, m_rect.right)) bytes += m_row_bytes;
        return bytes;
    }

    // Filters and deflates strip `index` into `out`, with `zs` (a raw deflate stream).
    void encode(int32_t index, z_stream& zs, Buffers& buffers, Strip& out) {
        int32_t y0 = m_rect.top + index * kStripRows;
        int32_t y1 = std::min(y0 + kStripRows, m_rect.bottom);
        bool last = index + 1 == m_strips;
        // A strip of white rows below white rows (or at the top) is the same every time.
        std::optional<int> variant;
        if (!last && y1 - y0 == kStripRows && !is_drawn_range(y0, y1) && !(y0 > m_rect.top && drawn(y0 - 1)))
            variant = y0 == m_rect.top ? 0 : 1;
        if (variant) {
            std::lock_guard<std::mutex> lock(m_white_mutex);
            Strip& cached = m_white[*variant];
            if (!cached.ready) {
                deflate_rows(y0, y1, false, zs, buffers, cached);
                cached.ready = true;
            }
            out.bytes = cached.bytes;
            out.adler = cached.adler;
            out.filtered = cached.filtered;
            return;
        }
        deflate_rows(y0, y1, last, zs, buffers, out);
    }

private:
    bool drawn(int32_t y) const { return y >= m_drawn_top && y < m_drawn_bottom; }
    bool is_drawn_range(int32_t y0, int32_t y1) const { return y0 < m_drawn_bottom && y1 > m_drawn_top; }

    // Rows [y0, y1): rows that repeat the row above, and rows that are mostly runs, in
    // blocks of our own; the others filtered and deflated by zlib, each zlib part on a fresh
    // stream (it must not refer back into bytes it did not see) ending with a sync flush.
    void deflate_rows(int32_t y0, int32_t y1, bool last, z_stream& zs, Buffers& buffers, Strip& out) {
        std::vector<uint8_t>& filtered = buffers.filtered;
        std::vector<uint8_t>& scratch = buffers.scratch;
        std::vector<uint8_t>* rows = buffers.rows;
        out.bytes.clear();
        out.adler = adler32(0, nullptr, 0);
        out.filtered = 0;
        const size_t n = 3 * size_t(m_width);
        rows[0].resize(n);
        rows[1].resize(n);
        filtered.clear();
        FixedBlock fixed(out.bytes);
        auto to_fixed = [&] {
            if (filtered.size()) deflate_part(zs, filtered, scratch, out);
            fixed.begin();
        };
        // The row above the one at hand, when it is drawn and was needed: made, or as pixel
        // runs (a row the page can give as runs is never made: see pixel_runs()).
        const uint8_t* above = nullptr;
        int above_buffer = 1;
        std::vector<PixelRun>* runs = buffers.runs;
        bool above_runs = false;  // runs[above_run_buffer] holds row y - 1
        int above_run_buffer = 1;
        for (int32_t y = y0; y < y1; ++y) {
            const bool white = !drawn(y);
            const bool prev_white = y == m_rect.top || !drawn(y - 1);
            bool up = false;
            const uint8_t* row = nullptr;
            int buffer = 0;
            bool have_runs = false;  // runs[1 - above_run_buffer] holds row y
            if (!white && prev_white) {
                // The first drawn row, with nothing above to compare.
                have_runs = m_page.pixel_runs(y, m_rect.left, m_rect.right, runs[1 - above_run_buffer]);
            } else if (y > m_rect.top) {
                if (white) {
                    up = prev_white;
                } else if (!prev_white) {
                    up = m_page.repeats(y, m_rect.left, m_rect.right);
                    if (!up) {
                        have_runs = m_page.pixel_runs(y, m_rect.left, m_rect.right, runs[1 - above_run_buffer]);
                        if (have_runs && !above_runs)
                            above_runs = m_page.pixel_runs(y - 1, m_rect.left, m_rect.right, runs[above_run_buffer]);
                        if (have_runs && above_runs) {
                            up = runs[0] == runs[1];
                        } else {
                            have_runs = false;
                            if (!above) above = make_row(y - 1, rows[above_buffer]);
                            buffer = 1 - above_buffer;
                            row = make_row(y, rows[buffer]);
                            up = std::memcmp(row, above, n) == 0;
                        }
                    }
                }
            }
            if (up) {
                // A repeated row is the row above again: what was made of it still holds.
                to_fixed();
                fixed.up_rows(1, n);
                out.adler = adler32_combine(out.adler, m_up_adler, z_off_t(m_row_bytes));
                out.filtered += m_row_bytes;
                continue;
            }
            std::vector<uint8_t>& line = buffers.line;
            line.resize(m_row_bytes);
            uint8_t* o = line.data();
            if (have_runs) {
                // Filtered, tested and checksummed as runs; made only for zlib.
                above_run_buffer = 1 - above_run_buffer;
                above_runs = true;
                above = nullptr;
                std::vector<ByteRun>& bytes = buffers.filtered_runs;
                sub_filtered_runs(runs[above_run_buffer], bytes);
                if (FixedBlock::mostly_runs(bytes, m_row_bytes)) {
                    to_fixed();
                    fixed.runs(bytes);
                    out.adler = adler32_combine(out.adler, adler_of_runs(bytes), z_off_t(m_row_bytes));
                    out.filtered += m_row_bytes;
                } else {
                    fixed.end();
                    for (const ByteRun& run : bytes) {
                        std::memset(o, run.value, run.length);
                        o += run.length;
                    }
                    filtered.insert(filtered.end(), line.data(), line.data() + m_row_bytes);
                }
                continue;
            }
            above_runs = false;
            o[0] = 1;
            if (white) {
                std::memset(o + 1, 0, n);
                o[1] = o[2] = o[3] = 0xFF;
                above = nullptr;
            } else {
                if (!row) row = make_row(y, rows[buffer]);
                sub_filter(row, o + 1);
                above = row;
                above_buffer = buffer;
            }
            if (FixedBlock::mostly_runs(o, m_row_bytes)) {
                to_fixed();
                fixed.bytes(o, m_row_bytes);
                out.adler = adler32_combine(out.adler, adler32(adler32(0, nullptr, 0), o, uInt(m_row_bytes)),
                                            z_off_t(m_row_bytes));
                out.filtered += m_row_bytes;
            } else {
                fixed.end();
                filtered.insert(filtered.end(), o, o + m_row_bytes);
            }
        }
        if (filtered.size()) deflate_part(zs, filtered, scratch, out);
        fixed.end();
        if (last) {
            static const uint8_t kFinal[2] = {0x03, 0x00};  // an empty last block, fixed codes
            out.bytes.insert(out.bytes.end(), kFinal, kFinal + 2);
        }
    }

    // Row y of the rectangle, made in `buffer` when the page does not hold it.
    const uint8_t* make_row(int32_t y, std::vector<uint8_t>& buffer) const {
        return m_page.row(y, m_rect.left, m_rect.right, buffer.data());
    }

    // Each sample less the one three bytes left, in red-green-blue order.
    void sub_filter(const uint8_t* s, uint8_t* o) const {
        uint8_t r0 = 0, g0 = 0, b0 = 0;
        for (int32_t x = 0; x < m_width; ++x, s += 3, o += 3) {
            const uint8_t b = s[0], g = s[1], r = s[2];
            o[0] = uint8_t(r - r0);
            o[1] = uint8_t(g - g0);
            o[2] = uint8_t(b - b0);
            r0 = r, g0 = g, b0 = b;
        }
    }

    // Deflates `filtered` on a fresh raw stream into the strip, ending in a sync flush.
    void deflate_part(z_stream& zs, std::vector<uint8_t>& filtered, std::vector<uint8_t>& scratch, Strip& out) {
        const size_t size = filtered.size();
        out.adler = adler32_combine(out.adler, adler32(adler32(0, nullptr, 0), filtered.data(), uInt(size)),
                                    z_off_t(size));
        out.filtered += size;
        deflateReset(&zs);
        scratch.resize(std::max<size_t>(scratch.size(), deflateBound(&zs, uLong(size)) + 64));
        zs.next_in = filtered.data();
        zs.avail_in = uInt(size);
        zs.next_out = scratch.data();
        zs.avail_out = uInt(scratch.size());
        for (;;) {
            int rc = deflate(&zs, Z_SYNC_FLUSH);
            if (rc == Z_OK && zs.avail_out > 0 && zs.avail_in == 0) break;
            if (rc != Z_OK && rc != Z_BUF_ERROR) throw std::bad_alloc();
            size_t done = scratch.size() - zs.avail_out;
            scratch.resize(scratch.size() * 2);
            zs.next_out = scratch.data() + done;
            zs.avail_out = uInt(scratch.size() - done);
        }
        out.bytes.insert(out.bytes.end(), scratch.data(), scratch.data() + (scratch.size() - zs.avail_out));
        filtered.clear();
    }

    const PageContent& m_page;
    gdi::IRect m_rect;
    int32_t m_width;
    size_t m_row_bytes;
    int32_t m_drawn_top, m_drawn_bottom;
    int32_t m_strips;
    uLong m_up_adler = 0;
    std::mutex m_white_mutex;
    Strip m_white[2];  // white strips: at the top of the image, and below white rows
};

// The deflate state of one worker.
struct Deflater {
    z_stream zs{};
    bool ok = false;
    Deflater() { ok = deflateInit2(&zs, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK; }
    ~Deflater() {
        if (ok) deflateEnd(&zs);
    }
};

}  // namespace

const uint8_t* PageContent::row(int32_t y, int32_t x0, int32_t x1, uint8_t* buffer) const {
    if (m_pixels) return m_pixels->row(y) + 3 * size_t(x0);
    std::memset(buffer, 0xFF, 3 * size_t(x1 - x0));
    for (const KeptPicture& p : m_pictures) {
        if (y < p.area.top || y >= p.area.bottom) continue;
        const int32_t a = std::max(x0, p.area.left), b = std::min(x1, p.area.right);
        if (a >= b) continue;
        uint8_t* at = buffer + 3 * size_t(a - x0);
        const uint8_t* from = gdi::source_row(p.source, y, a, b - a, at);
        if (from != at) std::memcpy(at, from, 3 * size_t(b - a));
    }
    return buffer;
}

PageContent::PageContent(int32_t width, int32_t height, std::vector<KeptPicture> pictures)
    : m_width(width), m_height(height), m_pictures(std::move(pictures)), m_column_runs(m_pictures.size()) {
    // Every row of a picture reads the same columns: their runs are found once.
    for (size_t i = 0; i < m_pictures.size(); ++i) {
        const KeptPicture& p = m_pictures[i];
        if (!p.source.xmap) continue;
        const int32_t* xm = p.source.xmap->data() + (p.area.left - p.source.map_left);
        std::vector<ColumnRun>& runs = m_column_runs[i];
        for (int32_t c = 0, n = p.area.right - p.area.left; c < n;) {
            int32_t d = c + 1;
            while (d < n && xm[d] == xm[c]) ++d;
            runs.push_back(ColumnRun{xm[c], d - c});
            c = d;
        }
    }
}

bool PageContent::pixel_runs(int32_t y, int32_t x0, int32_t x1, std::vector<PixelRun>& out) const {
    if (m_pixels) return false;
    out.clear();
    auto add = [&out](int32_t n, const uint8_t* bgr) {
        if (!out.empty() && std::memcmp(out.back().bgr, bgr, 3) == 0) {
            out.back().length += n;
            return;
        }
        PixelRun run;
        run.length = n;
        std::memcpy(run.bgr, bgr, 3);
        out.push_back(run);
    };
    static const uint8_t kWhite[3] = {0xFF, 0xFF, 0xFF};
    // The pictures on this row, left to right (they do not overlap).
    struct Part {
        int32_t a, b;
        size_t picture;
    };
    std::array<Part, 16> parts;
    size_t count = 0;
    for (size_t i = 0; i < m_pictures.size(); ++i) {
        const KeptPicture& p = m_pictures[i];
        if (y < p.area.top || y >= p.area.bottom) continue;
        const int32_t a = std::max(x0, p.area.left), b = std::min(x1, p.area.right);
        if (a >= b) continue;
        const gdi::Source& s = p.source;
        if (count == parts.size() || !s.xmap || !s.ymap || s.surface->format != gdi::PixelFormat::Rgb24) return false;
        parts[count++] = Part{a, b, i};
    }
    std::sort(parts.begin(), parts.begin() + ptrdiff_t(count), [](const Part& l, const Part& r) { return l.a < r.a; });
    int32_t x = x0;
    for (size_t i = 0; i < count; ++i) {
        const Part& part = parts[i];
        const KeptPicture& p = m_pictures[part.picture];
        const gdi::Source& s = p.source;
        if (part.a > x) add(part.a - x, kWhite);
        // As source_row reads it: the source row of the row map, the columns of the column
        // map, here its runs cut to [a, b).
        const uint8_t* row = s.surface->row((*s.ymap)[size_t(y - s.map_top)]);
        int32_t at = p.area.left;
        for (const ColumnRun& run : m_column_runs[part.picture]) {
            const int32_t from = std::max(at, part.a), to = std::min(at + run.length, part.b);
            if (from < to) add(to - from, row + size_t(run.column) * 3);
            at += run.length;
            if (at >= part.b) break;
        }
        x = part.b;
    }
    if (x < x1) add(x1 - x, kWhite);
    return true;
}

bool PageContent::repeats(int32_t y, int32_t x0, int32_t x1) const {
    if (m_pixels) return false;
    for (const KeptPicture& p : m_pictures) {
        if (p.area.right <= x0 || p.area.left >= x1) continue;
        const bool here = y >= p.area.top && y < p.area.bottom;
        const bool above = y - 1 >= p.area.top && y - 1 < p.area.bottom;
        if (here != above) return false;
        if (!here) continue;
        if (!p.source.ymap) return false;
        const std::vector<int32_t>& ymap = *p.source.ymap;
        if (ymap[size_t(y - p.source.map_top)] != ymap[size_t(y - 1 - p.source.map_top)]) return false;
    }
    return true;
}

EncodeResult encode_page(const PageContent& page, const gdi::IRect& rect, const gdi::IRect& drawn,
                         const EmitBytes& emit, const KeepGoing& keep_going) {
    StripEncoder encoder(page, rect, drawn);
    const int32_t count = encoder.strips();
    static const uint8_t kHeader[2] = {0x78, 0x01};  // deflate, 32 KB window, fastest

    // Little to deflate: on this thread, strip by strip, asking between strips.
    if (encoder.changing_bytes() <= kSerialBytes) {
        Deflater deflater;
        if (!deflater.ok) return EncodeResult::OutOfMemory;
        Buffers buffers;
        if (!emit(kHeader, sizeof kHeader)) return EncodeResult::EmitFailed;
        uLong adler = adler32(0, nullptr, 0);
        auto last_poll = Clock::now();
        for (int32_t index = 0; index < count; ++index) {
            Strip strip;
            try {
                encoder.encode(index, deflater.zs, buffers, strip);
            } catch (const std::bad_alloc&) {
                return EncodeResult::OutOfMemory;
            }
            adler = adler32_combine(adler, strip.adler, z_off_t(strip.filtered));
            if (!emit(strip.bytes.data(), strip.bytes.size())) return EncodeResult::EmitFailed;
            if (Clock::now() - last_poll >= kPollInterval) {
                if (!keep_going()) return EncodeResult::Cancelled;
                last_poll = Clock::now();
            }
        }
        const uint8_t trailer[4] = {uint8_t(adler >> 24), uint8_t(adler >> 16), uint8_t(adler >> 8), uint8_t(adler)};
        return emit(trailer, sizeof trailer) ? EncodeResult::Done : EncodeResult::EmitFailed;
    }

    std::vector<Strip> strips;
    try {
        strips.resize(size_t(count));
    } catch (const std::bad_alloc&) {
        return EncodeResult::OutOfMemory;
    }

    std::mutex mutex;
    std::condition_variable changed;
    int32_t next_to_take = 0, emitted = 0;
    bool stop = false, out_of_memory = false;
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    unsigned threads = std::min({kMaxThreads, cores, unsigned(count)});
    const int32_t window = int32_t(4 * threads);  // strips deflated ahead of the writer

    auto work = [&] {
        Deflater deflater;
        Buffers buffers;
        std::unique_lock<std::mutex> lock(mutex);
        if (!deflater.ok) {
            out_of_memory = stop = true;
            changed.notify_all();
            return;
        }
        for (;;) {
            changed.wait(lock, [&] { return stop || next_to_take >= count || next_to_take < emitted + window; });
            if (stop || next_to_take >= count) return;
            int32_t index = next_to_take++;
            lock.unlock();
            Strip done;
            bool failed = false;
            try {
                encoder.encode(index, deflater.zs, buffers, done);
            } catch (const std::bad_alloc&) {
                failed = true;
            }
            lock.lock();
            if (failed) {
                out_of_memory = stop = true;
            } else {
                strips[size_t(index)] = std::move(done);
                strips[size_t(index)].ready = true;
            }
            changed.notify_all();
        }
    };

    std::vector<std::thread> workers;
    try {
        for (unsigned i = 0; i < threads; ++i) workers.emplace_back(work);
    } catch (const std::system_error&) {
        if (workers.empty()) return EncodeResult::OutOfMemory;
    }

    EncodeResult result = EncodeResult::Done;
    auto last_poll = Clock::now();
    if (!emit(kHeader, sizeof kHeader)) result = EncodeResult::EmitFailed;
    uLong adler = adler32(0, nullptr, 0);

    std::unique_lock<std::mutex> lock(mutex);
    while (result == EncodeResult::Done && emitted < count) {
        auto due = last_poll + kPollInterval;
        changed.wait_until(lock, due, [&] { return out_of_memory || strips[size_t(emitted)].ready; });
        if (out_of_memory) {
            result = EncodeResult::OutOfMemory;
            break;
        }
        if (Clock::now() >= due) {
            lock.unlock();
            bool go = keep_going();
            last_poll = Clock::now();
            lock.lock();
            if (!go) {
                result = EncodeResult::Cancelled;
                break;
            }
        }
        if (!strips[size_t(emitted)].ready) continue;
        Strip strip = std::move(strips[size_t(emitted)]);
        lock.unlock();
        adler = adler32_combine(adler, strip.adler, z_off_t(strip.filtered));
        bool written = emit(strip.bytes.data(), strip.bytes.size());
        lock.lock();
        if (!written) {
            result = EncodeResult::EmitFailed;
            break;
        }
        ++emitted;
        changed.notify_all();
    }
    stop = true;
    changed.notify_all();
    lock.unlock();
    for (std::thread& t : workers) t.join();

    if (result != EncodeResult::Done) return result;
    const uint8_t trailer[4] = {uint8_t(adler >> 24), uint8_t(adler >> 16), uint8_t(adler >> 8), uint8_t(adler)};
    return emit(trailer, sizeof trailer) ? EncodeResult::Done : EncodeResult::EmitFailed;
}

}  // namespace win16::printer
