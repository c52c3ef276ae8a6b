# Four hosts for tessevar-parallel, made on this machine and sourced by the hosts test and the
# benchmark: each a network namespace with its own sshd (Debian's openssh-server), its own /tmp,
# an empty home and its own copy of tessevar, joined by a bridge in a fifth namespace, where the
# tool and ssh run (in_client). Traffic goes only to the addresses made here. Throwaway keys,
# known only to the ssh configuration made here ($work/ssh_config), are kept in $work, outside
# /tmp, which each host covers with its own. hosts_down, set as the EXIT trap, tears it all down.
#
#   source tests/process/namespace_hosts.sh; hosts_up PROGRAM_DIR

hosts_down() {
  for i in "${hosts[@]}"; do
    ip netns pids "tv$id-h$i" 2>/dev/null | xargs -r kill -9 2>/dev/null || true
    ip netns del "tv$id-h$i" 2>/dev/null || true
  done
  ip netns pids "$client" 2>/dev/null | xargs -r kill -9 2>/dev/null || true
  ip netns del "$client" 2>/dev/null || true
  rm -rf "$work"
}

# Kills every process of host $1, as a machine that goes down would lose them, and waits a
# bounded while until none is left. A process may end by itself between the listing and the
# kill: that is no failure.
kill_host() {
  local try
  for ((try = 0; try < 100; try++)); do
    local pids
    pids=$(ip netns pids "tv$id-h$1")
    [ -n "$pids" ] || return 0
    # shellcheck disable=SC2086
    kill -9 $pids 2>/dev/null || true
    sleep 0.02
  done
  echo "hosts: the processes of host $1 would not end" >&2
  return 1
}

in_client() { ip netns exec "$client" "$@"; }

# The login of host $1 in GNU parallel's form, with the ssh configuration made here.
login() { echo "ssh -F $work/ssh_config $net.1$1"; }

# Host I: a namespace on the bridge at $net.1I, with sshd in a mount namespace of its own in
# which /tmp, /root, /run and /usr/local/bin are empty, and tessevar is the one copied there.
# An empty /root keeps a heavy shell start-up of this machine's root out of every remote command.
start_sshd() {
  local i=$1
  ip netns exec "tv$id-h$i" unshare -m --propagation private sh -c "
    mount -t tmpfs tmpfs /tmp && mount -t tmpfs tmpfs /root && mount -t tmpfs tmpfs /run &&
    mkdir -m 755 /run/sshd && mount -t tmpfs tmpfs /usr/local/bin &&
    cp '$work/tessevar.$i' /usr/local/bin/tessevar &&
    exec /usr/sbin/sshd -D -f '$work/sshd_config.$i' -E '$work/sshd.$i.log'" &
  disown
}

# Waits, a bounded while, until host $1 answers.
wait_for_host() {
  local try
  for ((try = 0; try < 100; try++)); do
    in_client ssh -F "$work/ssh_config" "$net.1$1" true 2>/dev/null && return 0
    sleep 0.1
  done
  echo "namespace_hosts: host $1 did not start" >&2
  cat "$work/sshd.$1.log" >&2
  return 1
}

hosts_up() {
  local program_dir=$1 i host
  id=$(($$ % 10000))
  net=10.213.47
  client=tv$id-client
  hosts=(1 2 3 4)
  work=$(mktemp -d /var/tmp/tessevar-hosts.XXXXXX)

  # The client: a namespace with the bridge, where the tool and ssh run.
  ip netns add "$client"
  ip -n "$client" link set lo up
  ip -n "$client" link add tv$id-br type bridge
  ip -n "$client" addr add $net.1/24 dev tv$id-br
  ip -n "$client" link set tv$id-br up

  ssh-keygen -q -t ed25519 -N '' -f "$work/client" -C tessevar-test
  cp "$work/client.pub" "$work/authorized_keys"
  # The default key exchange (sntrup761) takes nearly twice as long to log in.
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
    # The keys are not in a home of their own, which sshd's StrictModes would refuse. One
    # connection carries every part sent to a host, up to MaxSessions at once.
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
  for i in "${hosts[@]}"; do
    start_sshd "$i"
  done
  for i in "${hosts[@]}"; do
    wait_for_host "$i" || return 1
  done
}
