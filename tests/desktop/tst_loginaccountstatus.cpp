#include "dbusConnect/loginaccountstatus.h"
#include "fakedesktopservices.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

class TestLoginAccountStatus : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void ipv4Validator_data();
    void ipv4Validator();
    void screenCount_data();
    void screenCount();
    void plainFields();
    void fileMd5();
    void networkStateWithoutNetworkManager();
    void initialNetworkState();
    void networkStateChanges_data();
    void networkStateChanges();
    void avatarDownload();
};

void TestLoginAccountStatus::ipv4Validator_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << "192.168.1.1" << true;
    QTest::newRow("zeros") << "0.0.0.0" << true;
    QTest::newRow("top") << "255.255.255.255" << true;
    QTest::newRow("one leading zero") << "01.02.03.04" << true;
    QTest::newRow("final line feed") << "10.0.0.1\n" << true;
    QTest::newRow("part above 255") << "256.1.1.1" << false;
    QTest::newRow("three digits with zero") << "010.1.1.1" << false;
    QTest::newRow("three parts") << "1.2.3" << false;
    QTest::newRow("five parts") << "1.2.3.4.5" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("leading blank") << " 1.2.3.4" << false;
    QTest::newRow("trailing blank") << "1.2.3.4 " << false;
    QTest::newRow("host name") << "example.org" << false;
    QTest::newRow("empty part") << "1..3.4" << false;
    QTest::newRow("sign") << "+1.2.3.4" << false;
    QTest::newRow("non-ascii digit") << QString::fromUtf8("1.2.3.\u0664") << false;
}

void TestLoginAccountStatus::ipv4Validator()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    LoginAccountStatus status;
    QCOMPARE(status.getIp4Address(text), valid);
}

void TestLoginAccountStatus::screenCount_data()
{
    QTest::addColumn<QList<QRect>>("rects");
    QTest::addColumn<int>("count");
    const QRect a(0, 0, 1920, 1080), b(1920, 0, 1280, 1024), c(0, 1080, 800, 600);
    QTest::newRow("empty") << QList<QRect>{} << 1;
    QTest::newRow("one") << QList<QRect>{a} << 1;
    QTest::newRow("mirrored") << QList<QRect>{a, QRect(0, 0, 1280, 1024)} << 1;
    QTest::newRow("three, first two mirrored") << QList<QRect>{a, QRect(0, 0, 800, 600), b} << 1;
    QTest::newRow("side by side") << QList<QRect>{a, b} << 2;
    QTest::newRow("three") << QList<QRect>{a, b, c} << 3;
}

void TestLoginAccountStatus::screenCount()
{
    QFETCH(QList<QRect>, rects);
    QFETCH(int, count);
    LoginAccountStatus status;
    status.screenRects() = rects;
    QCOMPARE(status.getScreenCount(), count);
}

void TestLoginAccountStatus::plainFields()
{
    LoginAccountStatus status;
    status.setScreenRects({QRect(0, 0, 10, 10), QRect(10, 0, 10, 10)});
    QCOMPARE(status.getScreenRect(1), QRect(10, 0, 10, 10));
    for (int bad : {-1, 2}) {
        const QRect r = status.getScreenRect(bad);
        QVERIFY(r.isNull());
        QCOMPARE(r, QRect(QPoint(0, 0), QPoint(-1, -1)));
    }

    QCOMPARE(status.getScreenIndex(), -1);
    QCOMPARE(status.getSelectScreenRequest(), 0);  // -1 is replaced by 0, and 0 is kept
    status.setSelectScreenRequest(-2);
    QCOMPARE(status.getSelectScreenRequest(), -2);

    QVERIFY(!status.getRequesting());
    status.setRequesting(5);
    QVERIFY(status.getRequesting());
    status.setRequesting(0);
    QVERIFY(!status.getRequesting());

    QCOMPARE(&LoginAccountStatus::instance(), &LoginAccountStatus::instance());
    QCOMPARE(int(LoginAccountStatus::GlobalConnect), 2);
}

