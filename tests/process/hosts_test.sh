#!/usr/bin/env bash
# tessevar-parallel over real ssh to four hosts, each a network namespace on this machine with
# its own sshd, its own /tmp, an empty home and its own tessevar (namespace_hosts.sh), joined
# by a bridge in a fifth namespace where the tool runs. Nothing is sent anywhere but to the
# addresses made there, and everything is torn down on the way out. Needs root, ip, unshare
# and Debian's openssh-server.
#
#   tests/process/hosts_test.sh TOOL PROGRAM_DIR
set -euo pipefail
tool=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
program_dir=$(cd "$2" && pwd)
PATH=$program_dir:$PATH
export PATH

for need in ip unshare /usr/sbin/sshd ssh ssh-keygen parallel; do
  command -v "$need" >/dev/null || {
    echo "hosts_test: $need is missing (.ci/run installs openssh-server)" >&2
    exit 1
  }
done
[ "$(id -u)" -eq 0 ] || { echo "hosts_test: needs root for network namespaces" >&2; exit 1; }

started=$EPOCHREALTIME
# shellcheck source=tests/process/namespace_hosts.sh
source "$(dirname "$0")/namespace_hosts.sh"
trap hosts_down EXIT
hosts_up "$program_dir"
since() { awk -v a="$started" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }'; }
echo "hosts_test: four hosts up in $(since) s"

# The inputs: lines of leetspeak with every kind of line end, lines longer than 255 characters
# and longer than a read, an end mark in the middle, and no line end at the end.
perl -e '
  my $seed = 21;
  sub next_random { $seed = ($seed * 1103515245 + 12345) % 2147483648; return $seed >> 8; }
  my @words = ("H3Y", "D00D", "|-|0W", "k3wl", "5K00L", "7HRU", "|\\/|Y", "!!!", "...", "u",
               "\n", "`");
  for my $n (1 .. 40000) {
    my $line = "";
    my $length = next_random() % 500 == 0 ? 100000 :
                 next_random() % 12 == 0 ? 300 : next_random() % 70;
    $line .= $words[next_random() % @words] . " " while length($line) < $length;
    print $line, ("\r\n", "\r", "\r\n\r\n", "\r\r\n")[next_random() % 4];
  }' >"$work/mixed"
head -c 300000 "$work/mixed" | tr -d '\r' >"$work/no-line-end"
{ head -c 900000 "$work/mixed"; printf '\x1a'; cat "$work/mixed"; } >"$work/end-mark"
{ cat "$work/mixed"; printf 'L4S7 |_1N3'; } >"$work/open-end"
: >"$work/empty"
for ((i = 0; i < 8; i++)); do cat "$work/mixed"; done >"$work/large"
for ((i = 0; i < 4; i++)); do cat "$work/large"; done >"$work/huge"

# Waits, a bounded while, until the run in the background ($runner) has written some output,
# and fails the test when it ended before that: what follows must happen in the middle.
wait_for_output() {
  local try
  for ((try = 0; try < 200; try++)); do
    [ -s "$work/actual" ] && break
    sleep 0.02
  done
  kill -0 "$runner" 2>/dev/null || { echo "hosts_test: the run ended too soon for $1" >&2; exit 1; }
}

four="2/$(login 1),2/$(login 2),2/$(login 3),2/$(login 4)"

# Host $1 with the program $2 as its tessevar, its sshd started again.
replace_tessevar() {
  kill_host "$1" || exit 1
  cp "$2" "$work/tessevar.$1"
  start_sshd "$1"
  wait_for_host "$1" || exit 1
}
passed=0
failed=0
pass() { passed=$((passed + 1)); }
fail() {
  failed=$((failed + 1))
  echo "FAILED: $*"
  sed 's/^/  /' "$work/errors" || true
}

# The tool over the hosts whose logins follow, on the mixed input, refused before any part ran:
# status 2, no output, and a message that matches PATTERN.
#   expect_refused WHAT PATTERN LOGIN...
expect_refused() {
  local what=$1 pattern=$2 status=0 login
  shift 2
  local logins=()
  for login in "$@"; do
    logins+=(-S "$login")
  done
  in_client "$tool" "${logins[@]}" "$work/mixed" >"$work/actual" 2>"$work/errors" || status=$?
  if [ "$status" -eq 2 ] && [ ! -s "$work/actual" ] && grep -q "$pattern" "$work/errors"; then
    pass
  else
    fail "$what: status $status"
  fi
}

# Runs COMMAND in the client (with $tool, $in and $hosts set) and holds its output and status
# to one run of the filter on INPUT.
check() {
  local input=$1 command=$2 expected_status=0 status=0
  tessevar <"$work/$input" >"$work/expected" || expected_status=$?
  in_client env tool="$tool" in="$work/$input" hosts="$four" first="$(login 1)" \
    HOME="${HOME_FOR_TEST:-$HOME}" \
    bash -c "$command" >"$work/actual" 2>"$work/errors" || status=$?
  if cmp -s "$work/expected" "$work/actual" && [ "$status" -eq "$expected_status" ]; then
    pass
  else
    fail "$command on $input: status $status (one run: $expected_status)"
  fi
}

# Every input over four hosts, from a file, a pipe and an operand, every kind of operand, and
# with this machine too.
for input in mixed no-line-end end-mark open-end empty; do
  check "$input" '"$tool" -S "$hosts" <"$in"'
  check "$input" 'cat "$in" | "$tool" -S "$hosts"'
