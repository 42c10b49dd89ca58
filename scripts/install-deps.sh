#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and only when one is missing.
# Runs apt-get as root, through sudo otherwise; prints nothing when everything is there.
set -euo pipefail

build_packages=(
  cmake g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  libx11-dev libxext-dev libfreetype-dev fonts-dejavu-core
  libcups2-dev libpng-dev zlib1g-dev
)
test_packages=(
  xvfb xdotool xclip poppler-utils qpdf ghostscript python3-pil cups printer-driver-cups-pdf
  desktop-file-utils man-db
)
# Clang with its sanitizer and libFuzzer runtimes: the fuzz tree (scripts/build.sh fuzz),
# whose bounded fuzz tests CI runs, and scripts/fuzz.sh.
fuzz_packages=(
  clang libclang-rt-14-dev
)
# The peers bench/dibtool_vs_peers.sh and bench/print_vs_peers.sh time dibtool and QUILMET
# against; not needed by any test.
bench_packages=(
  imagemagick img2pdf python3-pil netpbm time
)

wanted=("${build_packages[@]}")
case "${1:-}" in
  --tests) wanted+=("${test_packages[@]}" "${fuzz_packages[@]}") ;;
  --fuzz) wanted+=("${fuzz_packages[@]}") ;;
  --bench) wanted+=("${bench_packages[@]}") ;;
esac

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  as_root=(sudo)
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
