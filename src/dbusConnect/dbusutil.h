#pragma once

#include <QDBusConnection>
#include <QString>
#include <QVariant>

namespace dbusutil {

// True when the bus is connected and `service` has an owner right now. Asking the bus daemon
// answers at once, whereas a call to a missing name may wait for bus activation or the reply
// time-out; the start-up path uses this so it never waits on services that are absent.
bool serviceRegistered(const QDBusConnection& bus, const QString& service);

// Reads one property through org.freedesktop.DBus.Properties.Get, synchronously (default reply
// time-out). An invalid QVariant when the service is absent or answers with an error.
QVariant readProperty(const QDBusConnection& bus, const QString& service, const QString& path,
                      const QString& interface, const QString& name);

}  // namespace dbusutil
