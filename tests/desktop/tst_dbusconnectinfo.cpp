#include "dbusConnect/dbusconnectinfo.h"
#include "fakedesktopservices.h"
#include "quor/dwindowmanagerhelper.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

namespace {
const QString kAudio = QStringLiteral("org.nimbra.orlet.Audio1");
const QString kNetwork = QStringLiteral("org.nimbra.orlet.Network1");
}  // namespace

class TestDbusConnectInfo : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void microphoneFromCards_data();
    void microphoneFromCards();
    void microphoneProperty_data();
    void microphoneProperty();
    void addresses_data();
    void addresses();
    void withoutServices();
    void audioAndNetworkServices();
    void notificationArguments();
    void launcher();
    void lockServiceUserChange();
    void windowManagerBlur();

private:
    FakeDesktopServices m_fake;
};

void TestDbusConnectInfo::microphoneFromCards_data()
{
    QTest::addColumn<QString>("cards");
    QTest::addColumn<int>("result");
    QTest::newRow("input port") << R"([{"Ports":[{"Direction":1},{"Direction":2}]}])" << 1;
    QTest::newRow("input on second card") << R"([{"Ports":[]},{"Ports":[{"Direction":2}]}])" << 1;
    QTest::newRow("output only") << R"([{"Ports":[{"Direction":1}]}])" << 0;
    QTest::newRow("empty array") << "[]" << 0;
    QTest::newRow("object") << R"({"Ports":[{"Direction":2}]})" << 0;
    QTest::newRow("not json") << "cards" << -1;
    QTest::newRow("empty text") << "" << -1;
}

void TestDbusConnectInfo::microphoneFromCards()
{
    QFETCH(QString, cards);
    QFETCH(int, result);
    QCOMPARE(DbusConnectInfo::microphoneFromCards(cards), result);
}

void TestDbusConnectInfo::microphoneProperty_data()
{
    QTest::addColumn<QString>("sessionType");
    QTest::addColumn<QString>("waylandDisplay");
    QTest::addColumn<QString>("property");
    QTest::newRow("wayland") << "wayland" << "" << "Cards";
    QTest::newRow("Wayland with display") << "Wayland" << "wayland-0" << "Cards";
    QTest::newRow("display in capitals") << "" << "WAYLAND-1" << "Cards";
    QTest::newRow("x11") << "x11" << "" << "CardsWithoutUnavailable";
    QTest::newRow("Wayland alone") << "Wayland" << "" << "CardsWithoutUnavailable";
}

void TestDbusConnectInfo::microphoneProperty()
{
    QFETCH(QString, sessionType);
    QFETCH(QString, waylandDisplay);
    QFETCH(QString, property);
    auto set = [](const char* name, const QString& value) {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value.toUtf8());
    };
    set("XDG_SESSION_TYPE", sessionType);
    set("WAYLAND_DISPLAY", waylandDisplay);
    QCOMPARE(DbusConnectInfo::microphoneProperty(), property);
    qunsetenv("XDG_SESSION_TYPE");
    qunsetenv("WAYLAND_DISPLAY");
}

void TestDbusConnectInfo::addresses_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    auto conn = [](const QString& addresses) {
        return QStringLiteral(R"({"IPv4":{"Addresses":[%1]}})").arg(addresses);
    };
    const QString a = R"({"Address":"10.0.0.5"})", b = R"({"Address":"192.168.7.2"})";
    QTest::newRow("first address of each") << "[" + conn(a + "," + b) + "," + conn(b) + "]" << QStringList{}
                                           << QStringList{"10.0.0.5", "192.168.7.2"};
    QTest::newRow("same address twice") << "[" + conn(a) + "," + conn(a) + "]" << QStringList{}
                                        << QStringList{"10.0.0.5"};
    QTest::newRow("already listed") << "[" + conn(a) + "]" << QStringList{"10.0.0.5"} << QStringList{"10.0.0.5"};
    QTest::newRow("no IPv4, no addresses, blank")
        << "[{}," + conn("") + "," + conn(R"({"Address":"  "})") + "]" << QStringList{"x"} << QStringList{"x"};
    QTest::newRow("not json") << "oops" << QStringList{} << QStringList{};
}

void TestDbusConnectInfo::addresses()
{
    QFETCH(QString, json);
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    DbusConnectInfo::appendAddresses(json, before);
    QCOMPARE(before, after);
}

void TestDbusConnectInfo::withoutServices()
{
    // Every service absent: fallbacks at once, nothing waits for a reply time-out.
    DbusConnectInfo& info = DbusConnectInfo::instance();
    QElapsedTimer clock;
    clock.start();
    QTest::ignoreMessage(QtWarningMsg, "Remote record DBus connection failed");
    info.initRemoteRecord();
    info.stopRemoteRecord();
    QTest::ignoreMessage(QtInfoMsg, "connect orlet.LockService dbus error");
    info.initLockServierDbus();
    QCOMPARE(info.checkMicrophone(), -1);
    QStringList list{"keep"};
    info.getLocalIpList(list);
    QCOMPARE(list, QStringList{"keep"});
    info.sendNotification("nobody listens");
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^call com.nimbra.orlet.Info.Launcher failed"));
    info.openVelmoStartMenu();
    // Before the bus library's reply time-out (25 s) could end even one of the calls.
    QVERIFY2(clock.elapsed() < 25000, qPrintable(QString::number(clock.elapsed())));
}

