#!/usr/bin/env bash
# Runs a command on two of the processors this process may use, as on a two-core machine, so that
# whatever sizes its threads by the machine's processor count instead of the usable ones shows.
set -eu
list=$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status)
cpus=$(echo "$list" | tr ',' '\n' | awk -F- '{ last = NF > 1 ? $2 : $1; for (c = $1; c <= last; c++) print c }' | head -2 | paste -sd,)
exec taskset -c "$cpus" "$@"
