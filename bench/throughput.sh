#!/usr/bin/env bash
# The filter's speed beside the floor of its I/O contract, `dd bs=128` (the same read and write
# requests of 128 bytes and nothing else), and beside `cat`, measured side by side by hyperfine
# on one corpus; then start-up, peak memory, growth with the input, the split over many cores,
# and the plot docs/throughput.svg.
#
#   bench/throughput.sh              # 100 MB corpus, 5 runs a command
#   RUNS=10 MEGABYTES=100 bench/throughput.sh
#
# `bench/throughput.sh pinned` instead times the program against `dd bs=128`, file to file, both
# pinned to one core (CORE, default 2) and run in turn, ROUNDS rounds (default 21) after a
# warm-up, once for each vector width the program may choose (WIDTHS, default all five): each
# is a build of its own with TESSEVAR_WIDEST_WIDTH capping the width. Prints the medians and
# plots them in build/bench/results/pinned.svg.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${RUNS:-5}
megabytes=${MEGABYTES:-100}

need=()
command -v hyperfine >/dev/null || need+=(hyperfine)
command -v gnuplot >/dev/null || need+=(gnuplot-nox)
[ -f /usr/share/doc/jargon-text/jargon.txt.gz ] || need+=(jargon-text)
[ -f /usr/share/games/fortunes/fortunes ] || need+=(fortunes)
[ -x /usr/bin/time ] || need+=(time)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y "${need[@]}"
fi

cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
program=build/bench/tessevar
results=build/bench/results
mkdir -p "$results"

