#include "dbusConnect/nimbraaccount.h"

#include <QDBusAbstractInterface>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDebug>
#include <QTimer>

namespace {
const QString kService = QStringLiteral("com.nimbra.nimbraid");
const QString kPath = QStringLiteral("/com/nimbra/nimbraid");
const QString kInterface = QStringLiteral("com.nimbra.nimbraid");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// The account service's interface without introspection: a QDBusInterface at the service's path
// would block on it and, for the "a{sv}" property it lists, register a type Qt never frees. Only
// plain calls are made, which need no meta-object.
class AccountServiceInterface : public QDBusAbstractInterface
{
public:
    explicit AccountServiceInterface(const QDBusConnection& bus)
        : QDBusAbstractInterface(kService, kPath, kInterface.toUtf8().constData(), bus, nullptr)
    {
    }
};
}  // namespace

NimbraAccount::NimbraAccount(QObject* parent)
    : QObject(parent)
{
    qDebug() << "NimbraAccount constructor";
    init();
}

NimbraAccount::~NimbraAccount()
{
    qDebug() << "NimbraAccount destructor";
    if (m_netInterface) {
        qDebug() << "Cleaning up m_netInterface";
        delete m_netInterface;
        m_netInterface = nullptr;
    }
}

NimbraAccount& NimbraAccount::instance()
{
    static NimbraAccount account;
    return account;
}

void NimbraAccount::init()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    m_netInterface = new AccountServiceInterface(bus);
    bus.connect(kService, kPath, kProperties, QStringLiteral("PropertiesChanged"), this,
                SLOT(userInfoChanged(QString, QVariantMap, QStringList)));
}

void NimbraAccount::signUp()
{
    m_netInterface->call(QStringLiteral("Login"));
}

void NimbraAccount::logout()
{
    qDebug() << "Logging out Nimbra account";
    isLoggedIn = false;
    isManualQuit = true;
    m_netInterface->call(QStringLiteral("Logout"));
}

void NimbraAccount::userInfoChanged(const QString&, const QVariantMap& changed, const QStringList&)
{
    const auto it = changed.constFind(QStringLiteral("UserInfo"));
    if (it == changed.constEnd())
        return;
    if (it->metaType() == QMetaType::fromType<QDBusArgument>())
        addUserInfo(it->value<QDBusArgument>());
    else
        applyUserInfo(it->toMap());
}

void NimbraAccount::initStatus()
{
    // A plain call for the same reason as the account interface: no introspection.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.interface() || !bus.interface()->isServiceRegistered(kService))
        return;
    QDBusMessage get = QDBusMessage::createMethodCall(kService, kPath, kProperties, QStringLiteral("Get"));
    get << kInterface << QStringLiteral("UserInfo");
    const QDBusMessage reply = bus.call(get);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qDebug() << "D-Bus Error:" << reply.errorMessage();
        return;
    }
    const QVariant value = reply.arguments().value(0).value<QDBusVariant>().variant();
    if (value.metaType() == QMetaType::fromType<QDBusArgument>())
        addUserInfo(value.value<QDBusArgument>());
    else
        applyUserInfo(value.toMap());
}

void NimbraAccount::addUserInfo(const QDBusArgument& argument)
{
    QVariantMap info;
    argument >> info;
    applyUserInfo(info);
}

void NimbraAccount::applyUserInfo(const QVariantMap& info)
{
    ++m_reports;
    if (info.value(QStringLiteral("IsLoggedIn")).toBool()) {
        qDebug() << "Nimbra account logged in";
        isLoggedIn = true;
        isManualQuit = false;
        userInfo.username = info.value(QStringLiteral("Username")).toString();
        userInfo.profileImage = info.value(QStringLiteral("ProfileImage")).toString();
        userInfo.nickname = info.value(QStringLiteral("Nickname")).toString();
        userInfo.userId = info.value(QStringLiteral("UserID")).toString();
        qDebug() << "User info updated - username:" << userInfo.username;
        Q_EMIT loggedIn();
        return;
    }
    qDebug() << "Nimbra account logged out" << (isManualQuit ? "(manual)" : "(auto)");
    isLoggedIn = false;
    userInfo = AccountUserInfo();
    // The flag is read when the timer fires, so a logout() in between still counts as manual. A
    // report in between makes this one stale: a sign-out signalled after a sign-in would sign the
    // program out of a running account.
    const quint64 report = m_reports;
    QTimer::singleShot(10, this, [this, report] {
        if (report != m_reports) {
            qDebug() << "Nimbra account sign-out overtaken by a later report; not signalled";
            return;
        }
        Q_EMIT loggedOut(isManualQuit);
    });
}
