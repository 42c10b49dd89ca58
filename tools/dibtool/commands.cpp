// dibtool's commands over the viewer's DIB engine.
//
//   info     the header as ReadDibBitmapInfo and DibInfo give it, the colour count, the
//            offset of the bits, and how the viewer would hold the image
//   decode   the picture through a device bitmap on the 24-bit screen, read back with
//            GetDIBits and written top row first as RGB (PPM, PNG), or for .bmp as a 24-bit
//            DIB through DibFromBitmap and WriteDIB.  An uncompressed image is drawn from its
//            file in bands, as the viewer's banded drawing does (Memory DIBs off): band by
//            band into a band bitmap with SetDIBits; a compressed one is held whole, as the
//            viewer always holds it (OpenDIB, BitmapFromDib).
//   convert  OpenDIB, BitmapFromDib, DibFromBitmap in the format asked for, WriteDIB
//
// The packed DIB is freed as soon as the device bitmap holds the picture, so a run holds at
// most the input and one decoded copy; a banded decode holds about two megabytes.
#include "commands.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "kernel/replace.h"
#include "pixels.h"
#include "rgb_writer.h"
#include "viewer/dib.h"
#include "viewer_load.h"

namespace dibtool {
namespace {

constexpr size_t kBandBytes = size_t(1) << 20;
// The most pixels decode writes as PNG: 8192 x 8192 and then some (a 6000 x 4000 photo is
// 24 Mpixel), well under a second of the fastest deflate.
constexpr uint64_t kPngPixelBudget = uint64_t(1) << 27;

int fail(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
}

// The engine's bare message for a picture of a depth it does not read, with what to do.
constexpr const char* kNoWidePixels =
    ": the engine does not read 16- or 32-bit pixels; `dibtool convert --legacy FILE OUT.bmp` makes a file it reads";
std::string explained(const BITMAPINFOHEADER& bi, const std::string& message) {
    if (bi.biBitCount != 16 && bi.biBitCount != 32) return message;
    return message + kNoWidePixels;
}

const char* compression_name(DWORD compression) {
    switch (compression) {
        case BI_RGB: return "BI_RGB";
        case BI_RLE8: return "BI_RLE8";
        case BI_RLE4: return "BI_RLE4";
        default: return "unknown";
    }
}

// The first bytes of the file as stored: whether it has a file header and its header form.
struct StoredForm {
    bool file_header = false;
    DWORD off_bits = 0;
    DWORD header_size = 0;
};

StoredForm stored_form(const char* path) {
    StoredForm form;
    OFSTRUCT of;
    const HFILE fh = OpenFile(path, &of, OF_READ);
    if (fh == HFILE_ERROR) return form;
    BYTE head[18] = {};
    const UINT got = _lread(fh, head, sizeof head);
    _lclose(fh);
    auto dword = [&](int at) {
        return DWORD(head[at]) | DWORD(head[at + 1]) << 8 | DWORD(head[at + 2]) << 16 | DWORD(head[at + 3]) << 24;
    };
    form.file_header = got >= 14 && head[0] == 'B' && head[1] == 'M';
    form.off_bits = form.file_header ? dword(10) : 0;
    form.header_size = form.file_header ? dword(14) : dword(0);
    return form;
}

// A stream on a FileReplacement of `path` (kernel/replace.h): `path` is replaced once the
// stream is complete, so a failed run leaves an existing file as it was.
class OutputFile {
public:
    explicit OutputFile(const std::string& path) {
        if ((m_error = m_replacement.begin(path)) != 0) return;
        // The stream has a descriptor of its own, so closing it leaves the replacement's.
        const int fd = ::dup(m_replacement.fd());
        if (fd >= 0) m_file = ::fdopen(fd, "wb");
        if (!m_file) {
            m_error = errno;
            if (fd >= 0) ::close(fd);
            return;
        }
        std::setvbuf(m_file, nullptr, _IOFBF, 1 << 16);
    }
    ~OutputFile() {
        if (m_file) std::fclose(m_file);
    }
    FILE* stream() const { return m_file; }
    bool commit() {
        const bool closed = std::fclose(m_file) == 0;
        m_file = nullptr;
        if (!closed) {
            m_error = errno;
            return false;  // the replacement, abandoned, leaves the target as it was
        }
        return (m_error = m_replacement.commit()) == 0;
    }
    // Why opening or committing failed: an errno value, 0 when the system gave none.
    int error() const { return m_error; }

private:
    int m_error = 0;
    win16::FileReplacement m_replacement;
    FILE* m_file = nullptr;
};

// 24-bit DIB rows (blue, green, red, bottom-up) into packed RGB rows, top row first.
void bgr_rows_to_rgb(const uint8_t* dib_rows, size_t stride, uint32_t rows, uint32_t width, uint8_t* rgb) {
    const size_t row_bytes = size_t(width) * 3;
    for (uint32_t r = 0; r < rows; ++r) {
        swap_red_blue(dib_rows + size_t(rows - 1 - r) * stride, rgb + size_t(r) * row_bytes, width);
    }
}

// A 24-bit header for reading `width` x `height` pixels back with GetDIBits.
BITMAPINFO rgb_header(uint32_t width, uint32_t height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = LONG(width);
    info.bmiHeader.biHeight = LONG(height);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

size_t scan_bytes(uint32_t width, uint32_t bits) { return ((size_t(width) * bits + 31) / 32) * 4; }

// The screen DC with the image's palette realized, for the length of one decode.
class ScreenDc {
public:
    explicit ScreenDc(HPALETTE hpal) : m_hdc(GetDC(nullptr)) {
        m_old = SelectPalette(m_hdc, hpal, FALSE);
        RealizePalette(m_hdc);
    }
    ~ScreenDc() {
        SelectPalette(m_hdc, m_old, FALSE);
        ReleaseDC(nullptr, m_hdc);
    }
    HDC get() const { return m_hdc; }

private:
    HDC m_hdc;
    HPALETTE m_old;
};

// Reads a whole device bitmap back as 24-bit scan lines, a band at a time from the top.
bool write_bitmap_rgb(const Image& image, RgbWriter& writer, std::string& message) {
    const uint32_t width = uint32_t(image.bi.biWidth);
    const uint32_t height = uint32_t(image.bi.biHeight);
    const size_t stride = scan_bytes(width, 24);
    const uint32_t band = uint32_t(std::clamp<size_t>(kBandBytes / stride, 1, height));
    std::vector<uint8_t> dib_rows(stride * band), rgb_rows(size_t(width) * 3 * band);
    BITMAPINFO info = rgb_header(width, height);
    const ScreenDc screen(image.hpal);
    for (uint32_t top = 0; top < height;) {
        const uint32_t rows = std::min(band, height - top);
        // DIB scan lines count from the bottom: this band's lowest row is scan line
        // height - top - rows.
        const UINT first = UINT(height - top - rows);
        if (GetDIBits(screen.get(), image.hbm, first, UINT(rows), dib_rows.data(), &info, DIB_RGB_COLORS) !=
            INT(rows)) {
            message = "Could not draw DIB scans!";
            return false;
        }
        bgr_rows_to_rgb(dib_rows.data(), stride, rows, width, rgb_rows.data());
        if (!writer.write_rows(rgb_rows.data(), rows)) return false;
        top += rows;
    }
    return writer.finish();
}

// Draws an uncompressed image from its file band by band into a band bitmap, as the viewer's
// banded drawing does, and reads each band back as 24-bit scan lines, from the top.
bool write_streamed_rgb(const char* path, const Image& image, RgbWriter& writer, std::string& message) {
    const uint32_t width = uint32_t(image.bi.biWidth);
    const uint32_t height = uint32_t(image.bi.biHeight);
    const size_t file_stride = scan_bytes(width, image.bi.biBitCount);
    const size_t rgb_stride = scan_bytes(width, 24);
    const uint32_t band = uint32_t(std::clamp<size_t>(kBandBytes / rgb_stride, 1, height));

    // The band's header: the image's header and colour table with the band's height.
    const DWORD header_bytes = image.bi.biSize + PaletteSize(&image.bi);
    std::vector<uint8_t> band_header(header_bytes);
    {
        const void* block = GlobalLock(image.hbi);
        if (!block) {
            message = "No memory available!";
            return false;
        }
        std::memcpy(band_header.data(), block, header_bytes);
        GlobalUnlock(image.hbi);
    }
    auto* band_info = reinterpret_cast<BITMAPINFO*>(band_header.data());

    OFSTRUCT of;
    const HFILE fh = OpenFile(path, &of, OF_READ);
    if (fh == HFILE_ERROR) {
        char text[1024];
        wsprintf(text, "Can't open file '%ls'", path);
        message = text;
        return false;
    }
    const LONG file_size = _llseek(fh, 0, 2);
    std::vector<uint8_t> file_rows(file_stride * band), dib_rows(rgb_stride * band);
    std::vector<uint8_t> rgb_rows(size_t(width) * 3 * band);
    BITMAPINFO info = rgb_header(width, band);
    bool ok = true;
    // Bands that lie wholly past the end of a short file are all alike (zero bits): the
    // first one's pixels serve for the rest, which are not converted again.
    uint32_t past_end_rows = 0;
    {
        const ScreenDc screen(image.hpal);
        const HBITMAP hbm_band = CreateCompatibleBitmap(screen.get(), INT(width), INT(band));
        if (!hbm_band) {
            message = "No memory available!";
            ok = false;
        }
        for (uint32_t top = 0; ok && top < height;) {
            const uint32_t rows = std::min(band, height - top);
            const uint32_t first = height - top - rows;
            // The band's bits as the file holds them; what lies past its end reads as zero.
            const int64_t at = int64_t(image.bits_offset) + int64_t(first) * int64_t(file_stride);
            const size_t bytes = size_t(rows) * file_stride;
            const size_t present = size_t(std::clamp<int64_t>(int64_t(file_size) - at, 0, int64_t(bytes)));
            if (present == 0 && rows == past_end_rows) {
                ok = writer.write_rows(rgb_rows.data(), rows);
                top += rows;
                continue;
            }
            past_end_rows = present == 0 ? rows : 0;
            if (present > 0 &&
                (_llseek(fh, LONG(at), 0) != LONG(at) || lread(fh, file_rows.data(), DWORD(present)) != present)) {
                message = "Could not draw DIB scans!";
                ok = false;
                break;
            }
            std::memset(file_rows.data() + present, 0, bytes - present);
            band_info->bmiHeader.biHeight = LONG(rows);
            // The band's rows land at the top of the band bitmap; its last `rows` scan lines.
            if (SetDIBits(screen.get(), hbm_band, 0, UINT(rows), file_rows.data(), band_info, DIB_RGB_COLORS) !=
                    INT(rows) ||
                GetDIBits(screen.get(), hbm_band, UINT(band - rows), UINT(rows), dib_rows.data(), &info,
                          DIB_RGB_COLORS) != INT(rows)) {
                message = "Could not draw DIB scans!";
                ok = false;
                break;
            }
            bgr_rows_to_rgb(dib_rows.data(), rgb_stride, rows, width, rgb_rows.data());
            ok = writer.write_rows(rgb_rows.data(), rows);
            top += rows;
        }
        if (hbm_band) DeleteObject(hbm_band);
    }
    _lclose(fh);
    return ok && writer.finish();
}

// The device bitmap as a packed DIB of the format asked for, written as a bitmap file.
int write_dib(const Image& image, const char* out, DWORD compression, WORD bits) {
    const HGLOBAL hdib = DibFromBitmap(image.hbm, compression, bits, image.hpal);
    if (!hdib) return fail(save_failed(out, 0));
    errno = 0;
    const BOOL written = WriteDIB(out, hdib);
    const int error = errno;
    GlobalFree(hdib);
    return written ? 0 : fail(save_failed(out, error));
}

}  // namespace

int command_info(const char* file) {
    Image image;
    std::string message;
    if (!load_image(file, LoadStage::Header, image, message)) return fail(message);
    const BITMAPINFOHEADER& bi = image.bi;
    const StoredForm form = stored_form(file);
    std::printf("file             %s\n", file);
    if (form.file_header) {
        std::printf("file header      BITMAPFILEHEADER, bfOffBits %lu\n", (unsigned long)form.off_bits);
    } else {
        std::printf("file header      none\n");
    }
    std::printf("header           %s\n", form.header_size == 12
                                             ? "BITMAPCOREHEADER (12 bytes), read as BITMAPINFOHEADER"
                                             : "BITMAPINFOHEADER (40 bytes)");
    std::printf("biSize           %lu\n", (unsigned long)bi.biSize);
    std::printf("biWidth          %ld\n", (long)bi.biWidth);
    std::printf("biHeight         %ld\n", (long)bi.biHeight);
    std::printf("biPlanes         %u\n", bi.biPlanes);
    std::printf("biBitCount       %u\n", bi.biBitCount);
    std::printf("biCompression    %lu (%s)\n", (unsigned long)bi.biCompression, compression_name(bi.biCompression));
    std::printf("biSizeImage      %lu\n", (unsigned long)bi.biSizeImage);
    std::printf("biXPelsPerMeter  %ld\n", (long)bi.biXPelsPerMeter);
    std::printf("biYPelsPerMeter  %ld\n", (long)bi.biYPelsPerMeter);
    std::printf("biClrUsed        %lu\n", (unsigned long)bi.biClrUsed);
    std::printf("biClrImportant   %lu\n", (unsigned long)bi.biClrImportant);
    std::printf("colours          %u\n", DibNumColors(&bi));
    std::printf("bits offset      %lu\n", (unsigned long)image.bits_offset);
    // As the viewer's load: with Memory DIBs on (protected mode) every image is held whole
    // with a device bitmap, compressed ones too; with it off a compressed image is held
    // whole and drawn from the DIB, an uncompressed one streamed from its file.
    const bool memory_dibs = (GetWinFlags() & WF_PMODE) != 0;
    const char* held = memory_dibs                  ? "whole in memory, with a device bitmap"
                       : bi.biCompression != BI_RGB ? "whole in memory, drawn from the DIB"
                                                    : "streamed from the file in bands";
    std::printf("viewer holds it  %s\n", held);
    std::fflush(stdout);
    // The viewer's next check: a palette must be made for it.
    if (!load_image(file, LoadStage::Palette, image, message)) return fail(explained(image.bi, message));
    return 0;
}

int command_decode(const char* file, const char* out) {
    const std::string target = out;
    enum class Kind { Ppm, Png, Bmp } kind;
    if (target == "-" || ends_with(target, ".ppm")) {
        kind = Kind::Ppm;
    } else if (ends_with(target, ".png")) {
        kind = Kind::Png;
    } else {
        kind = Kind::Bmp;  // the caller has checked the name ends in .bmp
    }

    Image image;
    std::string message;
    if (!load_image(file, LoadStage::Palette, image, message)) return fail(explained(image.bi, message));
    // Deflate reads every byte of the picture, however few the file holds: a tiny file that
    // claims 32767 x 32767 pixels would keep it busy for seconds and make a PNG of megabytes
    // of nothing.  Beyond the budget PNG output is refused up front; PPM, which costs no
    // more than writing the bytes, takes any size.
    const uint64_t pixels = uint64_t(image.bi.biWidth) * uint64_t(image.bi.biHeight);
    if (kind == Kind::Png && pixels > kPngPixelBudget) {
        return fail(std::to_string(image.bi.biWidth) + " x " + std::to_string(image.bi.biHeight) +
                    " pixels is beyond the " + std::to_string(kPngPixelBudget >> 20) +
                    " Mpixel dibtool writes as PNG; decode it to a .ppm file or to -");
    }
    const bool streamed = image.bi.biCompression == BI_RGB && kind != Kind::Bmp;
    if (!streamed) {
        if (!load_image(file, LoadStage::Bitmap, image, message)) return fail(message);
        image.drop_dib();
    }
    if (kind == Kind::Bmp) return write_dib(image, out, BI_RGB, 24);

    const RgbFormat format = kind == Kind::Png ? RgbFormat::Png : RgbFormat::Ppm;
    const uint32_t width = uint32_t(image.bi.biWidth), height = uint32_t(image.bi.biHeight);
    auto decode_to = [&](FILE* stream) {
        auto writer = make_rgb_writer(format, stream, width, height);
        if (!writer) {
            message = save_failed(target, 0);
            return false;
        }
        const bool done =
            streamed ? write_streamed_rgb(file, image, *writer, message) : write_bitmap_rgb(image, *writer, message);
        if (!done && message.empty()) message = save_failed(target, ferror(stream) ? errno : 0);
        return done;
    };
    if (target == "-") return decode_to(stdout) ? 0 : fail(message);
    OutputFile output(target);
    if (!output.stream()) return fail(save_failed(target, output.error()));
    if (!decode_to(output.stream())) return fail(message);
    if (!output.commit()) return fail(save_failed(target, output.error()));
    return 0;
}

int command_convert(const char* file, const char* out, uint16_t bits, int32_t compression) {
    Image image;
    std::string message;
    if (!load_image(file, LoadStage::Bitmap, image, message)) return fail(explained(image.bi, message));
    image.drop_dib();
    // What is not asked for stays as the image has it, as far as the two fit together:
    // RLE8 goes with 8 bits, RLE4 with 4.
    DWORD style = compression < 0 ? image.bi.biCompression : DWORD(compression);
    if (bits == 0) {
        bits = style == BI_RLE8 ? 8 : style == BI_RLE4 ? 4 : image.bi.biBitCount;
    } else if (compression < 0 && !((style == BI_RLE8 && bits == 8) || (style == BI_RLE4 && bits == 4))) {
        style = BI_RGB;
    }
    return write_dib(image, out, style, bits);
}

bool ends_with(const std::string& s, const char* suffix) {
    const size_t n = std::strlen(suffix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i]) return false;
    }
    return true;
}

}  // namespace dibtool
