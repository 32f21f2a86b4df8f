#!/usr/bin/env bash
# Starts the stand-in signaling server by hand or for a demo:
#   tools/signaling-server/start.sh <state-dir> [port] [server options...]
# Makes a CA and a server certificate for 127.0.0.1 in <state-dir> on first use, prints the
# environment a client needs to trust and reach the server, then runs the server in the
# foreground. The server binary is taken from $RA_BUILD_DIR/bin (default: ./build/bin).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
state=${1:?usage: start.sh <state-dir> [port] [server options...]}
port=${2:-8081}
shift $(( $# >= 2 ? 2 : 1 ))
bin=${RA_BUILD_DIR:-$here/../../build}/bin/signaling-server
mkdir -p "$state"
[ -f "$state/server.pem" ] || bash "$here/make-certs.sh" "$state"
cat <<ENV
# clients of this server:
export RA_SIGNALING_HOST=127.0.0.1
export RA_SIGNALING_PORT=$port
export RA_SIGNALING_CA_FILE=$state/ca.pem
ENV
exec "$bin" --cert "$state/server.pem" --key "$state/server.key" --port "$port" "$@"
