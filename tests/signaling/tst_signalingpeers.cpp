// Two computers, each a signaling manager in its own process, signed in to one stand-in server:
// requests, answers, exchange data and close requests reach the right side; busy and unknown
// partners; code renewal and look-up; sign-in again after network and account sign-outs and
// after the server went away.

#include "testsupport.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace testsupport;

namespace {

class Peer {
public:
    Peer(const QString& uid, const QString& name)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(RA_SIGNALING_PEER_BIN), {uid, name});
        m_process.waitForStarted(10000);
    }
    ~Peer()
    {
        command(QStringLiteral("quit"));
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(2000);
    }

    void command(const QString& line)
    {
        m_process.write(line.toUtf8() + '\n');
        m_process.waitForBytesWritten(5000);
    }

    // The first unread line starting with `prefix`; lines before it are skipped.
    QString waitFor(const QString& prefix, int timeoutMs = 10000)
    {
        QElapsedTimer t;
        t.start();
        for (;;) {
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
                m_seen.append(line);
                if (line.startsWith(prefix))
                    return line;
            }
            if (t.elapsed() > timeoutMs || m_process.state() != QProcess::Running)
                return {};
            m_process.waitForReadyRead(100);
        }
    }

    // No line starting with `prefix` arrives within `ms`.
    bool quietFor(const QString& prefix, int ms) { return waitFor(prefix, ms).isEmpty(); }

    QString code;

private:
    QProcess m_process;
    QStringList m_seen;
};

QString envelope(const QJsonObject& data, int signal = 3)
{
    QJsonObject e;
    e.insert(QStringLiteral("signal"), signal);
    e.insert(QStringLiteral("data"), data);
    return QString::fromUtf8(QJsonDocument(e).toJson(QJsonDocument::Compact));
}

QJsonObject messageJson(const QString& line)
{
    return QJsonDocument::fromJson(line.section(QLatin1Char(' '), 2).toUtf8()).object();
}

bool isCode(const QString& s)
{
    return s.size() == 10 && s.toULongLong() >= 1000000000ULL;
}

} // namespace

class TestSignalingPeers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void requestAnswerExchangeClose();
    void busyAndUnknownPartner();
    void renewalAndLastCode();
    void signInAgainAfterNetworkAndAccount();
    void manyComputersAtOnce();
    void signInAgainAfterServerRestart();

private:
    bool signIn(Peer& p);

    std::unique_ptr<TestPki> m_pki;
    std::unique_ptr<StandInServer> m_server;
    std::unique_ptr<Peer> m_a;
    std::unique_ptr<Peer> m_b;
};

bool TestSignalingPeers::signIn(Peer& p)
{
    p.command(QStringLiteral("login"));
    const QString line = p.waitFor(QStringLiteral("loggedin "));
    p.code = line.section(QLatin1Char(' '), 1, 1);
    return isCode(p.code);
}

void TestSignalingPeers::initTestCase()
{
    m_pki = std::make_unique<TestPki>();
    QVERIFY(m_pki->ok());
    m_server = std::make_unique<StandInServer>(*m_pki);
    QVERIFY2(m_server->start(), qPrintable(m_server->output()));
    qputenv("RA_SIGNALING_HOST", "127.0.0.1");
    qputenv("RA_SIGNALING_PORT", QByteArray::number(m_server->port()));
    qputenv("RA_SIGNALING_CA_FILE", m_pki->path(QStringLiteral("ca.pem")).toLocal8Bit());
    m_a = std::make_unique<Peer>(QStringLiteral("1001"), QStringLiteral("alice"));
    m_b = std::make_unique<Peer>(QStringLiteral("1002"), QStringLiteral("bob"));
    QVERIFY(!m_a->waitFor(QStringLiteral("ready")).isEmpty());
    QVERIFY(!m_b->waitFor(QStringLiteral("ready")).isEmpty());
    QVERIFY(signIn(*m_a));
    QVERIFY(signIn(*m_b));
    QVERIFY(m_a->code != m_b->code);
}

void TestSignalingPeers::cleanupTestCase()
{
    m_a.reset();
    m_b.reset();
    m_server.reset();
}

