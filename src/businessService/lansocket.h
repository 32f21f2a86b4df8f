#pragma once

class QWebSocket;

namespace LanSocket {

// Closes with the WebSocket handshake rather than an abort, so what was sent just before (a
// close, a cancel, an answer) reaches the partner: an aborted socket answers the partner's
// next message with a reset, which can overtake our last one on a slow link. The socket keeps
// reading (and drops what it reads) until the partner finishes the close or waitMs passes, then
// deletes itself. The caller has let go of the socket and disconnected it from its own slots.
void closeWithHandshake(QWebSocket* socket, int waitMs);

}
