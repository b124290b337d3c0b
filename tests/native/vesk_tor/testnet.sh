#!/usr/bin/env bash
# Runs a command inside a private Tor network on 127.0.0.1: three directory
# authorities (also relays) and three relays, in a network and PID namespace
# of their own, so that nothing reaches the outside network and nothing
# outlives the run. The command finds the client torrc (TestingTorNetwork and
# the authorities) in VESK_TOR_TEST_TORRC.
#
#   testnet.sh <command> [args...]
#
# Exit code 77 means the network could not be made here (no tor, or no
# namespaces); the test is then reported as skipped.
set -uo pipefail

if [ "${1:-}" != "--inner" ]; then
  export PATH="$PATH:/usr/sbin:/sbin"
  command -v tor >/dev/null && command -v tor-gencert >/dev/null || { echo "testnet: tor is not installed"; exit 77; }
  unshare --net --pid --fork --kill-child --mount-proc true 2>/dev/null ||
    { echo "testnet: network namespaces are not available"; exit 77; }
  exec unshare --net --pid --fork --kill-child --mount-proc \
    bash -c 'ip link set lo up && exec "$0" --inner "$@"' "$0" "$@"
fi
shift

# A default route that leads nowhere, so that programs that judge from the
# routing table whether they are online count themselves online. Tells the
# command through VESK_TESTNET_ONLINE when it could be made.
if ip link add tn0 type veth peer name tn1 2>/dev/null && ip addr add 10.77.0.1/24 dev tn0 &&
   ip link set tn0 up && ip link set tn1 up && ip route add default dev tn0; then
  export VESK_TESTNET_ONLINE=1
fi

net=$(mktemp -d /tmp/vesk-tornet-XXXXXX)
pids=()
finish() {
  local rc=$?
  if [ ${#pids[@]} -gt 0 ]; then
    kill -TERM "${pids[@]}" 2>/dev/null
    (sleep 5; kill -KILL "${pids[@]}" 2>/dev/null) &
    local killer=$!
    wait "${pids[@]}" 2>/dev/null
    kill "$killer" 2>/dev/null
  fi
  rm -rf "$net"
  exit $rc
}
trap finish EXIT

nodes=(a0 a1 a2 r0 r1 r2)
: > "$net/empty.torrc"
say() { echo "testnet: $* ($(( $(date +%s%N) / 1000000 - started )) ms)"; }
started=$(( $(date +%s%N) / 1000000 ))

# Keys: authority certificates, then every node's relay identity.
for i in 0 1 2; do
  d=$net/a$i
  mkdir -m 700 -p "$d/keys"
  (echo "" | tor-gencert --create-identity-key --passphrase-fd 0 -m 12 -a 127.0.0.1:$((15200 + i)) \
     -i "$d/keys/authority_identity_key" -s "$d/keys/authority_signing_key" \
     -c "$d/keys/authority_certificate" >/dev/null 2>&1) &
done
for i in "${!nodes[@]}"; do
  d=$net/${nodes[$i]}
  mkdir -m 700 -p "$d"
  tor --quiet -f "$net/empty.torrc" --DataDirectory "$d" --Nickname "${nodes[$i]}" \
    --ORPort 127.0.0.1:$((15100 + i)) --list-fingerprint >/dev/null 2>&1 &
done
wait
dirauth=""
echo "$(date +%s)" > "$net/bwfile"
for i in "${!nodes[@]}"; do
  d=$net/${nodes[$i]}
  fpr=$(awk '{print $2}' "$d/fingerprint" 2>/dev/null)
  [ -n "$fpr" ] || { echo "testnet: no fingerprint for ${nodes[$i]}"; exit 1; }
  echo "node_id=\$$fpr bw=8" >> "$net/bwfile"
  if [ "$i" -lt 3 ]; then
    v3=$(awk '/^fingerprint /{print $2}' "$d/keys/authority_certificate")
    dirauth+="DirAuthority ${nodes[$i]} orport=$((15100 + i)) no-v2 v3ident=$v3 127.0.0.1:$((15200 + i)) $fpr"$'\n'
  fi
done
say "keys made"

common() {
  cat <<EOT
TestingTorNetwork 1
Log notice file $1/notice.log
SafeLogging 0
ShutdownWaitLength 0
ClientUseIPv6 0
PathsNeededToBuildCircuits 0.67
GeoIPFile ""
GeoIPv6File ""
NumCPUs 1
$dirauth
EOT
}

for i in "${!nodes[@]}"; do
  nick=${nodes[$i]}
  d=$net/$nick
  {
    common "$d"
    cat <<EOT
DataDirectory $d
Nickname $nick
Address 127.0.0.1
ORPort 127.0.0.1:$((15100 + i))
SocksPort 0
AssumeReachable 1
ContactInfo $nick@test.invalid
EOT
    # The relays are exits to loopback (a relay there is reached through
    # them); the namespace has no other network to exit to.
    if [ "$i" -lt 3 ]; then
      printf 'ExitRelay 0\nExitPolicy reject *:*\n'
    else
      printf 'ExitRelay 1\nExitPolicyRejectPrivate 0\nExitPolicyRejectLocalInterfaces 0\nExitPolicy accept *:*\n'
    fi
    if [ "$i" -lt 3 ]; then
      cat <<EOT
DirPort 127.0.0.1:$((15200 + i))
AuthoritativeDirectory 1
V3AuthoritativeDirectory 1
TestingDirAuthVoteGuard *
TestingDirAuthVoteExit *
TestingDirAuthVoteHSDir *
TestingMinFastFlagThreshold 0
AuthDirVoteStableGuaranteeMinUptime 0
AuthDirVoteStableGuaranteeMTBF 0
V3BandwidthsFile $net/bwfile
V3AuthNIntervalsValid 2
V3AuthVotingInterval 10
V3AuthVoteDelay 2
V3AuthDistDelay 2
TestingV3AuthInitialVotingInterval 5
TestingV3AuthInitialVoteDelay 2
TestingV3AuthInitialDistDelay 2
EOT
    fi
  } > "$d/torrc"
  tor -f "$d/torrc" --RunAsDaemon 0 >/dev/null 2>&1 &
  pids+=($!)
done

# Ready when every authority serves a microdescriptor consensus that lists
# all six nodes. Every wait checks that the nodes still live.
consensus_count() {
  local body
  body=$(exec 3<>"/dev/tcp/127.0.0.1/$1" 2>/dev/null &&
    printf 'GET /tor/status-vote/current/consensus-microdesc HTTP/1.0\r\n\r\n' >&3 && timeout 2 cat <&3) || return 0
  grep -c '^r ' <<<"$body"
}
deadline=$(( $(date +%s) + 120 ))
while :; do
  ready=1
  for i in 0 1 2; do [ "$(consensus_count $((15200 + i)))" = 6 ] || ready=0; done
  [ $ready = 1 ] && break
  for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null || { echo "testnet: a tor ended"; exit 1; }; done
  [ "$(date +%s)" -lt $deadline ] || { echo "testnet: the network did not come up"; exit 1; }
  sleep 0.5
done
say "network ready"

common "$net" | grep -v '^Log ' > "$net/client.torrc"
export VESK_TOR_TEST_TORRC=$net/client.torrc
"$@"
rc=$?
if [ $rc != 0 ]; then
  for n in "${nodes[@]}"; do echo "--- $n"; tail -n 5 "$net/$n/notice.log" 2>/dev/null; done
fi
say "done, exit $rc"
exit $rc
