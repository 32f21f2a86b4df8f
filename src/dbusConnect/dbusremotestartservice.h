#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>

// The exported start service "com.nimbra.RemoteAssistance": another desktop program asks this
// one to give remote assistance to an address. Calls arrive through the GUI thread's event loop;
// the object keeps no state of its own (it reads and sets flags of LoginAccountStatus).
class DBusRemoteStartService : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.nimbra.RemoteAssistance")
public:
    explicit DBusRemoteStartService(QObject* parent = nullptr);

    // Claims the service name on `bus` and exports `service` at its path with all its slots and
    // signals. A failed export logs "dbus init failed"; a missing bus or a taken name passes
    // silently. True when the service is on the bus.
    static bool registerOn(QDBusConnection bus, DBusRemoteStartService* service);

    // For callers in the program; not a slot, so the bus sees the one-argument method only.
    int ProvideRemote() { return ProvideRemote(QString()); }

public Q_SLOTS:
    // 0 accepted (empty text or a valid IPv4 address), 1 invalid address, 2 busy.
    int ProvideRemote(const QString& peerId);

private:
    void cleanUpRemoteStart();
};
