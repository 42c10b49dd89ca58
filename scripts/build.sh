#!/usr/bin/env bash
# Configures and builds one build tree: build/ (normal) or build-asan/ (sanitizers).
# JOBS sets the number of parallel compiles (default: every core).
#   scripts/build.sh [normal|asan] [cmake --build arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."

kind=${1:-normal}
shift || true
case "$kind" in
  normal) dir=build; flags=() ;;
  asan) dir=build-asan; flags=(-DWIN16_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug) ;;
  *) echo "usage: scripts/build.sh [normal|asan]" >&2; exit 2 ;;
esac

jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake -S . -B "$dir" "${flags[@]}" >/dev/null
cmake --build "$dir" -j "$jobs" "$@"
