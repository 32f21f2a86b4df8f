#include "dbusConnect/dbusremotestartservice.h"

#include "common/settings.h"
#include "dbusConnect/loginaccountstatus.h"

#include <QDebug>

namespace {
const QString kService = QStringLiteral("com.nimbra.RemoteAssistance");
const QString kPath = QStringLiteral("/com/nimbra/RemoteAssistance");
}  // namespace

DBusRemoteStartService::DBusRemoteStartService(QObject* parent)
    : QObject(parent)
{
    qDebug() << "DBusRemoteStartService created";
}

bool DBusRemoteStartService::registerOn(QDBusConnection bus, DBusRemoteStartService* service)
{
    if (!bus.isConnected() || !bus.registerService(kService))
        return false;
    if (!bus.registerObject(kPath, kService, service,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)) {
        qDebug() << "dbus init failed";
        return false;
    }
    return true;
}

int DBusRemoteStartService::ProvideRemote(const QString& peerId)
{
    qDebug() << "ProvideRemote called with peerId:" << peerId;
    LoginAccountStatus& status = LoginAccountStatus::instance();
    if (status.getConnectStatus() != 0 || status.getRequesting()) {
        qWarning() << "ProvideRemote failed - already connected or requesting";
        cleanUpRemoteStart();
        return 2;
    }
    if (!peerId.isEmpty() && !status.getIp4Address(peerId)) {
        qWarning() << "ProvideRemote failed - invalid IP4 address:" << peerId;
        cleanUpRemoteStart();
        return 1;
    }
    if (Settings::instance()->value(QStringLiteral("Security/connection")).toBool()) {
        qDebug() << "Setting remote function to true";
        status.setRemoteFunction(true);
    }
    qDebug() << "Providing remote assistance for peer:" << peerId;
    status.setProcessRemoteStart(false);
    Q_EMIT status.signalNoticeProvideWidget(peerId);
    return 0;
}

void DBusRemoteStartService::cleanUpRemoteStart()
{
    LoginAccountStatus& status = LoginAccountStatus::instance();
    if (!status.getProcessRemoteStart())
        return;
    qDebug() << "Cleaning up process remote start flag";
    status.setProcessRemoteStart(false);
    Q_EMIT status.signalNoticeWindowIsShow(false);
}
