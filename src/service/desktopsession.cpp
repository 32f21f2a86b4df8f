#include "service/desktopsession.h"

#include "dbusConnect/loginaccountstatus.h"

namespace signaling {

namespace {

// The desktop's own session: the session status object's network state. The account is not
// read yet, so nothing signs in until a session with an account is set.
class SystemDesktopSession final : public DesktopSession {
public:
    int networkState() const override { return LoginAccountStatus::instance().getLoginState(); }
    bool accountSignedIn() const override { return false; }
    PellamIdInfo account() const override { return {}; }
};

} // namespace

DesktopSession* DesktopSession::system()
{
    static SystemDesktopSession session;
    return &session;
}

} // namespace signaling
