#!/usr/bin/env bash
# README command 2: installs what the tests need, builds the normal and the sanitizer trees
# and runs every test of both with ctest; builds the Release tree, and the Clang fuzz tree,
# whose bounded fuzz tests it runs.  Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --tests
jobs=$(nproc 2>/dev/null || echo 2)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1
status=0
for kind in normal asan; do
  scripts/build.sh "$kind"
  dir=build; [ "$kind" = asan ] && dir=build-asan
  echo "== tests ($kind)"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600 || status=1
done
echo "== release build"
scripts/build.sh release
echo "== fuzz build and bounded fuzz tests"
scripts/build.sh fuzz
ctest --test-dir build-fuzz --output-on-failure -j "$jobs" --timeout 600 -L fuzz || status=1
exit $status
