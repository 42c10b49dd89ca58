// dibtool check (see check.h).  Each file gets three answers:
//   - the verdict: the viewer's load sequence run through the engine itself (open, header and
//     colour table, palette, the whole DIB when the viewer holds it, the device bitmap), so
//     "loads" means exactly that the viewer would open it now;
//   - the rule: the file's header read here byte by byte by the engine's reading rules, in the
//     order the engine applies them, which names the rule that gives the verdict and the
//     header fields it looks at.  Where the engine ends otherwise than those rules say (the
//     heap is exhausted), the stage the engine stopped at and its message are the rule;
//   - the differences: what in the file leaves room for another reading, and how this engine
//     and other common readers of the format part there (bits offsets into the header,
//     colour tables longer or shorter than the count, biSizeImage below the bits' size, RLE
//     runs past a line's end, truncated bits).
// The header and an RLE stream are read with dibtool's own bounded reader (file_bytes.h),
// an RLE stream a block at a time, so a check holds no more than the engine's load does.
// Start reading at command_check.
#include "check.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "file_bytes.h"
#include "viewer/dib.h"
#include "viewer_load.h"

namespace dibtool {
namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kCoreSize = 12;
constexpr uint32_t kInfoSize = 40;
constexpr uint32_t kMaxColours = 16383;    // n x 4 still fits a 16-bit size
constexpr int32_t kMaxBitmapSide = 32767;  // the device bitmap's largest width and height
constexpr size_t kMaxPath = OFS_MAXPATHNAME - 1;

// Where the engine stopped, in the order of the viewer's load.
enum class Stage { Open, Header, Palette, Whole, Bitmap, Loaded };

const char* stage_name(Stage stage) {
    switch (stage) {
        case Stage::Open: return "open";
        case Stage::Header: return "header";
        case Stage::Palette: return "palette";
        case Stage::Whole: return "bits";
        case Stage::Bitmap: return "bitmap";
        case Stage::Loaded: return "loaded";
    }
    return "";
}

const char* header_name(uint32_t size) {
    switch (size) {
        case 12: return "BITMAPCOREHEADER";
        case 16: return "OS/2 2.x short header";
        case 40: return "BITMAPINFOHEADER";
        case 52: return "BITMAPV2INFOHEADER";
        case 56: return "BITMAPV3INFOHEADER";
        case 64: return "OS/2 2.x BITMAPINFOHEADER2";
        case 108: return "BITMAPV4HEADER";
        case 124: return "BITMAPV5HEADER";
        default: return "no known header";
    }
}

const char* compression_name(uint32_t compression) {
    switch (compression) {
        case 0: return "BI_RGB";
        case 1: return "BI_RLE8";
        case 2: return "BI_RLE4";
        case 3: return "BI_BITFIELDS";
        case 4: return "BI_JPEG";
        case 5: return "BI_PNG";
        case 6: return "BI_ALPHABITFIELDS";
        default: return "unknown";
    }
}

std::string num(uint64_t v) { return std::to_string(v); }
std::string num(int64_t v) { return std::to_string(v); }

// The file's first bytes as the engine's reader takes them (ReadDibBitmapInfo).
struct Header {
    uint64_t file_size = 0;
    bool file_header = false;
    char type[3] = "";  // the first two bytes, when printable
    uint32_t off_bits = 0;
    uint32_t dib_at = 0;  // 14 with a file header, else 0
    bool has_size = false;
    uint32_t size = 0;      // the DIB header's size field
    bool readable = false;  // the 40 bytes the engine reads at dib_at are there
    bool core = false;
    int32_t width = 0, height = 0;
    uint16_t bits = 0;
    uint32_t compression = 0, size_image = 0, clr_used = 0;
    uint32_t colours = 0;  // DibNumColors: the table's entries as the engine counts them
    uint32_t entry = 4;    // bytes a colour-table entry
    // Worked out once the size rules pass.
    bool sized = false;
    uint32_t image = 0;       // the scan lines' bytes
    uint64_t header_end = 0;  // file offsets
    uint64_t table_end = 0;
    uint64_t bits_at = 0;
};

Header read_header(const FileBytes& file, bool& io_ok) {
    Header h;
    h.file_size = file.size();
    const std::vector<uint8_t> head = file.read(0, kFileHeaderSize + kInfoSize, io_ok);
    if (head.size() < kFileHeaderSize) return h;
    h.file_header = head[0] == 'B' && head[1] == 'M';
    if (head[0] >= 'A' && head[0] <= 'Z' && head[1] >= 'A' && head[1] <= 'Z') {
        h.type[0] = char(head[0]);
        h.type[1] = char(head[1]);
    }
    if (h.file_header) {
        h.off_bits = le32(head, 10);
        h.dib_at = kFileHeaderSize;
    }
    if (head.size() >= h.dib_at + 4) {
        h.has_size = true;
        h.size = le32(head, h.dib_at);
    }
    if (head.size() < h.dib_at + kInfoSize) return h;
    h.readable = true;
    const size_t at = h.dib_at;
    if (h.size == kCoreSize) {
        h.core = true;
        h.entry = 3;
        h.width = int16_t(le16(head, at + 4));
        h.height = int16_t(le16(head, at + 6));
        h.bits = le16(head, at + 10);
    } else {
        h.width = int32_t(le32(head, at + 4));
        h.height = int32_t(le32(head, at + 8));
        h.bits = le16(head, at + 14);
        h.compression = le32(head, at + 16);
        h.size_image = le32(head, at + 20);
        h.clr_used = le32(head, at + 32);
    }
    const uint32_t by_bits = h.bits == 1 ? 2 : h.bits == 4 ? 16 : h.bits == 8 ? 256 : 0;
    h.colours = !h.core && h.clr_used != 0 ? (h.clr_used & 0xFFFF) : by_bits;
    return h;
}

// The header fields the rules look at, as far as the file holds them.
std::vector<std::pair<const char*, int64_t>> header_fields(const Header& h) {
    std::vector<std::pair<const char*, int64_t>> f;
    f.emplace_back("file_size", int64_t(h.file_size));
    if (h.file_header) f.emplace_back("bfOffBits", h.off_bits);
    if (h.has_size) f.emplace_back(h.core ? "bcSize" : "biSize", h.size);
    if (!h.readable || (h.size != kCoreSize && h.size != kInfoSize)) return f;
    f.emplace_back(h.core ? "bcWidth" : "biWidth", h.width);
    f.emplace_back(h.core ? "bcHeight" : "biHeight", h.height);
    f.emplace_back(h.core ? "bcBitCount" : "biBitCount", h.bits);
    if (!h.core) {
        f.emplace_back("biCompression", h.compression);
        f.emplace_back("biSizeImage", h.size_image);
        f.emplace_back("biClrUsed", h.clr_used);
    }
    f.emplace_back("colours", h.colours);
    if (h.sized) f.emplace_back("bits_offset", int64_t(h.bits_at));
    return f;
}

// The form, if any, that writers of today produce, other readers open and this engine
// refuses, and that dibtool convert --legacy turns into one it reads.
std::string modern_form(const Header& h) {
    // The compressions the converter decodes: in an OS/2 2.x header 3 and 4 are Huffman and
    // RLE24, and JPEG or PNG bits are not converted.
    const bool os2 = h.size == 16 || h.size == 64;
    const uint32_t c = h.size == 16 ? 0 : h.compression;
    if (!(c <= 2 || (!os2 && (c == 3 || c == 6)))) return "";
    switch (h.size) {
        case 16:
        case 52:
        case 56:
        case 64:
        case 108:
        case 124: return header_name(h.size);
        case 40: break;
        default: return "";
    }
    if (h.height < 0 && c != 1 && c != 2) return "top-down rows";
    if (c == 3 || c == 6) return std::string(compression_name(c)) + " pixels";
    if (c == 0 && (h.bits == 16 || h.bits == 32 || h.bits == 2)) return num(uint64_t(h.bits)) + "-bit pixels";
    return "";
}

struct Prediction {
    Stage stage = Stage::Loaded;
    std::string rule;
};

// The engine's rules in the order it applies them; fills in the layout once the sizes pass.
Prediction predict(Header& h, bool memory_dibs) {
    const auto stop = [](Stage stage, std::string rule) { return Prediction{stage, std::move(rule)}; };
    if (h.file_size < kFileHeaderSize) {
        return stop(Stage::Header,
                    "the file holds " + num(h.file_size) + " bytes, fewer than the 14 the engine reads first");
    }
    // The other OS/2 file types that share the bitmap's file header.
    std::string at = h.file_header ? "after the file header" : "at the start (no \"BM\" file header)";
    for (const char* os2 : {"BA", "CI", "CP", "IC", "PT"}) {
        if (std::strcmp(h.type, os2) == 0) {
            at = std::string("at the start (the file begins \"") + os2 + "\", an OS/2 " +
                 (os2[0] == 'B'   ? "bitmap array"
                  : os2[0] == 'P' ? "pointer"
                                  : "icon") +
                 " file, not \"BM\")";
        }
    }
    if (!h.readable) {
        return stop(Stage::Header, "only " + num(h.file_size - h.dib_at) + " bytes lie " + at +
                                       ", fewer than the 40 the engine reads as the DIB header");
    }
    if (h.size != kCoreSize && h.size != kInfoSize) {
        std::string rule = "header size " + num(uint64_t(h.size)) + " (" + header_name(h.size) + ") " + at +
                           ": the engine reads only the 12-byte BITMAPCOREHEADER and the 40-byte BITMAPINFOHEADER";
        return stop(Stage::Header, rule);
    }
    const char* w = h.core ? "bcWidth" : "biWidth";
    const char* ht = h.core ? "bcHeight" : "biHeight";
    const char* bc = h.core ? "bcBitCount" : "biBitCount";
    if (!h.core && h.clr_used > 0xFFFF) {
        return stop(Stage::Header, "biClrUsed " + num(uint64_t(h.clr_used)) + " is beyond 16-bit colour counts");
    }
    if (h.colours > kMaxColours) {
        return stop(Stage::Header, "a colour table of " + num(uint64_t(h.colours)) +
                                       " entries does not fit 16-bit sizes (at most 16383)");
    }
    if (h.width <= 0) {
        return stop(Stage::Header, std::string(w) + " " + num(int64_t(h.width)) + " is not a positive width");
    }
    if (h.height < 0) {
        return stop(Stage::Header, std::string(ht) + " " + num(int64_t(h.height)) +
                                       ": rows stored top-down are not read, only bottom-up rows of positive height");
    }
    if (h.height == 0) return stop(Stage::Header, std::string(ht) + " 0: an empty picture is not read");
    if (h.bits == 0) return stop(Stage::Header, std::string(bc) + " 0: no scan-line size");
    const uint64_t line = ((uint64_t(h.width) * h.bits + 31) / 32) * 4;
    if (line * uint64_t(h.height) > 0xFFFFFFFFu) {
        return stop(Stage::Header,
                    "the scan lines take " + num(line * uint64_t(h.height)) + " bytes, more than 32-bit sizes hold");
    }
    h.image = uint32_t(line * uint64_t(h.height));
    h.header_end = uint64_t(h.dib_at) + h.size;
    h.table_end = h.header_end + uint64_t(h.colours) * h.entry;
    h.bits_at = h.off_bits != 0 ? h.off_bits : h.table_end;
    h.sized = true;
    if (h.off_bits > 0x7FFFFFFF) {
        return stop(Stage::Header, "bfOffBits " + num(uint64_t(h.off_bits)) + " lies beyond 32-bit file offsets");
    }

    const uint32_t entries = h.colours > 0 ? h.colours : (h.bits == 24 ? 256 : 0);
    if (entries == 0) {
        return stop(Stage::Palette, std::string(bc) + " " + num(uint64_t(h.bits)) + " with no colour table" +
                                        (h.core ? "" : " (biClrUsed 0)") +
                                        ": the engine builds a palette only from a colour table, or the colour "
                                        "cube for 24 bits");
    }
    if (4 + uint64_t(entries) * 4 > 0xFFFF) {
        return stop(Stage::Palette,
                    "a palette of " + num(uint64_t(entries)) + " entries does not fit the local heap's 16-bit sizes");
    }

    const bool rle = h.compression == 1 || h.compression == 2;
    if (memory_dibs) {
        if (h.bits != 1 && h.bits != 4 && h.bits != 8 && h.bits != 24) {
            return stop(Stage::Bitmap, std::string(bc) + " " + num(uint64_t(h.bits)) +
                                           ": device bitmaps are made from 1, 4, 8 and 24 bits a pixel");
        }
        if (h.width > kMaxBitmapSide || h.height > kMaxBitmapSide) {
            return stop(Stage::Bitmap, std::string(h.width > kMaxBitmapSide ? w : ht) + " " +
                                           num(int64_t(std::max(h.width, h.height))) +
                                           " is more than the 32767 pixels a device bitmap has");
        }
        if (h.compression > 2 || (h.compression == 1 && h.bits != 8) || (h.compression == 2 && h.bits != 4)) {
            return stop(Stage::Bitmap, "biCompression " + num(uint64_t(h.compression)) + " (" +
                                           compression_name(h.compression) + ") with " + num(uint64_t(h.bits)) +
                                           " bits: the engine decodes BI_RGB, BI_RLE8 with 8 bits and BI_RLE4 "
                                           "with 4 bits");
        }
    }
    std::string rule = std::string(header_name(h.size)) + (h.core ? " (read as BITMAPINFOHEADER)" : "") + ", " +
                       num(int64_t(h.width)) + " x " + num(int64_t(h.height)) + ", " + num(uint64_t(h.bits)) +
                       (h.bits == 1 ? " bit, " : " bits, ") + compression_name(h.compression) + ", " +
                       num(uint64_t(h.colours)) + " colours: within the engine's reading rules";
    if (!memory_dibs && !rle) rule += " (the viewer draws it from the file, so bits it cannot draw fail only then)";
    return {Stage::Loaded, rule};
}

// ---------------------------------------------------------------------------------------
// RLE streams, walked as the platform's decoder walks them (gdi/rle.h) without writing
// pixels: a run or absolute block that passes the end of its line is clipped there; a delta
// that leaves the picture, or the end of the data, stops it.

class StreamBytes {
public:
    StreamBytes(const FileBytes& file, uint64_t at, uint64_t length) : m_file(file), m_at(at), m_left(length) {}
    bool get(uint8_t& v) {
        if (m_pos == m_block.size() && !refill()) return false;
        v = m_block[m_pos++];
        return true;
    }
    bool skip(size_t n) {
        for (uint8_t v; n > 0; --n) {
            if (!get(v)) return false;
        }
        return true;
    }
    bool io_ok() const { return m_ok; }

private:
    bool refill() {
        if (m_left == 0) return false;
        const size_t want = size_t(std::min<uint64_t>(m_left, 1 << 16));
        m_block = m_file.read(m_at, want, m_ok);
        m_pos = 0;
        if (m_block.empty()) {
            m_left = 0;
            return false;
        }
        m_at += m_block.size();
        m_left -= m_block.size();
        return true;
    }
    const FileBytes& m_file;
    uint64_t m_at, m_left;
    std::vector<uint8_t> m_block;
    size_t m_pos = 0;
    bool m_ok = true;
};

struct RleWalk {
    enum class End { EndOfBitmap, AllRows, Truncated, DeltaOutside } end = End::Truncated;
    uint64_t past_end = 0;  // runs and absolute blocks clipped at the line's end
    uint32_t first_row = 0, first_column = 0;
    uint32_t row = 0;        // the row (from the bottom) where the walk ended
    bool unwritten = false;  // a delta, an early end of line or of bitmap skipped pixels
    uint64_t beyond = 0;     // pixels written with an index past the colour table
    uint32_t beyond_row = 0, beyond_column = 0;
    bool io_ok = true;
};

// `entries`: the colour-table entries the pixels may index.
RleWalk walk_rle(StreamBytes in, bool four_bit, uint32_t width, uint32_t height, uint32_t entries) {
    RleWalk walk;
    uint32_t x = 0, y = 0;
    // A pixel at column `at` of the current row gets `index` (dropped past the line's end).
    const auto written = [&](uint64_t at, uint32_t index) {
        if (at >= width || index < entries) return;
        if (walk.beyond++ == 0) {
            walk.beyond_row = y;
            walk.beyond_column = uint32_t(at);
        }
    };
    const auto clipped = [&](uint32_t count) {
        if (uint64_t(x) + count <= width) return;
        if (walk.past_end++ == 0) {
            walk.first_row = y;
            walk.first_column = x;
        }
    };
    walk.end = RleWalk::End::AllRows;
    while (y < height) {
        uint8_t count, value;
        if (!in.get(count) || !in.get(value)) {
            walk.end = RleWalk::End::Truncated;
            break;
        }
        if (count != 0) {
            clipped(count);
            const uint32_t n = x < width ? std::min<uint32_t>(count, width - x) : 0;
            const uint32_t highest = four_bit ? uint32_t(std::max(value >> 4, value & 15)) : value;
            for (uint32_t k = 0; k < n && highest >= entries; ++k) {
                written(uint64_t(x) + k, four_bit ? ((k & 1) ? value & 15 : value >> 4) : value);
            }
            x = uint32_t(std::min<uint64_t>(uint64_t(x) + count, width));
            continue;
        }
        if (value == 0) {
            if (x < width) walk.unwritten = true;
            x = 0;
            ++y;
        } else if (value == 1) {
            if (x < width || y + 1 < height) walk.unwritten = true;
            walk.end = RleWalk::End::EndOfBitmap;
            break;
        } else if (value == 2) {
            uint8_t dx, dy;
            if (!in.get(dx) || !in.get(dy)) {
                walk.end = RleWalk::End::Truncated;
                break;
            }
            if (uint64_t(x) + dx > width || uint64_t(y) + dy >= height) {
                walk.end = RleWalk::End::DeltaOutside;
                break;
            }
            if (dx != 0 || dy != 0) walk.unwritten = true;
            x += dx;
            y += dy;
        } else {
            const size_t bytes = four_bit ? (size_t(value) + 1) / 2 : value;
            clipped(value);
            bool cut = false;
            for (size_t b = 0; b < bytes && !cut; ++b) {
                uint8_t v;
                if (!in.get(v)) {
                    cut = true;
                } else if (four_bit) {
                    written(uint64_t(x) + 2 * b, v >> 4);
                    if (2 * b + 1 < value) written(uint64_t(x) + 2 * b + 1, v & 15);
                } else {
                    written(uint64_t(x) + b, v);
                }
            }
            if (cut || !in.skip(bytes & 1)) {
                walk.end = RleWalk::End::Truncated;
                break;
            }
            x = uint32_t(std::min<uint64_t>(uint64_t(x) + value, width));
        }
    }
    walk.row = y;
    walk.io_ok = in.io_ok();
    return walk;
}

// ---------------------------------------------------------------------------------------
// Differences

struct Difference {
    const char* kind;
    std::string detail;
};

void find_differences(const Header& h, const FileBytes& file, std::vector<Difference>& out, bool& io_ok) {
    if (!h.sized) return;
    const std::string n = num(uint64_t(h.colours));
    if (h.file_header && h.off_bits != 0) {
        const uint64_t off = h.off_bits;
        if (off < h.header_end) {
            out.push_back({"off_bits_in_header",
                           "bfOffBits " + num(off) + " points into the DIB header, which runs to offset " +
                               num(h.header_end) + ": the engine takes the bits from offset " + num(off) +
                               ", header bytes among them; readers that take the bits right after the colour "
                               "table, or refuse such a file, show other pixels"});
        } else if (off < h.table_end) {
            const uint64_t room = (off - h.header_end) / h.entry;
            out.push_back(
                {"table_short", "the header counts " + n + " colour-table entries but bfOffBits " + num(off) +
                                    " leaves room for " + num(room) + ": the engine reads all " + n +
                                    ", the last of them from the bits; readers that size the table by bfOffBits "
                                    "build a palette of " +
                                    num(room) + " colours"});
        } else if (h.bits <= 8 && (off - h.header_end) / h.entry > h.colours) {
            const uint64_t room = (off - h.header_end) / h.entry;
            out.push_back(
                {"table_long", "bfOffBits " + num(off) + " leaves room for " + num(room) +
                                   " colour-table entries, the header counts " + n + ": the engine uses " + n +
                                   " and skips the rest; readers that size the table by bfOffBits build a palette "
                                   "of " +
                                   num(room) + " colours"});
        }
    }
    if (!h.core && h.bits <= 8 && h.bits > 0 && h.clr_used > (1u << h.bits)) {
        const std::string most = num(uint64_t(1) << h.bits);
        out.push_back({"table_long", "biClrUsed " + num(uint64_t(h.clr_used)) + " is more than " +
                                         num(uint64_t(h.bits)) + " bits can index (" + most +
                                         "): the engine's palette takes all " + n +
                                         " entries; readers that cap the table at " + most +
                                         " build a smaller palette, and those that take the bits right after "
                                         "the table look for them elsewhere"});
    }

    const uint64_t available = h.file_size > h.bits_at ? h.file_size - h.bits_at : 0;
    // The entries the graphics calls give the pixels: the count, but no more than the bits
    // can index; a pixel past them takes the first colour.
    const uint32_t full = h.bits <= 8 ? (1u << h.bits) : 0;
    const uint32_t entries = std::min(h.colours, full);
    const auto beyond_table = [&](uint64_t count, uint32_t row, uint32_t column) {
        out.push_back({"index_beyond_table",
                       num(count) + " pixel" + (count == 1 ? "" : "s") + " index past the " + num(uint64_t(entries)) +
                           " colour-table entries (the first on row " + num(uint64_t(row)) +
                           " from the bottom, at column " + num(uint64_t(column)) +
                           "): the engine shows them in the table's first colour; readers that show black, or "
                           "refuse the file, differ"});
    };
    if (h.compression == 0 && (h.bits == 1 || h.bits == 4 || h.bits == 8) && entries < full) {
        // The rows the file holds, a block at a time.
        const uint64_t line = h.image / uint32_t(h.height);
        const uint64_t rows = std::min<uint64_t>(uint32_t(h.height), available / line);
        const uint64_t band = std::max<uint64_t>(1, (1 << 20) / line);
        uint64_t count = 0;
        uint32_t first_row = 0, first_column = 0;
        for (uint64_t r = 0; r < rows; r += band) {
            const uint64_t n = std::min(band, rows - r);
            const std::vector<uint8_t> data = file.read(h.bits_at + r * line, size_t(n * line), io_ok);
            for (uint64_t k = 0; k < n && (k + 1) * line <= data.size(); ++k) {
                const uint8_t* row = data.data() + k * line;
                for (uint32_t x = 0; x < uint32_t(h.width); ++x) {
                    const uint32_t per_byte = 8 / h.bits;
                    const unsigned shift = unsigned(8 - h.bits * (x % per_byte + 1));
                    if (((row[x / per_byte] >> shift) & (full - 1)) < entries) continue;
                    if (count++ == 0) first_row = uint32_t(r + k), first_column = x;
                }
            }
        }
        if (count > 0) beyond_table(count, first_row, first_column);
    }
    const bool rle = (h.compression == 1 && h.bits == 8) || (h.compression == 2 && h.bits == 4);
    if (h.compression == 0) {
        if (h.size_image != 0 && h.size_image < h.image) {
            out.push_back({"size_image_short", "biSizeImage " + num(uint64_t(h.size_image)) + " is smaller than the " +
                                                   num(uint64_t(h.image)) +
                                                   " bytes the scan lines take: the engine reads all " +
                                                   num(uint64_t(h.image)) +
                                                   "; readers that trust biSizeImage stop short or refuse "
                                                   "the file"});
        }
        if (h.size_image > h.image && h.size_image > available) {
            out.push_back(
                {"size_image_long", "biSizeImage " + num(uint64_t(h.size_image)) + " is more than the " +
                                        num(uint64_t(h.image)) +
                                        " bytes the scan lines take and than the file holds: "
                                        "the engine reads the scan lines; readers that trust biSizeImage find the file "
                                        "short and refuse it"});
        }
        if (available < h.image) {
            const uint64_t line = h.image / uint32_t(h.height);
            out.push_back(
                {"truncated", "the file ends " + num(available) + " bytes into the " + num(uint64_t(h.image)) +
                                  " bytes of bits (" + num(uint64_t(h.height) - available / line) + " of " +
                                  num(int64_t(h.height)) +
                                  " rows incomplete): the engine reads the missing pixels "
                                  "as index 0; readers that refuse short files, or leave the rest transparent or "
                                  "black, differ"});
        }
    } else if (rle) {
        // The engine reads biSizeImage bytes of stream; a header that gives 0 gets the
        // uncompressed size reserved and read.
        const uint64_t length = h.size_image != 0 ? h.size_image : h.image;
        const uint64_t present = std::min(length, available);
        if (present < length) {
            out.push_back({"truncated", "the file ends " + num(present) + " bytes into the " + num(length) +
                                            "-byte RLE stream biSizeImage gives: the engine decodes what is "
                                            "there and leaves the rest index 0"});
        }
        const RleWalk walk = walk_rle(StreamBytes(file, h.bits_at, present), h.bits == 4, uint32_t(h.width),
                                      uint32_t(h.height), entries);
        io_ok = io_ok && walk.io_ok;
        if (walk.past_end > 0) {
            out.push_back({"rle_past_line_end",
                           num(walk.past_end) + " run" + (walk.past_end == 1 ? "" : "s") +
                               " pass the end of their line (the first on row " + num(uint64_t(walk.first_row)) +
                               " from the bottom, at column " + num(uint64_t(walk.first_column)) +
                               "): the engine drops the pixels beyond the line's end; readers that wrap them onto "
                               "the next line, or refuse the stream, show other pixels"});
        }
        if (walk.beyond > 0) beyond_table(walk.beyond, walk.beyond_row, walk.beyond_column);
        if (walk.unwritten) {
            out.push_back({"rle_unwritten",
                           "the stream leaves pixels unwritten (deltas, or an end of line or of bitmap "
                           "before the picture is full): the engine gives them index 0, the first colour; "
                           "readers that make them transparent or the background colour show otherwise"});
        }
        if (walk.end == RleWalk::End::DeltaOutside) {
            out.push_back({"rle_delta_outside",
                           "a delta on row " + num(uint64_t(walk.row)) +
                               " moves outside the picture: the engine stops decoding there and the rest stays "
                               "index 0; readers that refuse the stream, or clip the move, differ"});
        } else if (walk.end == RleWalk::End::Truncated) {
            out.push_back({"truncated", "the RLE stream ends without its end-of-bitmap, on row " +
                                            num(uint64_t(walk.row)) + " of " + num(int64_t(h.height)) +
                                            ": the rows it does not reach stay index 0 here; readers that "
                                            "refuse an unterminated stream differ"});
        }
    }
}

// ---------------------------------------------------------------------------------------
// The engine's verdict: the viewer's load (InitDIB) step by step.

struct Verdict {
    Stage stage = Stage::Loaded;
    std::string message;
    std::string held;
};

Verdict run_engine(const char* path) {
    Verdict v;
    {
        OFSTRUCT of;
        const HFILE fh = OpenFile(path, &of, OF_READ);
        if (fh == HFILE_ERROR) {
            v.stage = Stage::Open;
            v.message = "Can't open file '" + std::string(path) + "'";
            return v;
        }
        _lclose(fh);
    }
    Image image;
    if (!load_image(path, LoadStage::Header, image, v.message)) {
        v.stage = Stage::Header;
        return v;
    }
    if (!load_image(path, LoadStage::Palette, image, v.message)) {
        v.stage = Stage::Palette;
        return v;
    }
    const bool memory_dibs = (GetWinFlags() & WF_PMODE) != 0;
    const bool compressed = image.bi.biCompression != BI_RGB;
    if (memory_dibs || compressed) image.hdib = OpenDIB(path);
    if (compressed && !image.hdib) {
        v.stage = Stage::Whole;
        v.message = "Could not load RLE!";
        return v;
    }
    if (image.hdib && memory_dibs) {
        image.hbm = BitmapFromDib(image.hdib, image.hpal);
        if (!image.hbm) {
            v.stage = Stage::Bitmap;
            v.message = "Could not create bitmap!";
            return v;
        }
        v.held = "whole in memory, with a device bitmap";
    } else if (image.hdib) {
        v.held = "whole in memory, drawn from the DIB";
    } else {
        v.held = memory_dibs ? "streamed from the file in bands (the whole DIB did not fit the heap)"
                             : "streamed from the file in bands";
    }
    return v;
}

// ---------------------------------------------------------------------------------------
// Output

struct Report {
    std::string file;
    Verdict verdict;
    std::string rule;
    std::vector<std::pair<const char*, int64_t>> fields;
    std::vector<Difference> differences;
};

Report check_file(const char* path) {
    Report r;
    r.file = path;
    FileBytes file;
    std::string error;
    // Only a regular file goes to the engine, whose reads would wait on a FIFO or a device.
    if (!file.open(path, error)) {
        r.verdict.stage = Stage::Open;
        r.verdict.message = file.not_regular() ? "not a regular file" : "Can't open file '" + std::string(path) + "'";
        r.rule = "the file cannot be read: " + error;
        return r;
    }
    r.verdict = run_engine(path);
    bool io_ok = true;
    Header h = read_header(file, io_ok);
    const bool memory_dibs = (GetWinFlags() & WF_PMODE) != 0;
    const Prediction p = predict(h, memory_dibs);
    r.fields = header_fields(h);
    if (r.verdict.stage == Stage::Open) {
        r.rule = std::strlen(path) > kMaxPath ? "the path has " + num(uint64_t(std::strlen(path))) +
                                                    " bytes; the engine's file calls take at most 127"
                                              : "the engine's file calls cannot open it";
    } else if (p.stage == r.verdict.stage) {
        r.rule = p.rule;
    } else {
        r.rule = "the engine stopped at its " + std::string(stage_name(r.verdict.stage)) + " step (" +
                 (r.verdict.message.empty() ? std::string("loaded") : r.verdict.message) +
                 ") where the header alone says: " + p.rule;
    }
    const std::string form = modern_form(h);
    if (r.verdict.stage != Stage::Loaded && r.verdict.stage != Stage::Open && !form.empty()) {
        r.differences.push_back({"refused_here", "common readers open files with " + form +
                                                     "; dibtool convert --legacy writes one this engine reads"});
    }
    find_differences(h, file, r.differences, io_ok);
    if (!io_ok) r.differences.push_back({"read_error", "the system reported an error reading the file"});
    return r;
}

// A JSON string of any bytes: valid UTF-8 is kept, control characters, quotes and
// backslashes are escaped, and each byte that is not part of valid UTF-8 becomes the lone
// surrogate \udcXX (XX its value), the usual way to carry undecodable file-name bytes.
std::string json_string(const std::string& s) {
    std::string out = "\"";
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    char buf[8];
    for (size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default:
                    if (c < 0x20 || c == 0x7F) {
                        std::snprintf(buf, sizeof buf, "\\u%04x", c);
                        out += buf;
                    } else {
                        out += char(c);
                    }
            }
            ++i;
            continue;
        }
        // The length of a well-formed sequence starting here, or 0.
        size_t len = 0;
        uint32_t cp = 0;
        if (c >= 0xC2 && c <= 0xDF) len = 2, cp = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF) len = 3, cp = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4) len = 4, cp = c & 0x07;
        if (len != 0 && i + len <= n) {
            for (size_t k = 1; k < len; ++k) {
                if ((p[i + k] & 0xC0) != 0x80) {
                    len = 0;
                    break;
                }
                cp = (cp << 6) | (p[i + k] & 0x3F);
            }
            // Overlong forms, surrogates and values past U+10FFFF are not well-formed.
            if (len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) len = 0;
            if (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) len = 0;
        } else {
            len = 0;
        }
        if (len == 0) {
            std::snprintf(buf, sizeof buf, "\\udc%02x", c);
            out += buf;
            ++i;
        } else {
            out.append(s, i, len);
            i += len;
        }
    }
    return out + "\"";
}

