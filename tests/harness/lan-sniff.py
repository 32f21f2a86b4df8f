#!/usr/bin/env python3
"""A passive listener on one interface: prints every WebSocket message a client sends to PORT,
unmasked, one line each ("message CLIENTPORT TEXT", the text's newlines as spaces).
Usage: lan-sniff.py INTERFACE PORT (as root, inside the interface's namespace)."""
import socket
import struct
import sys

iface, port = sys.argv[1], int(sys.argv[2])
sniffer = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.ntohs(0x0003))
sniffer.bind((iface, 0))
streams = {}  # client port -> [next sequence number, bytes not yet parsed, upgrade seen]
print("ready", flush=True)


def frames(state, client):
    data = state[1]
    if not state[2]:
        end = data.find(b"\r\n\r\n")
        if end < 0:
            return
        data = data[end + 4:]
        state[2] = True
    while len(data) >= 2:
        length, at = data[1] & 0x7F, 2
        if length == 126:
            if len(data) < 4:
                break
            length, at = struct.unpack(">H", data[2:4])[0], 4
        elif length == 127:
            if len(data) < 10:
                break
            length, at = struct.unpack(">Q", data[2:10])[0], 10
        masked = data[1] & 0x80
        mask = data[at:at + 4] if masked else b"\0\0\0\0"
        at += 4 if masked else 0
        if len(data) < at + length:
            break
        body = bytes(b ^ mask[i % 4] for i, b in enumerate(data[at:at + length]))
        data = data[at + length:]
        if body[:1] in (b"{", b"["):
            text = body.decode("utf-8", "replace").replace("\r", " ").replace("\n", " ")
            print("message %d %s" % (client, text), flush=True)
    state[1] = data


while True:
    try:
        packet = sniffer.recv(65535)
    except OSError:  # the link went down for a while; it is heard again once it is back up
        continue
    if len(packet) < 34 or packet[12:14] != b"\x08\x00" or packet[23] != 6:
        continue
    ip = packet[14:]
    ihl = (ip[0] & 0x0F) * 4
    total = struct.unpack(">H", ip[2:4])[0]
    tcp = ip[ihl:total]
    src, dst, seq = struct.unpack(">HHI", tcp[:8])
    flags = tcp[13]
    payload = tcp[(tcp[12] >> 4) * 4:]
    if dst != port:
        continue
    if flags & 0x02:  # SYN: a new connection from this client port
        streams[src] = [seq + 1, b"", False]
        continue
    state = streams.get(src)
    if state is None or not payload or seq != state[0]:
        continue  # retransmissions and what came before the listener
    state[0] = seq + len(payload)
    state[1] += payload
    frames(state, src)
