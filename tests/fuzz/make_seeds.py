#!/usr/bin/env python3
"""Writes the hand-made part of the fuzz targets' seed corpora (tests/fuzz/corpus/TARGET/seed-*).

Each seed is a small valid (or nearly valid) input of its target's format, so the fuzzers
start from every layout the code reads.  Inputs the fuzzers found (crashes, once fixed) sit
beside them under other names and are not touched.  Run from anywhere:
    tests/fuzz/make_seeds.py
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def put(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "seed-" + name), "wb") as f:
        f.write(data)


# ---- bitmaps -------------------------------------------------------------------------

def info_header(w, h, bits, compression=0, size_image=0, clr_used=0, size=40):
    head = struct.pack("<IiiHHIIiiII", 40, w, h, 1, bits, compression, size_image, 0, 0, clr_used, 0)
    return struct.pack("<I", size) + head[4:] + bytes(size - 40)


def core_header(w, h, bits):
    return struct.pack("<IHHHH", 12, w, h, 1, bits)


def table(n, entry=4):
    out = b""
    for i in range(n):
        rgb = bytes(((i * 37) & 255, (i * 91) & 255, (i * 173) & 255))
        out += rgb + (b"\0" if entry == 4 else b"")
    return out


def rows(w, h, bits, seed=1):
    stride = (w * bits + 31) // 32 * 4
    return bytes(((seed + i * 7 + i // stride * 13) & 255) for i in range(stride * h))


def file_header(rest_len, off_bits):
    return b"BM" + struct.pack("<IHHI", 14 + rest_len, 0, 0, off_bits)


def bmp(dib, table_len, header_len=40):
    return file_header(len(dib), 14 + header_len + table_len) + dib


RLE8 = bytes([3, 1, 0, 3, 2, 3, 4, 0, 0, 0, 2, 1, 0, 5, 9, 0, 0, 0, 1])
RLE4 = bytes([4, 0x12, 0, 4, 0x34, 0x56, 0, 0, 3, 0x77, 0, 1])


def bitmaps():
    """(name, file bytes) of small bitmap files of every layout the engine reads."""
    out = []
    for bits, n in ((1, 2), (4, 16), (8, 256), (24, 0)):
        dib = info_header(5, 3, bits) + table(n) + rows(5, 3, bits)
        out.append(("info%d.bmp" % bits, bmp(dib, 4 * n)))
    dib = info_header(3, 2, 8, clr_used=6) + table(6) + rows(3, 2, 8)
    out.append(("clrused6.bmp", bmp(dib, 24)))
    dib = info_header(6, 2, 8, compression=1, size_image=len(RLE8)) + table(16) + RLE8
    out.append(("rle8.bmp", bmp(dib, 64)))
    dib = info_header(8, 2, 4, compression=2, size_image=len(RLE4)) + table(16) + RLE4
    out.append(("rle4.bmp", bmp(dib, 64)))
    dib = core_header(4, 2, 4) + table(16, 3) + rows(4, 2, 4)
    out.append(("core4.bmp", file_header(len(dib), 14 + 12 + 48) + dib))
    out.append(("nofilehdr8.dib", info_header(2, 2, 8, clr_used=4) + table(4) + rows(2, 2, 8)))
    out.append(("short24.bmp", bmp(info_header(9, 9, 24), 0) + rows(9, 1, 24)))
    return out


# ---- targets -------------------------------------------------------------------------

def dib_file():
    for name, data in bitmaps():
        put("dib_file", name, data)


def dib_calls():
    def params(call, flags, rop, rect, start, scans, mode=3, bw=16, bh=8, mono=0):
        head = bytes([call | flags, rop, mode, bw, bh, mono])
        return head + struct.pack("<8h", *rect) + struct.pack("<HH", start, scans)

    dibs = {
        "8": info_header(5, 3, 8, clr_used=4) + table(4) + rows(5, 3, 8),
        "24": info_header(4, 4, 24) + rows(4, 4, 24),
        "1": info_header(9, 2, 1) + table(2) + rows(9, 2, 1),
        "rle8": info_header(6, 2, 8, compression=1, size_image=len(RLE8)) + table(16) + RLE8,
        "rle4": info_header(8, 2, 4, compression=2, size_image=len(RLE4)) + table(16) + RLE4,
        "core4": core_header(4, 2, 4) + table(16, 3) + rows(4, 2, 4),
        "pal8": info_header(3, 2, 8, clr_used=3) + struct.pack("<3H", 0, 1, 2) + rows(3, 2, 8),
    }
    cases = [
        ("setdibits-8", 0, 0, "8", (0, 0, 5, 3, 0, 0, 5, 3), 0, 3),
        ("setdibits-24-band", 4, 0, "24", (0, 0, 4, 4, 0, 0, 4, 4), 1, 2),
        ("setdibits-mono", 0, 0, "1", (0, 0, 9, 2, 0, 0, 9, 2), 0, 2),
        ("todevice-8", 1, 0, "8", (2, 1, 5, 3, 0, 0, 5, 3), 0, 3),
        ("todevice-rle8-24", 1 | 4, 0, "rle8", (0, 0, 6, 2, 0, 0, 6, 2), 0, 2),
        ("todevice-memory", 1 | 16, 0, "core4", (1, 1, 4, 2, 0, 0, 4, 2), 0, 2),
        ("stretch-24", 2 | 4, 0xCC, "24", (0, 0, 8, 8, 0, 2, 4, 4), 0, 0),
        ("stretch-rle4-scaled", 2 | 32, 0x66, "rle4", (3, 2, 20, 9, 1, 0, 8, 2), 0, 0),
        ("stretch-pal", 2 | 8, 0xCC, "pal8", (0, 0, 6, 4, 0, 0, 3, 2), 0, 0),
        ("stretch-shrink-memory", 2 | 16 | 4, 0x88, "8", (0, 0, 2, 1, 0, 0, 5, 3), 0, 0),
        ("create-init", 3 | 64, 0, "8", (0,) * 8, 0, 0),
        ("create-24", 3 | 4 | 64, 0, "24", (0,) * 8, 0, 0),
        ("create-uninit", 3, 0, "rle8", (0,) * 8, 0, 0),
    ]
    for name, flags, rop, dib, rect, start, scans in cases:
        put("dib_calls", name, params(flags & 3, flags & ~3, rop, rect, start, scans) + dibs[dib])


def png(w, h, colour_type, depth, raw_rows, palette=None):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, colour_type, 0, 0, 0))
    if palette:
        out += chunk(b"PLTE", palette)
    out += chunk(b"IDAT", zlib.compress(b"".join(b"\0" + r for r in raw_rows)))
    return out + chunk(b"IEND", b"")


def clipboard_image():
    for name, data in bitmaps():
        if data[:2] == b"BM":
            put("clipboard_image", name, data)
    # 32 bits a pixel, and a top-down 24-bit file.
    dib = info_header(3, 2, 32) + bytes(range(24))
    put("clipboard_image", "bits32.bmp", bmp(dib, 0))
    dib = info_header(3, -2, 24) + rows(3, 2, 24)
    put("clipboard_image", "topdown24.bmp", bmp(dib, 0))
    put("clipboard_image", "rgb.png", png(3, 2, 2, 8, [bytes(range(9)), bytes(range(9, 18))]))
    put("clipboard_image", "rgba.png", png(2, 2, 6, 8, [bytes(range(8)), bytes(range(8, 16))]))
    put("clipboard_image", "grey1.png", png(9, 1, 0, 1, [b"\xa5\x80"]))
    put("clipboard_image", "palette.png", png(2, 1, 3, 4, [b"\x10"], palette=bytes(range(6))))


def profile():
    def case(op, section, key, value, text):
        return bytes([op]) + section + b"\0" + key + b"\0" + value + b"\0" + text

    crlf = b"[VELDRA2]\r\nShown=3\r\n\r\n[Other]\r\nA = 1\r\n"
    lf = b"; comment\n[a]\nk=v\n[b]\nx=1\ny = two \n[a]\nk=dup\n"
    put("profile", "new-key", case(0, b"VELDRA2", b"Quickstart", b"No Show", crlf))
    put("profile", "replace", case(1, b"other", b"a", b"  9", crlf))
    put("profile", "new-section", case(0, b"New", b"k", b"v", lf))
    put("profile", "no-last-newline", case(0, b"b", b"z", b"3", b"[b]\nx=1"))
    put("profile", "delete-key", case(2, b"A", b"K", b"", lf))
    put("profile", "delete-section", case(3, b"b", b"", b"", lf))
    put("profile", "empty-file", case(0, b"s", b"k", b"v", b""))
    put("profile", "before-first", case(0, b"s", b"k", b"v", b"k=v\r\nstray line\r\n[s]\r\n\r\n\r\n"))
    put("profile", "refused", case(0, b"s]", b"k", b"v", crlf))


def wsprintf():
    def case(small, fmt, args=b"", text=b""):
        return bytes([small]) + struct.pack(">H", len(fmt)) + fmt + args + text

    def words(*values):
        return b"".join(struct.pack(">I", v & 0xFFFFFFFF) for v in values)

    put("wsprintf", "plain", case(8, b"Hello, world"))
    put("wsprintf", "ints", case(20, b"%d|%5i|%-5u|%05d|%x|%#X", words(-3, 42, 65535, -12, 0xBEEF, 0xABC)))
    put("wsprintf", "longs", case(30, b"%ld %lu %lx %.8lX", words(-70000, 4000000000, 0x12345678, 255)))
    put("wsprintf", "strings", case(6, b"[%s] [%-8.3s] [%10s]", words(0, 1, 7), b"fuzzing text"))
    put("wsprintf", "chars", case(3, b"%c%c%%%q%", words(65, 66)))
    put("wsprintf", "wide", case(255, b"%32767d|%.40u", words(1, 2)))


if __name__ == "__main__":
    dib_file()
    dib_calls()
    clipboard_image()
    profile()
    wsprintf()
