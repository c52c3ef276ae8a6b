#!/usr/bin/env bash
# The npm package's speed beside obscenity and leettranslate (bench.mjs), pinned to one core
# (CORE, default 2), on a corpus of MEGABYTES (default 4) made by bench/make_corpus, ROUNDS
# rounds (default 21). The two peers are installed into this folder alone, never into the
# package; the modules are those that the wasm and wasm-plain presets build.
#
#   bench/js/run.sh
#   CORE=5 MEGABYTES=8 ROUNDS=31 bench/js/run.sh
set -euo pipefail
cd "$(dirname "$0")/../.."

core=${CORE:-2}
megabytes=${MEGABYTES:-4}
rounds=${ROUNDS:-21}

need=()
[ -f /usr/share/doc/jargon-text/jargon.txt.gz ] || need+=(jargon-text)
[ -f /usr/share/games/fortunes/fortunes ] || need+=(fortunes)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y "${need[@]}"
fi
tools/prerequisites js

# No lock file: it would record where the packages were downloaded from.
[ -d bench/js/node_modules/obscenity ] && [ -d bench/js/node_modules/leettranslate ] ||
  (cd bench/js && npm install --no-package-lock --no-audit --no-fund)

sh js/build-modules.sh

# The same English as bench/throughput.sh: the Jargon File and the fortune cookies.
cmake --preset bench >/dev/null
cmake --build --preset bench --target make_corpus >/dev/null
corpus=build/bench/corpus-$megabytes.txt
if [ ! -s "$corpus" ]; then
  {
    zcat /usr/share/doc/jargon-text/jargon.txt.gz
    for file in /usr/share/games/fortunes/*; do
      case "$file" in *.dat | *.u8) ;; *) [ -f "$file" ] && cat "$file" ;; esac
    done
  } | build/bench/bench/make_corpus "$megabytes" >"$corpus"
fi

echo "node $(node --version) on core $core: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2-)"
taskset -c "$core" node --expose-gc bench/js/bench.mjs "$corpus" "$rounds"
