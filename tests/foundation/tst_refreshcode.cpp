#include "common/appinfo.h"
#include "common/refreshcode.h"
#include "common/settings.h"
#include "foundation/logcapture.h"

#include <QDate>
#include <QSignalSpy>
#include <QtTest>

class TestRefreshCode : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void policy_data();
    void policy();
    void dailyPolicyRunsOncePerDay();
    void setRefreshTypeStoresInteger();
};

void TestRefreshCode::initTestCase()
{
    AppInfo::apply();
    Settings::instance()->doInitialSetup();
}

void TestRefreshCode::policy_data()
{
    QTest::addColumn<QVariant>("type");  // invalid: key missing
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("lastCheck");
    QTest::addColumn<int>("emitted");
    QTest::addColumn<QString>("storedCheck");  // "today" stands for today's date
    QTest::addColumn<QString>("logLine");
    const QString yesterday = QDate::currentDate().addDays(-1).toString("yyyy-MM-dd");
    QTest::newRow("missing type, blank code") << QVariant() << "  \t" << "" << 1 << "" << "Using NoRefresh policy";
    QTest::newRow("no refresh, code kept") << QVariant(0) << "839201" << "" << 0 << "" << "Using NoRefresh policy";
    QTest::newRow("daily, yesterday") << QVariant(1) << "839201" << yesterday << 1 << "today"
                                      << "Date changed, requesting new security code";
    QTest::newRow("daily, never checked") << QVariant(1) << "839201" << "" << 1 << "today"
                                          << "Using FreshEveryday policy";
    QTest::newRow("after each connection") << QVariant(2) << "839201" << "" << 1 << ""
                                           << "Connection refresh policy, requesting new security code";
    QTest::newRow("unknown type") << QVariant(5) << "" << "" << 0 << "" << "Unknown refresh type: 5";
    QTest::newRow("type as text") << QVariant("2") << "839201" << "" << 1 << "" << "Using ConnectFresh policy";
}

void TestRefreshCode::policy()
{
    QFETCH(QVariant, type);
    QFETCH(QString, code);
    QFETCH(QString, lastCheck);
    QFETCH(int, emitted);
    QFETCH(QString, storedCheck);
    QFETCH(QString, logLine);
    Settings* settings = Settings::instance();
    settings->setSettings("Security/refreshType", type);
    settings->setSettings("Security/securityCode", code);
    settings->setSettings("Security/securityCodeUpdateTime", lastCheck);

    QSignalSpy spy(RefreshCode::instance(), &RefreshCode::requestSecurityCode);
    LogCapture log;
    RefreshCode::instance()->initRefreshType();
    QCOMPARE(spy.count(), emitted);
    QVERIFY2(log.has(logLine), qPrintable(log.all()));
    const QString expectedCheck =
        storedCheck == "today" ? QDate::currentDate().toString("yyyy-MM-dd") : lastCheck;
    QCOMPARE(settings->value("Security/securityCodeUpdateTime").toString(), expectedCheck);
    QCOMPARE(log.count("Setting value for"), storedCheck.isEmpty() ? 0 : 1);
}

void TestRefreshCode::dailyPolicyRunsOncePerDay()
{
    Settings::instance()->setSettings("Security/refreshType", 1);
    Settings::instance()->setSettings("Security/securityCodeUpdateTime", "2001-01-01");
    QSignalSpy spy(RefreshCode::instance(), &RefreshCode::requestSecurityCode);
    RefreshCode::instance()->initRefreshType();
    LogCapture log;
    RefreshCode::instance()->initRefreshType();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(log.count("Setting value for"), 0);
}

void TestRefreshCode::setRefreshTypeStoresInteger()
{
    LogCapture log;
    RefreshCode::instance()->setRefreshType(RefreshCode::FreshEveryday);
    QVERIFY(log.has("Setting refresh type to: 1"));
    QVERIFY(log.has("Setting value for \"Security/refreshType\" -> QVariant(int, 1)"));
    QCOMPARE(Settings::instance()->value("Security/refreshType"), QVariant(1));
    QCOMPARE(RefreshCode::instance()->getRefreshType(), 1);
}

QTEST_GUILESS_MAIN(TestRefreshCode)
#include "tst_refreshcode.moc"
