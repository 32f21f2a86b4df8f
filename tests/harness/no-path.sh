# Sourced by tests that need two hosts with no path between them for a peer connection, as two
# homes behind NATs that keep no mapping: each host reaches only a service address in a middle
# namespace that forwards nothing. What runs there (the signaling service, a TURN server, the TCP
# relay of the LAN port) is all the two hosts share. The caller gives `fail`, an array `extra_ns`
# whose namespaces it deletes when it ends and an array `pids` of processes it stops.
#
# no_path_link TAG: hosts RA_NETNS_PA and RA_NETNS_PB (addresses RA_IP_PA, RA_IP_PB), each joined
# to the middle RA_NETNS_PM, whose service address both reach is RA_IP_PS.
# no_path_relay PORT: the middle's PORT on RA_IP_PS is relayed to PORT on RA_IP_PB (what host A
# knows as B's address is RA_IP_PS).
no_path_link() {
  local h; h=$(echo -n "$PWD/$1" | sha1sum | cut -c1-5)
  RA_NETNS_PA=rp${h}a RA_NETNS_PB=rp${h}b RA_NETNS_PM=rp${h}m
  local oct2=$((16#${h:0:2} % 50 + 150)) oct3=$((16#${h:2:2} % 120))
  RA_IP_PA=10.$oct2.$((oct3 * 2)).1 RA_IP_PB=10.$oct2.$((oct3 * 2 + 1)).1 RA_IP_PS=10.$oct2.250.$((oct3 + 1))
  local ns
  for ns in "$RA_NETNS_PA" "$RA_NETNS_PB" "$RA_NETNS_PM"; do
    ip netns del "$ns" 2>/dev/null || true
    ip netns add "$ns"
    extra_ns+=("$ns")
    ip -n "$ns" link set lo up
  done
  # A new namespace forwards nothing: the middle answers for itself only.
  ip -n "$RA_NETNS_PM" addr add "$RA_IP_PS/32" dev lo
  local side ip
  for side in a b; do
    ns=$RA_NETNS_PA ip=$RA_IP_PA
    [ $side = b ] && ns=$RA_NETNS_PB ip=$RA_IP_PB
    ip link add "p${h}$side" type veth peer name "q${h}$side"
    ip link set "p${h}$side" netns "$ns"
    ip link set "q${h}$side" netns "$RA_NETNS_PM"
    ip -n "$ns" addr add "$ip/24" dev "p${h}$side"
    ip -n "$RA_NETNS_PM" addr add "${ip%.1}.254/24" dev "q${h}$side"
    ip -n "$ns" link set "p${h}$side" up
    ip -n "$RA_NETNS_PM" link set "q${h}$side" up
    ip -n "$ns" route add "$RA_IP_PS/32" via "${ip%.1}.254"
  done
  ip netns exec "$RA_NETNS_PA" ping -c1 -W2 "$RA_IP_PS" >/dev/null || fail "A cannot reach the middle"
  ip netns exec "$RA_NETNS_PB" ping -c1 -W2 "$RA_IP_PS" >/dev/null || fail "B cannot reach the middle"
  ! ip netns exec "$RA_NETNS_PA" ping -c1 -W1 "$RA_IP_PB" >/dev/null 2>&1 || fail "A reaches B past the middle"
}

no_path_relay() {
  local log=$PROG_WORK/relay-$1.log
  ip netns exec "$RA_NETNS_PM" python3 -c '
import asyncio, sys
host, port, target = sys.argv[1], int(sys.argv[2]), sys.argv[3]
async def pipe(reader, writer):
    try:
        while data := await reader.read(65536):
            writer.write(data)
            await writer.drain()
    except OSError:
        pass
    finally:
        writer.close()
async def serve(reader, writer):
    try:
        their_reader, their_writer = await asyncio.open_connection(target, port)
    except OSError:
        writer.close()
        return
    await asyncio.gather(pipe(reader, their_writer), pipe(their_reader, writer))
async def main():
    server = await asyncio.start_server(serve, host, port)
    print("ready", flush=True)
    await server.serve_forever()
asyncio.run(main())
' "$RA_IP_PS" "$1" "$RA_IP_PB" > "$log" 2>&1 &
  pids+=($!)
  prog_wait_log "relay-$1" '^ready' 10
}