void TestSignalingPeers::requestAnswerExchangeClose()
{
    Peer& a = *m_a;
    Peer& b = *m_b;
    QJsonObject request{{"msg", 0}, {"msgtype", 0}, {"username", b.code}, {"password", ""}, {"version", "1.1.0"},
                        {"connectionID", "Alice Ä"}};
    a.command(QStringLiteral("send %1 %2").arg(b.code, envelope(request)));
    QCOMPARE(b.waitFor(QStringLiteral("begin ")), QStringLiteral("begin %1 2").arg(a.code));
    const QString arrived = b.waitFor(QStringLiteral("message "));
    QCOMPARE(arrived.section(QLatin1Char(' '), 1, 1), a.code);
    QJsonObject expected = request;
    expected.insert(QStringLiteral("bySignaling"), true);
    QCOMPARE(messageJson(arrived), expected);

    QJsonObject answer = request;
    answer.insert(QStringLiteral("msgtype"), 1);
    answer.insert(QStringLiteral("ack"), 4);
    b.command(QStringLiteral("send %1 %2").arg(a.code, envelope(answer)));
    const QString answered = a.waitFor(QStringLiteral("message "));
    QCOMPARE(answered.section(QLatin1Char(' '), 1, 1), b.code);
    QCOMPARE(messageJson(answered), answer);

    const QJsonObject offer{{"msg", 2}, {"msgtype", 2}, {"type", "offer"}, {"sdp", "v=0\r\no=- 1 2 IN IP4 127.0.0.1"}};
    a.command(QStringLiteral("send %1 %2").arg(b.code, envelope(offer)));
    const QString gotOffer = b.waitFor(QStringLiteral("message "));
    QCOMPARE(gotOffer.section(QLatin1Char(' '), 1, 1), a.code);
    QCOMPARE(messageJson(gotOffer), offer);
    const QJsonObject candidate{{"msg", 2}, {"msgtype", 2}, {"candidate", "candidate:1 1 udp 1 127.0.0.1 5000 typ host"}};
    b.command(QStringLiteral("send %1 %2").arg(a.code, envelope(candidate)));
    QCOMPARE(messageJson(a.waitFor(QStringLiteral("message "))), candidate);

    const QJsonObject close{{"msg", 6}, {"ack", 0}, {"msgtype", 4}, {"activecancel", true}};
    a.command(QStringLiteral("send %1 %2").arg(b.code, envelope(close, 1)));
    const QString closed = b.waitFor(QStringLiteral("message "));
    QCOMPARE(closed.section(QLatin1Char(' '), 1, 1), a.code);
    QCOMPARE(messageJson(closed), close);
    a.command(QStringLiteral("closeexit"));
    b.command(QStringLiteral("closeexit"));
}

void TestSignalingPeers::busyAndUnknownPartner()
{
    Peer& a = *m_a;
    Peer& b = *m_b;
    const QJsonObject request{{"msg", 0}, {"msgtype", 0}, {"username", b.code}, {"password", ""}};
    b.command(QStringLiteral("busy 1"));
    QCOMPARE(b.waitFor(QStringLiteral("busy ")), QStringLiteral("busy 1"));
    a.command(QStringLiteral("send %1 %2").arg(b.code, envelope(request)));
    QVERIFY(!a.waitFor(QStringLiteral("peerbusy")).isEmpty());
    QVERIFY(b.quietFor(QStringLiteral("begin "), 500));
    a.command(QStringLiteral("closeexit"));
    b.command(QStringLiteral("busy 0"));
    QCOMPARE(b.waitFor(QStringLiteral("busy ")), QStringLiteral("busy 0"));

    // A refusal by the user ends the session on the refusing side too.
    a.command(QStringLiteral("send %1 %2").arg(b.code, envelope(request)));
    QVERIFY(!b.waitFor(QStringLiteral("begin ")).isEmpty());
    QJsonObject refusal = request;
    refusal.insert(QStringLiteral("msgtype"), 1);
    refusal.insert(QStringLiteral("ack"), 3);
    refusal.insert(QStringLiteral("state"), 3);
    b.command(QStringLiteral("send %1 %2").arg(a.code, envelope(refusal)));
    QCOMPARE(b.waitFor(QStringLiteral("ended ")), QStringLiteral("ended 2"));
    QCOMPARE(messageJson(a.waitFor(QStringLiteral("message "))), refusal);
    a.command(QStringLiteral("closeexit"));
    b.command(QStringLiteral("closeexit"));

    QJsonObject nobody = request;
    nobody.insert(QStringLiteral("username"), QStringLiteral("9999999999"));
    a.command(QStringLiteral("send 9999999999 %1").arg(envelope(nobody)));
    QCOMPARE(a.waitFor(QStringLiteral("failure ")), QStringLiteral("failure 7"));
    a.command(QStringLiteral("closeexit"));
}

