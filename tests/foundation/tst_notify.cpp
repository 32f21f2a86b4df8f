#include "common/utils.h"
#include "fakedesktopservices.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

class TestNotify : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void notificationArguments();
    void withoutService();
};

void TestNotify::notificationArguments()
{
    FakeDesktopServices fake;
    QVERIFY(fake.start());
    Utils::notify("File received");
    QTRY_COMPARE_WITH_TIMEOUT(fake.callsTo("Notify", "org.freedesktop.Notifications").size(), 1, 5000);
    const QJsonObject call = fake.callsTo("Notify").first().toObject();
    QCOMPARE(call.value("path").toString(), QString("/org/freedesktop/Notifications"));
    QCOMPARE(call.value("interface").toString(), QString("org.freedesktop.Notifications"));
    const QJsonArray args = call.value("args").toArray();
    QCOMPARE(args.size(), 8);
    QCOMPARE(args.at(0).toString(), QString("velmo-remote-assistance"));
    QCOMPARE(args.at(1).toInt(), 0);
    QCOMPARE(args.at(2).toString(), QString("velmo-remote-assistance"));
    QCOMPARE(args.at(3).toString(), QString("Remote Assistance"));
    QCOMPARE(args.at(4).toString(), QString("File received"));
    QVERIFY(args.at(5).toArray().isEmpty());
    QCOMPARE(args.at(6).toObject(), (QJsonObject{{"x-nimbra-action-_open", ""}}));
    QCOMPARE(args.at(7).toInt(), 3000);
}

void TestNotify::withoutService()
{
    FakeDesktopServices fake;
    QVERIFY(fake.start({"org.freedesktop.Notifications"}));
    Utils::notify("nobody listens");  // asynchronous: returns at once, nothing to report
    QTest::qWait(200);
    QVERIFY(fake.callsTo("Notify").isEmpty());
}

QTEST_GUILESS_MAIN(TestNotify)
#include "tst_notify.moc"
