// The one lossless encoding of a page's pixels that every driver writes: a rectangle of the
// page as 8-bit RGB rows, each behind a PNG filter-type byte, in one zlib stream.  That is
// the data of a PNG image (IDAT) and of a PDF or PostScript image whose FlateDecode filter
// has the PNG predictors (/Predictor 15), so a page is compressed exactly once whichever
// driver prints it.
//
// Filters: a row that repeats the row above is Up (all zeros after the type byte), any
// other row Sub (each sample less the one three bytes left).  Deflate runs at zlib level 1
// on strips of kStripRows rows, each strip on its own (raw deflate ending in a sync flush,
// the last one finished), on up to kMaxThreads cores for a large page; the strips join into
// one valid zlib stream (header, the strips in order, the combined Adler-32).  A page with
// at most kSerialBytes of rows to deflate is encoded on the calling thread alone: starting
// threads would cost it more than they save.
//
// Rows outside `drawn` are white paper and are not read (the page there may not even be
// in memory): the drivers encode only the drawn part of a page, the PNG driver all of it,
// and its white strips are deflated once per page and reused.  A run of rows that repeat
// the row above (all zeros once filtered) is written as a deflate block of our own, a
// literal and distance-one copies each, instead of being searched for matches.
//
// The page comes as a PageContent: its pixels, or white paper with the pictures the page
// kept instead of drawing them (print_job.h), whose rows are made here as they are encoded;
// rows that read the same source row of every picture are known to repeat without being made,
// and the rows of pictures stretched through a column map are taken as runs of pixels, which
// are filtered, compared, checksummed and written as runs without the row being made.
//
// The calling thread writes the strips out in order (emit) and asks `keep_going` at least
// every kPollInterval while others deflate, so a job can be cancelled in the middle of a
// large page; then, or when emit fails, the workers stop after their current strip.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "gdi/region.h"
#include "gdi/rop.h"
#include "gdi/surface.h"

namespace win16::printer {

// A picture a page holds instead of its pixels: `source` (24-bit, no combine) put with
// SRCCOPY onto `area`, where nothing else was drawn.  The source points into the page's copies.
struct KeptPicture {
    gdi::IRect area;
    gdi::Source source;
};

// `length` pixels of one colour (blue, green, red).
struct PixelRun {
    int32_t length = 0;
    uint8_t bgr[3] = {};
    bool operator==(const PixelRun&) const = default;
};

// A finished page as the encoder reads it (24-bit rows, blue-green-red): its pixels, or
// white paper with pictures that do not overlap.
class PageContent {
public:
    explicit PageContent(const gdi::Surface& pixels)
        : m_pixels(&pixels), m_width(pixels.width), m_height(pixels.height) {}
    PageContent(int32_t width, int32_t height, std::vector<KeptPicture> pictures);

    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    // Columns [x0, x1) of row y: a pointer into the pixels, or `buffer` (3 (x1 - x0) bytes)
    // filled with the row.
    const uint8_t* row(int32_t y, int32_t x0, int32_t x1, uint8_t* buffer) const;
    // Columns [x0, x1) of row y as runs of pixels, each run of another colour than the one
    // before, without making the row: possible for white paper and the pictures stretched
    // through a column map (a picture's columns then repeat its source pixels), where a
    // row is far fewer runs than pixels.  False (and `out` unusable) for any other row.
    bool pixel_runs(int32_t y, int32_t x0, int32_t x1, std::vector<PixelRun>& out) const;
    // True when row y is sure to equal row y - 1 over [x0, x1) without either being made:
    // every picture there covers both or neither and reads one source row for both.
    bool repeats(int32_t y, int32_t x0, int32_t x1) const;

private:
    // A picture's columns, from the left of its area, as runs that read one source column.
    struct ColumnRun {
        int32_t column, length;
    };

    const gdi::Surface* m_pixels = nullptr;
    int32_t m_width, m_height;
    std::vector<KeptPicture> m_pictures;
    std::vector<std::vector<ColumnRun>> m_column_runs;  // per picture; empty without a column map
};

inline constexpr int32_t kStripRows = 32;
inline constexpr unsigned kMaxThreads = 8;
inline constexpr std::chrono::milliseconds kPollInterval{20};
inline constexpr size_t kSerialBytes = size_t(1) << 20;

enum class EncodeResult { Done, Cancelled, EmitFailed, OutOfMemory };

// Emits the next bytes of the zlib stream; false stops the encoding.
using EmitBytes = std::function<bool(const uint8_t* data, size_t size)>;
using KeepGoing = std::function<bool()>;

// Encodes `rect` of `page` into one zlib stream.  `rect` must lie inside the page and not
// be empty.
EncodeResult encode_page(const PageContent& page, const gdi::IRect& rect, const gdi::IRect& drawn,
                         const EmitBytes& emit, const KeepGoing& keep_going);

}  // namespace win16::printer
