#include "common/settings.h"
#include "dbusConnect/dbusremotestartservice.h"
#include "dbusConnect/loginaccountstatus.h"

#include <QDBusConnection>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

// The exported service, called from outside with gdbus over the private session bus.
class TestRemoteStartService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void exportedInterface();
    void answers_data();
    void answers();
    void switchedOffConnections();
    void startedOverDbus();

private:
    // Runs `gdbus call` with `peerId` while this process keeps serving; returns its output.
    QString gdbusCall(const QString& peerId);
    QString gdbus(const QStringList& args);
    DBusRemoteStartService m_service;
};

void TestRemoteStartService::initTestCase()
{
    Settings::instance()->setSettings("Security/connection", 0);
    QVERIFY(DBusRemoteStartService::registerOn(QDBusConnection::sessionBus(), &m_service));
    // A second claim of the taken name passes silently.
    DBusRemoteStartService other;
    QVERIFY(!DBusRemoteStartService::registerOn(QDBusConnection::sessionBus(), &other));
}

QString TestRemoteStartService::gdbusCall(const QString& peerId)
{
    return gdbus({"call", "--method", "com.nimbra.RemoteAssistance.ProvideRemote", "--", peerId});
}

QString TestRemoteStartService::gdbus(const QStringList& args)
{
    QProcess gdbus;
    gdbus.start("gdbus", QStringList{args.first(), "--session", "--dest", "com.nimbra.RemoteAssistance",
                                     "--object-path", "/com/nimbra/RemoteAssistance"} + args.mid(1));
    if (!gdbus.waitForStarted(5000))
        return "gdbus did not start";
    QDeadlineTimer deadline(15000);
    while (gdbus.state() != QProcess::NotRunning && !deadline.hasExpired())
        QTest::qWait(10);  // keeps the event loop turning, so the call is served
    return QString::fromUtf8(gdbus.readAllStandardOutput() + gdbus.readAllStandardError()).trimmed();
}

void TestRemoteStartService::exportedInterface()
{
    const QString xml = gdbus({"introspect", "--xml"});
    QVERIFY2(xml.contains("<interface name=\"com.nimbra.RemoteAssistance\">"), qPrintable(xml));
    QCOMPARE(xml.count("<method name=\"ProvideRemote\">"), 1);  // one text in, one integer out
    QVERIFY2(xml.contains("<arg name=\"peerId\" type=\"s\" direction=\"in\"/>"), qPrintable(xml));
    QVERIFY2(xml.contains("<arg type=\"i\" direction=\"out\"/>"), qPrintable(xml));
    QCOMPARE(m_service.ProvideRemote(), 0);
}

void TestRemoteStartService::answers_data()
{
    QTest::addColumn<QString>("peerId");
    QTest::addColumn<int>("connectStatus");
    QTest::addColumn<bool>("requesting");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("shown");
    QTest::newRow("valid address") << "192.168.1.20" << 0 << false << "(0,)" << true;
    QTest::newRow("leading zeros") << "01.02.03.04" << 0 << false << "(0,)" << true;
    QTest::newRow("empty text") << "" << 0 << false << "(0,)" << true;
    QTest::newRow("part above 255") << "10.0.0.256" << 0 << false << "(1,)" << false;
    QTest::newRow("three parts") << "10.0.1" << 0 << false << "(1,)" << false;
    QTest::newRow("host name") << "helpdesk.example" << 0 << false << "(1,)" << false;
    QTest::newRow("connected") << "192.168.1.20" << 1 << false << "(2,)" << false;
    QTest::newRow("busy before the address is looked at") << "not an address" << 1 << false << "(2,)" << false;
    QTest::newRow("request pending") << "" << 0 << true << "(2,)" << false;
}

void TestRemoteStartService::answers()
{
    QFETCH(QString, peerId);
    QFETCH(int, connectStatus);
    QFETCH(bool, requesting);
    QFETCH(QString, reply);
    QFETCH(bool, shown);
    LoginAccountStatus& status = LoginAccountStatus::instance();
    status.setConnectStatus(connectStatus);
    status.setRequesting(requesting);
    QSignalSpy provide(&status, &LoginAccountStatus::signalNoticeProvideWidget);
    QSignalSpy window(&status, &LoginAccountStatus::signalNoticeWindowIsShow);

    QCOMPARE(gdbusCall(peerId), reply);
    QCOMPARE(provide.count(), shown ? 1 : 0);
    if (shown)
        QCOMPARE(provide.at(0).at(0).toString(), peerId);
    QCOMPARE(window.count(), 0);  // a program that was not started for the call stays as it is
    QVERIFY(!status.getRemoteFunction());
    status.setConnectStatus(0);
    status.setRequesting(0);
}

void TestRemoteStartService::switchedOffConnections()
{
    LoginAccountStatus& status = LoginAccountStatus::instance();
    Settings::instance()->setSettings("Security/connection", 1);
    QSignalSpy provide(&status, &LoginAccountStatus::signalNoticeProvideWidget);
    QCOMPARE(gdbusCall("10.0.0.7"), QString("(0,)"));
    QCOMPARE(provide.count(), 1);
    QVERIFY(status.getRemoteFunction());
    status.setRemoteFunction(false);
    Settings::instance()->setSettings("Security/connection", 0);
}

void TestRemoteStartService::startedOverDbus()
{
    LoginAccountStatus& status = LoginAccountStatus::instance();
    QSignalSpy window(&status, &LoginAccountStatus::signalNoticeWindowIsShow);

    // Started for the call and refused: the flag goes and the window side is told to quit.
    for (const auto& [peerId, busy, reply] : {std::tuple{QString("1.2.3"), 0, QString("(1,)")},
                                               std::tuple{QString("1.2.3.4"), 1, QString("(2,)")}}) {
        status.setProcessRemoteStart(true);
        status.setConnectStatus(busy);
        QCOMPARE(gdbusCall(peerId), reply);
        QVERIFY(!status.getProcessRemoteStart());
        QCOMPARE(window.count(), 1);
        QCOMPARE(window.takeFirst().at(0).toBool(), false);
    }
    status.setConnectStatus(0);

    // Accepted: the flag goes, and a later refusal no longer ends the program.
    status.setProcessRemoteStart(true);
    QCOMPARE(gdbusCall("1.2.3.4"), QString("(0,)"));
    QVERIFY(!status.getProcessRemoteStart());
    QCOMPARE(gdbusCall("bad"), QString("(1,)"));
    QCOMPARE(window.count(), 0);
}

QTEST_MAIN(TestRemoteStartService)
#include "tst_remotestartservice.moc"
