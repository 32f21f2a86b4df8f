#include <QRegularExpression>
#include <QTest>

#include "businessService/heldmessages.h"

// What a session says before its data channel opens: kept in order within the bounds, input
// that has grown stale dropped when the channel opens, and every drop told by count alone.
class TestHeldMessages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { QTest::failOnWarning(QRegularExpression(".*")); }
    void inputAge_data();
    void inputAge();
    void countBound();
    void byteBound();
    void inputPastBound();
    void clearDropsAll();
};

namespace {
QByteArray message(int msg, int n, qsizetype size = 0)
{
    QByteArray bytes = QByteArray("{\"msg\": ") + QByteArray::number(msg) + ", \"n\": " + QByteArray::number(n) + "}";
    if (size > bytes.size())
        bytes.append(QByteArray(size - bytes.size(), ' '));
    return bytes;
}
}  // namespace

void TestHeldMessages::inputAge_data()
{
    QTest::addColumn<int>("msg");
    QTest::addColumn<qint64>("ageMs");
    QTest::addColumn<bool>("sent");

    QTest::newRow("mouse just said") << 4 << qint64(0) << true;
    QTest::newRow("key a second old") << 5 << qint64(1000) << true;
    QTest::newRow("mouse past a second") << 4 << qint64(1001) << false;
    QTest::newRow("key long ago") << 5 << qint64(30000) << false;
    QTest::newRow("input check past a second") << 14 << qint64(1500) << false;
    QTest::newRow("clipboard long ago") << 11 << qint64(30000) << true;
    QTest::newRow("chat long ago") << 9 << qint64(30000) << true;
    QTest::newRow("mode long ago") << 3 << qint64(30000) << true;
}

void TestHeldMessages::inputAge()
{
    QFETCH(int, msg);
    QFETCH(qint64, ageMs);
    QFETCH(bool, sent);
    HeldMessages held;
    // Said before and after the one under test: the order stays whatever is dropped.
    QVERIFY(held.hold(message(9, 1), 9, 0));
    QVERIFY(held.hold(message(msg, 2), msg, 100));
    QVERIFY(held.hold(message(11, 3), 11, 100 + ageMs));
    if (!sent)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Not sent once the data channel opened: 0 message.* 1 input message"));
    const QList<QByteArray> out = held.release(100 + ageMs);
    QList<QByteArray> expected{message(9, 1)};
    if (sent)
        expected << message(msg, 2);
    expected << message(11, 3);
    QCOMPARE(out, expected);
    QVERIFY(held.isEmpty());
    QCOMPARE(held.bytes(), 0);
}

void TestHeldMessages::countBound()
{
    HeldMessages held;
    for (int i = 0; i < HeldMessages::kMaxCount; ++i)
        QVERIFY(held.hold(message(9, i), 9, i));
    QVERIFY(!held.hold(message(11, -1), 11, 100));
    QCOMPARE(held.count(), HeldMessages::kMaxCount);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Not sent once the data channel opened: 1 message"));
    const QList<QByteArray> out = held.release(100);
    QCOMPARE(out.size(), HeldMessages::kMaxCount);
    QCOMPARE(out.first(), message(9, 0));
    QCOMPARE(out.last(), message(9, HeldMessages::kMaxCount - 1));
    // The next session's hold starts empty and unbounded by this one's.
    QVERIFY(held.hold(message(11, 0), 11, 200));
    QCOMPARE(held.release(200), QList<QByteArray>{message(11, 0)});
}

void TestHeldMessages::byteBound()
{
    HeldMessages held;
    const qsizetype quarter = HeldMessages::kMaxBytes / 4;
    QVERIFY(held.hold(message(11, 1, quarter), 11, 0));
    QVERIFY(held.hold(message(11, 2, quarter), 11, 0));
    QVERIFY(held.hold(message(11, 3, quarter), 11, 0));
    QVERIFY(!held.hold(message(9, 4, HeldMessages::kMaxBytes - 3 * quarter + 1), 9, 0));
    QCOMPARE(held.bytes(), 3 * quarter);
    // What still fits is kept.
    QVERIFY(held.hold(message(9, 5, HeldMessages::kMaxBytes - 3 * quarter), 9, 0));
    QCOMPARE(held.bytes(), HeldMessages::kMaxBytes);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Not sent once the data channel opened: 1 message"));
    QCOMPARE(held.release(0).size(), 4);
}

void TestHeldMessages::inputPastBound()
{
    // A button pressed while the hold was filling and released once it was full: replaying the
    // press alone would leave the button down on the partner, so no input goes at all.
    HeldMessages held;
    QVERIFY(held.hold(message(4, 0), 4, 0));  // the press
    for (int i = 1; i < HeldMessages::kMaxCount - 1; ++i)
        QVERIFY(held.hold(message(9, i), 9, 0));
    QVERIFY(held.hold(message(5, 63), 5, 0));
    QVERIFY(!held.hold(message(4, 64), 4, 0));  // the release
    QCOMPARE(held.count(), HeldMessages::kMaxCount - 2);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Not sent once the data channel opened: 3 message"));
    const QList<QByteArray> out = held.release(0);
    QCOMPARE(out.size(), HeldMessages::kMaxCount - 2);
    for (const QByteArray &bytes : out)
        QVERIFY2(bytes.startsWith("{\"msg\": 9"), bytes.constData());
}

void TestHeldMessages::clearDropsAll()
{
    HeldMessages held;
    held.clear();  // nothing held: nothing said
    QVERIFY(held.hold(message(11, 1), 11, 0));
    QVERIFY(held.hold(message(4, 2), 4, 0));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^The session ended before its data channel opened; 2 held"));
    held.clear();
    QVERIFY(held.isEmpty());
    QCOMPARE(held.release(0), QList<QByteArray>{});
}

QTEST_GUILESS_MAIN(TestHeldMessages)
#include "tst_heldmessages.moc"
