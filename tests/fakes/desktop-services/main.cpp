// Stand-in for the desktop's D-Bus services, for tests on private buses. It owns, on the session
// bus: the account service, notifications, launcher, audio, network service and the
// screen-recording indicator; on the bus given as the system bus: NetworkManager and the lock
// service. Each call is recorded; a test reads the record and changes answers or emits the
// services' signals through the control object "com.nimbra.test.FakeDesktopServices".
//
// Usage: fake-desktop-services [--without service[,service...]]

#include "calllog.h"
#include "fakeservice.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QJsonDocument>
#include <QObject>
#include <QStringList>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

QString method(const char* name, const char* args = "")
{
    return QStringLiteral("<method name=\"%1\">%2</method>").arg(QLatin1String(name), QLatin1String(args));
}

QString node(const QString& interface, const QString& members)
{
    return QStringLiteral("<interface name=\"%1\">%2</interface>").arg(interface, members);
}

QVariantMap signedInUser()
{
    return {{"IsLoggedIn", true}, {"Username", "tester"}, {"Nickname", "Tester"},
            {"UserID", "1001"}, {"ProfileImage", ""}};
}

class Control : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.nimbra.test.FakeDesktopServices")
public:
    Control(CallLog* log) : m_log(log) {}
    std::vector<std::unique_ptr<FakeService>> services;

    FakeService* find(const QString& service)
    {
        for (auto& s : services)
            if (s->service() == service)
                return s.get();
        return nullptr;
    }

    void setUserInfo(const QVariantMap& info)
    {
        FakeService* account = find("com.nimbra.nimbraid");
        account->setProperty("UserInfo", info);
        account->emitSignal("org.freedesktop.DBus.Properties", "PropertiesChanged",
                            {account->interfaceName(), QVariantMap{{"UserInfo", info}}, QStringList()});
    }

public Q_SLOTS:
    Q_SCRIPTABLE QString Calls() { return QString::fromUtf8(QJsonDocument(m_log->entries()).toJson(QJsonDocument::Compact)); }
    Q_SCRIPTABLE void ClearCalls() { m_log->clear(); }
    Q_SCRIPTABLE bool Running(const QString& service) { return find(service) != nullptr; }

    // Generic controls, addressed by service name (one object per service).
    Q_SCRIPTABLE bool SetProperty(const QString& service, const QString& name, const QDBusVariant& value)
    {
        FakeService* s = find(service);
        if (s)
            s->setProperty(name, plainValue(value.variant()));
        return s;
    }
    Q_SCRIPTABLE bool SetReply(const QString& service, const QString& member, const QDBusVariant& value)
    {
        FakeService* s = find(service);
        if (s)
            s->setReply(member, {plainValue(value.variant())});
        return s;
    }
    Q_SCRIPTABLE bool SetError(const QString& service, const QString& member, const QString& errorName)
    {
        FakeService* s = find(service);
        if (s)
            s->setError(member, errorName);
        return s;
    }
    Q_SCRIPTABLE bool ClearAnswers(const QString& service)
    {
        FakeService* s = find(service);
        if (s)
            s->clearAnswers();
        return s;
    }

    // The services' own signals.
    Q_SCRIPTABLE void SetNetworkState(uint state)
    {
        FakeService* nm = find("org.freedesktop.NetworkManager");
        nm->setProperty("State", state);
        nm->emitSignal(nm->interfaceName(), "StateChanged", {state});
    }
    Q_SCRIPTABLE void SetUserInfo(const QDBusVariant& info) { setUserInfo(plainValue(info.variant()).toMap()); }
    // A "PropertiesChanged" that carries `changed` as it is, without touching "UserInfo".
    Q_SCRIPTABLE void EmitAccountPropertiesChanged(const QDBusVariant& changed)
    {
        FakeService* account = find("com.nimbra.nimbraid");
        account->emitSignal("org.freedesktop.DBus.Properties", "PropertiesChanged",
                            {account->interfaceName(), plainValue(changed.variant()).toMap(), QStringList()});
    }
    Q_SCRIPTABLE void EmitUserChanged(const QString& user)
    {
        FakeService* lock = find("org.nimbra.orlet.LockService1");
        lock->emitSignal(lock->interfaceName(), "UserChanged", {user});
    }
    Q_SCRIPTABLE void EmitCloseRecord()
    {
        FakeService* rec = find("com.nimbra.remoteRecord.time");
        rec->emitSignal(rec->interfaceName(), "closerecord", {});
    }
    Q_SCRIPTABLE void Quit() { QCoreApplication::quit(); }

