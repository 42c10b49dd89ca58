// The viewer's load sequence for dibtool: open the file, read its header and colour table,
// build the palette, read the whole DIB, make the device bitmap; each step fails with the
// message the viewer shows for it.
#include "viewer_load.h"

#include "viewer/dib.h"

namespace dibtool {
namespace {

std::string format_message(LPCSTR format, LPCSTR name) {
    char text[1024];
    wsprintf(text, format, name);
    return text;
}

}  // namespace

Image::~Image() {
    if (hbm) DeleteObject(hbm);
    if (hpal) DeleteObject(hpal);
    drop_dib();
    if (hbi) GlobalFree(hbi);
}

void Image::drop_dib() {
    if (hdib) GlobalFree(hdib);
    hdib = nullptr;
}

bool load_image(const char* path, LoadStage last, Image& image, std::string& message) {
    // Each step runs once: a later call goes on from where an earlier one stopped.
    if (!image.hbi) {
        OFSTRUCT of;
        const HFILE fh = OpenFile(path, &of, OF_READ);
        if (fh == HFILE_ERROR) {
            message = format_message("Can't open file '%ls'", path);
            return false;
        }
        image.hbi = ReadDibBitmapInfo(fh);
        image.bits_offset = DWORD(_llseek(fh, 0, 1));
        _lclose(fh);
        if (!image.hbi || !DibInfo(image.hbi, &image.bi)) {
            message = format_message("%ls is not a Legitimate DIB File!", path);
            return false;
        }
    }
    if (last == LoadStage::Header) return true;

    if (!image.hpal) {
        image.hpal = CreateDibPalette(image.hbi);
        if (!image.hpal) {
            message = "CreatePalette() Failed";
            return false;
        }
    }
    if (last == LoadStage::Palette) return true;

    if (!image.hdib && !image.hbm) {
        image.hdib = OpenDIB(path);
        if (!image.hdib) {
            // An uncompressed image the viewer would draw from its file; here it is needed whole.
            message = image.bi.biCompression != BI_RGB ? "Could not load RLE!" : "No Memory Available!";
            return false;
        }
    }
    if (last == LoadStage::Whole) return true;

    if (!image.hbm) {
        image.hbm = BitmapFromDib(image.hdib, image.hpal);
        if (!image.hbm) {
            message = "Could not create bitmap!";
            return false;
        }
    }
    return true;
}

}  // namespace dibtool
