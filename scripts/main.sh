#!/usr/bin/env bash
# README command 1: installs what the build needs, builds, and runs QUILMET on the bundled
# sample.  QUILMET loads the image, prints it once on the default printer and ends.
#
# The printer comes from the Windows directory's WIN.INI.  When WINDIR names a folder that
# exists, that folder is used as it is (its own default printer).  Otherwise QUILMET runs
# with a fresh Windows directory, created for this run and removed after it, whose WIN.INI
# names the embedded PDF printer writing to quilmet.pdf in the current folder: out/.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh normal

if [ -n "${WINDIR:-}" ] && [ -d "$WINDIR" ]; then
  echo "using the Windows directory $WINDIR"
else
  WINDIR=$(mktemp -d "${TMPDIR:-/tmp}/quilmet-windows.XXXXXX")
  trap 'rm -rf "$WINDIR"' EXIT
fi
export WINDIR

mkdir -p out
cd out
# A PDF left from an earlier run must not pass for this one's.
rm -f quilmet.pdf
status=0
WIN16_HOST=${WIN16_HOST:-headless} ../build/viewer/quilmet ../samples/sample.bmp || status=$?
if [ "$status" -ne 0 ]; then
  echo "quilmet ended with exit code $status" >&2
  exit "$status"
fi
if [ -f quilmet.pdf ]; then
  echo "printed: out/quilmet.pdf"
else
  echo "quilmet printed to the default printer of $WINDIR/WIN.INI (no out/quilmet.pdf)"
fi