private:
    CallLog* m_log;
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList without;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--without" && i + 1 < args.size())
            without = args[++i].split(',', Qt::SkipEmptyParts);
        else {
            std::fprintf(stderr, "usage: fake-desktop-services [--without service,...]\n");
            return 2;
        }
    }

    CallLog log;
    Control control(&log);
    auto add = [&](const char* bus, const QString& service, const QString& path, const QString& xml) {
        if (without.contains(service))
            return static_cast<FakeService*>(nullptr);
        control.services.push_back(std::make_unique<FakeService>(QString::fromLatin1(bus), service, path, service,
                                                                 node(service, xml), &log));
        return control.services.back().get();
    };

    FakeService* account = add("session", "com.nimbra.nimbraid", "/com/nimbra/nimbraid",
                               method("Login") + method("Logout")
                                   + "<property name=\"UserInfo\" type=\"a{sv}\" access=\"read\"/>");
    if (account) {
        account->setProperty("UserInfo", QVariantMap{{"IsLoggedIn", false}});
        // Like the real service: the outcome of a sign-in or sign-out arrives as a property change.
        account->addMethod("Login", [&control](const QDBusMessage&) {
            QMetaObject::invokeMethod(&control, [&control] { control.setUserInfo(signedInUser()); }, Qt::QueuedConnection);
            return QVariantList();
        });
        account->addMethod("Logout", [&control](const QDBusMessage&) {
            QMetaObject::invokeMethod(&control, [&control] { control.setUserInfo({{"IsLoggedIn", false}}); },
                                      Qt::QueuedConnection);
            return QVariantList();
        });
    }

    if (FakeService* notes = add("session", "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                 method("Notify", "<arg type=\"s\"/><arg type=\"u\"/><arg type=\"s\"/><arg type=\"s\"/>"
                                                  "<arg type=\"s\"/><arg type=\"as\"/><arg type=\"a{sv}\"/>"
                                                  "<arg type=\"i\"/><arg type=\"u\" direction=\"out\"/>")
                                     + method("CloseNotification", "<arg type=\"u\"/>"))) {
        auto next = std::make_shared<uint>(0);
        notes->addMethod("Notify", [next](const QDBusMessage&) { return QVariantList{++*next}; });
        notes->addMethod("CloseNotification");
    }

    if (FakeService* launcher = add("session", "org.nimbra.orlet.Launcher1", "/org/nimbra/orlet/Launcher1", method("Show")))
        launcher->addMethod("Show");

    if (FakeService* audio = add("session", "org.nimbra.orlet.Audio1", "/org/nimbra/orlet/Audio1",
                                 "<property name=\"Cards\" type=\"s\" access=\"read\"/>"
                                 "<property name=\"CardsWithoutUnavailable\" type=\"s\" access=\"read\"/>")) {
        const QString cards = R"([{"Id":0,"Name":"stand-in","Ports":[{"Name":"out","Direction":1},{"Name":"mic","Direction":2}]}])";
        audio->setProperty("Cards", cards);
        audio->setProperty("CardsWithoutUnavailable", cards);
    }

    if (FakeService* network = add("session", "org.nimbra.orlet.Network1", "/org/nimbra/orlet/Network1",
                                   method("GetActiveConnectionInfo", "<arg type=\"s\" direction=\"out\"/>"))) {
        network->addMethod("GetActiveConnectionInfo", [](const QDBusMessage&) {
            return QVariantList{QStringLiteral(R"([{"ConnectionName":"stand-in","IPv4":{"Addresses":[{"Address":"127.0.0.1","Prefix":8}]}}])")};
        });
    }

    if (FakeService* rec = add("session", "com.nimbra.remoteRecord.time", "/com/nimbra/remoteRecord/time",
                               method("onStart") + method("onStop") + "<signal name=\"closerecord\"/>")) {
        rec->addMethod("onStart");
        rec->addMethod("onStop");
    }

    if (FakeService* nm = add("system", "org.freedesktop.NetworkManager", "/org/freedesktop/NetworkManager",
                              "<property name=\"State\" type=\"u\" access=\"read\"/>"
                              "<property name=\"ActiveConnections\" type=\"ao\" access=\"read\"/>"
                              "<signal name=\"StateChanged\"><arg type=\"u\"/></signal>")) {
        nm->setProperty("State", 70u);
        nm->setProperty("ActiveConnections",
                        QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath("/org/freedesktop/NetworkManager/ActiveConnection/1")}));
    }

    add("system", "org.nimbra.orlet.LockService1", "/org/nimbra/orlet/LockService1",
        "<signal name=\"UserChanged\"><arg type=\"s\"/></signal>");

    for (auto& s : control.services) {
        QDBusConnection bus = s->connection();
        if (!bus.isConnected()) {
            std::fprintf(stderr, "fake-desktop-services: no %s bus\n", qPrintable(s->busName()));
            return 1;
        }
        if (!bus.registerVirtualObject(s->path(), s.get()) || !bus.registerService(s->service())) {
            std::fprintf(stderr, "fake-desktop-services: cannot own %s on the %s bus (%s)\n",
                         qPrintable(s->service()), qPrintable(s->busName()), qPrintable(bus.lastError().message()));
            return 1;
        }
    }
    // The control name comes last: once it is on the bus, every stand-in is ready.
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.registerObject("/FakeDesktopServices", &control, QDBusConnection::ExportScriptableSlots)
        || !session.registerService("com.nimbra.test.FakeDesktopServices")) {
        std::fprintf(stderr, "fake-desktop-services: cannot own the control name\n");
        return 1;
    }
    return app.exec();
}

#include "main.moc"
