// The page encoding (page_encoder.h): filtering, deflating strips in parallel and joining
// them into one zlib stream.  Start reading at encode_page().
#include "printer/page_encoder.h"

#include <zlib.h>

#include <algorithm>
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
    std::vector<uint8_t> bytes;  // raw deflate, ending in a sync flush (the last one finished)
    uLong adler = 0;             // of the filtered rows
    size_t filtered = 0;         // their length
    bool ready = false;
};

class StripEncoder {
public:
    StripEncoder(const gdi::Surface& page, const gdi::IRect& rect, const gdi::IRect& drawn)
        : m_page(page),
          m_rect(rect),
          m_width(rect.right - rect.left),
          m_row_bytes(1 + 3 * size_t(m_width)),
          m_drawn_top(std::max(drawn.top, rect.top)),
          m_drawn_bottom(std::min(drawn.bottom, rect.bottom)),
          m_strips((rect.bottom - rect.top + kStripRows - 1) / kStripRows) {
        if (drawn.empty() || drawn.right <= rect.left || drawn.left >= rect.right)
            m_drawn_top = m_drawn_bottom = rect.top;
    }

    int32_t strips() const { return m_strips; }

    // Filters and deflates strip `index` into `out`, with `zs` (a raw deflate stream).
    void encode(int32_t index, z_stream& zs, std::vector<uint8_t>& filtered, std::vector<uint8_t>& scratch,
                Strip& out) {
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
                deflate_rows(y0, y1, false, zs, filtered, scratch, cached);
                cached.ready = true;
            }
            out.bytes = cached.bytes;
            out.adler = cached.adler;
            out.filtered = cached.filtered;
            return;
        }
        deflate_rows(y0, y1, last, zs, filtered, scratch, out);
    }

private:
    bool drawn(int32_t y) const { return y >= m_drawn_top && y < m_drawn_bottom; }
    bool is_drawn_range(int32_t y0, int32_t y1) const { return y0 < m_drawn_bottom && y1 > m_drawn_top; }
    const uint8_t* source(int32_t y) const { return m_page.row(y) + 3 * size_t(m_rect.left); }

    void deflate_rows(int32_t y0, int32_t y1, bool last, z_stream& zs, std::vector<uint8_t>& filtered,
                      std::vector<uint8_t>& scratch, Strip& out) {
        size_t size = size_t(y1 - y0) * m_row_bytes;
        filtered.resize(size);
        for (int32_t y = y0; y < y1; ++y) filter_row(y, filtered.data() + size_t(y - y0) * m_row_bytes);
        out.adler = adler32(adler32(0, nullptr, 0), filtered.data(), uInt(size));
        out.filtered = size;

        // Deflated into the worker's scratch (as large as the worst case), then copied at its
        // own size: a strip that waits to be written holds only what it needs.
        deflateReset(&zs);
        scratch.resize(std::max<size_t>(scratch.size(), deflateBound(&zs, uLong(size)) + 64));
        zs.next_in = filtered.data();
        zs.avail_in = uInt(size);
        zs.next_out = scratch.data();
        zs.avail_out = uInt(scratch.size());
        for (;;) {
            int rc = deflate(&zs, last ? Z_FINISH : Z_SYNC_FLUSH);
            if (rc == Z_STREAM_END || (rc == Z_OK && zs.avail_out > 0 && zs.avail_in == 0)) break;
            if (rc != Z_OK && rc != Z_BUF_ERROR) throw std::bad_alloc();
            size_t done = scratch.size() - zs.avail_out;
            scratch.resize(scratch.size() * 2);
            zs.next_out = scratch.data() + done;
            zs.avail_out = uInt(scratch.size() - done);
        }
        out.bytes.assign(scratch.data(), scratch.data() + (scratch.size() - zs.avail_out));
    }

    // One row behind its filter-type byte: Up when it repeats the row above, else Sub.
    void filter_row(int32_t y, uint8_t* out) const {
        const size_t n = 3 * size_t(m_width);
        const bool white = !drawn(y);
        if (y > m_rect.top) {
            const bool prev_white = !drawn(y - 1);
            bool same = white ? prev_white : !prev_white && std::memcmp(source(y), source(y - 1), n) == 0;
            if (same) {
                out[0] = 2;
                std::memset(out + 1, 0, n);
                return;
            }
        }
        out[0] = 1;
        if (white) {
            std::memset(out + 1, 0, n);
            out[1] = out[2] = out[3] = 0xFF;
            return;
        }
        const uint8_t* s = source(y);
        uint8_t* o = out + 1;
        uint8_t r0 = 0, g0 = 0, b0 = 0;
        for (int32_t x = 0; x < m_width; ++x, s += 3, o += 3) {
            const uint8_t b = s[0], g = s[1], r = s[2];
            o[0] = uint8_t(r - r0);
            o[1] = uint8_t(g - g0);
            o[2] = uint8_t(b - b0);
            r0 = r, g0 = g, b0 = b;
        }
    }

    const gdi::Surface& m_page;
    gdi::IRect m_rect;
    int32_t m_width;
    size_t m_row_bytes;
    int32_t m_drawn_top, m_drawn_bottom;
    int32_t m_strips;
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

EncodeResult encode_page(const gdi::Surface& page, const gdi::IRect& rect, const gdi::IRect& drawn,
                         const EmitBytes& emit, const KeepGoing& keep_going) {
    StripEncoder encoder(page, rect, drawn);
    const int32_t count = encoder.strips();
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
        std::vector<uint8_t> filtered, scratch;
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
                encoder.encode(index, deflater.zs, filtered, scratch, done);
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
    static const uint8_t kHeader[2] = {0x78, 0x01};  // deflate, 32 KB window, fastest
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
