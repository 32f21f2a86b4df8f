// The signaling manager with the desktop's own session objects, against the stand-in desktop
// services on private buses and the stand-in signaling server: the account's sign-in and
// sign-out and the network state drive the sign-in to the signaling service.

#include "dbusConnect/loginaccountstatus.h"
#include "fakedesktopservices.h"
#include "service/signalingservicemanager.h"
#include "testsupport.h"

#include <QSignalSpy>
#include <QTest>

using namespace signaling;
using namespace testsupport;

namespace {

const QString kNetworkManager = QStringLiteral("org.freedesktop.NetworkManager");

QVariantMap user(bool signedIn)
{
    if (!signedIn)
        return {{"IsLoggedIn", false}};
    return {{"IsLoggedIn", true}, {"Username", "tester"}, {"Nickname", "Tester"}, {"UserID", "4711"},
            {"ProfileImage", ""}};
}

} // namespace

class TestSignalingDesktop : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void accountAndNetworkDriveTheSignIn();

private:
    std::unique_ptr<TestPki> m_pki;
    std::unique_ptr<StandInServer> m_server;
    FakeDesktopServices m_fake;
};

void TestSignalingDesktop::initTestCase()
{
    qRegisterMetaType<LoginResponseData>();
    m_pki = std::make_unique<TestPki>();
    QVERIFY(m_pki->ok());
    m_server = std::make_unique<StandInServer>(*m_pki);
    QVERIFY2(m_server->start(), qPrintable(m_server->output()));
    qputenv("RA_SIGNALING_HOST", "127.0.0.1");
    qputenv("RA_SIGNALING_PORT", QByteArray::number(m_server->port()));
    qputenv("RA_SIGNALING_CA_FILE", m_pki->path(QStringLiteral("ca.pem")).toLocal8Bit());
    QVERIFY(m_fake.start());
    QVERIFY(m_fake.setProperty(kNetworkManager, QStringLiteral("State"), 70u));
}

void TestSignalingDesktop::cleanupTestCase()
{
    m_fake.stop();
    m_server.reset();
}

void TestSignalingDesktop::accountAndNetworkDriveTheSignIn()
{
    SignalingServiceManager* manager = SignalingServiceManager::instance();
    QSignalSpy signedIn(manager, &SignalingServiceManager::loginFinished);
    QSignalSpy lost(manager, &SignalingServiceManager::disConnectedServerNotityUI);

    m_fake.setUserInfo(user(true));
    QVERIFY(signedIn.wait(10000));
    QVERIFY(manager->isConnected());
    QVERIFY(!manager->getLoginResponseData().localIdentifier.isEmpty());

    // The network drops to local connectivity while the socket stays up: signed out, and signed in
    // again once the network is fully back.
    m_fake.setNetworkState(50);
    QVERIFY(waitUntil([] { return LoginAccountStatus::instance().getLoginState() == LocalConnect; }, 5000));
    manager->checkNetworkState();
    QCOMPARE(lost.count(), 1);
    QVERIFY(manager->isConnected());
    m_fake.setNetworkState(70);
    QVERIFY(waitUntil([] { return LoginAccountStatus::instance().getLoginState() == GlobalConnect; }, 5000));
    manager->checkNetworkState();
    QVERIFY(waitUntil([&] { return signedIn.count() == 2; }, 10000));

    // The account signs out: the partner is forgotten; its next sign-in signs in again.
    manager->sendMessageToPeer(QStringLiteral("1234567890"), QStringLiteral(R"({"signal":4})"));
    QVERIFY(manager->hasPeer());
    m_fake.setUserInfo(user(false));
    QVERIFY(waitUntil([&] { return !manager->hasPeer(); }, 5000));
    m_fake.setUserInfo(user(true));
    QVERIFY(waitUntil([&] { return signedIn.count() == 3; }, 10000));
    QCOMPARE(lost.count(), 1);
}

QTEST_GUILESS_MAIN(TestSignalingDesktop)
#include "tst_signalingdesktop.moc"
