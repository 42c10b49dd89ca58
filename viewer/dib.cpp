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
//   - a width or height that is zero or negative (top-down images included), and any image
//     whose sizes overflow 32 bits;
//   - a block that is shorter than its header, colour table and bits say (a pasted DIB),
//     before it is handed to the graphics calls.
// An uncompressed file whose biSizeImage is smaller than its scan lines need is read with
// the size its scan lines need; the missing bits stay zero, like those of a short file.
#include "dib.h"

#include <cstdio>
#include <cstring>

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
DWORD get_dword(const BYTE* p) {
    return DWORD(p[0]) | (DWORD(p[1]) << 8) | (DWORD(p[2]) << 16) | (DWORD(p[3]) << 24);
}
void put_word(BYTE* p, WORD v) {
    p[0] = BYTE(v);
    p[1] = BYTE(v >> 8);
}
void put_dword(BYTE* p, DWORD v) {
    for (int i = 0; i < 4; ++i) p[i] = BYTE(v >> (8 * i));
}

// The header's size field, read without assuming the pointer is aligned.
DWORD header_size(const void* pv) { return get_dword(static_cast<const BYTE*>(pv)); }

// The uncompressed size by the scan-line width rule, ((width x bits + 31) / 32) x 4 bytes a
// line times the height, in 64 bits.  False when the width, height or bit count is not
// positive or the image does not fit in 32 bits.
bool uncompressed_size(LONG width, LONG height, WORD bits, DWORD* size) {
    if (width <= 0 || height <= 0 || bits == 0) return false;
    const uint64_t line = ((uint64_t(width) * bits + 31) / 32) * 4;
    const uint64_t total = line * uint64_t(height);
    if (total > 0xFFFFFFFFu) return false;
    *size = DWORD(total);
    return true;
}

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
    // Uncompressed bits are read line by line by the graphics calls, so the block must hold
    // every line whatever the header claims.
    if (bi.biSizeImage == 0 || (bi.biCompression == BI_RGB && bi.biSizeImage < image)) {
        bi.biSizeImage = image;
    }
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
    if (hdib) {
        BITMAPINFOHEADER bi;
        const DWORD dwBits = DibInfo(hdib, &bi) ? bi.biSizeImage : 0;
        const DWORD bits_offset = bi.biSize + PaletteSize(&bi);
        const uint64_t dwLen = uint64_t(bits_offset) + dwBits;
        const HGLOBAL grown =
            dwLen <= 0xFFFFFFFFu ? GlobalReAlloc(hdib, DWORD(dwLen), GHND) : nullptr;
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

namespace {

// The name of the temporary file WriteDIB writes beside `target`, or false when it would
// not fit in a path of 127 characters.
bool temporary_name(LPCSTR target, char (&name)[OFS_MAXPATHNAME]) {
    static const char kSuffix[] = ".~wr";
    const size_t length = std::strlen(target);
    if (length + sizeof kSuffix > sizeof name) return false;
    std::memcpy(name, target, length);
    std::memcpy(name + length, kSuffix, sizeof kSuffix);
    return true;
}

}  // namespace

BOOL WriteDIB(LPCSTR szFile, HANDLE hdib) {
    const HGLOBAL h = handle_cast<HGLOBAL>(hdib);
    if (!h || !szFile) return FALSE;
    // The bitmap goes to a temporary file beside the target, which replaces the target only
    // once every byte is written: a failed write leaves an existing file as it was.
    char temp_name[OFS_MAXPATHNAME];
    if (!temporary_name(szFile, temp_name)) return FALSE;
    OFSTRUCT of_temp;
    const HFILE fh = OpenFile(temp_name, &of_temp, OF_CREATE | OF_READWRITE);
    if (fh == HFILE_ERROR) return FALSE;

    bool written = false;
    if (const BYTE* block = static_cast<const BYTE*>(GlobalLock(h))) {
        const DWORD size = GlobalSize(h);
        BYTE file_header[kFileHeaderSize];
        put_word(file_header, kBitmapFileType);
        put_dword(file_header + 2, size + kFileHeaderSize);
        put_word(file_header + 6, 0);
        put_word(file_header + 8, 0);
        put_dword(file_header + 10, kFileHeaderSize + header_size(block) + PaletteSize(block));
        written = _lwrite(fh, file_header, kFileHeaderSize) == kFileHeaderSize &&
                  lwrite(fh, block, size) == size;
        GlobalUnlock(h);
    }
    written = _lclose(fh) == 0 && written;

    if (written) {
        // Replace the existing target by its own name as found on disk (OpenFile matches
        // names without regard to case); a new file takes the name the temporary one had.
        OFSTRUCT of_target;
        char target[OFS_MAXPATHNAME];
        if (OpenFile(szFile, &of_target, OF_EXIST) != HFILE_ERROR) {
            lstrcpyn(target, of_target.szPathName, sizeof target);
        } else {
            lstrcpyn(target, of_temp.szPathName, sizeof target);
            const size_t length = std::strlen(target);
            target[length >= 4 ? length - 4 : 0] = '\0';
        }
        written = std::rename(of_temp.szPathName, target) == 0;
    }
    if (!written) {
        OFSTRUCT of_delete;
        OpenFile(of_temp.szPathName, &of_delete, OF_DELETE);
    }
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
