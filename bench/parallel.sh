#!/usr/bin/env bash
# The speed-up of tools/tessevar-parallel over one run of the filter, file to file, on 1, 2, 4
# and all cores. The two commands run in turn, round after round, one run pinned to one core
# and the parallel one to as many as it has jobs, so that both meet the same load; each round
# gives a ratio, and the median of those is the figure. The cores are taken from the last one
# down, since other programs that pin themselves tend to take the first ones.
#
#   bench/parallel.sh                    # the 100 MB corpus, 21 rounds
#   MEGABYTES=1000 ROUNDS=5 bench/parallel.sh
#   CORES="1 15" bench/parallel.sh
set -euo pipefail
cd "$(dirname "$0")/.."

megabytes=${MEGABYTES:-100}
rounds=${ROUNDS:-21}
all=$(nproc)
cores=${CORES:-1 2 4 $all}

command -v parallel >/dev/null || {
  apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y parallel
}
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
export PATH=$PWD/build/bench:$PWD/tools:$PATH
input=build/bench/corpus-$megabytes.txt
if [ ! -s "$input" ]; then
  echo "$input is missing: bench/throughput.sh makes the corpora (MEGABYTES=$megabytes)" >&2
  exit 1
fi
results=build/bench/results
mkdir -p "$results"
one=$results/one.out
many=$results/parallel.out

# The wall time of one command, in seconds.
seconds() {
  local start=$EPOCHREALTIME
  "$@"
  awk -v start="$start" -v end="$EPOCHREALTIME" 'BEGIN { print end - start }'
}

echo "corpus: $input ($megabytes MB), $rounds rounds, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2)"
printf '| %5s | %14s | %14s | %9s | %9s |\n' cores "one run (s)" "parallel (s)" speed-up "min-max"
printf '|------:|---------------:|---------------:|----------:|----------:|\n'
for n in $cores; do
  last=$((all - 1))
  first=$((all - n))
  : >"$results/rounds-$n"
  for ((round = 1; round <= rounds; round++)); do
    a=$(seconds taskset -c "$last" sh -c 'exec tessevar < "$1" > "$2"' - "$input" "$one")
    b=$(seconds taskset -c "$first-$last" sh -c 'exec tessevar-parallel -j "$3" < "$1" > "$2"' - "$input" "$many" "$n")
    echo "$a $b" >>"$results/rounds-$n"
  done
  cmp "$one" "$many"
  sort -n -k1 "$results/rounds-$n" | awk '{ print $1 }' >"$results/a"
  sort -n -k2 "$results/rounds-$n" | awk '{ print $2 }' >"$results/b"
  awk '{ print $1 / $2 }' "$results/rounds-$n" | sort -n >"$results/r"
  median() { awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }' "$1"; }
  printf '| %5s | %14.3f | %14.3f | %8.2fx | %4.1f-%4.1f |\n' "$n" "$(median "$results/a")" \
    "$(median "$results/b")" "$(median "$results/r")" "$(head -1 "$results/r")" "$(tail -1 "$results/r")"
done
rm -f "$one" "$many"
