#!/usr/bin/env bash
# Feeds small bitmap files that claim huge pictures to `dibtool decode` (to standard output
# and to a PNG file) and to a headless
# QUILMET print run, in protected mode (Memory DIBs on) and in real mode (every image drawn
# from its file), and reports each run's peak resident memory and time against the targets:
# every file under 2 KB is loaded or refused within 2 s and 256 MiB.  Then a real
# 6000 x 4000 24-bit picture is printed, which must load whole and reach the page.
#
#   bench/tiny_files.sh
#
# QUILMET and DIBTOOL name other binaries to run (the build is then skipped).  Work files go
# to ${BENCH_DIR:-build/bench-tiny} (about 80 MB).  Exit code 1 when a run misses a target.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${QUILMET:-}" ] || [ -z "${DIBTOOL:-}" ]; then
  scripts/build.sh normal --target quilmet dibtool >/dev/null
fi
export QUILMET=${QUILMET:-$PWD/build/viewer/quilmet}
export DIBTOOL=${DIBTOOL:-$PWD/build/tools/dibtool/dibtool}
export BENCH_DIR=${BENCH_DIR:-$PWD/build/bench-tiny}
mkdir -p "$BENCH_DIR"

exec /usr/bin/python3 - <<'EOF'
import os, resource, shutil, struct, subprocess, sys, time

work = os.environ["BENCH_DIR"]
quilmet, dibtool = (os.path.abspath(os.environ[k]) for k in ("QUILMET", "DIBTOOL"))
LIMIT_MB, LIMIT_S = 256, 2.0

def info_header(w, h, bits, comp=0, size_image=0, clr_used=0):
    return struct.pack("<IiiHHIIiiII", 40, w, h, 1, bits, comp, size_image, 0, 0, clr_used, 0)

def core_header(w, h, bits):
    return struct.pack("<IhhHH", 12, w, h, 1, bits)

def bmp(header, table=b"", bits=b""):
    off = 14 + len(header) + len(table)
    return struct.pack("<HIHHI", 0x4D42, off + len(bits), 0, 0, off) + header + table + bits

def grey(n, size=4):
    return b"".join(bytes([i & 255] * (size - 1)) + (b"\0" if size == 4 else b"") for i in range(n))

files = {
    # The four that took gigabytes.
    "1bit-w2147483647.bmp": bmp(info_header(2147483647, 1, 1), grey(2), bytes(16)),
    "rle8-32767sq.bmp": bmp(info_header(32767, 32767, 8, 1, 2, 1), grey(1), b"\0\1"),
    "24bit-16000sq-nobits.bmp": bmp(info_header(16000, 16000, 24)),
    "8bit-w0x20000001.bmp": bmp(info_header(0x20000001, 1, 8), grey(256), bytes(8)),
}
# Every depth and compression at sides up to the coordinate range, with no bits at all.
for w, h in [(6000, 4000), (16000, 11000), (16000, 16000), (32767, 32767), (32767, 1), (1, 32767)]:
    for bits, comp in [(1, 0), (4, 0), (8, 0), (24, 0), (8, 1), (4, 2)]:
        table = grey(1 << bits) if bits <= 8 else b""
        stream = b"\0\1" if comp else b""
        name = f"{bits}bit{'-rle' if comp else ''}-{w}x{h}.bmp"
        files[name] = bmp(info_header(w, h, bits, comp, len(stream) if comp else 0), table, stream)
    # (28 bytes of bits, so that the 40-byte header read is whole)
    files[f"core1-{w}x{h}.bmp"] = bmp(core_header(w, h, 1), grey(2, 3), bytes(28))
# An RLE stream whose header gives no size: the uncompressed size is reserved.
files["rle8-nosize-32767sq.bmp"] = bmp(info_header(32767, 32767, 8, 1, 0), grey(256), b"\0\1")
files["rle4-nosize-32767sq.bmp"] = bmp(info_header(32767, 32767, 4, 2, 0), grey(16), b"\0\1")

# A Windows directory of its own, which the first run fills with the default WIN.INI: the
# embedded PDF printer, Letter at 300 dpi, writing quilmet.pdf in the work folder.
windir = os.path.join(work, "windows")
shutil.rmtree(windir, ignore_errors=True)

