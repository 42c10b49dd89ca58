#!/usr/bin/env bash
# README command 1: installs what the build needs, builds, and runs QUILMET on the bundled
# sample with the embedded default printer (the PDF driver), which writes out/quilmet.pdf.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh normal
mkdir -p out
cd out
if [ -x ../build/viewer/quilmet ]; then
  WIN16_HOST=${WIN16_HOST:-headless} ../build/viewer/quilmet ../samples/sample.bmp
  echo "printed: out/quilmet.pdf"
elif [ -x ../build/tools/dibtool/dibtool ]; then
  # The viewer is not built yet; show what the engine reads from the sample instead.
  ../build/tools/dibtool/dibtool info ../samples/sample.bmp
else
  echo "built: $(cd ../build && find . -maxdepth 3 -type f -perm -u+x -name '[a-z]*' ! -name '*.so' | grep -v CMakeFiles | sort | tr '\n' ' ')"
fi
