// dib: the viewer's DIB engine.
//
// Owns the packed-DIB layout and its header queries (DibNumColors, PaletteSize, DibInfo),
// the bitmap file format (ReadDibBitmapInfo, OpenDIB, WriteDIB, lread, lwrite), palettes
// built from DIBs (CreateBIPalette, CreateDibPalette) and the conversion between DIBs and
// device bitmaps with the drawing of either (DibFromBitmap, BitmapFromDib, DrawBitmap,
// DibBlt, StretchDibBlt).  Its only state is the cursor that BitmapFromDib saves while it
// shows the hourglass.  Start reading at OpenDIB.
//
// What it refuses, so that no later reader runs past the data it was given:
//   - a header whose colour table does not fit in 16-bit sizes (more than 16383 entries,
//     or a biClrUsed above 65535);
//   - a width or height that is zero or negative (top-down images included) or beyond the
//     platform's 16-bit coordinates (32767), before anything is allocated for it: no
//     graphics call can draw such an image;
//   - a block that is shorter than its header, colour table and bits say (a pasted DIB),
//     before it is handed to the graphics calls.
// An uncompressed file is read with the size its scan lines need, whatever its biSizeImage
// says; bits that a short file lacks stay zero.
#include "dib.h"

#include <cstdio>
#include <cstring>

// The cursor that was showing when BitmapFromDib put up the hourglass.
static HCURSOR hcurSave;

namespace {

constexpr DWORD kCoreHeaderSize = sizeof(BITMAPCOREHEADER);  // 12
constexpr DWORD kInfoHeaderSize = sizeof(BITMAPINFOHEADER);  // 40
constexpr DWORD kFileHeaderSize = 14;
constexpr WORD kBitmapFileType = 0x4D42;  // "BM"
// The largest colour table whose byte size (n x 4) still fits in a 16-bit count.
constexpr DWORD kMaxColors = 16383;
// The largest count handed to one platform read or write.
constexpr DWORD kChunk = 32768;

WORD get_word(const BYTE* p) { return WORD(p[0] | (p[1] << 8)); }
DWORD get_dword(const BYTE* p) { return DWORD(p[0]) | (DWORD(p[1]) << 8) | (DWORD(p[2]) << 16) | (DWORD(p[3]) << 24); }
void put_word(BYTE* p, WORD v) {
    p[0] = BYTE(v);
    p[1] = BYTE(v >> 8);
}
void put_dword(BYTE* p, DWORD v) {
    for (int i = 0; i < 4; ++i) p[i] = BYTE(v >> (8 * i));
}

// The header's size field, read without assuming the pointer is aligned.
DWORD header_size(const void* pv) { return get_dword(static_cast<const BYTE*>(pv)); }

// The largest width or height: the platform's coordinates are 16-bit.
constexpr LONG kMaxSide = 32767;

// The uncompressed size by the scan-line width rule, ((width x bits + 31) / 32) x 4 bytes a
// line times the height, in 64 bits.  False when the width, height or bit count is not
// positive, a side is beyond kMaxSide, or the image does not fit in 32 bits.
bool uncompressed_size(LONG width, LONG height, WORD bits, DWORD* size) {
    if (width <= 0 || height <= 0 || bits == 0 || width > kMaxSide || height > kMaxSide) return false;
    const uint64_t line = ((uint64_t(width) * bits + 31) / 32) * 4;
    const uint64_t total = line * uint64_t(height);
    if (total > 0xFFFFFFFFu) return false;
    *size = DWORD(total);
    return true;
}

// Where the pieces of a packed DIB lie, worked out from its header alone.
struct DibLayout {
    DWORD bits_offset = 0;  // header size + colour-table size
    DWORD bits_size = 0;    // the bytes the graphics calls will read from the bits
};

// Checks a packed DIB of `block_size` bytes: a 12-byte or a 40-byte-or-longer header that
// the block holds, a positive size, and a colour table and bits that lie inside the block.
bool check_packed_dib(const BYTE* block, DWORD block_size, DibLayout* layout) {
    if (block_size < 4) return false;
    const DWORD size = header_size(block);
    LONG width, height;
    WORD bits;
    DWORD compression = BI_RGB, size_image = 0;
    if (size == kCoreHeaderSize) {
        if (block_size < kCoreHeaderSize) return false;
        BITMAPCOREHEADER bc;
        std::memcpy(&bc, block, sizeof bc);
        width = bc.bcWidth;
        height = bc.bcHeight;
        bits = bc.bcBitCount;
    } else {
        if (size < kInfoHeaderSize || size > block_size) return false;
        BITMAPINFOHEADER bi;
        std::memcpy(&bi, block, sizeof bi);
        width = bi.biWidth;
        height = bi.biHeight;
        bits = bi.biBitCount;
        compression = bi.biCompression;
        size_image = bi.biSizeImage;
    }
    DWORD image;
    if (!uncompressed_size(width, height, bits, &image)) return false;
    const uint64_t bits_offset = uint64_t(size) + PaletteSize(block);
    // Compressed bits are read as far as biSizeImage goes; uncompressed ones line by line.
    const uint64_t bits_size = compression == BI_RGB ? image : size_image;
    if (bits_offset + bits_size > block_size) return false;
    layout->bits_offset = DWORD(bits_offset);
    layout->bits_size = DWORD(bits_size);
    return true;
}

// A locked, checked packed DIB for the length of one call.
class LockedDib {
public:
    explicit LockedDib(HANDLE hdib) : m_handle(handle_cast<HGLOBAL>(hdib)) {
        if (!m_handle) return;
        m_block = static_cast<BYTE*>(GlobalLock(m_handle));
        if (m_block && !check_packed_dib(m_block, GlobalSize(m_handle), &m_layout)) {
            GlobalUnlock(m_handle);
            m_block = nullptr;
        }
    }
    ~LockedDib() {
        if (m_block) GlobalUnlock(m_handle);
    }
    LockedDib(const LockedDib&) = delete;
    LockedDib& operator=(const LockedDib&) = delete;

