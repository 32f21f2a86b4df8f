#!/usr/bin/env bash
# Test stand-in for apt: answers only the desktop file manager's version query.
#   FAKE_APT_FILE_MANAGER_VERSION  version to report (default 6.0.40-1); "none": package unknown
#   FAKE_APT_OUTPUT                exact standard output instead (may be empty)
#   FAKE_APT_DELAY                 seconds to wait before answering
#   FAKE_APT_CALLS                 a file that gets one line per query
#   FAKE_APT_GATE                  a file: the answer waits until it exists
if [ "${1:-}" = policy ] && [ "${2:-}" = orlet-file-manager ]; then
  [ -n "${FAKE_APT_CALLS:-}" ] && echo "$$ $*" >> "$FAKE_APT_CALLS"
  [ -n "${FAKE_APT_DELAY:-}" ] && sleep "$FAKE_APT_DELAY"
  if [ -n "${FAKE_APT_GATE:-}" ]; then
    while [ ! -e "$FAKE_APT_GATE" ]; do sleep 0.05; done
  fi
  if [ -n "${FAKE_APT_OUTPUT+set}" ]; then
    printf '%s' "$FAKE_APT_OUTPUT"
    exit 0
  fi
  v=${FAKE_APT_FILE_MANAGER_VERSION:-6.0.40-1}
  if [ "$v" = none ]; then
    echo "N: Unable to locate package orlet-file-manager" >&2
    exit 0
  fi
  cat <<EOT
orlet-file-manager:
  Installed: $v
  Candidate: $v
  Version table:
 *** $v 500
        500 http://packages.nimbra.example/desktop stable/main amd64 Packages
        100 /var/lib/dpkg/status
EOT
  exit 0
fi
echo "apt (test stand-in): only 'apt policy orlet-file-manager' is answered" >&2
exit 100
