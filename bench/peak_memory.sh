#!/usr/bin/env bash
# Peak resident memory of the filter over 1 MB and over 1 GB of generated leetspeak, measured
# with GNU time. The filter holds one line and two 128-byte blocks whatever the input, so
# both figures should be the same.
#
#   bench/peak_memory.sh            # 1 MB and 1 GB
#   bench/peak_memory.sh 1 4096     # any sizes, in MB
set -euo pipefail
cd "$(dirname "$0")/.."

if [ ! -x /usr/bin/time ]; then
  apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y time
fi
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One megabyte of the sample, repeated whole lines.
while [ "$(stat -c %s "$work/chunk" 2>/dev/null || echo 0)" -lt 1048576 ]; do
  cat examples/sample.txt >>"$work/chunk"
done
head -c 1048576 "$work/chunk" >"$work/megabyte"

sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1 1024)

printf '%10s  %14s  %10s\n' "input MB" "peak RSS (kB)" "seconds"
for megabytes in "${sizes[@]}"; do
  # The output goes to a pipe, as in real use, so that it is written in whole blocks.
  start=$(date +%s.%N)
  for ((i = 0; i < megabytes; i++)); do cat "$work/megabyte"; done |
    /usr/bin/time -v -o "$work/time" build/release/tessevar | cat >/dev/null
  end=$(date +%s.%N)
  rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time")
  awk -v mb="$megabytes" -v rss="$rss" -v t0="$start" -v t1="$end" 'BEGIN { printf "%10s  %14s  %10.1f\n", mb, rss, t1 - t0 }'
done
