#!/usr/bin/env bash
# The Python package as a user gets it: its wheel built offline with Debian's own Python and
# installed into a fresh venv that sees Debian's pytest, pandas, dask and distributed; its
# tests run there against the native program in build/release; then the native program's own
# end-to-end tests with python -m tessevar in the program's place.
#
#   python/ci.sh          # after the release preset has been built with its tests
set -euo pipefail
cd "$(dirname "$0")"
# Debian's Python by its full path: another Python earlier on PATH may lack the wheel command.
python=/usr/bin/python3
native=$PWD/../build/release/tessevar
end_to_end=$PWD/../build/release/tests/process/tessevar_end_to_end_tests
for built in "$native" "$end_to_end"; do
  [ -x "$built" ] || { echo "python/ci.sh: $built is missing: build the release preset" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

rm -rf build
"$python" -m pip wheel --no-build-isolation --no-deps --no-index -w "$work/dist" .
"$python" -m venv --system-site-packages "$work/venv"
"$work/venv/bin/pip" install --no-index "$work"/dist/tessevar-*.whl

# The extension exports its init function alone and needs nothing but the C library: the
# normaliser's symbols stay inside it, away from any other copy in the process.
extension=$(find "$work/venv" -name '_tessevar*.so')
exported=$(nm -D --defined-only "$extension" | awk '{ print $3 }')
needed=$(readelf -d "$extension" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
if [ "$exported" != PyInit__tessevar ] || [ "$needed" != libc.so.6 ]; then
  echo "python/ci.sh: $extension exports [$exported] and needs [$needed]" >&2
  exit 1
fi

# From the tests' own folder, so that nothing but the installed wheel can be imported.
status=0
(cd tests && TESSEVAR_NATIVE="$native" "$work/venv/bin/python" -m pytest -p no:cacheprovider -q .) ||
  status=$?
if [ "$status" -eq 5 ]; then
  echo "python/ci.sh: pytest found no tests" >&2
  exit 1
fi
[ "$status" -eq 0 ] || exit "$status"

# The README's lines of use as they stand there, with the sample as the chat log: the text they
# give must be the sample's expected output without the banner.
snippet=$(awk '/^## / { section = ($0 == "## Python") } section && /^```/ { fence++; next }
               section && fence == 3' ../README.md)
[ -n "$snippet" ] || { echo "python/ci.sh: README.md has no Python lines of use" >&2; exit 1; }
examples=$(cd ../examples && pwd)
cp "$examples/sample.txt" "$work/chat.log"
(cd "$work" && "$work/venv/bin/python" -c "$snippet
expected = open('$examples/sample.expected', 'rb').read()
assert plain == expected[len(tessevar.BANNER):], plain")
echo "README.md's Python lines of use: passed"

# The wrapper's words come before the program's path, which python -m tessevar ignores as the
# program ignores its operands. Left out: the test whose rows include a folder as standard
# input, on which the interpreter refuses to start before the package runs; tests/test_cli.py
# covers its other rows.
TESSEVAR_WRAPPER="$work/venv/bin/python -m tessevar" \
  "$end_to_end" --gtest_filter=-EndToEnd.FailuresOfTheStandardStreams --gtest_brief=1
echo "python: wheel, pytest and the end-to-end tests on python -m tessevar passed"
