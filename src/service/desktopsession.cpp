#include "service/desktopsession.h"

#include "dbusConnect/loginaccountstatus.h"
#include "dbusConnect/nimbraaccount.h"

namespace signaling {

namespace {

// The desktop's own session: the session status object's network state and the account client.
class SystemDesktopSession final : public DesktopSession {
public:
    SystemDesktopSession()
    {
        NimbraAccount& account = NimbraAccount::instance();
        connect(&account, &NimbraAccount::loggedIn, this, &DesktopSession::accountLoggedIn);
        connect(&account, &NimbraAccount::loggedOut, this, &DesktopSession::accountLoggedOut);
    }
    int networkState() const override { return LoginAccountStatus::instance().getLoginState(); }
    bool accountSignedIn() const override { return NimbraAccount::instance().isLoggedIn; }
    PellamIdInfo account() const override
    {
        const AccountUserInfo info = NimbraAccount::instance().userInfo;
        return {info.userId, info.username};
    }
};

} // namespace

DesktopSession* DesktopSession::system()
{
    static SystemDesktopSession session;
    return &session;
}

} // namespace signaling
