// Run-length codecs of the DIB format: BI_RLE8 and BI_RLE4.
//
// Pure pixel code: no handles; the encoders take scratch space of their own and split a
// large picture into strips of lines encoded on several threads.  The decoders write the
// uncompressed DIB form of the same depth (RLE8: one byte a pixel; RLE4: two pixels a byte,
// high nibble first), `height` rows of `stride` bytes, row 0 being the bottom scan line as
// in the file.  The caller zero-fills `dst` first; what a stream does not reach stays index 0.
//
// Decoding rules (the stream format: pairs of count/value bytes; a 0 count escapes to
// 0 = end of line, 1 = end of bitmap, 2 = delta (dx, dy), n >= 3 = an absolute run of n
// pixels padded to a 16-bit boundary):
//   - every byte is checked against the data before it is read, and every pixel against
//     the bitmap before it is written;
//   - a run or absolute block that passes the end of its line is clipped there: the pixels
//     beyond are dropped, never wrapped to the next line (encoders in use rely on this);
//   - a delta that leaves the image stops decoding (DeltaOutside); a stream that ends
//     before its end-of-bitmap stops decoding (Truncated); rows above the last reached
//     keep index 0;
//   - a delta may move to the column just past the line's end (x == width; later pixels of
//     that line are dropped), but not beyond it, nor onto or above the row past the top;
//   - an absolute run cut short by the end of the data writes the pixels it has, then
//     Truncated;
//   - an end of line on the last row, or more rows than the bitmap has, stop at the top:
//     the bitmap is complete (Ok), whatever follows in the stream;
//   - the work is bounded by the stream length plus the bitmap size, never by a count the
//     stream merely claims.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace win16::rle {

enum class DecodeStatus {
    Ok,            // reached its end-of-bitmap
    Truncated,     // the data ended before end-of-bitmap
    DeltaOutside,  // a delta pointed outside the bitmap
};

DecodeStatus decode_rle8(std::span<const uint8_t> src, uint8_t* dst, uint32_t width, uint32_t height, size_t stride);
DecodeStatus decode_rle4(std::span<const uint8_t> src, uint8_t* dst, uint32_t width, uint32_t height, size_t stride);

// Every way this processor can run each decoder, the one decode_rle8/decode_rle4 take
// first; each follows the rules above to the same pixels (the tests compare them).
using Decoder = DecodeStatus (*)(std::span<const uint8_t>, uint8_t*, uint32_t, uint32_t, size_t);
std::span<const Decoder> rle8_decoders();
std::span<const Decoder> rle4_decoders();

// Encoders: the uncompressed rows of `src` (layout as above) become a complete stream,
// ending with end-of-bitmap, appended to `out`.  Each line is written as its smallest
// encoding of encoded and absolute runs: no valid encoding of the line is shorter
// (tests/gdi/rle_reference.h finds the same size by a plain search).  Lines are separated by
// end of line, and the last is followed by end of bitmap alone.  No deltas and
// no early ends of line: every pixel is written, so a reader that does not zero its bitmap
// first still gets the image.  Padding bits of `src` rows are never read into the stream.
void encode_rle8(const uint8_t* src, uint32_t width, uint32_t height, size_t stride, std::vector<uint8_t>& out);
void encode_rle4(const uint8_t* src, uint32_t width, uint32_t height, size_t stride, std::vector<uint8_t>& out);

}  // namespace win16::rle
