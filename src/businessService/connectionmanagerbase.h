#pragma once

#include <QString>

#include "businessService/connectmangerobserver.h"

// One of the interchangeable transports of the session set-up (LAN client, LAN server, signaling).
// Used on the GUI thread only.
class ConnectionManagerBase {
public:
    virtual ~ConnectionManagerBase();
    // Kept, not owned; told of every event of the transport from then on.
    virtual void registerObserver(ConnectMangerObserver* observer) = 0;
    // message: the text of an envelope. Returns at once; failures come later through the observer.
    virtual void sendMessageToPeer(const QString& peerId, const QString& message) = 0;
    virtual void closeExit() = 0;
    virtual QString getPeerId() = 0;
};