    explicit operator bool() const { return m_block != nullptr; }
    const BITMAPINFOHEADER* header() const { return reinterpret_cast<const BITMAPINFOHEADER*>(m_block); }
    const BITMAPINFO* info() const { return reinterpret_cast<const BITMAPINFO*>(m_block); }
    const BYTE* bits() const { return m_block + m_layout.bits_offset; }
    // The scan-line count the graphics calls are given: the height's low 16 bits.
    UINT scan_lines() const {
        const DWORD size = header_size(m_block);
        if (size == kCoreHeaderSize) {
            BITMAPCOREHEADER bc;
            std::memcpy(&bc, m_block, sizeof bc);
            return UINT(bc.bcHeight);
        }
        return LOWORD(header()->biHeight);
    }

private:
    HGLOBAL m_handle;
    BYTE* m_block = nullptr;
    DibLayout m_layout;
};

}  // namespace

// ---------------------------------------------------------------------------------------
// Header queries

WORD DibNumColors(const void FAR* pv) {
    WORD bits;
    if (header_size(pv) == kCoreHeaderSize) {
        BITMAPCOREHEADER bc;
        std::memcpy(&bc, pv, sizeof bc);
        bits = bc.bcBitCount;
    } else {
        BITMAPINFOHEADER bi;
        std::memcpy(&bi, pv, sizeof bi);
        if (bi.biClrUsed != 0) return LOWORD(bi.biClrUsed);
        bits = bi.biBitCount;
    }
    switch (bits) {
        case 1: return 2;
        case 4: return 16;
        case 8: return 256;
        default: return 0;
    }
}

WORD PaletteSize(const void FAR* pv) {
    const WORD n = DibNumColors(pv);
    if (header_size(pv) == kCoreHeaderSize) return WORD(n * sizeof(RGBTRIPLE));
    return WORD(n * sizeof(RGBQUAD));
}

BOOL DibInfo(HANDLE hbi, LPBITMAPINFOHEADER lpbi) {
    const HGLOBAL h = handle_cast<HGLOBAL>(hbi);
    if (!h) return FALSE;
    const BYTE* block = static_cast<const BYTE*>(GlobalLock(h));
    if (!block) return FALSE;
    const DWORD block_size = GlobalSize(h);
    // A block may be shorter than 40 bytes (a tiny core-header DIB): take only what it
    // holds, and refuse one that does not even hold its own header.
    const DWORD size = block_size >= 4 ? header_size(block) : 0;
    const DWORD needed = size == kCoreHeaderSize ? kCoreHeaderSize : kInfoHeaderSize;
    if (block_size < needed) {
        GlobalUnlock(h);
        return FALSE;
    }
    BITMAPINFOHEADER bi{};
    std::memcpy(&bi, block, block_size < kInfoHeaderSize ? block_size : kInfoHeaderSize);
    GlobalUnlock(h);

    if (bi.biSize != kCoreHeaderSize) {
        if (bi.biSizeImage == 0) {
            DWORD image;
            if (!uncompressed_size(bi.biWidth, bi.biHeight, bi.biBitCount, &image)) return FALSE;
            bi.biSizeImage = image;
        }
        if (bi.biClrUsed == 0) bi.biClrUsed = DibNumColors(&bi);
    }
    *lpbi = bi;
    return TRUE;
}

