#include "fakedesktopservices.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDebug>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QThread>

namespace {
const QString kControlService = QStringLiteral("com.nimbra.test.FakeDesktopServices");

QString programPath()
{
    const QString dir = qEnvironmentVariable("RA_FAKES_BIN_DIR");
    const QString inDir = dir.isEmpty() ? QString() : QStandardPaths::findExecutable("fake-desktop-services", {dir});
    return inDir.isEmpty() ? QStandardPaths::findExecutable("fake-desktop-services") : inDir;
}
}  // namespace

bool FakeDesktopServices::start(const QStringList& without)
{
    stop();
    QStringList args;
    if (!without.isEmpty())
        args << "--without" << without.join(',');
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    m_process.start(programPath(), args);
    if (!m_process.waitForStarted(5000)) {
        qWarning() << "fake-desktop-services did not start:" << m_process.errorString();
        return false;
    }
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        if (bus && bus->isServiceRegistered(kControlService).value())
            return true;
        QThread::msleep(20);
    }
    qWarning() << "fake-desktop-services is not ready";
    stop();
    return false;
}

void FakeDesktopServices::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    // Wait until the buses have dropped the names, so a following start or absence test sees that:
    // a name the system bus still gave to the stopped stand-in, when the next one took it, left a
    // watcher of its signals with the old owner.
    const QDeadlineTimer deadline(5000);
    const auto waitGone = [&deadline](QDBusConnectionInterface* bus, const QString& name) {
        while (bus && !deadline.hasExpired() && bus->isServiceRegistered(name).value())
            QThread::msleep(20);
    };
    waitGone(QDBusConnection::sessionBus().interface(), kControlService);
    waitGone(QDBusConnection::systemBus().interface(), QStringLiteral("org.freedesktop.NetworkManager"));
}

QVariant FakeDesktopServices::control(const QString& member, const QVariantList& args) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(kControlService, "/FakeDesktopServices",
                                                       kControlService, member);
    call.setArguments(args);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qWarning() << "fake-desktop-services control" << member << "failed:" << reply.errorMessage();
        return {};
    }
    return reply.arguments().value(0);
}

QJsonArray FakeDesktopServices::calls() const
{
    // The private buses are shared with other tests' programs, which talk to the stand-ins while
    // this test owns their names: keep only what this process sent.
    const QString mine[] = {QDBusConnection::sessionBus().baseService(),
                            QDBusConnection::systemBus().baseService()};
    QJsonArray own;
    for (const QJsonValue& v : QJsonDocument::fromJson(control("Calls").toString().toUtf8()).array()) {
        const QJsonObject call = v.toObject();
        if (call["sender"].toString() == mine[call["bus"].toString() == QLatin1String("system") ? 1 : 0])
            own.append(call);
    }
    return own;
}

QJsonArray FakeDesktopServices::callsTo(const QString& member, const QString& service) const
{
    QJsonArray out;
    for (const QJsonValue& v : calls()) {
        const QJsonObject call = v.toObject();
        if (call["member"].toString() == member && (service.isEmpty() || call["service"].toString() == service))
            out.append(call);
    }
    return out;
}

void FakeDesktopServices::clearCalls() { control("ClearCalls"); }

bool FakeDesktopServices::setProperty(const QString& service, const QString& name, const QVariant& value)
{
    return control("SetProperty", {service, name, QVariant::fromValue(QDBusVariant(value))}).toBool();
}

bool FakeDesktopServices::setReply(const QString& service, const QString& member, const QVariant& value)
{
    return control("SetReply", {service, member, QVariant::fromValue(QDBusVariant(value))}).toBool();
}

bool FakeDesktopServices::setError(const QString& service, const QString& member, const QString& errorName)
{
    return control("SetError", {service, member, errorName}).toBool();
}

void FakeDesktopServices::setNetworkState(uint state) { control("SetNetworkState", {state}); }

void FakeDesktopServices::setUserInfo(const QVariantMap& info)
{
    control("SetUserInfo", {QVariant::fromValue(QDBusVariant(info))});
}

void FakeDesktopServices::emitAccountPropertiesChanged(const QVariantMap& changed)
{
    control("EmitAccountPropertiesChanged", {QVariant::fromValue(QDBusVariant(changed))});
}

void FakeDesktopServices::emitUserChanged(const QString& user) { control("EmitUserChanged", {user}); }

void FakeDesktopServices::emitCloseRecord() { control("EmitCloseRecord"); }
