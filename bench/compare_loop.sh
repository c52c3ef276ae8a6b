#!/usr/bin/env bash
# Builds of the loop benchmark side by side: each round runs every build in turn, all pinned to
# the same core. For each benchmark and build it prints the median time and speed over the
# rounds, and for each build after the first the median over the rounds of its time over the
# first build's (below 1 it is faster) and of the speed-up (the inverse ratio, above 1 faster).
#
#   bench/compare_loop.sh OLD/normalize_bench NEW/normalize_bench
#   ROUNDS=21 CORE=5 FILTER='substitutePhrases, ' CORPUS=build/bench/corpus-20.txt \
#     bench/compare_loop.sh OLD/normalize_bench NEW/normalize_bench
#   BASE=normalizeLine FILTER='^normalizeLine' CORPUS=build/bench/corpus-100.txt \
#     bench/compare_loop.sh OLDEST/normalize_bench OLD/normalize_bench NEW/normalize_bench
#
# A benchmark is compared with the first build's benchmark of the same name or, where the first
# build has none (an older build that names no width), with its benchmark named BASE.
# The corpus is the one normalize_bench reads (TESSEVAR_CORPUS); by default the first 20 MB of
# the 100 MB corpus that bench/throughput.sh makes, so that a round takes a few seconds.
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 FIRST/normalize_bench SECOND/normalize_bench [MORE/normalize_bench ...]" >&2
  exit 2
fi
rounds=${ROUNDS:-21}
core=${CORE:-5}
filter=${FILTER:-normalizeLine, |substitutePhrases, }
base=${BASE:-}
corpus=${CORPUS:-}
if [ -z "$corpus" ]; then
  corpus=build/bench/corpus-20.txt
  if [ ! -s "$corpus" ]; then
    [ -s build/bench/corpus-100.txt ] || {
      echo "$0: no corpus: run bench/throughput.sh once, or set CORPUS" >&2
      exit 2
    }
    head -c 20000000 build/bench/corpus-100.txt >"$corpus"
  fi
fi
# In MB of 2^20 bytes, as Google Benchmark counts them.
megabytes=$(awk -v bytes="$(stat -c %s "$corpus")" 'BEGIN { printf "%.1f", bytes / 1048576 }')

times=$(mktemp)
trap 'rm -f "$times"' EXIT

# One run of the build $3, number $2, in round $1: "round build benchmark milliseconds" for each
# benchmark.
run() {
  TESSEVAR_CORPUS=$corpus taskset -c "$core" "$3" --benchmark_filter="$filter" \
    --benchmark_min_time=0.3 --benchmark_format=csv 2>/dev/null |
    awk -v round="$1" -v which="$2" '/^"/ {
      end = index(substr($0, 2), "\"")
      name = substr($0, 2, end - 1)
      split(substr($0, end + 3), field, ",")
      gsub(/ /, "_", name)
      scale = field[4] == "ns" ? 1e-6 : field[4] == "us" ? 1e-3 : field[4] == "s" ? 1e3 : 1
      print round, which, name, field[2] * scale
    }' >>"$times"
}

# A warm-up round of each, not counted.
for round in $(seq 0 "$rounds"); do
  which=1
  for build in "$@"; do
    run "$round" "$which" "$build"
    which=$((which + 1))
  done
done

echo "$rounds rounds in turn, pinned to core $core, corpus $corpus ($megabytes MB)"
which=1
for build in "$@"; do
  echo "build $which: $build"
  which=$((which + 1))
done
printf '%-36s %5s %10s %8s %10s %10s\n' benchmark build "ms" "MB/s" "time ratio" "speed-up"
awk -v builds=$# -v mb="$megabytes" -v base="$base" '$1 > 0 {
    t[$3, $2, $1] = $4; names[$3] = 1; last = $1 > last ? $1 : last
  }
  function median(a, n,    i, j, x) {
    for (i = 2; i <= n; i++) { x = a[i]; for (j = i - 1; j > 0 && a[j] > x; j--) a[j + 1] = a[j]; a[j + 1] = x }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  END {
    gsub(/ /, "_", base)
    for (name in names) {
      shown = name; gsub(/_/, " ", shown)
      # The first build is the measure of the others: its benchmark of the same name, or BASE.
      first = ((name, 1, 1) in t) ? name : base
      for (b = 1; b <= builds; b++) {
        n = 0; k = 0
        for (r = 1; r <= last; r++) {
          if ((name, b, r) in t) { n++; s[n] = t[name, b, r] }
          if (b > 1 && ((name, b, r) in t) && ((first, 1, r) in t)) {
            k++; q[k] = t[name, b, r] / t[first, 1, r]; u[k] = t[first, 1, r] / t[name, b, r]
          }
        }
        if (n == 0) continue
        m = median(s, n)
        if (k > 0) {
          printf "%s\t%d\t%-36s %5d %10.2f %8.0f %9.3fx %9.3fx\n", shown, b, shown, b, m, mb * 1000 / m, median(q, k), median(u, k)
        } else {
          printf "%s\t%d\t%-36s %5d %10.2f %8.0f %10s %10s\n", shown, b, shown, b, m, mb * 1000 / m, "", ""
        }
      }
    }
  }' "$times" | sort -t "$(printf '\t')" -k1,1 -k2,2n | cut -f3
