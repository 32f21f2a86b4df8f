#pragma once

#include "service/signalingdata.h"

#include <QObject>

namespace signaling {

// What the signaling client reads of the desktop session: the mapped network state (NetState:
// 0 Disconnect, 1 LocalConnect, 2 GlobalConnect), the desktop account and its sign-in and
// sign-out. The default forwards the session status object and the account client; tests and
// headless tools hand in their own. GUI thread only.
class DesktopSession : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual int networkState() const = 0;
    virtual bool accountSignedIn() const = 0;
    virtual PellamIdInfo account() const = 0;

    static DesktopSession* system();

Q_SIGNALS:
    void accountLoggedIn();
    void accountLoggedOut();
};

constexpr int kGlobalConnect = 2;

} // namespace signaling
