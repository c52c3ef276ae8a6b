#!/usr/bin/env bash
# The Python package's speed beside normalizeLine in C++, in the same run: normalize() per
# line, normalize_text() over a whole buffer and pandas' Series.map(normalize), on a million
# lines of 93 bytes cut from the benchmark corpus, each command pinned to one core (CORE,
# default 2) and all run in turn, ROUNDS rounds (default 21) after a warm-up; then one large
# file with mixed line ends normalised by one process, by four threads and by a Dask cluster
# of four worker processes, beside the native program.
#
#   bench/python/run.sh
#   CORE=3 ROUNDS=31 bench/python/run.sh
set -euo pipefail
cd "$(dirname "$0")/../.."

core=${CORE:-2}
rounds=${ROUNDS:-21}
work=build/bench/python
mkdir -p "$work"

cmake --preset bench >/dev/null
cmake --build --preset bench -j "${JOBS:-4}" >/dev/null

# The package as a user installs it: the wheel, built offline, in a venv of its own.
rm -rf python/build "$work/venv" "$work/dist"
CMAKE_BUILD_PARALLEL_LEVEL=${JOBS:-4} /usr/bin/python3 -m pip wheel -q --no-build-isolation \
  --no-deps --no-index -w "$work/dist" ./python
/usr/bin/python3 -m venv --system-site-packages "$work/venv"
"$work/venv/bin/pip" install -q --no-index "$work"/dist/tessevar-*.whl
python=$PWD/$work/venv/bin/python
bench=$PWD/bench/python/bench.py

# The corpus of bench/throughput.sh, then the lines cut from it.
corpus=build/bench/corpus-100.txt
if [ ! -s "$corpus" ]; then
  need=()
  [ -f /usr/share/doc/jargon-text/jargon.txt.gz ] || need+=(jargon-text)
  [ -f /usr/share/games/fortunes/fortunes ] || need+=(fortunes)
  if [ ${#need[@]} -gt 0 ]; then
    apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y "${need[@]}"
  fi
  {
    zcat /usr/share/doc/jargon-text/jargon.txt.gz
    for file in /usr/share/games/fortunes/*; do
      case "$file" in *.dat | *.u8) ;; *) [ -f "$file" ] && cat "$file" ;; esac
    done
  } | build/bench/bench/make_corpus 100 >"$corpus"
fi
lines=$work/lines-93.txt
[ -s "$lines" ] || "$python" "$bench" make-lines "$corpus" 1000000 93 >"$lines"

median() {
  sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

pinned() { taskset -c "$core" "$@"; }

results=$work/rounds
: >"$results"
echo "processor: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')," \
  "vector extensions: $(grep -m1 '^flags' /proc/cpuinfo | grep -o -w -E 'avx2|avx512bw|avx512vbmi|avx512_vbmi2' | tr '\n' ' ')"
echo "1,000,000 lines of 93 bytes ($lines), pinned to core $core, $rounds rounds after a warm-up"
for round in $(seq 0 "$rounds"); do
  cpp=$(TESSEVAR_CORPUS=$lines pinned build/bench/bench/normalize_bench \
    --benchmark_filter='^normalizeLine$' --benchmark_min_time=1 --benchmark_format=csv 2>/dev/null |
    awk -F, '$1 == "\"normalizeLine\"" { printf "%.1f", $6 / 1e6 }')
  line=$(pinned "$python" "$bench" lines "$lines")
  text=$(pinned "$python" "$bench" text "$lines")
  read -r pandas pandas_s lower_s < <(pinned "$python" "$bench" pandas "$lines")
  [ "$round" -eq 0 ] || echo "$cpp $line $text $pandas $pandas_s $lower_s" >>"$results"
done
column() { awk -v k="$1" '{ print $k }' "$results" | median; }
ratio() { awk -v a="$1" -v b="$2" '{ print $a / $b }' "$results" | median; }
echo "| measured, median of $rounds rounds | MB/s | against normalizeLine |"
echo "|---|---:|---:|"
echo "| normalizeLine (C++, normalize_bench) | $(column 1) | 1 |"
echo "| tessevar.normalize per line | $(column 2) | $(ratio 2 1) |"
echo "| tessevar.normalize_text, whole buffer | $(column 3) | $(ratio 3 1) |"
echo "| Series.map(tessevar.normalize) | $(column 4) | $(ratio 4 1) |"
echo "Series.map(tessevar.normalize): $(column 5) s; Series.str.lower(): $(column 6) s (medians)"

# One large file on many cores: not pinned, since it is the spread over cores that is measured.
mixed=$work/mixed.txt
if [ ! -s "$mixed" ]; then
  cat "$corpus" "$corpus" >"$work/corpus-twice.txt"
  truncate -s 184000000 "$work/corpus-twice.txt"
  "$python" "$bench" make-mixed "$work/corpus-twice.txt" >"$mixed"
  rm -f "$work/corpus-twice.txt"
fi
"$python" "$bench" files "$mixed" "$rounds" "$PWD/build/bench/tessevar"
