#include "dbusConnect/nimbraaccount.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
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
    m_netInterface = new QDBusInterface(kService, kPath, kInterface, bus);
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
    QDBusInterface properties(kService, kPath, kProperties, QDBusConnection::sessionBus());
    if (!properties.isValid())
        return;
    const QDBusMessage reply = properties.call(QStringLiteral("Get"), kInterface, QStringLiteral("UserInfo"));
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
    // The flag is read when the timer fires, so a logout() in between still counts as manual.
    QTimer::singleShot(10, this, [this] { Q_EMIT loggedOut(isManualQuit); });
}
