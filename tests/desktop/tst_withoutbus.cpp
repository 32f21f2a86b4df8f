#include "dbusConnect/dbusconnectinfo.h"
#include "dbusConnect/dbusremotestartservice.h"
#include "dbusConnect/loginaccountstatus.h"
#include "dbusConnect/nimbraaccount.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

// No session bus and no system bus at all: every client falls back at once and nothing crashes.
class TestWithoutBus : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void startUpPathFallsBack();
};

void TestWithoutBus::startUpPathFallsBack()
{
    QVERIFY(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
    QElapsedTimer clock;
    clock.start();

    LoginAccountStatus status;
    QCOMPARE(status.getLoginState(), int(Disconnect));

    NimbraAccount account;
    QSignalSpy out(&account, &NimbraAccount::loggedOut);
    account.initStatus();
    account.signUp();
    account.logout();
    QVERIFY(!account.isLoggedIn);

    DbusConnectInfo& info = DbusConnectInfo::instance();
    info.initRemoteRecord();
    info.initLockServierDbus();
    info.stopRemoteRecord();
    QCOMPARE(info.checkMicrophone(), -1);
    QStringList list;
    info.getLocalIpList(list);
    QVERIFY(list.isEmpty());
    info.sendNotification("nobody");
    info.openVelmoStartMenu();

    DBusRemoteStartService service;
    QVERIFY(!DBusRemoteStartService::registerOn(QDBusConnection::sessionBus(), &service));

    // Before the bus library's reply time-out (25 s) could end even one of the calls.
    QVERIFY2(clock.elapsed() < 25000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!out.wait(200));
}

QTEST_MAIN(TestWithoutBus)
#include "tst_withoutbus.moc"