void TestLoginAccountStatus::fileMd5()
{
    QTemporaryDir dir;
    LoginAccountStatus status;
    QFile empty(dir.filePath("empty"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    QCOMPARE(status.getFileMd5(empty.fileName()), QByteArray("1B2M2Y8AsgTpgAmY7PhCfg=="));

    QFile text(dir.filePath("text"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("abc");
    text.close();
    QCOMPARE(status.getFileMd5(text.fileName()), QByteArray("kAFQmDzST7DWlj99KOF/cg=="));

    QVERIFY(status.getFileMd5(dir.filePath("missing")).isEmpty());
}

void TestLoginAccountStatus::networkStateWithoutNetworkManager()
{
    QElapsedTimer clock;
    clock.start();
    LoginAccountStatus status;
    QCOMPARE(status.getLoginState(), int(Disconnect));
    // Before the bus library's reply time-out (25 s): nothing waited for the absent service.
    QVERIFY2(clock.elapsed() < 25000, qPrintable(QString::number(clock.elapsed())));
}

void TestLoginAccountStatus::initialNetworkState()
{
    FakeDesktopServices fake;
    QVERIFY(fake.start());
    {
        LoginAccountStatus status;  // the stand-in starts at 70
        QCOMPARE(status.getLoginState(), int(GlobalConnect));
    }
    QVERIFY(fake.setProperty("org.freedesktop.NetworkManager", "State", 60u));
    LoginAccountStatus status;
    QCOMPARE(status.getLoginState(), int(LocalConnect));
    QVERIFY(!fake.callsTo("Get", "org.freedesktop.NetworkManager").isEmpty());
}

void TestLoginAccountStatus::networkStateChanges_data()
{
    QTest::addColumn<uint>("raw");
    QTest::addColumn<int>("mapped");
    QTest::addColumn<bool>("signalled");
    QTest::newRow("70") << 70u << int(GlobalConnect) << true;
    for (uint v : {50u, 60u, 69u})
        QTest::addRow("%u", v) << v << int(LocalConnect) << true;
    for (uint v : {10u, 20u, 30u, 40u, 71u})
        QTest::addRow("%u", v) << v << int(Disconnect) << true;
    QTest::newRow("0") << 0u << int(Disconnect) << false;
}

void TestLoginAccountStatus::networkStateChanges()
{
    QFETCH(uint, raw);
    QFETCH(int, mapped);
    QFETCH(bool, signalled);
    FakeDesktopServices fake;
    QVERIFY(fake.start());
    fake.setProperty("org.freedesktop.NetworkManager", "State", raw == 70u ? 20u : 70u);
    LoginAccountStatus status;
    QSignalSpy spy(&status, &LoginAccountStatus::noticeNetWork);
    fake.setNetworkState(raw);
    QVERIFY(spy.wait(5000));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), signalled);
    QCOMPARE(status.getLoginState(), mapped);
}

// Serves one fixed body for every request, on 127.0.0.1.
class OneFileServer : public QTcpServer
{
public:
    QByteArray body;
    explicit OneFileServer(QByteArray b) : body(std::move(b))
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    if (!s->readAll().contains("\r\n\r\n"))
                        return;
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n"
                             "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    s->disconnectFromHost();
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
};

void TestLoginAccountStatus::avatarDownload()
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");

    OneFileServer server(png);
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const QString url = QStringLiteral("http://127.0.0.1:%1/avatar").arg(server.serverPort());
    LoginAccountStatus status;
    QSignalSpy spy(&status, &LoginAccountStatus::avatarPixmap);
    status.requestAvatar(url);
    QVERIFY(spy.wait(5000));
    QCOMPARE(spy.at(0).at(0).value<QPixmap>().size(), QSize(8, 6));

    server.body = "not a picture";
    QTest::ignoreMessage(QtWarningMsg, "Failed to load avatar from received data");
    status.requestAvatar(url);
    QVERIFY(!spy.wait(1500));

    server.close();  // connection refused: silent
    status.requestAvatar(url);
    QVERIFY(!spy.wait(1000));
    QCOMPARE(spy.count(), 1);
}

QTEST_MAIN(TestLoginAccountStatus)
#include "tst_loginaccountstatus.moc"
