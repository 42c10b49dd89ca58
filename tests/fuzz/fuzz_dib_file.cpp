// The viewer's bitmap-file path over any file: ReadDibBitmapInfo, OpenDIB and DibInfo, a
// palette and a device bitmap made from the DIB, and the DIB drawn (as the bitmap, straight
// and stretched) on an 8-bit and on a 24-bit screen.  A palette holds no more colours than
// the DIB's table.  What must hold beyond "no fault":
//   a header block holds its header and the colour table DibInfo describes;
//   a DIB OpenDIB returns passes DibInfo and holds its header, table and bits;
//   written with WriteDIB and opened again, it is the same DIB (for DIBs up to 64 KB).
// The input is the file, as it stands.  A DIB whose header declares a picture beyond a small
// pixel budget is read, checked and written back but not drawn: drawing costs a conversion of
// every declared pixel, and pictures up to 256 a side reach every drawing path, while the
// reading steps still meet every hostile size.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_fail.h"
#include "gdi/screen.h"
#include "kernel/settings.h"
#include "viewer/dib.h"
#include "win16/windows.h"

namespace {

constexpr size_t kHeapLimit = 1 << 20;
constexpr int64_t kMaxDrawnSide = 256;
constexpr int64_t kMaxDrawnPixels = 16 << 10;
constexpr DWORD kMostRoundTrip = 64 << 10;

bool small_enough_to_draw(const BITMAPINFOHEADER& bi) {
    const int64_t w = std::abs(int64_t(bi.biWidth)), h = std::abs(int64_t(bi.biHeight));
    return w <= kMaxDrawnSide && h <= kMaxDrawnSide && w * h <= kMaxDrawnPixels;
}

std::string g_folder, g_in, g_out;

void set_up() {
    static bool done = false;
    if (done) return;
    done = true;
    char folder[] = "/dev/shm/win16-fuzz-dib-XXXXXX";
    if (!::mkdtemp(folder)) {
        char fallback[] = "/tmp/win16-fuzz-dib-XXXXXX";
        if (!::mkdtemp(fallback)) FUZZ_FAIL();
        std::strcpy(folder, fallback);
    }
    g_folder = folder;
    g_in = g_folder + "/in.bmp";
    g_out = g_folder + "/out.bmp";
    ::setenv("WINDIR", folder, 1);
    ::setenv("WIN16_HOST", "headless", 1);
    // Files claim pictures of any size: a budget like a small machine's keeps each run short.
    ::setenv("WIN16_HEAP_LIMIT", std::to_string(kHeapLimit).c_str(), 1);
    std::atexit([] {
        ::unlink(g_in.c_str());
        ::unlink(g_out.c_str());
        ::rmdir(g_folder.c_str());
    });
}

// Puts a screen of `depth` bits in place (the screen is rebuilt only when the depth changes).
void use_screen(int depth) {
    static int current = 0;
    if (current == depth) return;
    current = depth;
    ::setenv("WIN16_SCREEN", depth == 8 ? "48x32x8" : "48x32x24", 1);
    win16::reload_settings();
    win16::gdi::Screen::instance().reset();
}

void check_header_block(HGLOBAL hbi) {
    BITMAPINFOHEADER bi;
    if (!DibInfo(hbi, &bi)) return;
    if (GlobalSize(hbi) < uint64_t(bi.biSize) + PaletteSize(&bi)) FUZZ_FAIL();
}

// Whether two global blocks hold the same bytes (compared in place: a DIB may fill much of
// the heap's budget, and copying it on every run would cost more than reading it did).
bool same_bytes(HGLOBAL a, HGLOBAL b) {
    const DWORD size = GlobalSize(a);
    if (GlobalSize(b) != size) return false;
    const void* pa = GlobalLock(a);
    const void* pb = GlobalLock(b);
    if (!pa || !pb) FUZZ_FAIL();
    const bool same = std::memcmp(pa, pb, size) == 0;
    GlobalUnlock(b);
    GlobalUnlock(a);
    return same;
}

// The DIB's own palette is made and read back but not realized: a new palette's colour map
// takes longer to build than everything else here together, so the DIB is drawn through the
// screen's default palette (the viewer's path with palettes turned off).
void check_palette(HANDLE hdib, const BITMAPINFOHEADER& bi) {
    const HPALETTE palette = CreateDibPalette(hdib);
    if (!palette) return;
    PALETTEENTRY entries[256];
    const UINT n = GetPaletteEntries(palette, 0, 256, entries);
    if (bi.biBitCount <= 8 && n > DibNumColors(&bi)) FUZZ_FAIL();
    DeleteObject(palette);
}

void draw(HANDLE hdib, const BITMAPINFOHEADER& bi, int depth) {
    use_screen(depth);
    const HDC screen = GetDC(nullptr);
    if (!screen) FUZZ_FAIL();
    if (const HBITMAP bitmap = BitmapFromDib(hdib, nullptr)) {
        DrawBitmap(screen, 1, 1, bitmap, SRCCOPY);
        DeleteObject(bitmap);
    }
    const INT w = INT(bi.biWidth), h = INT(bi.biHeight);
    DibBlt(screen, -2, 3, w, h, hdib, 0, 0, SRCCOPY);
    StretchDibBlt(screen, 0, 0, 40, 30, hdib, 0, 0, w, h, SRCCOPY);
    StretchDibBlt(screen, 5, 2, 7, 9, hdib, w / 3, h / 2, w, h, SRCINVERT);
    ReleaseDC(nullptr, screen);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    set_up();
    const int fd = ::open(g_in.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, data, size) != ssize_t(size)) FUZZ_FAIL();
    ::close(fd);

    OFSTRUCT of;
    const HFILE fh = OpenFile(g_in.c_str(), &of, OF_READ);
    if (fh == HFILE_ERROR) FUZZ_FAIL();
    if (const HGLOBAL hbi = ReadDibBitmapInfo(fh)) {
        check_header_block(hbi);
        GlobalFree(hbi);
    }
    _lclose(fh);

    const HGLOBAL hdib = OpenDIB(g_in.c_str());
    if (!hdib) return 0;
    BITMAPINFOHEADER bi;
    if (!DibInfo(hdib, &bi)) FUZZ_FAIL();
    const DWORD dib_size = GlobalSize(hdib);
    if (dib_size < uint64_t(bi.biSize) + PaletteSize(&bi) + bi.biSizeImage) FUZZ_FAIL();

    check_palette(hdib, bi);
    if (small_enough_to_draw(bi)) {
        draw(hdib, bi, 8);
        draw(hdib, bi, 24);
    }

    // Two copies must fit in the budget at once; the round trip reaches every layout well
    // within a small size.
    if (dib_size <= kMostRoundTrip && WriteDIB(g_out.c_str(), hdib)) {
        const HGLOBAL again = OpenDIB(g_out.c_str());
        if (!again || !same_bytes(again, hdib)) FUZZ_FAIL();
        GlobalFree(again);
    }
    GlobalFree(hdib);
    return 0;
}
