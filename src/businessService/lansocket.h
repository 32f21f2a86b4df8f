#pragma once

class QWebSocket;

namespace LanSocket {

// Closes with the WebSocket handshake rather than an abort, so what was sent just before (a
// close, an answer) reaches the partner. The socket deletes itself when the partner has finished
// the close, or after waitMs. The caller has let go of the socket and disconnected it from its
// own slots.
void closeWithHandshake(QWebSocket* socket, int waitMs);

// Leaves the closing to the partner, which closes after what was sent last (a sign-out): until
// then the socket stays open and reads (dropping what it reads), so a partner's message crossing
// ours is not met by a reset, which on a slow link would overtake ours. Deletes itself when the
// partner has closed, or aborts after waitMs.
void awaitPartnerClose(QWebSocket* socket, int waitMs);

}
