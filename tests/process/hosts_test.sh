#!/usr/bin/env bash
# tessevar-parallel over real ssh to four hosts, each a network namespace on this machine with
# its own sshd, its own /tmp, an empty home and its own tessevar, joined by a bridge in a fifth
# namespace where the tool runs. Nothing is sent anywhere but to the addresses made here, and
# everything is torn down on the way out. Needs root, ip, unshare and Debian's openssh-server.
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
id=$(($$ % 10000))
net=10.213.47
client=tv$id-client
hosts=(1 2 3 4)
# Not under /tmp, which each host covers with its own.
work=$(mktemp -d /var/tmp/tessevar-hosts.XXXXXX)

teardown() {
  for i in "${hosts[@]}"; do
    ip netns pids "tv$id-h$i" 2>/dev/null | xargs -r kill -9 2>/dev/null || true
    ip netns del "tv$id-h$i" 2>/dev/null || true
  done
  ip netns pids "$client" 2>/dev/null | xargs -r kill -9 2>/dev/null || true
  ip netns del "$client" 2>/dev/null || true
  rm -rf "$work"
}
trap teardown EXIT

# The client: a namespace with the bridge, where the tool and ssh run.
ip netns add "$client"
ip -n "$client" link set lo up
ip -n "$client" link add tv$id-br type bridge
ip -n "$client" addr add $net.1/24 dev tv$id-br
ip -n "$client" link set tv$id-br up
in_client() { ip netns exec "$client" "$@"; }

# Throwaway keys: one for the client, one for each host, known to the client's own
# configuration alone.
ssh-keygen -q -t ed25519 -N '' -f "$work/client" -C tessevar-test
cp "$work/client.pub" "$work/authorized_keys"
cat >"$work/ssh_config" <<EOF
Host *
  User root
  IdentityFile $work/client
  IdentitiesOnly yes
  UserKnownHostsFile $work/known_hosts
  GlobalKnownHostsFile /dev/null
  StrictHostKeyChecking yes
  BatchMode yes
  ConnectTimeout 5
  KexAlgorithms curve25519-sha256
EOF
: >"$work/known_hosts"

# Host I: a namespace on the bridge at $net.1I, with sshd in a mount namespace of its own in
# which /tmp, /root, /run and /usr/local/bin are empty, and tessevar is the one copied there.
start_sshd() {
  local i=$1
  ip netns exec "tv$id-h$i" unshare -m --propagation private sh -c "
    mount -t tmpfs tmpfs /tmp && mount -t tmpfs tmpfs /root && mount -t tmpfs tmpfs /run &&
    mkdir -m 755 /run/sshd && mount -t tmpfs tmpfs /usr/local/bin &&
    cp '$work/tessevar.$i' /usr/local/bin/tessevar &&
    exec /usr/sbin/sshd -D -f '$work/sshd_config.$i' -E '$work/sshd.$i.log'" &
  disown
}
for i in "${hosts[@]}"; do
  host=tv$id-h$i
  ip netns add "$host"
  ip -n "$host" link set lo up
  ip link add tv$id-a$i type veth peer name tv$id-b$i
  ip link set tv$id-a$i netns "$host"
  ip link set tv$id-b$i netns "$client"
  ip -n "$host" addr add $net.1$i/24 dev tv$id-a$i
  ip -n "$host" link set tv$id-a$i up
  ip -n "$client" link set tv$id-b$i master tv$id-br
  ip -n "$client" link set tv$id-b$i up
  ssh-keygen -q -t ed25519 -N '' -f "$work/host.$i"
  echo "$net.1$i $(cat "$work/host.$i.pub")" >>"$work/known_hosts"
  # The keys lie under /tmp, which sshd's StrictModes would refuse.
  cat >"$work/sshd_config.$i" <<EOF
ListenAddress $net.1$i
HostKey $work/host.$i
AuthorizedKeysFile $work/authorized_keys
StrictModes no
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
KexAlgorithms curve25519-sha256
MaxSessions 64
MaxStartups 64
PrintMotd no
PidFile none
EOF
  cp "$program_dir/tessevar" "$work/tessevar.$i"
done
# Host 4's tessevar writes another banner.
printf '#!/bin/sh\nprintf "Tessevar 0.10 beta\\r\\n\\r\\n"\ncat >/dev/null\n' >"$work/tessevar.4"
chmod +x "$work/tessevar.4"
for i in "${hosts[@]}"; do
  start_sshd "$i"
done
login() { echo "ssh -F $work/ssh_config $net.1$1"; }
# Waits, a bounded while, until host $1 answers.
wait_for_host() {
  for ((try = 0; try < 100; try++)); do
    in_client ssh -F "$work/ssh_config" "$net.1$1" true 2>/dev/null && return 0
    sleep 0.1
  done
  echo "hosts_test: host $1 did not start" >&2
  cat "$work/sshd.$1.log" >&2
  exit 1
}
for i in "${hosts[@]}"; do
  wait_for_host "$i"
done
echo "hosts_test: four hosts up in $(awk -v a="$started" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }') s"