// ---------------------------------------------------------------------------------------
// Bitmap files

DWORD PASCAL lread(HFILE fh, void FAR* pv, DWORD ul) {
    const DWORD total = ul;
    BYTE* p = static_cast<BYTE*>(pv);
    while (ul > kChunk) {
        if (_lread(fh, p, UINT(kChunk)) != kChunk) return 0;
        ul -= kChunk;
        p += kChunk;
    }
    if (_lread(fh, p, UINT(ul)) != ul) return 0;
    return total;
}

DWORD PASCAL lwrite(HFILE fh, const void FAR* pv, DWORD ul) {
    const DWORD total = ul;
    const BYTE* p = static_cast<const BYTE*>(pv);
    while (ul > kChunk) {
        if (_lwrite(fh, p, UINT(kChunk)) != kChunk) return 0;
        ul -= kChunk;
        p += kChunk;
    }
    if (_lwrite(fh, p, UINT(ul)) != ul) return 0;
    return total;
}

HGLOBAL ReadDibBitmapInfo(HFILE fh) {
    if (fh == HFILE_ERROR) return nullptr;
    const LONG off = _llseek(fh, 0, 1);
    if (off < 0) return nullptr;

    BYTE file_header[kFileHeaderSize];
    if (_lread(fh, file_header, kFileHeaderSize) != kFileHeaderSize) return nullptr;
    DWORD off_bits = 0;
    if (get_word(file_header) == kBitmapFileType) {
        off_bits = get_dword(file_header + 10);
    } else if (_llseek(fh, off, 0) != off) {
        return nullptr;
    }

    BITMAPINFOHEADER bi;
    if (_lread(fh, &bi, kInfoHeaderSize) != kInfoHeaderSize) return nullptr;
    const DWORD form = bi.biSize;
    if (form != kCoreHeaderSize && form != kInfoHeaderSize) return nullptr;
    // A table of more entries than 16-bit sizes can count is no legitimate DIB.
    if (form == kInfoHeaderSize && bi.biClrUsed > 0xFFFF) return nullptr;
    const WORD n = DibNumColors(&bi);
    if (n > kMaxColors) return nullptr;

    if (form == kCoreHeaderSize) {
        BITMAPCOREHEADER bc;
        std::memcpy(&bc, &bi, sizeof bc);
        bi = BITMAPINFOHEADER{};
        bi.biSize = kInfoHeaderSize;
        bi.biWidth = bc.bcWidth;
        bi.biHeight = bc.bcHeight;
        bi.biPlanes = bc.bcPlanes;
        bi.biBitCount = bc.bcBitCount;
        bi.biClrUsed = n;
        bi.biClrImportant = n;
        // The 28 bytes read past the core header belong to the colour table or the bits.
        if (_llseek(fh, -LONG(kInfoHeaderSize - kCoreHeaderSize), 1) < 0) return nullptr;
    }

    DWORD image;
    if (!uncompressed_size(bi.biWidth, bi.biHeight, bi.biBitCount, &image)) return nullptr;
    // Uncompressed bits are exactly their scan lines, which the graphics calls read line by
    // line: whatever the header claims, the block is made to hold those and no more.
    if (bi.biSizeImage == 0 || bi.biCompression == BI_RGB) bi.biSizeImage = image;
    if (bi.biClrUsed == 0) bi.biClrUsed = DibNumColors(&bi);

    const HGLOBAL hbi = GlobalAlloc(GHND, bi.biSize + DWORD(n) * sizeof(RGBQUAD));
    if (!hbi) return nullptr;
    BYTE* block = static_cast<BYTE*>(GlobalLock(hbi));
    if (!block) {
        GlobalFree(hbi);
        return nullptr;
    }
    std::memcpy(block, &bi, sizeof bi);
    BYTE* table = block + kInfoHeaderSize;
    if (n > 0) {
        // Short reads leave the missing entries zero.
        if (form == kCoreHeaderSize) {
            _lread(fh, table, UINT(n * sizeof(RGBTRIPLE)));
            // Widen in place from the last entry down, so no triple is overwritten unread.
            for (int i = n - 1; i >= 0; --i) {
                BYTE* quad = table + 4 * i;
                const BYTE* triple = table + 3 * i;
                const BYTE blue = triple[0], green = triple[1], red = triple[2];
                quad[0] = blue;
                quad[1] = green;
                quad[2] = red;
                quad[3] = 0;
            }
        } else {
            _lread(fh, table, UINT(n * sizeof(RGBQUAD)));
        }
    }
    GlobalUnlock(hbi);

    if (off_bits != 0) {
        const int64_t target = int64_t(off) + off_bits;
        if (target > 0x7FFFFFFF || _llseek(fh, LONG(target), 0) != LONG(target)) {
            GlobalFree(hbi);
            return nullptr;
        }
    }
    return hbi;
}

