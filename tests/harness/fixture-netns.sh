#!/usr/bin/env bash
# CTest fixture: two network namespaces joined by a veth pair, the test hosts of end-to-end
# sessions (WebRTC ignores loopback, so two peers need a real interface). Names and addresses
# come from a hash of the state folder, so several build trees can test at once. Traffic stays
# inside the two namespaces. Needs root (CI runs as root).
#   fixture-netns.sh start|stop STATE [PAIR...]
# Each PAIR is one more such pair, for tests that can run beside those of the first; its
# environment goes to STATE/netns_PAIR.env.
set -eu
action=$1 state=$2
shift 2
mkdir -p "$state"

pair() {
  local action=$1 dir=$2 env=$3 h
  h=$(echo -n "$(cd "$dir" && pwd)" | sha1sum | cut -c1-6)
  local ns_a=ra${h}a ns_b=ra${h}b veth_a=v${h}a veth_b=v${h}b
  local oct2=$((16#${h:0:2} % 200 + 20)) oct3=$((16#${h:2:2}))
  local ip_a=10.$oct2.$oct3.1 ip_b=10.$oct2.$oct3.2
  case $action in
  start)
    pair stop "$dir" "$env"
    ip netns add "$ns_a"
    ip netns add "$ns_b"
    ip link add "$veth_a" type veth peer name "$veth_b"
    ip link set "$veth_a" netns "$ns_a"
    ip link set "$veth_b" netns "$ns_b"
    ip -n "$ns_a" addr add "$ip_a/24" dev "$veth_a"
    ip -n "$ns_b" addr add "$ip_b/24" dev "$veth_b"
    for ns in "$ns_a" "$ns_b"; do ip -n "$ns" link set lo up; done
    ip -n "$ns_a" link set "$veth_a" up
    ip -n "$ns_b" link set "$veth_b" up
    ip netns exec "$ns_a" ping -c1 -W2 "$ip_b" >/dev/null
    printf 'RA_NETNS_A=%s\nRA_NETNS_B=%s\nRA_IP_A=%s\nRA_IP_B=%s\n' "$ns_a" "$ns_b" "$ip_a" "$ip_b" \
      | tee "$env" ;;
  stop)
    ip netns del "$ns_a" 2>/dev/null || true
    ip netns del "$ns_b" 2>/dev/null || true
    rm -f "$env" ;;
  esac
}

pair "$action" "$state" "$state/netns.env"
for p in "$@"; do
  mkdir -p "$state/netns-$p"
  pair "$action" "$state/netns-$p" "$state/netns_$p.env"
done
