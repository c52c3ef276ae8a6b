#!/usr/bin/env bash
# The speed-up of tessevar-parallel, file to file, against one run of the filter and against
# the limit: as many filters at once as there are cores, each on a part file cut beforehand
# (split -n l/N), each writing a file of its own. In each round, one run pinned to the last
# core, then for each count of cores the tool and the limit in turn, pinned to that many cores
# counted from the last one down (other programs that pin themselves tend to take the first
# ones). Each round gives ratios, and their medians are the figures. Then the same over 1, 2
# and 4 hosts made as network namespaces on this machine (tests/process/namespace_hosts.sh,
# root only): they share this machine's cores, so those figures show what ssh and GNU parallel
# cost, not what real machines would gain.
#
#   bench/parallel.sh                                # 100 MB and 1 GB, 21 rounds, and hosts
#   MEGABYTES=100 ROUNDS=21 CORES="1 15" HOSTS= bench/parallel.sh
set -euo pipefail
cd "$(dirname "$0")/.."

sizes=${MEGABYTES:-100 1000}
rounds=${ROUNDS:-21}
all=$(nproc)
cores=${CORES:-1 2 4 8 $all}
host_counts=${HOSTS-1 2 4}

need=()
command -v parallel >/dev/null || need+=(parallel)
command -v gnuplot >/dev/null || need+=(gnuplot-nox)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y "${need[@]}"
fi
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
export PATH=$PWD/build/bench:$PATH
results=build/bench/results
mkdir -p "$results"

