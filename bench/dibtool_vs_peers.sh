#!/usr/bin/env bash
# Times `dibtool decode` and `dibtool convert` against the tools a user would pick instead
# (ImageMagick, Pillow, netpbm) on large generated bitmaps, and prints for each file and task
# the time ratio to every peer, dibtool's peak memory against the input plus one decoded
# copy, and dibtool's time against plainly reading the input and writing the output bytes.
#
#   bench/dibtool_vs_peers.sh [RUNS]     (default 5 runs of each command, alternating)
#
# DIBTOOL names another dibtool binary to time (the build is then skipped).
# Installs the peers through scripts/install-deps.sh --bench and builds build/ first.
# Work files go to ${BENCH_DIR:-build/bench-dibtool} (about 1 GB).
set -euo pipefail
cd "$(dirname "$0")/.."
lib=$PWD/bench/lib

runs=${1:-5}
scripts/install-deps.sh --bench
if [ -z "${DIBTOOL:-}" ]; then
  scripts/build.sh normal --target dibtool >/dev/null
fi
dibtool=${DIBTOOL:-$PWD/build/tools/dibtool/dibtool}
work=${BENCH_DIR:-$PWD/build/bench-dibtool}
mkdir -p "$work"
cd "$work"

# Debian's interpreter and ImageMagick by their own paths, so that no other python3 or
# convert on PATH stands in for them.
py=/usr/bin/python3
magick=$(command -v convert-im6.q16 || echo /usr/bin/convert)

# ---------------------------------------------------------------------------------------
# Inputs
generate() {
  [ -f photo24.bmp ] && [ -f os2.bmp ] && return
  echo "generating inputs in $work ..."
  PYTHONPATH="$lib" "$py" - <<'EOF'
from PIL import Image
import struct
from photo import photo_like

W, H = 6000, 4000
photo = photo_like(W, H)
photo.save("photo24.bmp")
photo.quantize(256).save("photo8.bmp")
# A poster: few colours in large flat areas, the kind of picture RLE8 is for.
poster = photo.resize((W // 40, H // 40)).quantize(16).resize((W, H), Image.NEAREST)
poster.save("poster8.bmp")
poster.resize((4000, 3000), Image.NEAREST).quantize(12).save("poster4.bmp")
photo.convert("1").save("mono1.bmp")

# OS/2 1.x: a 12-byte core header and RGB triples, from the 8-bit picture.
p8 = photo.quantize(256)
pal = p8.getpalette()[: 256 * 3] + [0] * max(0, 256 * 3 - len(p8.getpalette()))
stride = (W + 3) & ~3
rows = [p8.tobytes()[y * W:(y + 1) * W] + b"\0" * (stride - W) for y in range(H)]
bits = b"".join(reversed(rows))
table = b"".join(bytes((pal[3 * i + 2], pal[3 * i + 1], pal[3 * i])) for i in range(256))
off = 14 + 12 + len(table)
with open("os2.bmp", "wb") as f:
    f.write(struct.pack("<2sIHHI", b"BM", off + len(bits), 0, 0, off))
    f.write(struct.pack("<IhhHH", 12, W, H, 1, 8))
    f.write(table)
    f.write(bits)
EOF
  # The run-length files are made by dibtool itself: the peers write no RLE.
  "$dibtool" convert poster8.bmp rle8.bmp --compression rle8
  "$dibtool" convert poster4.bmp rle4.bmp --bits 4 --compression rle4
  rm -f poster4.bmp
}
generate
files=(photo24.bmp photo8.bmp rle8.bmp rle4.bmp mono1.bmp os2.bmp)

# ---------------------------------------------------------------------------------------
# Measuring: measure, alternate, ms and ratio.
source "$lib/measure.sh"

decoded_bytes() {
  "$dibtool" info "$1" | awk '/^biWidth/ {w=$2} /^biHeight/ {h=$2} END {print w * h * 3}'
}

report() {  # task file dibtool-result baseline-result peer-names... peer-results...
  local task=$1 file=$2 ours=$3 base=$4
  shift 4
  local -a names=("${@:1:$(($# / 2))}") results=("${@:$(($# / 2 + 1))}")
  local t=${ours% *} kb=${ours#* } in out limit
  in=$(stat -c %s "$file")
  out=$(decoded_bytes "$file")
  limit=$(( (in + out) / 1024 ))
  printf '%-8s %-12s dibtool %8s ms  peak %7d KB (input + decoded %7d KB: %s)  vs read+write %6s ms: %s\n' \
    "$task" "$file" "$(ms "$t")" "$kb" "$limit" "$([ "$kb" -le "$limit" ] && echo within || echo OVER)" \
    "$(ms "${base% *}")" "$(ratio "$t" "${base% *}")"
  local i
  for i in "${!names[@]}"; do
    local p=${results[i]% *}
    printf '%-8s %-12s   %-10s %8s ms  dibtool/peer %s%s\n' "" "" "${names[i]}" "$(ms "$p")" \
      "$(ratio "$t" "$p")" "$(awk -v a="$t" -v b="$p" 'BEGIN { if (a >= b) printf "  (not faster)" }')"
  done
}

echo "runs: $runs each, alternating; times are medians of whole processes"
for f in "${files[@]}"; do
  # decode: the picture as PPM on standard output, thrown away.
  mapfile -t r < <(alternate \
    "'$dibtool' decode $f - >/dev/null" \
    "cat $f >/dev/null" \
    "'$magick' $f ppm:- >/dev/null" \
    "'$py' -c \"import sys; from PIL import Image; Image.open('$f').save(sys.stdout.buffer, 'PPM')\" >/dev/null" \
    "bmptopnm $f >/dev/null")
  report decode "$f" "${r[0]}" "${r[1]}" ImageMagick Pillow netpbm "${r[2]}" "${r[3]}" "${r[4]}"

  # convert: re-encoded as a bitmap file (dibtool in the image's own format).
  mapfile -t r < <(alternate \
    "'$dibtool' convert $f out-dibtool.bmp" \
    "cat $f > out-copy.bmp" \
    "'$magick' $f BMP3:out-magick.bmp" \
    "'$py' -c \"from PIL import Image; Image.open('$f').save('out-pil.bmp')\"" \
    "bmptopnm $f 2>/dev/null | ppmtobmp > out-netpbm.bmp")
  report convert "$f" "${r[0]}" "${r[1]}" ImageMagick Pillow netpbm "${r[2]}" "${r[3]}" "${r[4]}"
done
rm -f out-*.bmp
