#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QDBusAbstractInterface;
class QDBusArgument;

// The signed-in account's user record, copied by its readers.
struct AccountUserInfo
{
    QString profileImage;  // address of the avatar image
    QString username;
    QString nickname;      // may be empty
    QString userId;
};

// Client of the desktop's account service on the session bus and holder of the account's
// sign-in state. GUI thread only; "Login", "Logout" and "Get" block until the service answers
// or the bus's default reply time-out ends the call.
class NimbraAccount : public QObject
{
    Q_OBJECT
public:
    // Use instance(); the constructor is public so that tests can build fresh objects.
    explicit NimbraAccount(QObject* parent = nullptr);
    ~NimbraAccount() override;

    static NimbraAccount& instance();

    // Read and copied by the rest of the program; only this class writes them.
    AccountUserInfo userInfo;
    bool isLoggedIn = false;
    bool isManualQuit = false;

Q_SIGNALS:
    void loggedIn();
    void loggedOut(bool isManualQuit);

public Q_SLOTS:
    void signUp();
    void logout();
    void initStatus();

private Q_SLOTS:
    void init();
    void userInfoChanged(const QString& interfaceName, const QVariantMap& changed,
                         const QStringList& invalidated);

private:
    void addUserInfo(const QDBusArgument& argument);
    void applyUserInfo(const QVariantMap& info);

    QDBusAbstractInterface* m_netInterface = nullptr;
    // Counts the service's reports; a sign-out is signalled only while it is still the latest.
    quint64 m_reports = 0;
};
