# Sourced by tests that need a third computer beside the netns fixture's two. The caller gives
# `fail` and an array `extra_ns` whose namespaces it deletes when it ends.
# add_third_netns [HOST_NS]: a third namespace joined to B (or to HOST_NS) by a veth pair of its
# own; sets RA_NETNS_C, RA_IP_C and RA_IP_BC (the host's address on that link). Names follow the
# fixture's hash.
add_third_netns() {
  local host=${1:-$RA_NETNS_B}
  local h=${RA_NETNS_B#ra}; h=${h%b}
  RA_NETNS_C=ra${h}c
  local oct3=$((16#${h:2:2}))
  RA_IP_C=172.16.$oct3.1 RA_IP_BC=172.16.$oct3.2
  ip netns del "$RA_NETNS_C" 2>/dev/null || true
  ip netns add "$RA_NETNS_C"
  extra_ns+=("$RA_NETNS_C")
  ip link add "v${h}c" type veth peer name "v${h}d"
  ip link set "v${h}c" netns "$RA_NETNS_C"
  ip link set "v${h}d" netns "$host"
  ip -n "$RA_NETNS_C" addr add "$RA_IP_C/24" dev "v${h}c"
  ip -n "$host" addr add "$RA_IP_BC/24" dev "v${h}d"
  ip -n "$RA_NETNS_C" link set lo up
  ip -n "$RA_NETNS_C" link set "v${h}c" up
  ip -n "$host" link set "v${h}d" up
  ip netns exec "$RA_NETNS_C" ping -c1 -W2 "$RA_IP_BC" >/dev/null || fail "third namespace cannot reach its host"
}
