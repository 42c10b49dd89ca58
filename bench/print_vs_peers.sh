#!/usr/bin/env bash
# Times QUILMET's main job (load a bitmap, print it once on the embedded PDF printer, end;
# headless, a Windows directory made once beforehand) against the tools a user would pick
# to turn a bitmap into a PDF: ImageMagick's convert (uncompressed, and with -compress Zip)
# and img2pdf.  For each picture it prints the median time of whole processes (printing to
# a new file, and replacing the file of the run before), the peak memory, and every ratio
# beside its target; then the PostScript and PNG drivers against
# the PDF driver on the photo, and dibtool's RLE8 encoding against convert -compress RLE.
#
#   bench/print_vs_peers.sh [RUNS]     (default 5 runs of each command, alternating)
#
# QUILMET and DIBTOOL name other binaries to time (the build is then skipped).  Installs the
# peers through scripts/install-deps.sh --bench and builds build/ first.  Work files go to
# ${BENCH_DIR:-build/bench-print} (about 200 MB).
#
# Debian's ImageMagick policy forbids writing PDF.  The system's file is not changed: the
# script runs itself again in a private mount namespace (unshare -m as root, else with a
# user namespace, unshare -rm) in which a relaxed copy of policy.xml is bind-mounted over
# /etc/ImageMagick-6/policy.xml; every command of both sides runs in that namespace, so
# neither pays for it alone.
set -euo pipefail
cd "$(dirname "$0")/.."
lib=$PWD/bench/lib

runs=${1:-5}
if [ -z "${PRINT_BENCH_IN_NAMESPACE:-}" ]; then
  scripts/install-deps.sh --bench
  if [ -z "${QUILMET:-}" ] || [ -z "${DIBTOOL:-}" ]; then
    scripts/build.sh normal --target quilmet dibtool >/dev/null
  fi
  if [ "$(id -u)" -eq 0 ]; then ns=(unshare -m); else ns=(unshare -rm); fi
  exec "${ns[@]}" env PRINT_BENCH_IN_NAMESPACE=1 "$0" "$@"
fi

quilmet=${QUILMET:-$PWD/build/viewer/quilmet}
dibtool=${DIBTOOL:-$PWD/build/tools/dibtool/dibtool}
work=${BENCH_DIR:-$PWD/build/bench-print}
sample=$PWD/samples/sample.bmp
mkdir -p "$work"
cd "$work"

policy=/etc/ImageMagick-6/policy.xml
if [ -f "$policy" ]; then
  sed -E '/<policy domain="coder" rights="none" pattern="(PDF|PS|EPS)"/d' "$policy" > relaxed-policy.xml
  mount --bind relaxed-policy.xml "$policy"
fi
py=/usr/bin/python3
magick=$(command -v convert-im6.q16 || echo /usr/bin/convert)
img2pdf=/usr/bin/img2pdf

# ---------------------------------------------------------------------------------------
# Inputs: the bundled sample, a 1 MP 24-bit picture and a 6000 x 4000 24-bit photo (smooth
# gradients with fine noise, the kind of picture a camera makes), and its 8-bit form.
if [ ! -f photo24.bmp ] || [ ! -f mp1.bmp ] || [ ! -f photo8.bmp ]; then
  echo "generating inputs in $work ..."
  PYTHONPATH="$lib" "$py" - <<'EOF'
from photo import photo_like
photo = photo_like(6000, 4000)
photo.save("photo24.bmp")
photo.quantize(256).save("photo8.bmp")
photo.resize((1155, 866)).save("mp1.bmp")
EOF
fi
cp "$sample" sample.bmp

# One Windows directory per driver, made once, as a user's is.
for driver in PDF PS PNG; do
  mkdir -p "win-$driver"
  port=quilmet.pdf; [ $driver = PS ] && port=quilmet.ps; [ $driver = PNG ] && port=quilmet.png
  printf '[windows]\r\ndevice=%s Printer,%s,%s\r\n' "$driver" "$driver" "$port" > "win-$driver/WIN.INI"
done

# ---------------------------------------------------------------------------------------
# Measuring: measure, alternate, ms, mib and ratio.
source "$lib/measure.sh"

peak() {  # KB TARGET-MIB
  local kb=$1 t=${2:-}
  printf '%s MiB' "$(mib "$kb")"
  if [ -n "$t" ]; then
    awk -v a="$kb" -v t="$t" 'BEGIN { printf " (target <= %d MiB: %s)", t, (a / 1024 <= t ? "met" : "MISSED") }'
  fi
}

q() { echo "WINDIR='$work/win-$1' WIN16_HOST=headless '$quilmet' $2"; }

# Every command must make its output, or its time says nothing.
check() {  # output command...
  local out=$1
  shift
  rm -f "$out"
  "$@" >/dev/null 2>&1 || true
  if [ ! -s "$out" ]; then
    echo "$* made no $out: is the peer allowed to write it?" >&2
    exit 1
  fi
}
check out-magick.pdf "$magick" sample.bmp out-magick.pdf
check out-img2pdf.pdf "$img2pdf" sample.bmp -o out-img2pdf.pdf
check quilmet.pdf env WINDIR="$work/win-PDF" WIN16_HOST=headless "$quilmet" sample.bmp
check out-magick-rle8.bmp "$magick" photo8.bmp -compress RLE BMP3:out-magick-rle8.bmp

