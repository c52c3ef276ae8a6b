#!/usr/bin/env bash
# tessevar-parallel against one run of the filter: every kind of input below must give the same
# bytes, one banner included, and the same status; an input that cannot be read gives the
# tool's message and status 2. The inputs are large enough to be cut into many parts, so that
# cuts fall next to every kind of line end.
#
#   tests/parallel_test.sh TOOL PROGRAM_DIR
set -euo pipefail
tool=$1
PATH=$2:$PATH
export PATH tool

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Lines of leetspeak from a fixed seed, each ended as the pattern says: "crlf", "cr", or "mixed"
# (CR LF or CR at random, lone LFs inside lines, empty lines, lines longer than 255 characters
# and runs of line ends). "long" gives lines of up to 200,000 characters, longer than the
# windows in which the tool looks for a line end, so that cuts fall inside them.
make_input() {
  perl -e '
    my ($ends, $count) = @ARGV;
    my $seed = 16;
    sub next_random { $seed = ($seed * 1103515245 + 12345) % 2147483648; return $seed >> 8; }
    my @words = ("H3Y", "D00D", "|-|0W", "R", "U", "k3wl", "5K00L", "7HRU", "|\\/|Y", "iziz",
                 "kewlkewl", "!!!", "...", "u", "  ", "|\\|", "\\/", "`");
    for my $n (1 .. $count) {
      my $line = "";
      my $length = $ends eq "long" ? next_random() % 200000 :
                   next_random() % 12 == 0 ? 300 : next_random() % 70;
      while (length($line) < $length) {
        $line .= $words[next_random() % @words] . " ";
        $line .= "\n" if $ends ne "crlf" && $ends ne "cr" && next_random() % 9 == 0;
      }
      my $end = $ends eq "crlf" ? "\r\n" : $ends eq "cr" ? "\r" :
                ("\r\n", "\r", "\r\n\r\n", "\r\r\n")[next_random() % 4];
      print $line, $end;
    }
  ' "$1" "$2"
}

make_input crlf 20000 >crlf
make_input cr 20000 >cr
make_input mixed 20000 >mixed
make_input long 40 >long
# The end mark in the middle: nothing after it may reach the output.
{ head -c 400000 mixed; printf '\x1a'; cat crlf; } >end-mark
# A last line without a line end, and an input in which no line ends at all.
{ cat mixed; printf 'L4S7 |_1N3'; } >open-end
tr -d '\r' <mixed >no-line-end
: >empty
cp mixed ./-n.txt
cp crlf "with spaces.txt"
mkfifo fifo

passed=0
failed=0
# Runs COMMAND (with $tool and $in set) and holds its output and status to one run of the
# filter on INPUT, read from its start.
check() {
  local input=$1 command=$2 expected_status=0 status=0
  tessevar <"$input" >expected || expected_status=$?
  in=$input bash -c "$command" >actual 2>errors || status=$?
  if cmp -s expected actual && [ "$status" -eq "$expected_status" ] && [ ! -s errors ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $command on $input: status $status (one run: $expected_status)"
    cmp expected actual || true
    cat errors
  fi
}

# Runs COMMAND and expects nothing on standard output, MESSAGE on standard error, status 2.
check_refused() {
  local command=$1 message=$2 status=0
  bash -c "$command" >actual 2>errors || status=$?
  if [ ! -s actual ] && [ "$status" -eq 2 ] && [ "$(cat errors)" = "$message" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $command: status $status, message: $(cat errors) (wanted: $message)"
  fi
}

# Every line end and the end mark, file to file, pipe to pipe and as an operand, at several
# numbers of jobs.
for input in crlf cr mixed long end-mark open-end no-line-end empty; do
  check "$input" '"$tool" -j 3 <"$in"'
  check "$input" 'cat "$in" | "$tool" -j 5 | cat'
  check "$input" '"$tool" -j 8 "$in"'
done
check mixed '"$tool" -j 1 <"$in"'
check crlf '"$tool" <"$in"'
# Through GNU parallel with this machine alone as its host, as over other machines but ssh.
for input in mixed end-mark empty; do
  check "$input" '"$tool" -S 3/: <"$in"'
done
# GNU parallel runs each job with $SHELL: here it may be unset, or no shell for commands at all.
check mixed 'env -u SHELL "$tool" -S 2/: <"$in"'
check crlf 'SHELL=/bin/false "$tool" -S 2/: <"$in"'

# Every kind of operand.
check mixed '"$tool" -j 4 -- -n.txt'
check crlf '"$tool" -j 4 "with spaces.txt"'
check mixed '{ cat "$in" >fifo & } && "$tool" -j 4 fifo'
check mixed '"$tool" -j 4 <(cat "$in")'
check mixed '"$tool" -j 4 /dev/stdin <"$in"'
check end-mark 'cat "$in" | "$tool" -j 4 /dev/stdin'
check mixed '"$tool" -j 4 - <"$in"'

# A regular file on standard input is read from where its offset stands, as one run reads it.
tail -c +1001 crlf >from-offset
check from-offset '{ dd bs=1000 count=1 of=/dev/null status=none && "$tool" -j 4; } <crlf'

# A terminal: the lines as typed, the same for one run and for the tool.
typed() { printf 'H3Y\rD00D\n|-|0W 7HRU\r\n'; printf '\004'; }
typed | script -qec 'tessevar >expected' /dev/null >/dev/null
typed | script -qec '"$tool" -j 4 >actual' /dev/null >/dev/null
if cmp -s expected actual && [ -s actual ]; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
  echo "FAILED: typed at a terminal"
  cmp expected actual || true
fi

# The interrupt key in the middle: every filter stops, the status is 255, and what was written
# is the start of the whole output. The tool leads a process group of its own, as a shell's
# job does, and the key signals all of it.
for ((i = 0; i < 40; i++)); do cat mixed; done >large
tessevar <large >expected
rm -f actual group
setsid bash -c 'echo $$ >group && exec "$0" -j 4 large >actual' "$tool" &
runner=$!
for ((try = 0; try < 200; try++)); do
  [ -s actual ] && break
  sleep 0.01
done
status=0
kill -INT -- "-$(cat group)" 2>/dev/null || true
wait "$runner" || status=$?
written=$(stat -c %s actual)
left=$(pgrep -g "$(cat group)" | wc -l || true)
if [ "$status" -eq 255 ] && cmp -s -n "$written" expected actual && [ "$left" -eq 0 ]; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
  echo "FAILED: the interrupt key: status $status, $written bytes, $left processes left"
fi

# What cannot be read.
check_refused '"$tool" missing.txt' "tessevar-parallel: missing.txt: No such file or directory"
check_refused '"$tool" .' "tessevar-parallel: .: Is a directory"
usage="usage: tessevar-parallel [-j JOBS] [-S [N/]HOST[,...]] [--sshloginfile FILE] [FILE]"
check_refused '"$tool" -j 0 crlf' "$usage"
check_refused '"$tool" crlf cr' "$usage"
check_refused '"$tool" -x crlf' "$usage"
check_refused '"$tool" --sshloginfile missing.txt crlf' \
  "tessevar-parallel: missing.txt: No such file or directory"
cp crlf unreadable
chmod 000 unreadable
if [ "$(id -u)" -eq 0 ]; then
  # Root reads every file: the case is run as nobody, who may not.
  chmod o+rx "$work"
  check_refused 'setpriv --reuid=65534 --regid=65534 --clear-groups "$tool" unreadable' \
    "tessevar-parallel: unreadable: Permission denied"
else
  check_refused '"$tool" unreadable' "tessevar-parallel: unreadable: Permission denied"
fi

echo "tessevar-parallel: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