# The inputs: lines of leetspeak with every kind of line end, lines longer than 255 characters
# and longer than a read, an end mark in the middle, and no line end at the end.
perl -e '
  my $seed = 21;
  sub next_random { $seed = ($seed * 1103515245 + 12345) % 2147483648; return $seed >> 8; }
  my @words = ("H3Y", "D00D", "|-|0W", "k3wl", "5K00L", "7HRU", "|\\/|Y", "!!!", "...", "u",
               "\n", "`");
  for my $n (1 .. 40000) {
    my $line = "";
    my $length = next_random() % 500 == 0 ? 100000 : next_random() % 12 == 0 ? 300 : next_random() % 70;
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

three="2/$(login 1),2/$(login 2),2/$(login 3)"
passed=0
failed=0
pass() { passed=$((passed + 1)); }
fail() {
  failed=$((failed + 1))
  echo "FAILED: $*"
  sed 's/^/  /' "$work/errors" || true
}

# Runs COMMAND in the client (with $tool, $in and $hosts set) and holds its output and status
# to one run of the filter on INPUT.
check() {
  local input=$1 command=$2 expected_status=0 status=0
  tessevar <"$work/$input" >"$work/expected" || expected_status=$?
  in_client env tool="$tool" in="$work/$input" hosts="$three" HOME="${HOME_FOR_TEST:-$HOME}" \
    bash -c "$command" >"$work/actual" 2>"$work/errors" || status=$?
  if cmp -s "$work/expected" "$work/actual" && [ "$status" -eq "$expected_status" ]; then
    pass
  else
    fail "$command on $input: status $status (one run: $expected_status)"
  fi
}

# Every input over three hosts, from a file, a pipe and an operand, and with this machine too.
for input in mixed no-line-end end-mark open-end empty; do
  check "$input" '"$tool" -S "$hosts" <"$in"'
  check "$input" 'cat "$in" | "$tool" -S "$hosts"'
done
check large '"$tool" -S "$hosts" "$in"'
check large '"$tool" -S "$hosts" -S 2/: "$in"'
printf '%s\n' "# hosts for the test" "2/$(login 1)" "" "3/$(login 2)" >"$work/logins"
check mixed '"$tool" --sshloginfile "'"$work"'/logins" "$in"'

# GNU parallel's configuration of the user, hostile, changes nothing.
mkdir -p "$work/home/.parallel"
printf -- '--dry-run\n--tag\n' >"$work/home/.parallel/config"
HOME_FOR_TEST=$work/home check mixed 'PARALLEL="--dry-run -k --pipe" "$tool" -S "$hosts" "$in"'

# A host whose tessevar writes another banner: refused before any part runs.
status=0
in_client "$tool" -S "$(login 1)" -S "$(login 4)" "$work/mixed" >"$work/actual" 2>"$work/errors" ||
  status=$?
if [ "$status" -eq 2 ] && [ ! -s "$work/actual" ] &&
  grep -q "^tessevar-parallel: $net.14: its tessevar writes another banner" "$work/errors"; then
  pass
else
  fail "a host with another banner: status $status"
fi

# Ctrl-C in the middle: every job stops, here and on the hosts; status 255, and what was
# written is the start of the whole output.
tessevar <"$work/huge" >"$work/expected"
status=0
# The tool leads a process group of its own, as a shell's job does, and the key signals all
# of it.
rm -f "$work/group" "$work/actual"
in_client setsid bash -c 'echo $$ >"$0.group" && exec "$@"' "$work/group" "$tool" -S "2/$(login 1)" \
  -S "2/$(login 2)" -S "2/$(login 3)" "$work/huge" >"$work/actual" 2>"$work/errors" &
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
if [ "$status" -eq 255 ] && cmp -s -n "$(stat -c %s "$work/actual")" "$work/expected" "$work/actual" &&
  [ "$left" -eq 0 ]; then
  pass
else
  fail "Ctrl-C: status $status, $(stat -c %s "$work/actual") bytes written, $left filters left on the hosts"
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
ip netns pids "tv$id-h3" | xargs -r kill -9
wait "$runner" || status=$?
if [ "$status" -eq 0 ] && cmp -s "$work/expected" "$work/actual" &&
  grep -q "^tessevar-parallel: $net.13: part [0-9]* failed there and ran again on another host" "$work/errors"; then
  pass
else
  fail "a host killed in the middle: status $status"
fi

# With no host left that can run the parts, a message names the part and the host, the status
# is not 0, and the output is not passed off as whole.
start_sshd 3
wait_for_host 3
status=0
rm -f "$work/actual"
in_client "$tool" -S "2/$(login 3)" "$work/huge" >"$work/actual" 2>"$work/errors" &
runner=$!
wait_for_output "the only host killed"
ip netns pids "tv$id-h3" | xargs -r kill -9
wait "$runner" || status=$?
if [ "$status" -ne 0 ] && grep -q "^tessevar-parallel: part [0-9]*: could not run on any host: $net.13" "$work/errors"; then
  pass
else
  fail "the only host killed in the middle: status $status"
fi

# A host that cannot be reached is named before any part runs.
status=0
in_client "$tool" -S "$(login 1)" -S "$(login 3)" "$work/mixed" >"$work/actual" 2>"$work/errors" ||
  status=$?
if [ "$status" -eq 2 ] && [ ! -s "$work/actual" ] && grep -q "^tessevar-parallel: $net.13: ssh failed" "$work/errors"; then
  pass
else
  fail "a host that cannot be reached: status $status"
fi

echo "hosts_test: $passed passed, $failed failed, $(awk -v a="$started" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }') s with set-up"
[ "$failed" -eq 0 ]
