#include "dbusConnect/dbusconnectinfo.h"

#include "dbusConnect/dbusutil.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>

#include "quor/dwindowmanagerhelper.h"

namespace {
const QString kNotifyService = QStringLiteral("org.freedesktop.Notifications");
const QString kNotifyPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kLauncherService = QStringLiteral("org.nimbra.orlet.Launcher1");
const QString kLauncherPath = QStringLiteral("/org/nimbra/orlet/Launcher1");
const QString kLockService = QStringLiteral("org.nimbra.orlet.LockService1");
const QString kLockPath = QStringLiteral("/org/nimbra/orlet/LockService1");
const QString kAudioService = QStringLiteral("org.nimbra.orlet.Audio1");
const QString kAudioPath = QStringLiteral("/org/nimbra/orlet/Audio1");
const QString kNetworkService = QStringLiteral("org.nimbra.orlet.Network1");
const QString kNetworkPath = QStringLiteral("/org/nimbra/orlet/Network1");
const QString kDockService = QStringLiteral("org.nimbra.orlet.daemon.Dock1");
const QString kDockPath = QStringLiteral("/org/nimbra/orlet/daemon/Dock1");
const QString kManualService = QStringLiteral("com.nimbra.Manual.Open");
const QString kManualPath = QStringLiteral("/com/nimbra/Manual/Open");
const QString kAppName = QStringLiteral("velmo-remote-assistance");
}  // namespace

DbusConnectInfo::DbusConnectInfo()
{
    qDebug() << "DbusConnectInfo constructor";
}

DbusConnectInfo::~DbusConnectInfo()
{
    qDebug() << "DbusConnectInfo destructor";
    if (m_appInter)
        qDebug() << "Cleaning up m_appInter";
    // This singleton dies after main's objects: a probe still running would report its output
    // into a settings object that is gone while QProcess waits for it in its destructor.
    m_pidofProcess.disconnect(this);
    if (m_pidofProcess.state() != QProcess::NotRunning) {
        m_pidofProcess.kill();
        m_pidofProcess.waitForFinished(1000);
    }
    // Deferred: at exit the event loop is gone and nothing of this is touched again.
    auto drop = [](auto*& p) {
        if (p)
            p->deleteLater();
        p = nullptr;
    };
    drop(m_appInter);
    drop(m_lockInter);
    drop(m_recordInter);
    drop(m_recordProcess);
}

DbusConnectInfo& DbusConnectInfo::instance()
{
    static DbusConnectInfo info;
    return info;
}

void DbusConnectInfo::callNotifications(const QString& method, const QVariantList& args)
{
    // A bare message rather than an interface object: it reaches a notification service that
    // appears later, and a missing one costs nothing (the reply is never read).
    QDBusMessage call = QDBusMessage::createMethodCall(kNotifyService, kNotifyPath, kNotifyService, method);
    call.setArguments(args);
    QDBusConnection::sessionBus().asyncCall(call);
}

void DbusConnectInfo::sendNotification(const QString& text)
{
    const QVariantMap hints{{QStringLiteral("x-nimbra-action-_open"), QString()}};
    callNotifications(QStringLiteral("Notify"),
                      {kAppName, uint(0), kAppName, tr("Remote Assistance"), text.toHtmlEscaped(), QStringList(), hints,
                       int(3000)});
}

void DbusConnectInfo::openVelmoStartMenu()
{
    QDBusInterface launcher(kLauncherService, kLauncherPath, kLauncherService, QDBusConnection::sessionBus());
    const QDBusMessage reply = launcher.call(QStringLiteral("Show"));
    if (reply.type() == QDBusMessage::ErrorMessage)
        qInfo() << "call com.nimbra.orlet.Info.Launcher failed" << reply.errorMessage();
    else
        qInfo() << "call com.nimbra.orlet.Launcher.Show success";
}

void DbusConnectInfo::initLockServierDbus()
{
    qDebug() << "Initializing lock service DBus";
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!m_lockInter) {
        qDebug() << "Creating new lock service DBus interface";
        m_lockInter = new QDBusInterface(kLockService, kLockPath, kLockService, bus);
    }
    if (m_lockInter->isValid()) {
        qInfo() << "connect orlet.LockService dbus ok";
        bus.connect(kLockService, kLockPath, kLockService, QStringLiteral("UserChanged"), this,
                    SLOT(onHandleUserChange(QString)));
    } else {
        delete m_lockInter;
        m_lockInter = nullptr;
        qInfo() << "connect orlet.LockService dbus error";
    }
}

void DbusConnectInfo::onHandleUserChange(QString Userinfo)
{
    qInfo() << "send UserChange info = " << Userinfo;
    Q_EMIT signalUserChange();
}

