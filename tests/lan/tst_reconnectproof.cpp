#include <QTest>

#include "businessService/reconnectproof.h"

// The proof a reconnect gives of the broken session, against the gate of the controlled side.
class TestReconnectProof : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void check_data();
    void check();
    void knownValue();
};

namespace {
QJsonObject request(const QByteArray &nonce, const QByteArray &proof)
{
    QJsonObject object{{"msg", 0}, {"ack", 0}, {"reconnect", true}};
    if (!nonce.isNull())
        object["sessionNonce"] = QString::fromLatin1(nonce);
    if (!proof.isNull())
        object["sessionProof"] = QString::fromLatin1(proof);
    return object;
}
}  // namespace

void TestReconnectProof::check_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("nonceKept");
    const int noProof = int(ReconnectGate::Check::NoProof), wrong = int(ReconnectGate::Check::Wrong),
              proven = int(ReconnectGate::Check::Proven);
    QTest::newRow("right proof") << "right" << proven << false;
    QTest::newRow("wrong key") << "wrong key" << wrong << true;
    QTest::newRow("replayed nonce") << "replay" << wrong << true;
    QTest::newRow("nonce of another session") << "other session" << wrong << true;
    QTest::newRow("proof of another nonce") << "other nonce" << wrong << true;
    QTest::newRow("proof in capitals") << "capitals" << wrong << true;
    QTest::newRow("no proof") << "no proof" << noProof << true;
    QTest::newRow("no nonce") << "no nonce" << wrong << true;
    QTest::newRow("closed gate") << "closed" << noProof << true;
}

void TestReconnectProof::check()
{
    QFETCH(QString, how);
    QFETCH(int, expected);
    QFETCH(bool, nonceKept);
    ReconnectGate gate;
    gate.open();
    QVERIFY(ReconnectProof::isSecret(gate.key()));
    QVERIFY(ReconnectProof::isSecret(gate.nonce()));
    const QByteArray key = gate.key();
    const QByteArray nonce = gate.nonce();
    const QByteArray right = ReconnectProof::make(key, nonce);
    QCOMPARE(right.size(), 64);

    QJsonObject asked;
    if (how == "right") {
        asked = request(nonce, right);
    } else if (how == "wrong key") {
        asked = request(nonce, ReconnectProof::make(ReconnectProof::newSecret(), nonce));
    } else if (how == "replay") {
        asked = request(nonce, right);
        QCOMPARE(gate.check(asked), ReconnectGate::Check::Proven);
    } else if (how == "other session") {
        ReconnectGate other;
        other.open();
        asked = request(other.nonce(), ReconnectProof::make(key, other.nonce()));
    } else if (how == "other nonce") {
        asked = request(nonce, ReconnectProof::make(key, ReconnectProof::newSecret()));
    } else if (how == "capitals") {
        asked = request(nonce, right.toUpper());
    } else if (how == "no proof") {
        asked = request(nonce, QByteArray());
    } else if (how == "no nonce") {
        asked = request(QByteArray(), right);
    } else if (how == "closed") {
        asked = request(nonce, right);
        gate.clear();
    }
    const QByteArray before = gate.nonce();
    QCOMPARE(int(gate.check(asked)), expected);
    QCOMPARE(gate.nonce() == before, nonceKept || how == "closed");
    // The same request again never holds, whatever the first gave.
    QVERIFY(gate.check(asked) != ReconnectGate::Check::Proven);
    // After a proven one, the next nonce is proven with the same key.
    if (expected == int(ReconnectGate::Check::Proven)) {
        QVERIFY(ReconnectProof::isSecret(gate.nonce()));
        QCOMPARE(gate.check(request(gate.nonce(), ReconnectProof::make(key, gate.nonce()))),
                 ReconnectGate::Check::Proven);
    }
}

// Pinned, so that both ends of a mixed pair of builds agree: an HMAC-SHA256 under the raw key of
// the label and the raw nonce; anything that is not 64 lowercase hex digits proves nothing.
void TestReconnectProof::knownValue()
{
    const QByteArray key(64, '1');
    const QByteArray nonce(64, '2');
    QCOMPARE(ReconnectProof::make(key, nonce),
             QByteArray("7a2cd4f718f500bcf6baf694be86be20073682ee01613902aaea1070d09d661b"));
    QVERIFY(ReconnectProof::make(key, nonce) != ReconnectProof::make(nonce, key));
    QVERIFY(ReconnectProof::make(key, QByteArray(63, '2')).isEmpty());
    QVERIFY(ReconnectProof::make(QByteArray(64, 'A'), nonce).isEmpty());
    QVERIFY(!ReconnectProof::sameBytes(QByteArray(), QByteArray()));
    QVERIFY(!ReconnectProof::sameBytes("ab", "abc"));
    QVERIFY(ReconnectProof::sameBytes("abc", "abc"));
}

QTEST_GUILESS_MAIN(TestReconnectProof)
#include "tst_reconnectproof.moc"