void TestSignalingPeers::renewalAndLastCode()
{
    Peer& a = *m_a;
    Peer& b = *m_b;
    // A's last partner is B (the requests above).
    a.command(QStringLiteral("lastid"));
    QCOMPARE(a.waitFor(QStringLiteral("lastid ")), QStringLiteral("lastid ") + b.code);
    b.command(QStringLiteral("updateid"));
    const QString renewed = b.waitFor(QStringLiteral("updateid ")).section(QLatin1Char(' '), 1, 1);
    QVERIFY(isCode(renewed));
    QVERIFY(renewed != b.code);
    b.code = renewed;
    a.command(QStringLiteral("lastid"));
    QCOMPARE(a.waitFor(QStringLiteral("lastid ")), QStringLiteral("lastid ") + renewed);
    // The renewed code is B's own in later requests: A reaches B by it, and B answers from it.
    const QJsonObject request{{"msg", 0}, {"msgtype", 0}, {"username", renewed}, {"password", ""}};
    a.command(QStringLiteral("send %1 %2").arg(renewed, envelope(request)));
    QCOMPARE(b.waitFor(QStringLiteral("begin ")), QStringLiteral("begin %1 2").arg(a.code));
    QJsonObject answer = request;
    answer.insert(QStringLiteral("msgtype"), 1);
    answer.insert(QStringLiteral("ack"), 4);
    b.command(QStringLiteral("send %1 %2").arg(a.code, envelope(answer)));
    QCOMPARE(a.waitFor(QStringLiteral("message ")).section(QLatin1Char(' '), 1, 1), renewed);
    a.command(QStringLiteral("closeexit"));
    b.command(QStringLiteral("closeexit"));
}

void TestSignalingPeers::signInAgainAfterNetworkAndAccount()
{
    Peer& a = *m_a;
    a.command(QStringLiteral("net 1"));
    QVERIFY(!a.waitFor(QStringLiteral("lost")).isEmpty());
    QCOMPARE(a.waitFor(QStringLiteral("net ")), QStringLiteral("net 1 connected=1"));
    QVERIFY(a.quietFor(QStringLiteral("loggedin "), 1500));
    a.command(QStringLiteral("net 2"));
    const QString again = a.waitFor(QStringLiteral("loggedin "));
    QCOMPARE(again.section(QLatin1Char(' '), 1, 1), a.code);

    // An account sign-out signs out of the service and forgets the partner; the next account
    // sign-in signs in again on the socket that stayed open.
    a.command(QStringLiteral("send %1 %2").arg(m_b->code, envelope(QJsonObject{{"msg", 9}}, 4)));
    a.command(QStringLiteral("logout"));
    QCOMPARE(a.waitFor(QStringLiteral("haspeer ")), QStringLiteral("haspeer 0"));
    QVERIFY(a.quietFor(QStringLiteral("loggedin "), 500));
    QVERIFY(signIn(a));
}

void TestSignalingPeers::manyComputersAtOnce()
{
    std::vector<std::unique_ptr<Peer>> peers;
    for (int i = 0; i < 12; ++i)
        peers.push_back(std::make_unique<Peer>(QString::number(2000 + i), QStringLiteral("user%1").arg(i)));
    QSet<QString> codes;
    for (auto& p : peers)
        p->command(QStringLiteral("login"));
    for (auto& p : peers) {
        const QString code = p->waitFor(QStringLiteral("loggedin "), 20000).section(QLatin1Char(' '), 1, 1);
        QVERIFY(isCode(code));
        codes.insert(code);
    }
    QCOMPARE(codes.size(), int(peers.size()));
}

void TestSignalingPeers::signInAgainAfterServerRestart()
{
    Peer& b = *m_b;
    const quint16 port = m_server->port();
    m_server->stop();
    QVERIFY(!b.waitFor(QStringLiteral("lost")).isEmpty());
    QElapsedTimer sinceLoss;
    sinceLoss.start();
    QVERIFY(m_server->start(port));
    const QString line = b.waitFor(QStringLiteral("loggedin "), 20000);
    const qint64 ms = sinceLoss.elapsed();
    QVERIFY(!line.isEmpty());
    // 10 s timer, then at most one tick of the worker's 1 s open check and the handshake.
    QVERIFY2(ms >= 9500 && ms <= 13000, qPrintable(QString::number(ms)));
}

QTEST_GUILESS_MAIN(TestSignalingPeers)
#include "tst_signalingpeers.moc"