HGLOBAL OpenDIB(LPCSTR szFile) {
    OFSTRUCT of;
    const HFILE fh = OpenFile(szFile, &of, OF_READ);
    if (fh == HFILE_ERROR) return nullptr;

    HGLOBAL hdib = ReadDibBitmapInfo(fh);
    BITMAPINFOHEADER bi;
    if (hdib && !DibInfo(hdib, &bi)) {
        GlobalFree(hdib);
        hdib = nullptr;
    }
    if (hdib) {
        const DWORD dwBits = bi.biSizeImage;
        const DWORD bits_offset = bi.biSize + PaletteSize(&bi);
        const uint64_t dwLen = uint64_t(bits_offset) + dwBits;
        const HGLOBAL grown = dwLen <= 0xFFFFFFFFu ? GlobalReAlloc(hdib, DWORD(dwLen), GHND) : nullptr;
        if (!grown) {
            GlobalFree(hdib);
            hdib = nullptr;
        } else {
            hdib = grown;
            BYTE* block = static_cast<BYTE*>(GlobalLock(hdib));
            if (block) {
                // A file that ends inside its bits leaves the rest of them zero.
                lread(fh, block + bits_offset, dwBits);
                GlobalUnlock(hdib);
            } else {
                GlobalFree(hdib);
                hdib = nullptr;
            }
        }
    }
    _lclose(fh);
    return hdib;
}

