#!/usr/bin/env bash
# Makes a test CA, a server certificate it signs for ADDRESS (subjectAltName IP; 127.0.0.1 unless
# given), and a second, unrelated CA with its own server certificate, in the given folder.
#   make-certs.sh FOLDER [ADDRESS]
set -euo pipefail
dir=$1 address=${2:-127.0.0.1}
mkdir -p "$dir"
cd "$dir"
make_ca() { # name
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.pem" -days 2 \
    -subj "/CN=Remote Assistance test $1" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}
make_server() { # ca name
  openssl req -newkey rsa:2048 -nodes -keyout "$2.key" -out "$2.csr" -subj "/CN=$address" 2>/dev/null
  printf 'subjectAltName=IP:%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$address" > "$2.ext"
  openssl x509 -req -in "$2.csr" -CA "$1.pem" -CAkey "$1.key" -CAcreateserial -out "$2.pem" -days 2 \
    -extfile "$2.ext" 2>/dev/null
  rm -f "$2.csr" "$2.ext"
}
make_ca ca
make_server ca server
make_ca other-ca
make_server other-ca other-server
chmod 600 ./*.key
