#!/usr/bin/env bash
# Runs the recipes of the README's "Everyday use" block as they stand there, each in a folder
# with the files it names, and holds each one's result to what it is said to give. A recipe in
# the README that this file does not know fails, and so does one that this file knows but the
# README has lost, so that the two cannot drift apart.
#
#   tests/recipes_test.sh README PROGRAM_DIR TOOLS_DIR EXAMPLES_DIR
set -euo pipefail
readme=$1
PATH=$(cd "$2" && pwd):$(cd "$3" && pwd):$PATH
export PATH
examples=$(cd "$4" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The commands of the first fenced block under "## Everyday use", without their comments.
awk '/^## / { section = ($0 == "## Everyday use") } section && /^```/ { fence++; next }
     section && fence == 1' "$readme" | sed 's/[[:space:]]*#.*$//' | sed '/^$/d' >"$work/recipes"

# The files the recipes name: a chat log in CR LF, the same text with Unix line ends, and a
# larger log for the many-core recipe.
cp "$examples/sample.txt" "$work/chat.log"
tr -d '\r' <"$examples/sample.txt" >"$work/notes.txt"
for ((i = 0; i < 2000; i++)); do cat "$examples/sample.txt"; done >"$work/big.log"
expected=$examples/sample.expected

passed=0
failed=0
# Runs recipe $1 in the folder, its standard output into "stdout", and compares the file $2
# there with the file $3.
check() {
  local recipe=$1 result=$2 wanted=$3
  if ! grep -qxF -- "$recipe" "$work/recipes"; then
    echo "FAILED: the README has no recipe \"$recipe\""
    failed=$((failed + 1))
    return
  fi
  rm -f "$work/plain.txt" "$work/big.txt"
  if (cd "$work" && bash -c "$recipe" >stdout) && cmp -s "$work/$result" "$wanted"; then
    passed=$((passed + 1))
  else
    echo "FAILED: $recipe"
    cmp "$work/$result" "$wanted" || true
    failed=$((failed + 1))
  fi
  grep -vxF -- "$recipe" "$work/recipes" >"$work/rest" || true
  mv "$work/rest" "$work/recipes"
}

# What each recipe must give, from the sample and its expected output.
sed 's/\r$//' "$expected" >"$work/expected-lf"
tail -n +3 "$expected" >"$work/expected-lines"
tessevar <"$work/big.log" >"$work/expected-big"

check "tessevar < chat.log > plain.txt" plain.txt "$expected"
check "sed 's/\$/\\r/' notes.txt | tessevar" stdout "$expected"
check "tessevar < chat.log | tr -d '\\r' > plain.txt" plain.txt "$work/expected-lf"
check "tessevar < chat.log | tail -n +3" stdout "$work/expected-lines"
check "tessevar-parallel big.log > big.txt" big.txt "$work/expected-big"

while read -r recipe; do
  echo "FAILED: no test runs the README's recipe \"$recipe\""
  failed=$((failed + 1))
done <"$work/recipes"

echo "recipes: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
