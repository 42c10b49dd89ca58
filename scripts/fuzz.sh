#!/usr/bin/env bash
# Runs one fuzz target of tests/fuzz for a while:
#   scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
# TARGET is a name from tests/fuzz (wsprintf, profile, dib_file, dib_calls, clipboard_image).
# Builds the Clang tree (build-fuzz/) first.  New inputs are kept in
# build-fuzz/fuzz/TARGET/corpus, crashing ones in build-fuzz/fuzz/TARGET/ (crash-*, leak-*,
# oom-*, timeout-*), beside the seed corpus tests/fuzz/corpus/TARGET, which is never written.
# FORK=N runs N fuzzing processes that share the corpus and keep going after a crash.
# Exits non-zero when a crashing input was found.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 2 ]; then
  echo "usage: scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]" >&2
  exit 2
fi
target=$1 seconds=$2
shift 2
seeds=tests/fuzz/corpus/$target
if [ ! -d "$seeds" ]; then
  echo "scripts/fuzz.sh: no fuzz target '$target' (no $seeds)" >&2
  exit 2
fi

scripts/install-deps.sh --fuzz
JOBS=${JOBS:-4} scripts/build.sh fuzz --target "fuzz_$target" >/dev/null
binary=build-fuzz/tests/fuzz/fuzz_$target
work=build-fuzz/fuzz/$target
mkdir -p "$work/corpus"
options=()
read -r -a options < "$binary.options"
if [ -n "${FORK:-}" ]; then
  options+=(-fork="$FORK" -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1)
fi
"$binary" "${options[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$work/" "$@" "$work/corpus" "$seeds" || true
if compgen -G "$work/crash-*" >/dev/null || compgen -G "$work/leak-*" >/dev/null ||
   compgen -G "$work/oom-*" >/dev/null || compgen -G "$work/timeout-*" >/dev/null; then
  echo "scripts/fuzz.sh: crashing inputs in $work/" >&2
  exit 1
fi