echo "runs: $runs each, alternating; times are medians of whole processes, peaks the largest RSS"
echo

# ---------------------------------------------------------------------------------------
# The main job against the peers.  Targets: the sample at most the peer's time and 30 MiB;
# the photo at most 0.15 of convert -compress Zip, 0.3 of plain convert, and 155 MiB.
# Both sides print to a file that is not there yet (a new file) and over the file of the run
# before (replacing it); QUILMET syncs the folder only in the second case (kernel/replace.h),
# so the two are shown apart, each against the peer doing the same.  The other peers replace.
job() {  # file time-target-plain time-target-zip peak-target
  local f=$1 t_plain=${2:-} t_zip=${3:-} t_peak=${4:-}
  mapfile -t r < <(alternate \
    "new:quilmet.pdf $(q PDF "$f")" \
    "$(q PDF "$f")" \
    "new:out-magick.pdf '$magick' $f out-magick.pdf" \
    "'$magick' $f out-magick.pdf" \
    "'$magick' $f -compress Zip out-magick-zip.pdf" \
    "'$img2pdf' $f -o out-img2pdf.pdf")
  local fresh=${r[0]% *} ours=${r[1]% *}
  local top=${r[0]#* }
  [ "${r[1]#* }" -gt "$top" ] && top=${r[1]#* }
  printf '%-12s quilmet (PDF), new file  %9s ms  peak %s\n' "$f" "$(ms "$fresh")" "$(peak "$top" "$t_peak")"
  printf '%-12s quilmet (PDF), replacing %9s ms\n' "" "$(ms "$ours")"
  printf '%-12s   convert, new file      %9s ms  peak %s MiB  quilmet/peer %s\n' "" "$(ms "${r[2]% *}")" \
    "$(mib "${r[2]#* }")" "$(ratio "$fresh" "${r[2]% *}" "$t_plain")"
  printf '%-12s   convert, replacing     %9s ms  peak %s MiB  quilmet/peer %s\n' "" "$(ms "${r[3]% *}")" \
    "$(mib "${r[3]#* }")" "$(ratio "$ours" "${r[3]% *}" "$t_plain")"
  printf '%-12s   convert -compress Zip  %9s ms  peak %s MiB  quilmet/peer %s\n' "" "$(ms "${r[4]% *}")" \
    "$(mib "${r[4]#* }")" "$(ratio "$ours" "${r[4]% *}" "$t_zip")"
  printf '%-12s   img2pdf                %9s ms  peak %s MiB  quilmet/peer %s\n' "" "$(ms "${r[5]% *}")" \
    "$(mib "${r[5]#* }")" "$(ratio "$ours" "${r[5]% *}")"
  if command -v qpdf >/dev/null; then
    (cd "$work" && WINDIR="$work/win-PDF" WIN16_HOST=headless "$quilmet" "$f" &&
      qpdf --check quilmet.pdf >/dev/null && echo "             our PDF: qpdf --check clean") ||
      echo "             our PDF: qpdf --check FAILED"
  fi
}
job sample.bmp 1.0 "" 30
job mp1.bmp
job photo24.bmp 0.3 0.15 155
echo

# ---------------------------------------------------------------------------------------
# The other drivers on the same page: each at most 1.3 times the PDF driver's time.
mapfile -t r < <(alternate "$(q PDF photo24.bmp)" "$(q PS photo24.bmp)" "$(q PNG photo24.bmp)")
printf 'photo24.bmp  PDF driver %9s ms  peak %s MiB\n' "$(ms "${r[0]% *}")" "$(mib "${r[0]#* }")"
printf '             PS driver  %9s ms  peak %s MiB  PS/PDF %s\n' "$(ms "${r[1]% *}")" "$(mib "${r[1]#* }")" \
  "$(ratio "${r[1]% *}" "${r[0]% *}" 1.3)"
printf '             PNG driver %9s ms  peak %s MiB  PNG/PDF %s\n' "$(ms "${r[2]% *}")" "$(mib "${r[2]#* }")" \
  "$(ratio "${r[2]% *}" "${r[0]% *}" 1.3)"
echo

# ---------------------------------------------------------------------------------------
# RLE8: dibtool's encoder against ImageMagick's; at most 0.8 of the peer's time.
mapfile -t r < <(alternate \
  "'$dibtool' convert photo8.bmp out-dibtool-rle8.bmp --compression rle8" \
  "'$magick' photo8.bmp -compress RLE BMP3:out-magick-rle8.bmp")
printf 'photo8.bmp   dibtool convert --compression rle8 %9s ms  convert -compress RLE %9s ms  dibtool/peer %s\n' \
  "$(ms "${r[0]% *}")" "$(ms "${r[1]% *}")" "$(ratio "${r[0]% *}" "${r[1]% *}" 0.8)"
rm -f out-*.pdf out-*.bmp quilmet*.pdf quilmet*.ps quilmet*.png
