#include "common/usernotices.h"
#include "common/utils.h"
#include "fakedesktopservices.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

class TestNotify : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void notificationArguments();
    void withoutService();
    void toldOnceStaysUntilClosed();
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

// A file or setting to mend: one notification without expiry, the same text kept for the main
// window, however often it is told.
void TestNotify::toldOnceStaysUntilClosed()
{
    FakeDesktopServices fake;
    QVERIFY(fake.start());
    QSignalSpy posted(UserNotices::instance(), &UserNotices::posted);
    const QString text = "The settings file ~/conf/remote.ini cannot be read";
    Utils::tellOnce("remote.ini", text);
    Utils::tellOnce("remote.ini", text);
    Utils::tellOnce("Server/port", "The port abc is not a number");
    QTRY_COMPARE_WITH_TIMEOUT(fake.callsTo("Notify").size(), 2, 5000);
    QTest::qWait(200);
    QCOMPARE(fake.callsTo("Notify").size(), 2);
    for (const QJsonValue& call : fake.callsTo("Notify"))
        QCOMPARE(call.toObject().value("args").toArray().at(7).toInt(), 0);
    QCOMPARE(fake.callsTo("Notify").first().toObject().value("args").toArray().at(4).toString(), text);
    QCOMPARE(UserNotices::instance()->messages(), (QStringList{text, "The port abc is not a number"}));
    QCOMPARE(posted.count(), 2);
    // Ordinary notices keep their 3 s.
    Utils::notify("File received");
    QTRY_COMPARE_WITH_TIMEOUT(fake.callsTo("Notify").size(), 3, 5000);
    QCOMPARE(fake.callsTo("Notify").last().toObject().value("args").toArray().at(7).toInt(), 3000);
}

QTEST_GUILESS_MAIN(TestNotify)
#include "tst_notify.moc"
