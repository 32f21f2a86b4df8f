#include "dbusConnect/nimbraaccount.h"
#include "fakedesktopservices.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

namespace {
const QString kAccount = QStringLiteral("com.nimbra.nimbraid");

QVariantMap user(const QString& name, bool withNickname = true)
{
    QVariantMap m{{"IsLoggedIn", true}, {"Username", name}, {"UserID", 4711},
                  {"ProfileImage", "http://127.0.0.1/a.png"}, {"Extra", "ignored"}};
    if (withNickname)
        m.insert("Nickname", name.toUpper());
    return m;
}
}  // namespace

class TestNimbraAccount : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { QVERIFY(m_fake.start()); }
    void cleanup() { m_fake.stop(); }

    void startsSignedOutAndReadsStatus();
    void signInReportsEachTime();
    void signUpAsksTheService();
    void serviceSignOutIsAutomatic();
    void signInRightAfterSignOut();
    void manualSignOutFlagSticks();
    void reportsWithoutTheKeys();
    void withoutTheService();

private:
    FakeDesktopServices m_fake;
};

void TestNimbraAccount::startsSignedOutAndReadsStatus()
{
    NimbraAccount account;
    QVERIFY(!account.isLoggedIn);
    QVERIFY(!account.isManualQuit);
    QVERIFY(m_fake.calls().isEmpty());  // construction reads nothing

    // Signed out at the service: loggedOut(false) 10 ms later, never loggedIn.
    QSignalSpy in(&account, &NimbraAccount::loggedIn), out(&account, &NimbraAccount::loggedOut);
    account.initStatus();
    QCOMPARE(out.count(), 0);
    QVERIFY(out.wait(2000));
    QCOMPARE(out.at(0).at(0).toBool(), false);
    QCOMPARE(in.count(), 0);

    // Signed in at the service: filled and signalled before initStatus returns.
    QVERIFY(m_fake.setProperty(kAccount, "UserInfo", user("alice")));
    account.initStatus();
    QCOMPARE(in.count(), 1);
    QVERIFY(account.isLoggedIn);
    QCOMPARE(account.userInfo.username, QString("alice"));
    QCOMPARE(account.userInfo.nickname, QString("ALICE"));
    QCOMPARE(account.userInfo.userId, QString("4711"));  // non-text values in their text form
    QCOMPARE(account.userInfo.profileImage, QString("http://127.0.0.1/a.png"));
    const QJsonArray gets = m_fake.callsTo("Get", kAccount);
    QCOMPARE(gets.size(), 2);
    QCOMPARE(gets[0].toObject()["args"].toArray(), QJsonArray({"com.nimbra.nimbraid", "UserInfo"}));

    // An error reply changes nothing.
    QVERIFY(m_fake.setError(kAccount, "Get", "org.freedesktop.DBus.Error.AccessDenied"));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^D-Bus Error:"));
    account.initStatus();
    QVERIFY(account.isLoggedIn);
    QCOMPARE(in.count(), 1);
}

void TestNimbraAccount::signInReportsEachTime()
{
    NimbraAccount account;
    QSignalSpy in(&account, &NimbraAccount::loggedIn);
    m_fake.setUserInfo(user("bob"));
    QVERIFY(in.wait(3000));
    m_fake.setUserInfo(user("bob"));
    QVERIFY(in.wait(3000));
    QCOMPARE(in.count(), 2);

    m_fake.setUserInfo(user("carol", false));
    QVERIFY(in.wait(3000));
    QCOMPARE(account.userInfo.username, QString("carol"));
    QVERIFY(account.userInfo.nickname.isEmpty());
}

void TestNimbraAccount::signUpAsksTheService()
{
    NimbraAccount account;
    QSignalSpy in(&account, &NimbraAccount::loggedIn);
    account.signUp();
    QCOMPARE(m_fake.callsTo("Login", kAccount).size(), 1);
    QVERIFY(in.wait(3000));  // the stand-in signs in and reports the change
    QVERIFY(account.isLoggedIn);
    QCOMPARE(account.userInfo.username, QString("tester"));
}

void TestNimbraAccount::serviceSignOutIsAutomatic()
{
    NimbraAccount account;
    QSignalSpy in(&account, &NimbraAccount::loggedIn);
    m_fake.setUserInfo(user("dave"));
    QVERIFY(in.wait(3000));

    bool emptiedFirst = false;
    connect(&account, &NimbraAccount::loggedOut, this, [&] {
        emptiedFirst = account.userInfo.username.isEmpty() && account.userInfo.nickname.isEmpty()
                       && account.userInfo.userId.isEmpty() && account.userInfo.profileImage.isEmpty();
    });
    QSignalSpy out(&account, &NimbraAccount::loggedOut);
    m_fake.setUserInfo({{"IsLoggedIn", false}});
    QVERIFY(out.wait(3000));
    QCOMPARE(out.at(0).at(0).toBool(), false);
    QVERIFY(!account.isLoggedIn);
    QVERIFY(emptiedFirst);
}

