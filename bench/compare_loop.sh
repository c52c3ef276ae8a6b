#!/usr/bin/env bash
# Two builds of the loop benchmark side by side: each round runs the first, then the second,
# both pinned to the same core, and each benchmark's ratio is the median of the ratios of the
# rounds (second over first: below 1 the second is faster).
#
#   bench/compare_loop.sh OLD/normalize_bench NEW/normalize_bench
#   ROUNDS=21 CORE=5 FILTER='substitutePhrases, ' CORPUS=build/bench/corpus-20.txt \
#     bench/compare_loop.sh OLD/normalize_bench NEW/normalize_bench
#
# The corpus is the one normalize_bench reads (TESSEVAR_CORPUS); by default the first 20 MB of
# the 100 MB corpus that bench/throughput.sh makes, so that a round takes a few seconds.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 FIRST/normalize_bench SECOND/normalize_bench" >&2
  exit 2
fi
first=$1
second=$2
rounds=${ROUNDS:-21}
core=${CORE:-5}
filter=${FILTER:-normalizeLine, |substitutePhrases, }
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

times=$(mktemp)
trap 'rm -f "$times"' EXIT

# One run of the build $3, named $2 in round $1: "round name benchmark milliseconds" for each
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
run 0 first "$first"
run 0 second "$second"
for round in $(seq "$rounds"); do
  run "$round" first "$first"
  run "$round" second "$second"
done

echo "$rounds rounds in turn, pinned to core $core, corpus $corpus"
printf '%-36s %12s %12s %10s\n' benchmark "first ms" "second ms" "ratio"
awk '$1 > 0 { t[$3, $2, $1] = $4; names[$3] = 1; last = $1 > last ? $1 : last }
  function median(a, n,    i, j, x) {
    for (i = 2; i <= n; i++) { x = a[i]; for (j = i - 1; j > 0 && a[j] > x; j--) a[j + 1] = a[j]; a[j + 1] = x }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  END {
    for (name in names) {
      n = 0
      for (r = 1; r <= last; r++) if (((name, "first", r) in t) && ((name, "second", r) in t)) {
        n++; f[n] = t[name, "first", r]; s[n] = t[name, "second", r]; q[n] = s[n] / f[n]
      }
      shown = name; gsub(/_/, " ", shown)
      printf "%-36s %12.2f %12.2f %9.3fx\n", shown, median(f, n), median(s, n), median(q, n)
    }
  }' "$times" | sort