BOOL WriteDIB(LPCSTR szFile, HANDLE hdib) {
    const HGLOBAL h = handle_cast<HGLOBAL>(hdib);
    if (!h || !szFile) return FALSE;
    const BYTE* block = static_cast<const BYTE*>(GlobalLock(h));
    if (!block) return FALSE;
    // A created file replaces the one on disk only when it is closed after every write
    // succeeded: a failed write leaves an existing file as it was, and the close fails.
    OFSTRUCT of;
    const HFILE fh = OpenFile(szFile, &of, OF_CREATE | OF_READWRITE);
    bool written = false;
    if (fh != HFILE_ERROR) {
        const DWORD size = GlobalSize(h);
        BYTE file_header[kFileHeaderSize];
        put_word(file_header, kBitmapFileType);
        put_dword(file_header + 2, size + kFileHeaderSize);
        put_word(file_header + 6, 0);
        put_word(file_header + 8, 0);
        put_dword(file_header + 10, kFileHeaderSize + header_size(block) + PaletteSize(block));
        written = _lwrite(fh, file_header, kFileHeaderSize) == kFileHeaderSize && lwrite(fh, block, size) == size;
        written = _lclose(fh) == 0 && written;
    }
    GlobalUnlock(h);
    return written ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------------------
// Palettes

HPALETTE CreateBIPalette(const BITMAPINFOHEADER FAR* lpbi) {
    if (!lpbi || header_size(lpbi) != kInfoHeaderSize) return nullptr;
    const WORD n = DibNumColors(lpbi);
    const WORD entries = n > 0 ? n : (lpbi->biBitCount == 24 ? 256 : 0);
    if (entries == 0) return nullptr;
    // The description lives in the local heap, whose sizes are 16-bit.
    const DWORD bytes = sizeof(LOGPALETTE) + DWORD(entries) * sizeof(PALETTEENTRY);
    if (bytes > 0xFFFF) return nullptr;
    const HLOCAL hpal_mem = LocalAlloc(LPTR, UINT(bytes));
    if (!hpal_mem) return nullptr;
    LOGPALETTE* pal = static_cast<LOGPALETTE*>(LocalLock(hpal_mem));
    if (!pal) {
        LocalFree(hpal_mem);
        return nullptr;
    }
    pal->palVersion = 0x300;
    pal->palNumEntries = entries;
    PALETTEENTRY* pe = pal->palPalEntry;
    if (n > 0) {
        // The table stores blue first, the palette entry red first.
        const BYTE* table = reinterpret_cast<const BYTE*>(lpbi) + kInfoHeaderSize;
        for (WORD i = 0; i < n; ++i) {
            pe[i].peRed = table[4 * i + 2];
            pe[i].peGreen = table[4 * i + 1];
            pe[i].peBlue = table[4 * i + 0];
            pe[i].peFlags = 0;
        }
    } else {
        // The colour cube: red fastest in steps of 32, then green by 32, then blue by 64.
        BYTE red = 0, green = 0, blue = 0;
        for (WORD i = 0; i < 256; ++i) {
            pe[i] = PALETTEENTRY{red, green, blue, 0};
            red = BYTE(red + 32);
            if (red == 0) {
                green = BYTE(green + 32);
                if (green == 0) blue = BYTE(blue + 64);
            }
        }
    }
    const HPALETTE hpal = CreatePalette(pal);
    LocalUnlock(hpal_mem);
    LocalFree(hpal_mem);
    return hpal;
}

HPALETTE CreateDibPalette(HANDLE hbi) {
    const HGLOBAL h = handle_cast<HGLOBAL>(hbi);
    if (!h) return nullptr;
    const BYTE* block = static_cast<const BYTE*>(GlobalLock(h));
    if (!block) return nullptr;
    HPALETTE hpal = nullptr;
    // The block must hold the header and the whole colour table it declares.
    const DWORD size = GlobalSize(h);
    if (size >= kInfoHeaderSize && size >= kInfoHeaderSize + DWORD(DibNumColors(block)) * 4) {
        hpal = CreateBIPalette(reinterpret_cast<const BITMAPINFOHEADER*>(block));
    }
    GlobalUnlock(h);
    return hpal;
}

// ---------------------------------------------------------------------------------------
// Conversion and drawing

HGLOBAL DibFromBitmap(HBITMAP hbm, DWORD biStyle, WORD biBits, HPALETTE hpal) {
    if (!hbm) return nullptr;
    if (!hpal) hpal = handle_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));

    BITMAP bm;
    if (GetObject(hbm, sizeof bm, &bm) != sizeof bm) return nullptr;
    if (biBits == 0) biBits = WORD(bm.bmPlanes * bm.bmBitsPixel);

    BITMAPINFOHEADER bi{};
    bi.biSize = kInfoHeaderSize;
    bi.biWidth = bm.bmWidth;
    bi.biHeight = bm.bmHeight;
    bi.biPlanes = 1;
    bi.biBitCount = biBits;
    bi.biCompression = biStyle;
    DWORD image;
    if (!uncompressed_size(bi.biWidth, bi.biHeight, biBits, &image)) return nullptr;
    const DWORD table_size = PaletteSize(&bi);

    const HDC hdc = GetDC(nullptr);
    const HPALETTE hpal_old = SelectPalette(hdc, hpal, FALSE);
    RealizePalette(hdc);
    auto give_back = [&] {
        SelectPalette(hdc, hpal_old, FALSE);
        ReleaseDC(nullptr, hdc);
    };

    HGLOBAL hdib = GlobalAlloc(GHND, bi.biSize + table_size);
    if (!hdib) {
        give_back();
        return nullptr;
    }
    auto* lpbi = static_cast<BITMAPINFOHEADER*>(GlobalLock(hdib));
    if (!lpbi) {
        GlobalFree(hdib);
        give_back();
        return nullptr;
    }
    *lpbi = bi;
    // Ask for the size of the converted bits first, so the block grows only once.
    GetDIBits(hdc, hbm, 0, LOWORD(bi.biHeight), nullptr, reinterpret_cast<BITMAPINFO*>(lpbi), DIB_RGB_COLORS);
    bi = *lpbi;
    GlobalUnlock(hdib);

    if (bi.biSizeImage == 0) {
        // Half as much again for a run-length encoding the platform could not size.
        const uint64_t estimate = biStyle == BI_RGB ? image : uint64_t(image) * 3 / 2;
        bi.biSizeImage = estimate > 0xFFFFFFFFu ? 0 : DWORD(estimate);
    }
    const uint64_t length = uint64_t(bi.biSize) + bi.biSizeImage + PaletteSize(&bi);
    const HGLOBAL grown =
        bi.biSizeImage != 0 && length <= 0xFFFFFFFFu ? GlobalReAlloc(hdib, DWORD(length), 0) : nullptr;
    if (!grown) {
        GlobalFree(hdib);
        give_back();
        return nullptr;
    }
    hdib = grown;
    lpbi = static_cast<BITMAPINFOHEADER*>(GlobalLock(hdib));
    INT lines = 0;
    if (lpbi) {
        *lpbi = bi;
        BYTE* bits = reinterpret_cast<BYTE*>(lpbi) + lpbi->biSize + PaletteSize(lpbi);
        lines = GetDIBits(hdc, hbm, 0, LOWORD(bi.biHeight), bits, reinterpret_cast<BITMAPINFO*>(lpbi), DIB_RGB_COLORS);
        GlobalUnlock(hdib);
    }
    give_back();
    if (lines == 0) {
        GlobalFree(hdib);
        return nullptr;
    }
    return hdib;
}

