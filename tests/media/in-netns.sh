#!/usr/bin/env bash
# Runs a command inside a network namespace of its own holding a veth pair (10.213.0.1/24 and
# 10.213.0.2/24): the library ignores loopback, and nothing sent in here can leave. The names are
# derived from the build directory and the command, so parallel runs in other build trees never
# collide.
set -eu
tag=$(printf '%s|%s' "${RA_BUILD_DIR:-$PWD}" "$*" | sha1sum | cut -c1-10)
ns=ra-media-$tag
ip netns del "$ns" 2>/dev/null || true
ip netns add "$ns"
trap 'ip netns del "$ns" 2>/dev/null' EXIT
ip -n "$ns" link set lo up
ip -n "$ns" link add ra$tag type veth peer name rb$tag
ip -n "$ns" addr add 10.213.0.1/24 dev ra$tag
ip -n "$ns" addr add 10.213.0.2/24 dev rb$tag
ip -n "$ns" link set ra$tag up
ip -n "$ns" link set rb$tag up
set +e
ip netns exec "$ns" "$@"