void TestNimbraAccount::signInRightAfterSignOut()
{
    // Two reports in a row, the sign-in before the sign-out's signal went: a sign-out reported
    // after the sign-in would leave the program signed out of a signed-in account.
    NimbraAccount account;
    QVERIFY(m_fake.setProperty(kAccount, "UserInfo", user("gina")));
    account.initStatus();
    QSignalSpy in(&account, &NimbraAccount::loggedIn), out(&account, &NimbraAccount::loggedOut);
    QVERIFY(m_fake.setProperty(kAccount, "UserInfo", QVariantMap{{"IsLoggedIn", false}}));
    account.initStatus();
    QVERIFY(m_fake.setProperty(kAccount, "UserInfo", user("gina")));
    account.initStatus();
    QCOMPARE(in.count(), 1);
    QTest::qWait(100);  // well past the sign-out's delay: nothing may come
    QCOMPARE(out.count(), 0);
    QVERIFY(account.isLoggedIn);

    // The next sign-out is reported, and it is the only one.
    QVERIFY(m_fake.setProperty(kAccount, "UserInfo", QVariantMap{{"IsLoggedIn", false}}));
    account.initStatus();
    QVERIFY(out.wait(3000));
    QCOMPARE(out.count(), 1);
    QVERIFY(!account.isLoggedIn);
}

void TestNimbraAccount::manualSignOutFlagSticks()
{
    NimbraAccount account;
    QSignalSpy in(&account, &NimbraAccount::loggedIn), out(&account, &NimbraAccount::loggedOut);
    m_fake.setUserInfo(user("erin"));
    QVERIFY(in.wait(3000));

    account.logout();
    QVERIFY(!account.isLoggedIn);
    QVERIFY(account.isManualQuit);
    QCOMPARE(out.count(), 0);  // the signal follows the service's report
    QCOMPARE(m_fake.callsTo("Logout", kAccount).size(), 1);
    QVERIFY(out.wait(3000));
    QCOMPARE(out.at(0).at(0).toBool(), true);

    // A later sign-out report without a sign-in in between still counts as manual.
    m_fake.setUserInfo({{"IsLoggedIn", false}});
    QVERIFY(out.wait(3000));
    QCOMPARE(out.at(1).at(0).toBool(), true);

    // A sign-in clears the flag.
    m_fake.setUserInfo(user("erin"));
    QVERIFY(in.wait(3000));
    QVERIFY(!account.isManualQuit);
}

void TestNimbraAccount::reportsWithoutTheKeys()
{
    NimbraAccount account;
    QSignalSpy in(&account, &NimbraAccount::loggedIn), out(&account, &NimbraAccount::loggedOut);
    m_fake.setUserInfo(user("frank"));
    QVERIFY(in.wait(3000));

    // No "UserInfo" in the change: nothing happens.
    m_fake.emitAccountPropertiesChanged({{"Other", 1}});
    QVERIFY(!out.wait(500));
    QVERIFY(account.isLoggedIn);
    QCOMPARE(in.count(), 1);

    // "UserInfo" without "IsLoggedIn" counts as a sign-out.
    m_fake.setUserInfo({{"Username", "frank"}});
    QVERIFY(out.wait(3000));
    QVERIFY(!account.isLoggedIn);
    QVERIFY(account.userInfo.username.isEmpty());
}

void TestNimbraAccount::withoutTheService()
{
    m_fake.stop();
    QElapsedTimer clock;
    clock.start();
    NimbraAccount account;
    QSignalSpy in(&account, &NimbraAccount::loggedIn), out(&account, &NimbraAccount::loggedOut);
    account.initStatus();
    account.signUp();
    account.logout();
    // Before the bus library's reply time-out (25 s) could end even one of the calls.
    QVERIFY2(clock.elapsed() < 25000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!out.wait(300));
    QCOMPARE(in.count(), 0);
    QVERIFY(!account.isLoggedIn);

    // The process-wide object is made once and torn down cleanly at exit.
    QCOMPARE(&NimbraAccount::instance(), &NimbraAccount::instance());
}

QTEST_MAIN(TestNimbraAccount)
#include "tst_nimbraaccount.moc"
