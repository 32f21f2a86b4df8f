#pragma once

#include <QDBusVariant>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariant>

// Test-side handle of the stand-in desktop services (the program fake-desktop-services): starts
// it on the buses of the test's environment, waits until it is ready, and drives its control
// object. Tests that start it own well-known names on the shared private buses: give them the
// CTest resource lock "desktop-bus".
class FakeDesktopServices
{
public:
    ~FakeDesktopServices() { stop(); }

    // `without`: service names the stand-in must not own (to test a missing service).
    bool start(const QStringList& without = {});
    void stop();
    bool isRunning() const { return m_process.state() == QProcess::Running; }

    // Every call this process made to the stand-ins since the start or the last clearCalls().
    QJsonArray calls() const;
    // Those calls whose member is `member` (and, when given, whose service is `service`).
    QJsonArray callsTo(const QString& member, const QString& service = {}) const;
    void clearCalls();

    bool setProperty(const QString& service, const QString& name, const QVariant& value);
    bool setReply(const QString& service, const QString& member, const QVariant& value);
    bool setError(const QString& service, const QString& member, const QString& errorName);
    void setNetworkState(uint state);
    void setUserInfo(const QVariantMap& info);
    void emitAccountPropertiesChanged(const QVariantMap& changed);
    void emitUserChanged(const QString& user);
    void emitCloseRecord();

private:
    QVariant control(const QString& member, const QVariantList& args = {}) const;

    QProcess m_process;
};
