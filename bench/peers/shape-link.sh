# Sourced by the peers benchmarks once both namespaces exist: LINK_KBIT shapes the link, each side
# sending at most this rate (tbf on its end of the veth pair).
if [ -n "${LINK_KBIT:-}" ]; then
  for ns in "$RA_NETNS_A" "$RA_NETNS_B"; do
    dev=$(ip -n "$ns" -o link show type veth | awk -F': ' '{ sub(/@.*/, "", $2); print $2 }')
    tc -n "$ns" qdisc replace dev "$dev" root tbf rate "${LINK_KBIT}kbit" burst 16kb latency 300ms
  done
fi
