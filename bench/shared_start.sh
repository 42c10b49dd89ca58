#!/usr/bin/env bash
# Times starting QUILMET (headless, no file: it opens its window and, with no user, closes it)
# alone (WIN16_SHARE=off) and onto a running shared screen (another program's task already
# on it), and prints the extra cost of joining against its target of 50 ms.
#
#   bench/shared_start.sh [RUNS]     (default 30 starts of each kind, alternating)
#
# Builds build/ first.  Work files go to a temporary folder that is removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-30}
scripts/build.sh normal --target quilmet --target share_probe >/dev/null
quilmet=$PWD/build/viewer/quilmet
probe=$PWD/build/tests/e2e/share_probe
work=$(mktemp -d)
trap 'touch "$work/stop"; sleep 0.2; rm -rf "$work"' EXIT
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR=$work/run WINDIR=$work/windows WIN16_HOST=headless WIN16_SHARE_NAME=bench

# The running screen: a probe task that stays until $work/stop exists.
WIN16_SHARE=auto "$probe" "$work/stop" >/dev/null &
sleep 0.3

now_us() { date +%s%6N; }
alone=0
shared=0
for ((i = 0; i < runs; ++i)); do
  t0=$(now_us); WIN16_SHARE=off "$quilmet" 2>/dev/null || true; t1=$(now_us)
  WIN16_SHARE=auto "$quilmet" 2>/dev/null || echo "joined start failed: $?" >&2; t2=$(now_us)
  alone=$((alone + t1 - t0))
  shared=$((shared + t2 - t1))
done
alone_ms=$(awk -v t="$alone" -v n="$runs" 'BEGIN { printf "%.1f", t / n / 1000 }')
shared_ms=$(awk -v t="$shared" -v n="$runs" 'BEGIN { printf "%.1f", t / n / 1000 }')
extra_ms=$(awk -v a="$alone" -v s="$shared" -v n="$runs" 'BEGIN { printf "%.1f", (s - a) / n / 1000 }')
echo "start alone:                 $alone_ms ms (mean of $runs)"
echo "start onto a shared screen:  $shared_ms ms"
echo "extra cost of joining:       $extra_ms ms   (target <= 50 ms)"