# Real English: the Jargon File and the fortune cookies, in a fixed order.
english() {
  zcat /usr/share/doc/jargon-text/jargon.txt.gz
  for file in /usr/share/games/fortunes/*; do
    case "$file" in *.dat | *.u8) ;; *) [ -f "$file" ] && cat "$file" ;; esac
  done
}

# The corpus of $1 MB, made once.
corpus() {
  local file=build/bench/corpus-$1.txt
  [ -s "$file" ] || english | build/bench/bench/make_corpus "$1" >"$file"
  echo "$file"
}

input=$(corpus "$megabytes")

# The median of the numbers on standard input.
median() {
  sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Seconds that the command in "$@" takes, its input and output files to and from $results.
seconds() {
  local start=$EPOCHREALTIME
  "$@"
  awk -v end="$EPOCHREALTIME" -v start="$start" 'BEGIN { print end - start }'
}

if [ "${1:-}" = pinned ]; then
  core=${CORE:-2}
  rounds=${ROUNDS:-21}
  echo "corpus: $input ($megabytes MB), pinned to core $core, $rounds rounds after a warm-up"
  echo "| widest width | tessevar (s) | dd bs=128 (s) | ratio, median of rounds |"
  echo "|--------------|-------------:|--------------:|------------------------:|"
  for width in ${WIDTHS:-kAvx512Vbmi2 kAvx512 kAvx2 k128 kPlain}; do
    dir=build/bench-$width
    cmake --preset bench -B "$dir" -DTESSEVAR_WIDEST_WIDTH="$width" >/dev/null
    cmake --build "$dir" -j 4 --target tessevar >/dev/null
    : >"$results/pinned-$width"
    for round in $(seq 0 "$rounds"); do
      t=$(seconds taskset -c "$core" sh -c "exec $dir/tessevar < $input > $results/tessevar.out")
      d=$(seconds taskset -c "$core" sh -c "exec dd bs=128 status=none < $input > $results/dd.out")
      [ "$round" -eq 0 ] || awk -v t="$t" -v d="$d" 'BEGIN { print t, d, t / d }' >>"$results/pinned-$width"
    done
    printf '| %-12s | %12.3f | %13.3f | %22.3fx |\n' "$width" \
      "$(cut -d' ' -f1 "$results/pinned-$width" | median)" \
      "$(cut -d' ' -f2 "$results/pinned-$width" | median)" \
      "$(cut -d' ' -f3 "$results/pinned-$width" | median)"
  done
  cmp "$results/dd.out" "$input"
  rm -f "$results/dd.out" "$results/tessevar.out"
  # The plot: the median ratio of each width.
  for width in ${WIDTHS:-kAvx512Vbmi2 kAvx512 kAvx2 k128 kPlain}; do
    printf '"%s" %s\n' "$width" "$(cut -d' ' -f3 "$results/pinned-$width" | median)"
  done >"$results/pinned.dat"
  gnuplot <<GNUPLOT
set terminal svg size 640,400 font "sans,12"
set output "$results/pinned.svg"
set title "Whole process against dd bs=128, ${megabytes} MB file to file (lower is better)"
set ylabel "time / time of dd bs=128"
set style fill solid 0.8 border -1
set boxwidth 0.6
set yrange [0:*]
unset key
plot "$results/pinned.dat" using 0:2:xtic(1) with boxes
GNUPLOT
  echo "plot: $results/pinned.svg"
  exit 0
fi

echo "corpus: $input ($megabytes MB), $runs runs a command"

# hyperfine's CSV: command,mean,stddev,median,user,system,min,max. Prints the table with MB/s
# and the ratio of each median to the first command's.
table() {
  awk -F, -v mb="$megabytes" 'NR == 1 { next }
    { name[NR] = $1; median[NR] = $4; usr[NR] = $5; sys[NR] = $6 }
    END {
      printf "| %-12s | %10s | %8s | %8s | %8s | %13s |\n", "command", "median (s)", "MB/s", "user (s)", "sys (s)", "vs dd bs=128"
      printf "|--------------|-----------:|---------:|---------:|---------:|--------------:|\n"
      for (i = 2; i <= NR; i++)
        printf "| %-12s | %10.3f | %8.1f | %8.3f | %8.3f | %12.2fx |\n", name[i], median[i], mb / median[i], usr[i], sys[i], median[i] / median[3]
    }' "$1"
}

# $1 names the measurement; $2, $3 and $4 are where tessevar, dd and cat write.
measure() {
  hyperfine --style basic --warmup 1 --runs "$runs" --export-csv "$results/$1.csv" \
    -n tessevar "$program < $input $2" \
    -n "dd bs=128" "dd bs=128 status=none < $input $3" \
    -n cat "cat $input $4" >"$results/$1.log" 2>&1
  echo
  echo "$1:"
  table "$results/$1.csv"
}

measure "file to file" "> $results/tessevar.out" "> $results/dd.out" "> $results/cat.out"
measure "file to pipe" "| cat > /dev/null" "| cat > /dev/null" "| cat > /dev/null"
cmp "$results/dd.out" "$input"
cmp <("$program" <"$input") "$results/tessevar.out"
rm -f "$results/dd.out" "$results/cat.out"

echo
echo "start-up (empty input, output to /dev/null):"
hyperfine --style basic -N --warmup 20 --runs 300 --export-csv "$results/startup.csv" \
  -n tessevar "$program" -n "cat /dev/null" "cat /dev/null" >"$results/startup.log" 2>&1
awk -F, 'NR > 1 { printf "  %-14s %8.3f ms\n", $1, $4 * 1000; m[NR] = $4 }
  END { printf "  ratio          %8.2fx\n", m[2] / m[3] }' "$results/startup.csv"

echo
echo "peak RSS over the corpus:"
/usr/bin/time -f "%M" -o "$results/rss-tessevar" "$program" <"$input" >/dev/null
/usr/bin/time -f "%M" -o "$results/rss-cat" cat "$input" >/dev/null
printf '  tessevar %6s kB\n  cat      %6s kB\n' "$(cat "$results/rss-tessevar")" "$(cat "$results/rss-cat")"

echo
echo "growth with the input (median of 3):"
for size in 10 100 1000; do
  file=$(corpus "$size")
  hyperfine --style basic --runs 3 --export-csv "$results/scale-$size.csv" \
    -n "file to file" "$program < $file > $results/scale.out" \
    -n "file to pipe" "$program < $file | cat > /dev/null" >/dev/null 2>&1
  awk -F, -v mb="$size" 'NR > 1 { printf "  %5d MB  %-12s  %8.3f s  %7.2f ms/MB\n", mb, $1, $4, $4 * 1000 / mb }' \
    "$results/scale-$size.csv"
done
rm -f "$results/scale.out"

echo
cores=$(nproc)
echo "split over $cores processes (xargs -P), file to file:"
parts=$(mktemp -d)
split -n l/"$cores" "$input" "$parts/part-"
# Each process gets a part of the corpus cut at a line end and writes its lines without the
# two banner lines; the parts' outputs joined in order are the whole output.
cat >"$parts/run.sh" <<RUN
ls "$parts"/part-?? | xargs -P "$cores" -I{} sh -c '"$program" < {} | tail -n +3 > {}.out'
cat "$parts"/part-??.out > "$results/parallel.out"
RUN
hyperfine --style basic --warmup 1 --runs "$runs" --export-csv "$results/parallel.csv" \
  -n "one process" "$program < $input > $results/tessevar.out" \
  -n "$cores processes" "bash $parts/run.sh" >"$results/parallel.log" 2>&1
tail -n +3 "$results/tessevar.out" | cmp - "$results/parallel.out"
awk -F, 'NR > 1 { printf "  %-14s %8.3f s\n", $1, $4; m[NR] = $4 }
  END { printf "  speed-up       %8.2fx\n", m[2] / m[3] }' "$results/parallel.csv"
rm -rf "$parts"

# The plot: MB/s of each command, file to file and file to pipe.
paste -d, "$results/file to file.csv" "$results/file to pipe.csv" |
  awk -F, -v mb="$megabytes" 'NR > 1 { printf "\"%s\" %.1f %.1f\n", $1, mb / $4, mb / $12 }' \
    >"$results/plot.dat"
gnuplot <<GNUPLOT
set terminal svg size 640,400 font "sans,12"
set output "docs/throughput.svg"
set title "Throughput on a ${megabytes} MB leetspeak corpus (higher is better)"
set ylabel "MB/s (log scale)"
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.8 border -1
set boxwidth 0.9
set key top left
set logscale y
set yrange [10:*]
plot "$results/plot.dat" using 2:xtic(1) title "file to file", '' using 3 title "file to pipe"
GNUPLOT
echo
echo "plot: docs/throughput.svg"
