#!/usr/bin/env bash
# tessevar-parallel against one run of the filter: on every input below its output must be the
# same bytes, one banner included, and its status the same. Each input is large enough to be
# cut into many parts, so that cuts fall next to every kind of line end.
#
#   tests/parallel_test.sh TOOL PROGRAM_DIR
set -euo pipefail
tool=$1
PATH=$2:$PATH
export PATH

command -v parallel >/dev/null || {
  echo "GNU parallel is missing: tools/prerequisites tests installs it" >&2
  exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Lines of leetspeak from a fixed seed, each ended as the pattern says: "crlf", "cr", or "mixed"
# (CR LF or CR at random, lone LFs inside lines, empty lines, lines longer than 255 characters
# and runs of line ends).
make_input() {
  perl -e '
    my ($ends, $count) = @ARGV;
    my $seed = 16;
    sub next_random { $seed = ($seed * 1103515245 + 12345) % 2147483648; return $seed >> 8; }
    my @words = ("H3Y", "D00D", "|-|0W", "R", "U", "k3wl", "5K00L", "7HRU", "|\\/|Y", "iziz",
                 "kewlkewl", "!!!", "...", "u", "  ", "|\\|", "\\/", "`");
    for my $n (1 .. $count) {
      my $line = "";
      my $length = next_random() % 12 == 0 ? 300 : next_random() % 70;
      while (length($line) < $length) {
        $line .= $words[next_random() % @words] . " ";
        $line .= "\n" if $ends eq "mixed" && next_random() % 9 == 0;
      }
      my $end = $ends eq "crlf" ? "\r\n" : $ends eq "cr" ? "\r" :
                ("\r\n", "\r", "\r\n\r\n", "\r\r\n")[next_random() % 4];
      print $line, $end;
    }
  ' "$1" "$2"
}

make_input crlf 20000 >"$work/crlf"
make_input cr 20000 >"$work/cr"
make_input mixed 20000 >"$work/mixed"
# The end mark in the middle: nothing after it may reach the output.
{ head -c 400000 "$work/mixed"; printf '\x1a'; cat "$work/crlf"; } >"$work/end-mark"
# A last line without a line end, and an input in which no line ends at all.
{ cat "$work/mixed"; printf 'L4S7 |_1N3'; } >"$work/open-end"
tr -d '\r' <"$work/mixed" >"$work/no-line-end"
: >"$work/empty"

passed=0
failed=0
# Runs the tool with standard input and output set up by $3 and compares it with one run.
check() {
  local name=$1 jobs=$2 how=$3 input=$work/$1
  local expected_status=0 status=0
  tessevar <"$input" >"$work/expected" || expected_status=$?
  case $how in
  file-to-file) "$tool" -j "$jobs" <"$input" >"$work/actual" || status=$? ;;
  pipe-to-pipe) cat "$input" | "$tool" -j "$jobs" | cat >"$work/actual" || status=$? ;;
  operand) "$tool" -j "$jobs" "$input" >"$work/actual" || status=$? ;;
  esac
  if cmp -s "$work/expected" "$work/actual" && [ "$status" -eq "$expected_status" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $name, $jobs jobs, $how: status $status (one run: $expected_status)"
    cmp "$work/expected" "$work/actual" || true
  fi
}

for input in crlf cr mixed end-mark; do
  for jobs in 1 3 8; do
    check "$input" "$jobs" file-to-file
  done
  check "$input" 5 pipe-to-pipe
  check "$input" 4 operand
done
check open-end 6 file-to-file
check no-line-end 4 file-to-file
check empty 4 pipe-to-pipe

# The README's command for several machines, with this machine alone (-S :): the same cutting
# rule through parallel's own --pipepart, which does not stop at a 0x1A, so not on that input.
for input in crlf cr mixed open-end; do
  tessevar <"$work/$input" >"$work/expected"
  parallel -S : -j 4 --pipepart -a "$work/$input" --block -1 --regexp --recend '\r\n|\r' \
    --recstart '[^\n]' -k 'if [ {#} -gt 1 ]; then tessevar | tail -n +3; else tessevar; fi' \
    >"$work/actual"
  if cmp -s "$work/expected" "$work/actual"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: parallel --pipepart on $input"
  fi
done

# A regular file on standard input is read from where its offset stands, as one run reads it.
{
  dd bs=1000 count=1 of=/dev/null status=none
  "$tool" -j 4 >"$work/actual"
} <"$work/crlf"
tail -c +1001 "$work/crlf" | tessevar >"$work/expected"
if cmp -s "$work/expected" "$work/actual"; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
  echo "FAILED: standard input read from its offset"
fi

echo "tessevar-parallel: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