QString DbusConnectInfo::microphoneProperty()
{
    if (qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland")
        || qEnvironmentVariable("WAYLAND_DISPLAY").contains(QLatin1String("wayland"), Qt::CaseInsensitive))
        return QStringLiteral("Cards");
    return QStringLiteral("CardsWithoutUnavailable");
}

int DbusConnectInfo::microphoneFromCards(const QString& cardsJson)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(cardsJson.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return -1;
    for (const QJsonValue& card : doc.array()) {
        for (const QJsonValue& port : card.toObject().value(QStringLiteral("Ports")).toArray()) {
            if (port.toObject().value(QStringLiteral("Direction")).toInt() == 2)
                return 1;
        }
    }
    return 0;
}

int DbusConnectInfo::checkMicrophone()
{
    const QVariant cards = dbusutil::readProperty(QDBusConnection::sessionBus(), kAudioService, kAudioPath,
                                                  kAudioService, microphoneProperty());
    return microphoneFromCards(cards.toString());
}

void DbusConnectInfo::appendAddresses(const QString& connectionsJson, QStringList& list)
{
    const QJsonArray connections = QJsonDocument::fromJson(connectionsJson.toUtf8()).array();
    for (const QJsonValue& connection : connections) {
        const QJsonArray addresses = connection.toObject().value(QStringLiteral("IPv4")).toObject()
                                         .value(QStringLiteral("Addresses")).toArray();
        if (addresses.isEmpty())
            continue;
        const QString address = addresses.first().toObject().value(QStringLiteral("Address")).toString();
        if (!address.trimmed().isEmpty() && !list.contains(address))
            list.append(address);
    }
}

void DbusConnectInfo::getLocalIpList(QStringList& list)
{
    QDBusInterface network(kNetworkService, kNetworkPath, kNetworkService, QDBusConnection::sessionBus());
    const QDBusMessage reply = network.call(QStringLiteral("GetActiveConnectionInfo"));
    if (reply.arguments().isEmpty())
        return;
    appendAddresses(reply.arguments().constFirst().toString(), list);
}

void DbusConnectInfo::initWmWatch()
{
    connect(Quor::Gui::DWindowManagerHelper::instance(), &Quor::Gui::DWindowManagerHelper::hasBlurWindowChanged, this, &DbusConnectInfo::onWMchanged);
    onWMchanged();
}

void DbusConnectInfo::onWMchanged()
{
    m_strWmName = Quor::Gui::DWindowManagerHelper::instance()->hasBlurWindow() ? QStringLiteral("nimbra wm") : QString();
    Q_EMIT SignalNotifyChangedtoTool(m_strWmName);
}

void DbusConnectInfo::activateWindow(WId)
{
}

void DbusConnectInfo::onFrontendWindowRectChanged(QRect)
{
    Q_EMIT SignalFrontendWindowRectChanged();
}

void DbusConnectInfo::initOrletDockDbus()
{
    qDebug() << "Initializing ORLET dock DBus";
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!m_appInter) {
        qDebug() << "Creating new ORLET dock DBus interface";
        m_appInter = new QDBusInterface(kDockService, kDockPath, kDockService, bus);
    }
    if (m_appInter->isValid()) {
        qInfo() << "ORLET dock DBus connection established";
        bus.connect(kDockService, kDockPath, kDockService, QStringLiteral("FrontendWindowRectChanged"), this,
                    SLOT(onFrontendWindowRectChanged(QRect)));
    } else {
        qWarning() << "ORLET dock DBus connection failed";
        delete m_appInter;
        m_appInter = nullptr;
    }
}

int DbusConnectInfo::getDockHeight()
{
    initOrletDockDbus();
    if (!m_appInter)
        return 0;
    const QDBusConnection bus = QDBusConnection::sessionBus();
    auto read = [&](const char* name) {
        return dbusutil::readProperty(bus, kDockService, kDockPath, kDockService, QString::fromLatin1(name));
    };
    if (read("HideState").toInt() == 1 && read("Position").toInt() % 2 == 0) {
        const QVariant value = read("FrontendWindowRect");
        const QRect rect = value.metaType() == QMetaType::fromType<QDBusArgument>() ? qdbus_cast<QRect>(value) : value.toRect();
        return rect.bottom() - rect.top() + 1;
    }
    return 0;
}

void DbusConnectInfo::initManual()
{
    QDBusInterface manual(kManualService, kManualPath, kManualService, QDBusConnection::sessionBus());
    const QDBusMessage reply = manual.call(QStringLiteral("Open"), kAppName);
    if (reply.type() == QDBusMessage::ErrorMessage)
        qDebug() << "Manual DBus Open call failed:" << reply.errorMessage();
    else
        qDebug() << "Manual DBus Open call succeeded";
}
