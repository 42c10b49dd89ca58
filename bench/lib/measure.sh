# Measuring whole processes, for the benchmark scripts that source this file.  They set
#   runs   how many times alternate() runs each command
#   work   a folder for the measuring's scratch file
# before calling.

# One run of a shell command gives "microseconds peak-kilobytes".  A command written
# "new:FILE COMMAND" runs with FILE removed first, outside the time: it writes a new file,
# where the same command run again would otherwise replace the one it wrote before.
measure() {
  local start end cmd=$1
  if [[ $cmd == new:* ]]; then
    local file=${cmd%% *}
    rm -f -- "${file#new:}"
    cmd=${cmd#* }
  fi
  start=$(date +%s%N)
  /usr/bin/time -o "$work/.rss" -f '%M' bash -c "$cmd" >/dev/null 2>&1 || true
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000 )) $(tail -1 "$work/.rss")"
}

# Alternates the runs of the commands given, RUNS times; prints the median microseconds
# and the largest peak RSS of each, one line per command.
alternate() {
  local -a times rss
  local i c n=$#
  for ((i = 0; i < runs; i++)); do
    for ((c = 0; c < n; c++)); do
      local cmd=${@:c+1:1} result
      result=$(measure "$cmd")
      times[c]="${times[c]:-} ${result% *}"
      local kb=${result#* }
      if [ "${rss[c]:-0}" -lt "$kb" ]; then rss[c]=$kb; fi
    done
  done
  for ((c = 0; c < n; c++)); do
    local median
    median=$(tr ' ' '\n' <<<"${times[c]}" | grep -v '^$' | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
    echo "$median ${rss[c]}"
  done
}

# Microseconds as milliseconds, and kilobytes as MiB, to one place.
ms() { awk -v a="$1" 'BEGIN { printf "%.1f", a / 1000 }'; }
mib() { awk -v a="$1" 'BEGIN { printf "%.1f", a / 1024 }'; }

# ratio A B [TARGET]: "x0.42", and with a target " (target <= 0.30: met|MISSED)".
ratio() {
  awk -v a="$1" -v b="$2" -v t="${3:-}" 'BEGIN {
    r = a / b; printf "x%.2f", r
    if (t != "") printf " (target <= %.2f: %s)", t, (r <= t ? "met" : "MISSED")
  }'
}