# The wall time of one command, in seconds.
seconds() {
  local start=$EPOCHREALTIME
  "$@"
  awk -v start="$start" -v end="$EPOCHREALTIME" 'BEGIN { print end - start }'
}
median() {
  sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
range() { sort -g | awk 'NR == 1 { low = $1 } { high = $1 } END { printf "%.2f-%.2f", low, high }'; }
# The N filters of the limit row, each on its part file, all at once.
limit() {
  local part
  for part in "$1"/p??; do
    tessevar <"$part" >"$part.out" &
  done
  wait
}
# Every command writes a new file: the one before is removed outside the timing. Truncating
# a file of 1 GB still in the page cache costs time of its own, and the dirty pages of the
# earlier rounds, left to pile up, would have the system hold up whichever writer comes next.
fresh() { rm -f "$@"; }

echo "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $all cores;" \
  "vector extensions: $(grep -m1 '^flags' /proc/cpuinfo | grep -o -w -E 'avx2|avx512f|avx512bw|avx512vbmi|avx512_vbmi2' | tr '\n' ' ')"
echo "load before: $(uptime)"
: >"$results/parallel.dat"
for megabytes in $sizes; do
  input=build/bench/corpus-$megabytes.txt
  if [ ! -s "$input" ]; then
    echo "$input is missing: bench/throughput.sh makes the corpora (MEGABYTES=$megabytes)" >&2
    exit 1
  fi
  for n in $cores; do
    rm -rf "$results/parts-$n"
    mkdir -p "$results/parts-$n"
    split -n "l/$n" "$input" "$results/parts-$n/p"
  done
  : >"$results/rounds-$megabytes"
  last=$((all - 1))
  for ((round = 1; round <= rounds; round++)); do
    fresh "$results/one.out"
    one=$(seconds taskset -c "$last" sh -c 'exec tessevar <"$1" >"$2"' - "$input" \
      "$results/one.out")
    for n in $cores; do
      on=$((all - n))-$last
      fresh "$results/parallel.out"
      tool=$(seconds taskset -c "$on" sh -c 'exec tessevar-parallel -j "$1" "$2" >"$3"' - "$n" \
        "$input" "$results/parallel.out")
      fresh "$results/parts-$n"/*.out
      cut=$(seconds taskset -c "$on" bash -c "$(declare -f limit); limit $results/parts-$n")
      echo "$n $one $tool $cut" >>"$results/rounds-$megabytes"
    done
    cmp "$results/one.out" "$results/parallel.out"
  done
  echo
  echo "$megabytes MB, $rounds rounds, medians (the ratios' spread in brackets):"
  echo
  printf '| %5s | %11s | %12s | %10s | %16s | %16s | %16s |\n' cores "one run (s)" "tool (s)" \
    "limit (s)" "tool vs one run" "limit vs one run" "tool vs limit"
  printf '|------:|------------:|-------------:|-----------:|-----------------:|-----------------:|-----------------:|\n'
  for n in $cores; do
    rows=$(awk -v n="$n" '$1 == n' "$results/rounds-$megabytes")
    speed=$(awk '{ print $2 / $3 }' <<<"$rows")
    ceiling=$(awk '{ print $2 / $4 }' <<<"$rows")
    share=$(awk '{ print $4 / $3 }' <<<"$rows")
    printf '| %5s | %11.3f | %12.3f | %10.3f | %6.2fx (%s) | %6.2fx (%s) | %6.2f (%s) |\n' "$n" \
      "$(awk '{ print $2 }' <<<"$rows" | median)" "$(awk '{ print $3 }' <<<"$rows" | median)" \
      "$(awk '{ print $4 }' <<<"$rows" | median)" "$(median <<<"$speed")" "$(range <<<"$speed")" \
      "$(median <<<"$ceiling")" "$(range <<<"$ceiling")" "$(median <<<"$share")" "$(range <<<"$share")"
    echo "$megabytes $n $(median <<<"$speed") $(median <<<"$ceiling")" >>"$results/parallel.dat"
  done
  rm -rf "$results"/parts-* "$results/one.out" "$results/parallel.out"
done
echo "load after: $(uptime)"

# The plot: the speed-up over one run against the cores, the tool's and the limit's.
gnuplot <<GNUPLOT
set terminal svg size 640,400 font "sans,12"
set output "bench/parallel.svg"
set title "tessevar-parallel: speed-up over one run, file to file (higher is better)"
set xlabel "cores"
set ylabel "one run's time / time"
set key top left
set grid
set xrange [0:$((all + 1))]
set yrange [0:*]
plot x with lines dashtype 2 lc "gray" title "cores", \
  "< awk '\$1 == 100' $results/parallel.dat" using 2:4 with linespoints lc 3 pt 6 title "limit, 100 MB", \
  "< awk '\$1 == 100' $results/parallel.dat" using 2:3 with linespoints lc 1 pt 7 title "tool, 100 MB", \
  "< awk '\$1 == 1000' $results/parallel.dat" using 2:4 with linespoints lc 4 pt 4 title "limit, 1 GB", \
  "< awk '\$1 == 1000' $results/parallel.dat" using 2:3 with linespoints lc 2 pt 5 title "tool, 1 GB"
GNUPLOT
echo "plot: bench/parallel.svg"

[ -n "$host_counts" ] || exit 0
if [ "$(id -u)" -ne 0 ] || [ ! -x /usr/sbin/sshd ]; then
  echo "hosts: need root and openssh-server; left out" >&2
  exit 0
fi
# shellcheck source=tests/process/namespace_hosts.sh
source tests/process/namespace_hosts.sh
trap hosts_down EXIT
hosts_up "$PWD/build/bench"
megabytes=100
input=build/bench/corpus-$megabytes.txt
echo
echo "Over hosts made as network namespaces on this machine, which share its $all cores:" \
  "$megabytes MB, $rounds rounds, medians (the ratios' spread in brackets)."
echo "load before: $(uptime)"
: >"$results/hosts"
for ((round = 1; round <= rounds; round++)); do
  fresh "$results/one.out" "$results/parallel.out"
  one=$(seconds taskset -c $((all - 1)) sh -c 'exec tessevar <"$1" >"$2"' - "$input" \
    "$results/one.out")
  here=$(seconds sh -c 'exec tessevar-parallel -j "$1" "$2" >"$3"' - "$all" "$input" \
    "$results/parallel.out")
  for h in $host_counts; do
    logins=()
    for ((i = 1; i <= h; i++)); do
      logins+=(-S "$((all / h))/$(login "$i")")
    done
    fresh "$results/hosts.out"
    over=$(seconds in_client sh -c 'exec tessevar-parallel "$@" >"$0"' "$results/hosts.out" \
      "${logins[@]}" "$input")
    cmp "$results/one.out" "$results/hosts.out"
    echo "$h $one $here $over" >>"$results/hosts"
  done
done
echo
printf '| %5s | %10s | %11s | %14s | %11s | %15s | %16s |\n' hosts "jobs each" "one run (s)" \
  "here, -j $all (s)" "hosts (s)" "hosts vs one run" "hosts vs here"
printf '|------:|-----------:|------------:|---------------:|------------:|----------------:|-----------------:|\n'
for h in $host_counts; do
  rows=$(awk -v h="$h" '$1 == h' "$results/hosts")
  speed=$(awk '{ print $2 / $4 }' <<<"$rows")
  share=$(awk '{ print $3 / $4 }' <<<"$rows")
  printf '| %5s | %10s | %11.3f | %14.3f | %11.3f | %6.2fx (%s) | %6.2f (%s) |\n' "$h" "$((all / h))" \
    "$(awk '{ print $2 }' <<<"$rows" | median)" "$(awk '{ print $3 }' <<<"$rows" | median)" \
    "$(awk '{ print $4 }' <<<"$rows" | median)" "$(median <<<"$speed")" "$(range <<<"$speed")" \
    "$(median <<<"$share")" "$(range <<<"$share")"
done
echo "load after: $(uptime)"
rm -f "$results/one.out" "$results/parallel.out" "$results/hosts.out"
