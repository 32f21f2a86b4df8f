#!/usr/bin/env bash
# Starts the stand-in signaling server by hand or for a demo:
#   tools/signaling-server/start.sh <state-dir> [port] [server options...]
# Makes a CA and a server certificate for the address it listens on (127.0.0.1 unless the options
# say --listen ADDRESS) in <state-dir> on first use, prints the environment a client needs to
# trust and reach the server, then runs the server in the foreground. The server binary is taken
# from $RA_BUILD_DIR/bin (default: ./build/bin).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
state=${1:?usage: start.sh <state-dir> [port] [server options...]}
port=${2:-8081}
shift $(( $# >= 2 ? 2 : 1 ))
address=127.0.0.1
args=("$@")
for i in "${!args[@]}"; do
  case ${args[$i]} in
    --listen) address=${args[$((i + 1))]:-$address} ;;
    --listen=*) address=${args[$i]#--listen=} ;;
  esac
done
bin=${RA_BUILD_DIR:-$here/../../build}/bin/signaling-server
mkdir -p "$state"
# A certificate made earlier for another address is made again.
openssl x509 -in "$state/server.pem" -noout -ext subjectAltName 2>/dev/null | grep -qx " *IP Address:$address" \
  || bash "$here/make-certs.sh" "$state" "$address"
cat <<ENV
# clients of this server (on another computer, with a copy of $state/ca.pem there):
export RA_SIGNALING_HOST=$address
export RA_SIGNALING_PORT=$port
export RA_SIGNALING_CA_FILE=$state/ca.pem
ENV
exec "$bin" --cert "$state/server.pem" --key "$state/server.key" --port "$port" "$@"
