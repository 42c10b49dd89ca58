#!/usr/bin/env bash
# Configures and builds one build tree, with warnings as errors:
#   normal   build/          GCC, RelWithDebInfo
#   asan     build-asan/     GCC, Debug, AddressSanitizer and UndefinedBehaviorSanitizer
#   release  build-release/  GCC, Release
#   fuzz     build-fuzz/     Clang, RelWithDebInfo, both sanitizers, the fuzz targets as
#                            libFuzzer binaries (scripts/fuzz.sh runs them)
# JOBS sets the number of parallel compiles (default: every core).
#   scripts/build.sh [normal|asan|release|fuzz] [cmake --build arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."

kind=${1:-normal}
shift || true
case "$kind" in
  normal) dir=build; flags=() ;;
  asan) dir=build-asan; flags=(-DWIN16_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug) ;;
  release) dir=build-release; flags=(-DCMAKE_BUILD_TYPE=Release) ;;
  fuzz) dir=build-fuzz
        flags=(-DWIN16_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
               -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  *) echo "usage: scripts/build.sh [normal|asan|release|fuzz]" >&2; exit 2 ;;
esac
flags+=(-DWIN16_WERROR=ON)

jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake -S . -B "$dir" "${flags[@]}" >/dev/null
cmake --build "$dir" -j "$jobs" "$@"
