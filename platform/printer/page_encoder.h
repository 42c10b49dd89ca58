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
// one valid zlib stream (header, the strips in order, the combined Adler-32).
//
// Rows outside `drawn` are white paper and are not read (the page there may not even be
// in memory): the drivers encode only the drawn part of a page, the PNG driver all of it,
// and its white strips are deflated once per page and reused.
//
// The calling thread writes the strips out in order (emit) and asks `keep_going` at least
// every kPollInterval while others deflate, so a job can be cancelled in the middle of a
// large page; then, or when emit fails, the workers stop after their current strip.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "gdi/region.h"
#include "gdi/surface.h"

namespace win16::printer {

inline constexpr int32_t kStripRows = 32;
inline constexpr unsigned kMaxThreads = 8;
inline constexpr std::chrono::milliseconds kPollInterval{20};

enum class EncodeResult { Done, Cancelled, EmitFailed, OutOfMemory };

// Emits the next bytes of the zlib stream; false stops the encoding.
using EmitBytes = std::function<bool(const uint8_t* data, size_t size)>;
using KeepGoing = std::function<bool()>;

// Encodes `rect` of `page` (24-bit, blue-green-red) into one zlib stream.  `rect` must lie
// inside the page and not be empty.
EncodeResult encode_page(const gdi::Surface& page, const gdi::IRect& rect, const gdi::IRect& drawn,
                         const EmitBytes& emit, const KeepGoing& keep_going);

}  // namespace win16::printer