void print_json(const Report& r) {
    const bool loads = r.verdict.stage == Stage::Loaded;
    std::string line = "{\"file\":" + json_string(r.file) + ",\"loads\":" + (loads ? "true" : "false");
    line += ",\"stage\":" + json_string(stage_name(r.verdict.stage));
    line += ",\"message\":" + (loads ? std::string("null") : json_string(r.verdict.message));
    line += ",\"rule\":" + json_string(r.rule);
    line += ",\"held\":" + (loads ? json_string(r.verdict.held) : std::string("null"));
    line += ",\"fields\":{";
    for (size_t i = 0; i < r.fields.size(); ++i) {
        line += (i ? "," : "") + json_string(r.fields[i].first) + ":" + std::to_string(r.fields[i].second);
    }
    line += "},\"differences\":[";
    for (size_t i = 0; i < r.differences.size(); ++i) {
        line += std::string(i ? "," : "") + "{\"kind\":" + json_string(r.differences[i].kind) +
                ",\"detail\":" + json_string(r.differences[i].detail) + "}";
    }
    line += "]}\n";
    std::fputs(line.c_str(), stdout);
}

void print_text(const Report& r) {
    std::string text = r.file;
    if (r.verdict.stage == Stage::Loaded) {
        text += ": loads\n";
    } else {
        text += std::string(": refused at its ") + stage_name(r.verdict.stage) + " step: " + r.verdict.message + "\n";
    }
    text += "  rule     " + r.rule + "\n";
    if (!r.verdict.held.empty()) text += "  held     " + r.verdict.held + "\n";
    if (!r.fields.empty()) {
        text += "  fields  ";
        for (const auto& [name, value] : r.fields) text += std::string(" ") + name + " " + std::to_string(value);
        text += "\n";
    }
    for (const Difference& d : r.differences) text += std::string("  differs  ") + d.kind + ": " + d.detail + "\n";
    std::fputs(text.c_str(), stdout);
}

