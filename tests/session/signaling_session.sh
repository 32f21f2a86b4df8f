#!/usr/bin/env bash
# Two harness peers signed in to the stand-in signaling service, connected by identification
# code: the request carries "bySignaling", a third computer is answered busy, the session runs
# and ends, and a second one follows. The service listens inside namespace B on B's veth
# address, which both namespaces reach; nothing leaves the two namespaces.
. "$(dirname "$0")/lib.sh"
: "${RA_NETNS_A:?} ${RA_NETNS_B:?} ${RA_IP_B:?}"
SERVER=$RA_BUILD_DIR/bin/signaling-server

# A test CA and a server certificate for B's address.
pki=$work/pki; mkdir -p "$pki"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$pki/ca.key" -out "$pki/ca.pem" -days 2 \
  -subj "/CN=session test CA" -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout "$pki/server.key" -out "$pki/server.csr" -subj "/CN=$RA_IP_B" 2>/dev/null
printf 'subjectAltName=IP:%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$RA_IP_B" > "$pki/server.ext"
openssl x509 -req -in "$pki/server.csr" -CA "$pki/ca.pem" -CAkey "$pki/ca.key" -CAcreateserial \
  -out "$pki/server.pem" -days 2 -extfile "$pki/server.ext" 2>/dev/null || fail "cannot make the test certificate"

ip netns exec "$RA_NETNS_B" "$SERVER" --cert "$pki/server.pem" --key "$pki/server.key" --listen "$RA_IP_B" \
  --port 0 --ice-url stun:127.0.0.1:3478 > "$work/server.log" 2>&1 &
pids+=($!)
wait_for server '^listening on ' 10
port=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$work/server.log" | head -n1)
[ -n "$port" ] || fail "no port in the server's output"
peer_env=(RA_SIGNALING_HOST="$RA_IP_B" RA_SIGNALING_PORT="$port" RA_SIGNALING_CA_FILE="$pki/ca.pem")

start_display B '#cc6633'
peer b "$RA_NETNS_B" "$DISPLAY_B" --listen --answer control --signaling 2001 --chat "hello from b" --run-seconds 180
wait_for b '^signed-in code=[0-9]\{10\}$' 20
code=$(sed -n 's/^signed-in code=\([0-9]\{10\}\)$/\1/p' "$work/b.log" | head -n1)
echo "controlled side signed in as $code"

# Each session lasts 20 s: the third computer below must find the first one still up even when
# it starts slowly (a sanitizer build).
peer a "$RA_NETNS_A" "" --signaling 1001 --connect-code "$code" --save-frame "$work/frame.png" \
  --chat "hello from a" --key --end close --end-after 20 --sessions 2 --quit-after-end --run-seconds 140
wait_for a '^signed-in code=[0-9]\{10\}$' 20
wait_for b '^request .*bySignaling=true' 20
wait_for a '^first-frame 1920x1080' 60
wait_for b 'message .*"data":"hello from a"' 10
wait_for a 'message .*"data":"hello from b"' 10
wait_for b 'input key .*"key":65' 10
echo "session by code: ok"

# A third computer asks for the same code during the session: answered busy.
peer c "$RA_NETNS_A" "" --signaling 3001 --connect-code "$code" --run-seconds 20
wait_for c '^error The computer is in remote session, please try later' 15
# Only c's request counts: on a slow run the controller's second session may have begun.
code_c=$(sed -n 's/^signed-in code=\([0-9]\{10\}\)$/\1/p' "$work/c.log" | head -n1)
[ -n "$code_c" ] || fail "the third computer did not sign in"
grep -q "^request peer=$code_c " "$work/b.log" && fail "the busy partner handed the third request on"
echo "busy partner: ok"

wait_for a 'session-end flag=NormalExit' 30
wait_for b 'session-end' 15
wait_for a 'exit' 90
[ "$(count a 'first-frame 1920x1080')" -eq 2 ] || fail "the second session by code did not show a frame"
[ "$(count a 'session-end flag=NormalExit')" -eq 2 ] || fail "the controller did not close both sessions"
# The service hands the partner a close request as a disconnect handshake ("msg" 6).
[ "$(count b 'session-end flag=DisconnectExit')" -eq 2 ] || fail "the controlled side did not end both sessions"
echo "end and second session: ok"
echo "3 passed, 0 failed"