def run(args, env):
    full = dict(os.environ, WINDIR=windir, WIN16_HOST="headless", **env)
    full.pop("DISPLAY", None)
    start = time.monotonic()
    # A wall of 8 GB address space and 60 s, so that a run that misses badly cannot take
    # the machine with it.
    def limits():
        resource.setrlimit(resource.RLIMIT_AS, (8 << 30, 8 << 30))
    p = subprocess.Popen(args, cwd=work, env=full, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                         preexec_fn=limits)
    try:
        _, err = p.communicate(timeout=60)
    except subprocess.TimeoutExpired:
        p.kill()
        _, err = p.communicate()
    seconds = time.monotonic() - start
    return p.returncode, seconds, err.decode(errors="replace").strip().splitlines()

def peak_mb(args, env):
    # ru_maxrss of the one child just reaped: run each command through a fresh fork.
    r, w = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(r)
        code, seconds, err = run(args, env)
        usage = resource.getrusage(resource.RUSAGE_CHILDREN)
        os.write(w, repr((code, seconds, usage.ru_maxrss / 1024, err[-1] if err else "")).encode())
        os._exit(0)
    os.close(w)
    data = b""
    while chunk := os.read(r, 65536):
        data += chunk
    os.waitpid(pid, 0)
    return eval(data.decode())

failures = 0
print(f"{'file':28} {'bytes':>5}  {'run':18} {'exit':>4} {'MiB':>6} {'s':>6}  result")
for name, data in files.items():
    path = os.path.join(work, name)
    with open(path, "wb") as f:
        f.write(data)
    runs = [("dibtool decode", [dibtool, "decode", path, "-"], {}),
            ("dibtool real", [dibtool, "decode", path, "-"], {"WIN16_REAL_MODE": "1"}),
            ("dibtool png", [dibtool, "decode", path, os.path.join(work, "out.png")], {}),
            ("print", [quilmet, path], {}),
            ("print real", [quilmet, path], {"WIN16_REAL_MODE": "1"})]
    for label, args, env in runs:
        code, seconds, mb, last = peak_mb(args, env)
        ok = mb <= LIMIT_MB and seconds <= LIMIT_S and code is not None and code >= 0
        failures += not ok
        print(f"{name:28} {len(data):5}  {label:18} {code:4} {mb:6.0f} {seconds:6.2f}  "
              f"{'ok' if ok else 'MISSED'}  {last[:60]}")

# The real picture: 6000 x 4000, 24 bits, every byte given: it loads whole and reaches the
# page (read back with pdftoppm when poppler is there).
photo = os.path.join(work, "photo-6000x4000.bmp")
stride = 6000 * 3
if not os.path.exists(photo) or os.path.getsize(photo) != 54 + stride * 4000:
    with open(photo, "wb") as f:
        f.write(bmp(info_header(6000, 4000, 24)))
        # A gradient: red across, green down, blue constant.
        row = bytearray(stride)
        row[0::3] = bytes([128]) * 6000
        row[2::3] = bytes(x * 255 // 5999 for x in range(6000))
        for y in range(4000):
            row[1::3] = bytes([y * 255 // 3999]) * 6000
            f.write(row)

def centre_of_page(pdf):
    """The colour at the middle of the printed picture (4.25 in, 1 + 2.5 in), or None."""
    if not os.path.exists(pdf) or not shutil.which("pdftoppm"):
        return None
    ppm = subprocess.run(["pdftoppm", "-r", "20", "-f", "1", "-l", "1", pdf], capture_output=True).stdout
    parts = ppm.split(maxsplit=4)
    if len(parts) < 5 or parts[0] != b"P6":
        return None
    width, pixels = int(parts[1]), parts[4]
    at = (70 * width + 85) * 3
    return tuple(pixels[at:at + 3])

for label, env in [("print", {}), ("print real", {"WIN16_REAL_MODE": "1"})]:
    pdf = os.path.join(work, "quilmet.pdf")
    if os.path.exists(pdf):
        os.remove(pdf)
    code, seconds, mb, last = peak_mb([quilmet, photo], env)
    centre = centre_of_page(pdf)
    # The gradient's middle is about (128, 128, 128); a blank page is white there.
    printed = os.path.exists(pdf) and (centre is None or all(90 < c < 170 for c in centre))
    failures += not (code == 0 and printed)
    print(f"{'photo-6000x4000.bmp':28} {os.path.getsize(photo) >> 20:4}M  {label:18} {code:4} {mb:6.0f} "
          f"{seconds:6.2f}  {'printed' if printed else 'NOT PRINTED'} {centre or ''}  {last[:40]}")
sys.exit(1 if failures else 0)
EOF
