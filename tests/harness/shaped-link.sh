# Sourced by tests and benchmarks that need a slow or far link between two hosts. The caller
# gives `fail`, an array `extra_ns` whose namespaces it deletes when it ends and an array `pids`
# of processes it stops; `$work` is its scratch folder.
#
# shaped_link TAG: hosts RA_NETNS_SA and RA_NETNS_SB (addresses RA_IP_SA, RA_IP_SB), each joined
# by a veth pair to a middle namespace RA_NETNS_SM, where the pair's end shares a bridge with a
# tap device; the two taps meet on a vde hub, each through a wirefilter. Names follow TAG and the
# caller's folder, so several trees can shape links at once.
# shaped_delay MS: the one-way delay (half a round trip) through the middle.
# shaped_rate KBIT: each host sends at most this rate (tbf on its veth end; 0 lifts it).
# shaped_drop on|off|answers-to-a: the middle drops every packet, or none, or all on their way to
# A but B's ICE checks: A's checks go unanswered while B's are answered (the hosts' links stay up).
shaped_link() {
  local h; h=$(echo -n "$work/$1" | sha1sum | cut -c1-5)
  RA_NETNS_SA=rs${h}a RA_NETNS_SB=rs${h}b RA_NETNS_SM=rs${h}m
  local oct2=$((16#${h:0:2} % 50 + 200)) oct3=$((16#${h:2:2}))
  RA_IP_SA=10.$oct2.$oct3.1 RA_IP_SB=10.$oct2.$oct3.2
  _shaped_h=$h _shaped_dir=$work/shaped-$h
  for ns in "$RA_NETNS_SA" "$RA_NETNS_SB" "$RA_NETNS_SM"; do
    ip netns del "$ns" 2>/dev/null || true
    ip netns add "$ns"
    extra_ns+=("$ns")
    ip -n "$ns" link set lo up
  done
  mkdir -p "$_shaped_dir"
  local side ns ip
  for side in a b; do
    ns=$RA_NETNS_SA ip=$RA_IP_SA
    [ $side = b ] && ns=$RA_NETNS_SB ip=$RA_IP_SB
    ip link add "s${h}$side" type veth peer name "m${h}$side"
    ip link set "s${h}$side" netns "$ns"
    ip link set "m${h}$side" netns "$RA_NETNS_SM"
    ip -n "$ns" addr add "$ip/24" dev "s${h}$side"
    ip -n "$ns" link set "s${h}$side" up
    ip -n "$RA_NETNS_SM" link add "br$side" type bridge
    ip -n "$RA_NETNS_SM" tuntap add dev "tap$side" mode tap
    ip -n "$RA_NETNS_SM" link set "m${h}$side" master "br$side"
    ip -n "$RA_NETNS_SM" link set "tap$side" master "br$side"
    for dev in "m${h}$side" "tap$side" "br$side"; do ip -n "$RA_NETNS_SM" link set "$dev" up; done
  done
  # The switch ends at the end of its input: it runs as a daemon, stopped through its pid file.
  ip netns exec "$RA_NETNS_SM" vde_switch --hub --sock "$_shaped_dir/hub" --daemon \
    --pidfile "$_shaped_dir/hub.pid" </dev/null >"$_shaped_dir/hub.log" 2>&1
  for _ in $(seq 50); do [ -s "$_shaped_dir/hub.pid" ] && [ -e "$_shaped_dir/hub/ctl" ] && break; sleep 0.1; done
  pids+=("$(cat "$_shaped_dir/hub.pid")")
  _shaped_filters
  for _ in $(seq 50); do
    ip netns exec "$RA_NETNS_SA" ping -c1 -W1 "$RA_IP_SB" >/dev/null 2>&1 && return 0
  done
  fail "the shaped link does not carry packets"
}

# One wirefilter per side between its tap and the hub, started once; later settings go through
# its management socket, so the link never goes away while they change.
_shaped_filters() {
  local side
  for side in a b; do
    # A filter ends at the end of its input: a daemon with a pid file.
    ip netns exec "$RA_NETNS_SM" wirefilter -v "$_shaped_dir/hub:tap://tap$side" -M "$_shaped_dir/mgmt-$side" \
      --daemon --pidfile "$_shaped_dir/wirefilter-$side.pid" </dev/null >"$_shaped_dir/wirefilter-$side.log" 2>&1
    for _ in $(seq 50); do [ -s "$_shaped_dir/wirefilter-$side.pid" ] && [ -S "$_shaped_dir/mgmt-$side" ] && break; sleep 0.02; done
    pids+=("$(cat "$_shaped_dir/wirefilter-$side.pid")")
  done
}

# _shaped_set COMMAND: the same setting on both filters.
_shaped_set() {
  local side
  for side in a b; do
    (printf '%s\n' "$1"; sleep 0.1) | timeout 3 nc -U "$_shaped_dir/mgmt-$side" | grep -q '^VDEwf\$ 1000 Success' ||
      fail "the link's filter $side did not take '$1'"
  done
}

shaped_delay() {
  # Each packet passes both filters: each holds it half the one-way delay.
  _shaped_set "delay $(($1 / 2))"
}

shaped_drop() {
  case $1 in
    on) _shaped_set "loss 100" ;;
    answers-to-a) _shaped_to_a_checks_only ;;
    *)
      _shaped_set "loss 0"
      tc -n "$RA_NETNS_SM" qdisc del dev "m${_shaped_h}a" root 2>/dev/null || true
      ;;
  esac
}

# On the middle's port towards A, UDP that opens with a STUN binding request (0x0001) passes, and
# so does what is not IP (ARP); the rest goes to a queue that holds nothing. This kernel has no
# drop action, and a one-way cut would lose both sides' checks alike.
_shaped_to_a_checks_only() {
  local ns=$RA_NETNS_SM dev=m${_shaped_h}a
  tc -n "$ns" qdisc add dev "$dev" root handle 1: htb default 10 &&
    tc -n "$ns" class add dev "$dev" parent 1: classid 1:10 htb rate 10gbit quantum 1514 &&
    tc -n "$ns" class add dev "$dev" parent 1: classid 1:20 htb rate 10gbit quantum 1514 &&
    tc -n "$ns" qdisc add dev "$dev" parent 1:20 pfifo limit 0 &&
    tc -n "$ns" filter add dev "$dev" parent 1: prio 1 protocol ip u32 \
      match ip protocol 17 0xff match u16 0x0001 0xffff at 28 flowid 1:10 &&
    tc -n "$ns" filter add dev "$dev" parent 1: prio 2 protocol ip u32 match u32 0 0 flowid 1:20 ||
    fail "the middle cannot keep only B's checks on their way to A"
}

shaped_rate() {
  local side ns
  for side in a b; do
    ns=$RA_NETNS_SA; [ $side = b ] && ns=$RA_NETNS_SB
    tc -n "$ns" qdisc del dev "s${_shaped_h}$side" root 2>/dev/null || true
    [ "$1" = 0 ] || tc -n "$ns" qdisc add dev "s${_shaped_h}$side" root tbf rate "${1}kbit" burst 16kb latency 300ms
  done
}