// A line "checked N of M" on standard error while a batch runs, when that is a terminal;
// redrawn at most ten times a second, and erased at the end and, when standard output is a
// terminal too, before each report, so that the two never mix on one screen.
class Progress {
public:
    explicit Progress(size_t total)
        : m_total(total), m_on(total > 1 && isatty(STDERR_FILENO) == 1), m_same_screen(isatty(STDOUT_FILENO) == 1) {}
    ~Progress() { erase(); }
    void erase() {
        if (m_shown) std::fputs("\r\033[K", stderr);
        m_shown = false;
    }
    void show(size_t done) {
        if (!m_on) return;
        const double now = seconds();
        if (done != m_total && m_last >= 0 && now - m_last < 0.1) return;
        m_last = now;
        std::fprintf(stderr, "\r\033[Kdibtool check: %zu of %zu", done, m_total);
        std::fflush(stderr);
        m_shown = true;
    }
    // Before a report goes to standard output.
    void before_output() {
        if (m_same_screen) erase();
    }

private:
    static double seconds() {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
    }
    size_t m_total;
    bool m_on;
    bool m_same_screen;
    bool m_shown = false;
    double m_last = -1;
};

}  // namespace

int command_check(const std::vector<const char*>& files, bool json) {
    Progress progress(files.size());
    bool all = true;
    for (size_t i = 0; i < files.size(); ++i) {
        const Report r = check_file(files[i]);
        all = all && r.verdict.stage == Stage::Loaded;
        progress.before_output();
        if (json) {
            print_json(r);
        } else {
            print_text(r);
        }
        std::fflush(stdout);
        progress.show(i + 1);
    }
    return all ? 0 : 1;
}

}  // namespace dibtool