done
check large '"$tool" -S "$hosts" "$in"'
check large '"$tool" -S "$hosts" -S 2/: "$in"'
cp "$work/mixed" "$work/-n file.txt"
mkfifo "$work/mixed.fifo"
check mixed 'cd "$(dirname "$in")" && "$tool" -S "$hosts" -- "-n file.txt"'
check mixed '{ cat "$in" >"$in.fifo" & } && "$tool" -S "$hosts" "$in.fifo"'
check mixed '"$tool" -S "$hosts" <(cat "$in")'
check mixed '"$tool" -S "$hosts" /dev/stdin <"$in"'
# A host without a count of processors, which GNU parallel asks it for through the same
# connection.
check mixed '"$tool" -j 2 -S "$first" "$in"'
printf '%s\n' "# hosts for the test" "2/$(login 1)" "" "3/$(login 2)" >"$work/logins"
check mixed '"$tool" --sshloginfile "'"$work"'/logins" "$in"'

# GNU parallel's configuration of the user, hostile, changes nothing.
mkdir -p "$work/home/.parallel"
printf -- '--dry-run\n--tag\n' >"$work/home/.parallel/config"
HOME_FOR_TEST=$work/home check mixed 'PARALLEL="--dry-run -k --pipe" "$tool" -S "$hosts" "$in"'

# A host whose tessevar writes another banner: refused before any part runs.
printf '#!/bin/sh\nprintf "Tessevar 0.10 beta\\r\\n\\r\\n"\ncat >/dev/null\n' >"$work/odd"
chmod +x "$work/odd"
replace_tessevar 4 "$work/odd"
expect_refused "a host with another banner" \
  "^tessevar-parallel: $net.14: its tessevar writes another banner" "$(login 1)" "$(login 4)"

# A remote filter that ends with status 255, as after the interrupt key, once it has read some
# of its part: that is the filter's status, not a failure of ssh, and the part is not run
# again elsewhere. Host 4 gets that filter in place of the one with another banner.
real=$program_dir/tessevar
printf '#!/bin/bash\nif IFS= read -r -N 1 c; then %s </dev/null; exit 255; fi\nexec %s </dev/null\n' \
  "$real" "$real" >"$work/stops"
chmod +x "$work/stops"
replace_tessevar 4 "$work/stops"
tessevar <"$work/mixed" >"$work/expected"
status=0
in_client "$tool" -S "1/$(login 1)" -S "1/$(login 4)" "$work/mixed" >"$work/actual" \
  2>"$work/errors" || status=$?
if [ "$status" -eq 255 ] && [ ! -s "$work/errors" ] &&
  cmp -s -n "$(stat -c %s "$work/actual")" "$work/expected" "$work/actual" &&
  ! cmp -s "$work/expected" "$work/actual"; then
  pass
else
  fail "a remote filter's own status 255: status $status"
fi

# Ctrl-C in the middle: every job stops, here and on the hosts; status 255, and what was
# written is the start of the whole output.
tessevar <"$work/huge" >"$work/expected"
status=0
# The tool leads a process group of its own, as a shell's job does, and the key signals all
# of it.
rm -f "$work/group" "$work/actual"
in_client setsid bash -c 'echo $$ >"$0.group" && exec "$@"' "$work/group" "$tool" \
  -S "2/$(login 1)" -S "2/$(login 2)" -S "2/$(login 3)" "$work/huge" >"$work/actual" \
  2>"$work/errors" &
runner=$!
wait_for_output Ctrl-C
kill -INT -- "-$(cat "$work/group.group")"
wait "$runner" || status=$?
left=1
for ((try = 0; try < 50 && left > 0; try++)); do
  left=0
  for i in 1 2 3; do
    for pid in $(ip netns pids "tv$id-h$i"); do
      [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = tessevar ] && left=$((left + 1))
    done
  done
  [ "$left" -eq 0 ] || sleep 0.1
done
written=$(stat -c %s "$work/actual")
if [ "$status" -eq 255 ] && cmp -s -n "$written" "$work/expected" "$work/actual" &&
  [ "$left" -eq 0 ]; then
  pass
else
  fail "Ctrl-C: status $status, $written bytes written, $left filters left on the hosts"
fi

# A host killed in the middle of a run: its parts run again on the others, and the output is
# still whole.
tessevar <"$work/huge" >"$work/expected"
status=0
rm -f "$work/actual"
in_client "$tool" -S "2/$(login 1)" -S "2/$(login 2)" -S "2/$(login 3)" "$work/huge" \
  >"$work/actual" 2>"$work/errors" &
runner=$!
wait_for_output "a host killed"
kill_host 3 || exit 1
wait "$runner" || status=$?
if [ "$status" -eq 0 ] && cmp -s "$work/expected" "$work/actual" &&
  grep -q "^tessevar-parallel: $net.13: part [0-9]* failed there and ran again on another" \
    "$work/errors"; then
  pass
else
  fail "a host killed in the middle: status $status"
fi

# With no host left that can run the parts, a message names the part and the host, the status
# is not 0, and the output is not passed off as whole.
start_sshd 3
wait_for_host 3 || exit 1
status=0
rm -f "$work/actual"
in_client "$tool" -S "2/$(login 3)" "$work/huge" >"$work/actual" 2>"$work/errors" &
runner=$!
wait_for_output "the only host killed"
kill_host 3 || exit 1
wait "$runner" || status=$?
if [ "$status" -ne 0 ] &&
  grep -q "^tessevar-parallel: part [0-9]*: could not run on any host: $net.13" "$work/errors"; then
  pass
else
  fail "the only host killed in the middle: status $status"
fi

# A host that cannot be reached is named before any part runs.
expect_refused "a host that cannot be reached" "^tessevar-parallel: $net.13: ssh failed" \
  "$(login 1)" "$(login 3)"

echo "hosts_test: $passed passed, $failed failed, $(since) s with set-up"
[ "$failed" -eq 0 ]