HBITMAP BitmapFromDib(HANDLE hdib, HPALETTE hpal) {
    hcurSave = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    HBITMAP hbm = nullptr;
    {
        const LockedDib dib(hdib);
        if (dib) {
            const HDC hdc = GetDC(nullptr);
            HPALETTE hpal_old = nullptr;
            if (hpal) {
                hpal_old = SelectPalette(hdc, hpal, FALSE);
                RealizePalette(hdc);
            }
            hbm = CreateDIBitmap(hdc, dib.header(), CBM_INIT, dib.bits(), dib.info(), DIB_RGB_COLORS);
            if (hpal) SelectPalette(hdc, hpal_old, FALSE);
            ReleaseDC(nullptr, hdc);
        }
    }
    SetCursor(hcurSave);
    return hbm;
}

BOOL DrawBitmap(HDC hdc, INT x, INT y, HBITMAP hbm, DWORD rop) {
    if (!hdc || !hbm) return FALSE;
    BITMAP bm;
    if (GetObject(hbm, sizeof bm, &bm) != sizeof bm) return FALSE;
    const HDC hdc_bits = CreateCompatibleDC(hdc);
    if (!hdc_bits) return FALSE;
    const HBITMAP hbm_old = SelectObject(hdc_bits, hbm);
    const BOOL done = BitBlt(hdc, x, y, bm.bmWidth, bm.bmHeight, hdc_bits, 0, 0, rop);
    SelectObject(hdc_bits, hbm_old);
    DeleteDC(hdc_bits);
    return done;
}

BOOL DibBlt(HDC hdc, INT x0, INT y0, INT dx, INT dy, HANDLE hdib, INT x1, INT y1, LONG rop) {
    if (!hdib) return PatBlt(hdc, x0, y0, dx, dy, DWORD(rop));
    const LockedDib dib(hdib);
    if (!dib) return FALSE;
    // Every scan line of the DIB is handed over, so that any source rectangle inside it
    // is drawn from the right lines.
    SetDIBitsToDevice(hdc, x0, y0, dx, dy, x1, y1, 0, dib.scan_lines(), dib.bits(), dib.info(), DIB_RGB_COLORS);
    return TRUE;
}

INT StretchDibBlt(HDC hdc, INT x, INT y, INT dx, INT dy, HANDLE hdib, INT x0, INT y0, INT dx0, INT dy0, LONG rop) {
    if (!hdib) return PatBlt(hdc, x, y, dx, dy, DWORD(rop));
    const LockedDib dib(hdib);
    if (!dib) return 0;
    return StretchDIBits(hdc, x, y, dx, dy, x0, y0, dx0, dy0, dib.bits(), dib.info(), DIB_RGB_COLORS, DWORD(rop));
}