void TestDbusConnectInfo::audioAndNetworkServices()
{
    QVERIFY(m_fake.start());
    DbusConnectInfo& info = DbusConnectInfo::instance();
    QCOMPARE(info.checkMicrophone(), 1);  // the stand-in lists a microphone
    QJsonArray gets = m_fake.callsTo("Get", kAudio);
    QCOMPARE(gets.size(), 1);
    QCOMPARE(gets[0].toObject()["args"].toArray(), QJsonArray({kAudio, "CardsWithoutUnavailable"}));

    QVERIFY(m_fake.setProperty(kAudio, "CardsWithoutUnavailable", R"([{"Ports":[{"Direction":1}]}])"));
    QCOMPARE(info.checkMicrophone(), 0);

    QStringList list;
    info.getLocalIpList(list);
    QCOMPARE(list, QStringList{"127.0.0.1"});
    QVERIFY(m_fake.setReply(kNetwork, "GetActiveConnectionInfo",
                            R"([{"IPv4":{"Addresses":[{"Address":"10.1.2.3"}]}},{"IPv4":{"Addresses":[{"Address":"127.0.0.1"}]}}])"));
    info.getLocalIpList(list);
    QCOMPARE(list, (QStringList{"127.0.0.1", "10.1.2.3"}));
    m_fake.stop();
}

void TestDbusConnectInfo::notificationArguments()
{
    QVERIFY(m_fake.start());
    DbusConnectInfo::instance().sendNotification("Hello there");
    QTRY_COMPARE(m_fake.callsTo("Notify").size(), 1);
    const QJsonObject call = m_fake.callsTo("Notify").at(0).toObject();
    QCOMPARE(call["path"].toString(), QString("/org/freedesktop/Notifications"));
    QCOMPARE(call["interface"].toString(), QString("org.freedesktop.Notifications"));
    QCOMPARE(call["signature"].toString(), QString("susssasa{sv}i"));
    const QJsonArray expected{"velmo-remote-assistance", 0, "velmo-remote-assistance", "Remote Assistance",
                              "Hello there", QJsonArray(), QJsonObject{{"x-nimbra-action-_open", ""}}, 3000};
    QCOMPARE(call["args"].toArray(), expected);

    DbusConnectInfo::instance().callNotifications("CloseNotification", {uint(7)});
    QTRY_COMPARE(m_fake.callsTo("CloseNotification").size(), 1);
    QCOMPARE(m_fake.callsTo("CloseNotification").at(0).toObject()["args"].toArray(), QJsonArray({7}));
    m_fake.stop();
}

void TestDbusConnectInfo::launcher()
{
    QVERIFY(m_fake.start());
    QTest::ignoreMessage(QtInfoMsg, "call com.nimbra.orlet.Launcher.Show success");
    DbusConnectInfo::instance().openVelmoStartMenu();
    QCOMPARE(m_fake.callsTo("Show", "org.nimbra.orlet.Launcher1").size(), 1);

    QVERIFY(m_fake.setError("org.nimbra.orlet.Launcher1", "Show", "org.freedesktop.DBus.Error.Failed"));
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^call com.nimbra.orlet.Info.Launcher failed"));
    DbusConnectInfo::instance().openVelmoStartMenu();
    m_fake.stop();
}

void TestDbusConnectInfo::lockServiceUserChange()
{
    QVERIFY(m_fake.start());
    DbusConnectInfo& info = DbusConnectInfo::instance();
    QSignalSpy spy(&info, &DbusConnectInfo::signalUserChange);
    QTest::ignoreMessage(QtInfoMsg, "connect orlet.LockService dbus ok");
    info.initLockServierDbus();
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("send UserChange info = .*other-user"));
    m_fake.emitUserChanged("other-user");
    QVERIFY(spy.wait(3000));
    QCOMPARE(spy.count(), 1);
    m_fake.stop();
}

void TestDbusConnectInfo::windowManagerBlur()
{
    DbusConnectInfo& info = DbusConnectInfo::instance();
    QCOMPARE(info.getWmName(), QString());  // before the watch is set up
    QSignalSpy spy(&info, &DbusConnectInfo::SignalNotifyChangedtoTool);
    info.initWmWatch();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QString("nimbra wm"));  // QUOR_HAS_BLUR_WINDOW=1
    QCOMPARE(info.getWmName(), QString("nimbra wm"));
    // The window manager's report reaches the tools every time, changed or not.
    Q_EMIT Quor::Gui::DWindowManagerHelper::instance()->hasBlurWindowChanged();
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).toString(), QString("nimbra wm"));
}

QTEST_MAIN(TestDbusConnectInfo)
#include "tst_dbusconnectinfo.moc"
