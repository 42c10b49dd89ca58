// The one PNG encoder of the platform and its tools: 8-bit RGB pictures, written row by row
// through libpng to any sink (a file, a buffer, a replacement file), and the PNG container
// alone for image data compressed elsewhere (the printer's page encoding).
//
// Start reading at RgbPngWriter.  Nothing here knows the API: a sink takes bytes and says
// whether it kept them; the first refusal fails the picture.  Only 8-bit RGB, no
// interlacing, no ancillary chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace win16::png {

// Takes `size` bytes; false when it could not keep them.
using Sink = std::function<bool(const uint8_t* data, size_t size)>;

enum class Compression {
    Default,  // libpng's own choice of level and filters
    Fastest,  // deflate level 1 with the Sub filter: for pictures that are read back, not kept
};

class RgbPngWriter {
public:
    // Writes the signature and header of a `width` x `height` picture to `sink`; ok() is
    // false when the sizes are out of range or the sink refused.
    RgbPngWriter(uint32_t width, uint32_t height, Sink sink, Compression compression = Compression::Default);
    ~RgbPngWriter();
    RgbPngWriter(const RgbPngWriter&) = delete;
    RgbPngWriter& operator=(const RgbPngWriter&) = delete;

    bool ok() const;
    // One row, top first: width * 3 bytes of R, G, B.
    bool write_row(const uint8_t* rgb);
    // Ends the picture after its last row; false when a row is missing or a write failed.
    bool finish();

    struct State;  // libpng's structures and the sink (png_writer.cpp)

private:
    std::unique_ptr<State> m_state;
};

// A whole picture of 0x00RRGGBB pixels, top row first, into `out`.
bool encode_rgb32(const uint32_t* pixels, uint32_t width, uint32_t height, std::vector<uint8_t>& out);

// The container for image data compressed elsewhere: the signature and the header of an
// 8-bit RGB picture, then chunks (IDAT with the zlib stream, IEND), each with its CRC.
bool write_rgb_header(const Sink& sink, uint32_t width, uint32_t height);
bool write_chunk(const Sink& sink, const char (&type)[5], const uint8_t* data, size_t size);

}  // namespace win16::png
