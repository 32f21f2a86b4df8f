// The home page on its own, over the stand-in desktop services on private buses and the stand-in
// signaling server: the agreement gate, the pages, the own addresses and code, and the connect
// box's table of inputs. Typed and clicked with QTest on the real widgets.

#include "common/errortip.h"
#include "common/lineeditwidget.h"
#include "common/settings.h"
#include "dbusConnect/loginaccountstatus.h"
#include "dbusConnect/nimbraaccount.h"
#include "fakedesktopservices.h"
#include "gui/agreementtext.h"
#include "gui/connectionwidget.h"
#include "gui/useragreementwidget.h"
#include "quor/dapplication.h"
#include "quor/dbuttonbox.h"
#include "quor/dcombobox.h"
#include "quor/diconbutton.h"
#include "quor/dlabel.h"
#include "quor/dlineedit.h"
#include "service/signalingservicemanager.h"
#include "signaling/testsupport.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include <memory>

using Quor::Widget::DLabel;
using testsupport::waitUntil;

namespace {
// The number a countdown text shows, or -1. A loaded machine can pass one second's text by, so
// the tests wait for the count to move rather than for one exact text.
int countIn(const QString& text, const QString& pattern)
{
    const QRegularExpressionMatch m = QRegularExpression(pattern).match(text);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}
} // namespace

namespace {

const QString kNetworkService = QStringLiteral("org.nimbra.orlet.Network1");

QVariantMap signedInUser()
{
    return {{"IsLoggedIn", true}, {"Username", "tester"}, {"Nickname", "Tester"}, {"UserID", "123456789"},
            {"ProfileImage", ""}};
}

// The network service's answer for active connections with these addresses.
QString connections(const QStringList& addresses)
{
    QStringList items;
    for (int i = 0; i < addresses.size(); ++i)
        items << QStringLiteral(R"({"ConnectionName":"c%1","IPv4":{"Addresses":[{"Address":"%2","Prefix":24}]}})")
                     .arg(i)
                     .arg(addresses[i]);
    return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
}

void acceptAgreement()
{
    Settings::instance()->setSettings(QStringLiteral("ConnectionMode/agreement"), true);
    Settings::instance()->setSettings(
        QStringLiteral("ConnectionMode/agreementDate"),
        LoginAccountStatus::instance().getFileMd5(QString::fromLatin1(AgreementText::kDigestSource)));
}

QString alertText()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* tip = qobject_cast<ErrorTip*>(top); tip && tip->isVisible())
            return tip->findChild<QLabel*>()->text();
    return {};
}

QString savePicture(QWidget* widget, const QString& name)
{
    const QString dir = qEnvironmentVariable("RA_BUILD_DIR", QDir::tempPath()) + "/test-artifacts/home";
    QDir().mkpath(dir);
    const QString path = dir + "/" + name + ".png";
    QTest::qWait(100);
    widget->grab().save(path);
    return path;
}

} // namespace

class TestConnectionWidget : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void agreementGate_data();
    void agreementGate();
    void disabledPageLinksToSettings();
    void ownAddresses();
    void codeArea();
    void connectBox_data();
    void connectBox();
    void cancelAndTimeOut();
    void historyReconnectNamesItsPartner();
    void pictures();

private:
    std::unique_ptr<ConnectionWidget> makePage();
    template <typename T> T* child(const char* name) { return m_page->findChild<T*>(QLatin1String(name)); }
    void setSignedIn(bool signedIn);
    void type(const QString& text);

    std::unique_ptr<testsupport::TestPki> m_pki;
    std::unique_ptr<testsupport::StandInServer> m_server;
    FakeDesktopServices m_fake;
    std::unique_ptr<ConnectionWidget> m_page;
};

void TestConnectionWidget::initTestCase()
{
    m_pki = std::make_unique<testsupport::TestPki>();
    QVERIFY(m_pki->ok());
    m_server = std::make_unique<testsupport::StandInServer>(*m_pki);
    QVERIFY2(m_server->start(), qPrintable(m_server->output()));
    qputenv("RA_SIGNALING_HOST", "127.0.0.1");
    qputenv("RA_SIGNALING_PORT", QByteArray::number(m_server->port()));
    qputenv("RA_SIGNALING_CA_FILE", m_pki->path(QStringLiteral("ca.pem")).toLocal8Bit());
    QVERIFY(m_fake.start());
    Settings::instance()->doInitialSetup();
}

void TestConnectionWidget::cleanupTestCase()
{
    m_page.reset();
    m_fake.stop();
    m_server.reset();
}

std::unique_ptr<ConnectionWidget> TestConnectionWidget::makePage()
{
    auto page = std::make_unique<ConnectionWidget>();
    page->show();
    (void)QTest::qWaitForWindowExposed(page.get());
    return page;
}

void TestConnectionWidget::setSignedIn(bool signedIn)
{
    m_fake.setUserInfo(signedIn ? signedInUser() : QVariantMap{{"IsLoggedIn", false}});
    QVERIFY(waitUntil([&] { return NimbraAccount::instance().isLoggedIn == signedIn; }, 10000));
}

void TestConnectionWidget::type(const QString& text)
{
    QLineEdit* edit = child<LineEditWidget>("connectInput")->lineEdit()->lineEdit();
    edit->clear();
    QTest::keyClicks(edit, text);
}

void TestConnectionWidget::agreementGate_data()
{
    QTest::addColumn<QVariant>("accepted");
    QTest::addColumn<bool>("digestMatches");
    QTest::addColumn<bool>("agreementShown");
    QTest::addColumn<bool>("updateFlag");
    QTest::newRow("missing") << QVariant() << true << true << false;
    QTest::newRow("True") << QVariant(QStringLiteral("True")) << true << true << false;
    QTest::newRow("digest mismatch") << QVariant(true) << false << true << true;
    QTest::newRow("match") << QVariant(true) << true << false << false;
}

void TestConnectionWidget::agreementGate()
{
    QFETCH(QVariant, accepted);
    QFETCH(bool, digestMatches);
    QFETCH(bool, agreementShown);
    QFETCH(bool, updateFlag);
    acceptAgreement();
    Settings::instance()->setSettings(QStringLiteral("ConnectionMode/agreement"), accepted);
    if (!digestMatches)
        Settings::instance()->setSettings(QStringLiteral("ConnectionMode/agreementDate"), QByteArray("b2xkIGRpZ2VzdA=="));
    LoginAccountStatus::instance().setAgreementUpdate(false);

    m_page = makePage();
    auto* agreement = m_page->findChild<UserAgreementWidget*>();
    QCOMPARE(agreement != nullptr && agreement->isVisible(), agreementShown);
    QCOMPARE(LoginAccountStatus::instance().getAgreementUpdate(), updateFlag);
    if (!agreementShown) {
        QVERIFY(child<QWidget>("getHelpPage")->isVisible());
        return;
    }
    // Accepting it shows the Get Help page.
    QTest::mouseClick(agreement->readCheckBox(), Qt::LeftButton, {}, QPoint(5, agreement->readCheckBox()->height() / 2));
    QVERIFY(agreement->confirmButton()->isEnabled());
    QTest::mouseClick(agreement->confirmButton(), Qt::LeftButton);
    QTRY_VERIFY(!agreement->isVisible());
    QVERIFY(child<QWidget>("getHelpPage")->isVisible());
    QVERIFY(child<QAbstractButton>("getHelpButton")->isChecked());
}

void TestConnectionWidget::disabledPageLinksToSettings()
{
    acceptAgreement();
    Settings::instance()->setSettings(QStringLiteral("Security/connection"), true);
    m_page = makePage();
    QVERIFY(child<QWidget>("disabledPage")->isVisible());
    QVERIFY(!child<QWidget>("helpSwitch")->isVisible());
    QCOMPARE(child<DLabel>("disabledText")->text(), QStringLiteral("Remote assistance is disabled."));
    QSignalSpy settingsAsked(m_page.get(), &ConnectionWidget::sendShowSettingWindow);
    Q_EMIT child<DLabel>("enableTipLabel")->linkActivated(QStringLiteral("Basic"));
    QCOMPARE(settingsAsked.count(), 1);

    // Switched back on: Get Help.
    Settings::instance()->setSettings(QStringLiteral("Security/connection"), false);
    m_page->updateRemoteSwitch(false);
    QVERIFY(child<QWidget>("getHelpPage")->isVisible());
    QVERIFY(child<QWidget>("helpSwitch")->isVisible());
}

void TestConnectionWidget::ownAddresses()
{
    acceptAgreement();
    QVERIFY(m_fake.setReply(kNetworkService, QStringLiteral("GetActiveConnectionInfo"), connections({"10.1.0.7"})));
    m_page = makePage();
    auto* label = child<DLabel>("ipLabel");
    auto* combo = child<Quor::Widget::DComboBox>("ipComboBox");
    QVERIFY(label->isVisible());
    QVERIFY(!combo->isVisible());
    QCOMPARE(label->text(), QStringLiteral("10.1.0.7"));
    QVERIFY(m_page->localIpList().contains(QStringLiteral("10.1.0.7")));
    QTest::mouseClick(child<QAbstractButton>("ipCopyButton"), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("10.1.0.7"));

    // Three addresses make a combo box; three others, read at the next refresh, replace them.
    const QStringList first{"10.1.0.7", "10.2.0.7", "10.3.0.7"};
    const QStringList second{"10.1.0.7", "10.2.0.8", "10.3.0.9"};
    QVERIFY(m_fake.setReply(kNetworkService, QStringLiteral("GetActiveConnectionInfo"), connections(first)));
    m_page = makePage();
    combo = child<Quor::Widget::DComboBox>("ipComboBox");
    QVERIFY(combo->isVisible());
    auto items = [&] {
        QStringList list;
        for (int i = 0; i < combo->count(); ++i)
            list << combo->itemText(i);
        return list;
    };
    QCOMPARE(items(), first);
    QVERIFY(m_fake.setReply(kNetworkService, QStringLiteral("GetActiveConnectionInfo"), connections(second)));
    QVERIFY(waitUntil([&] { return items() == second; }, 20000));
    combo->setCurrentIndex(2);
    QTest::mouseClick(child<QAbstractButton>("ipCopyButton"), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("10.3.0.9"));
    QVERIFY(m_page->localIpList().contains(QStringLiteral("10.3.0.9")));
    QVERIFY(!m_page->localIpList().contains(QStringLiteral("10.3.0.7")));
}

void TestConnectionWidget::codeArea()
{
    acceptAgreement();
    setSignedIn(false);
    m_page = makePage();
    auto* code = child<DLabel>("codeLabel");
    auto* tip = child<DLabel>("codeTipLabel");
    QVERIFY(tip->text().contains(QStringLiteral("Sign in Velmo ID")));
    QCOMPARE(code->text(), QStringLiteral("- - - -  - - - -  - -"));

    setSignedIn(true);
    const QRegularExpression grouped(QStringLiteral("^\\d{4} \\d{4} \\d{2}$"));
    QVERIFY2(waitUntil([&] { return grouped.match(code->text()).hasMatch(); }, 20000), qPrintable(tip->text()));
    QVERIFY2(tip->text() == QStringLiteral("Code expires in 10:00") || tip->text() == QStringLiteral("Code expires in 09:59"),
             qPrintable(tip->text()));
    // The countdown goes on: below its first second, still counting.
    const QString expires = QStringLiteral("^Code expires in 09:(\\d\\d)$");
    QVERIFY2(waitUntil([&] { const int s = countIn(tip->text(), expires); return s >= 0 && s <= 58; }, 5000),
             qPrintable(tip->text()));
    savePicture(m_page.get(), "code-shown");

    // The refresh asks the service for a new code.
    const QString before = code->text();
    QSignalSpy renewed(signaling::SignalingServiceManager::instance(), &signaling::SignalingServiceManager::updateIDFinishedToUI);
    m_page->onUpdateID();
    QVERIFY(renewed.wait(10000));
    QVERIFY(code->text() != before);
    QCOMPARE(tip->text(), QStringLiteral("Code expires in 10:00"));
    QCOMPARE(Settings::instance()->value(QStringLiteral("ConnectionMode/isforcedupdate")).toBool(), false);

    setSignedIn(false);
    QVERIFY(waitUntil([&] { return tip->text().contains(QStringLiteral("Sign in Velmo ID")); }, 5000));
    QCOMPARE(code->text(), QStringLiteral("- - - -  - - - -  - -"));
}

void TestConnectionWidget::connectBox_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("alert");      // the input's alert, or empty
    QTest::addColumn<QString>("status");     // the status line, or empty
    QTest::addColumn<QString>("caption");    // the button after the press
    QTest::addColumn<int>("requestType");    // type of the emitted request, -1 for none
    QTest::addColumn<bool>("inputEnabled");
    const QString wrong = QStringLiteral("It is wrong, please check and enter again");
    const QString busy = QStringLiteral("The computer is in remote session, please try later");
    QTest::newRow("LAN address") << "192.168.1.20" << false << "" << "Requesting connection..." << "Cancel (1s)" << 0 << false;
    QTest::newRow("empty") << "" << false << "Enter IP address or security code" << "" << "Connect" << -1 << true;
    QTest::newRow("1.2.3") << "1.2.3" << false << wrong << "" << "Connect" << -1 << true;
    QTest::newRow("abc") << "abc" << false << wrong << "" << "Connect" << -1 << true;
    QTest::newRow("11 digits") << "12345678901" << true << wrong << "" << "Connect" << -1 << true;
    QTest::newRow("::1") << "::1" << false << "Enter an IPv4 address" << "" << "Connect" << -1 << true;
    QTest::newRow("127.0.0.1") << "127.0.0.1" << false << "" << busy << "Connect" << -1 << true;
    QTest::newRow("0.0.0.0") << "0.0.0.0" << false << "" << busy << "Connect" << -1 << true;
    QTest::newRow("own address") << "10.1.0.7" << false << "" << busy << "Connect" << -1 << true;
    QTest::newRow("code signed in") << "1234567890" << true << "" << "Requesting connection..." << "Cancel (1s)" << 1 << false;
    QTest::newRow("code signed out") << "1234567890" << false << ""
                                     << "Sign in Velmo ID and then connect by security code" << "Sign In" << -1 << true;
}

void TestConnectionWidget::connectBox()
{
    QFETCH(QString, input);
    QFETCH(bool, signedIn);
    QFETCH(QString, alert);
    QFETCH(QString, status);
    QFETCH(QString, caption);
    QFETCH(int, requestType);
    QFETCH(bool, inputEnabled);
    acceptAgreement();
    QVERIFY(m_fake.setReply(kNetworkService, QStringLiteral("GetActiveConnectionInfo"), connections({"10.1.0.7"})));
    setSignedIn(false);
    m_page = makePage();
    if (signedIn) { // the code request needs a valid own code, issued at the sign-in
        setSignedIn(true);
        QVERIFY(waitUntil([&] { return m_page->remainingCodeTime() > 0; }, 20000));
    }
    QTest::mouseClick(child<QAbstractButton>("giveHelpButton"), Qt::LeftButton);
    QVERIFY(child<QWidget>("giveHelpPage")->isVisible());
    QSignalSpy requests(m_page.get(), &ConnectionWidget::requestConnection);
    type(input);
    auto* button = child<QPushButton>("connectButton");
    QTest::mouseClick(button, Qt::LeftButton);

    QCOMPARE(alertText(), alert);
    auto* statusLine = child<DLabel>("statusLabel");
    QCOMPARE(statusLine->isVisible() ? statusLine->text() : QString(), status);
    QCOMPARE(button->text(), caption);
    QCOMPARE(child<LineEditWidget>("connectInput")->isEnabled(), inputEnabled);
    QCOMPARE(requests.count(), requestType < 0 ? 0 : 1);
    if (requestType >= 0) {
        const auto record = requests.first().first().value<ConnectionRecord>();
        QCOMPARE(record.type, requestType);
        QVERIFY(record.userInitiated);
        if (requestType == 0) {
            QCOMPARE(record.connectionID, input);
        } else {
            QCOMPARE(record.name, input);
            QCOMPARE(record.connectionID, QStringLiteral("Tester"));
        }
        // Still pending, and the count went on from 1.
        const QString pending = QStringLiteral("^Cancel \\((\\d+)s\\)$");
        QVERIFY2(waitUntil([&] { return countIn(button->text(), pending) >= 2; }, 3000), qPrintable(button->text()));
        savePicture(m_page.get(), QStringLiteral("pending-%1").arg(QTest::currentDataTag()).replace(' ', '-'));
    }
}

void TestConnectionWidget::cancelAndTimeOut()
{
    acceptAgreement();
    setSignedIn(false);
    m_page = makePage();
    QTest::mouseClick(child<QAbstractButton>("giveHelpButton"), Qt::LeftButton);
    auto* button = child<QPushButton>("connectButton");
    auto* statusLine = child<DLabel>("statusLabel");
    QSignalSpy cancels(m_page.get(), &ConnectionWidget::CliclkcancelButton);
    type(QStringLiteral("192.168.1.20"));

    // The user's own cancel: "Reconnect", no offline text.
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(button->text().startsWith(QStringLiteral("Cancel (")));
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(cancels.count(), 1);
    QVERIFY(!m_page->isRequestTimeout());
    QCOMPARE(button->text(), QStringLiteral("Reconnect"));
    QVERIFY(!statusLine->isVisible());
    QVERIFY(child<LineEditWidget>("connectInput")->isEnabled());

    // No answer: 60 stays for two ticks, the tick after abandons the request as timed out. The
    // test's tick runs the same countdown faster.
    ConnectionWidget::setCountdownTickMs(20);
    QStringList captions;
    connect(&*m_page, &ConnectionWidget::CliclkcancelButton, this, [&] { captions << button->text(); });
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(waitUntil([&] { return cancels.count() == 2; }, 30000));
    ConnectionWidget::setCountdownTickMs(0);
    QVERIFY(m_page->isRequestTimeout());
    QCOMPARE(captions, QStringList{QStringLiteral("Cancel (60s)")});
    QCOMPARE(button->text(), QStringLiteral("Reconnect"));
    QVERIFY(statusLine->isVisible());
    QCOMPARE(statusLine->text(), QStringLiteral("Connection failed: the remote computer does not exist or is offline"));
}

// A reconnect from a history row after another address was typed: its request, its failure
// record and the next Reconnect are the row's partner's.
void TestConnectionWidget::historyReconnectNamesItsPartner()
{
    acceptAgreement();
    setSignedIn(false);
    m_page = makePage();
    QTest::mouseClick(child<QAbstractButton>("giveHelpButton"), Qt::LeftButton);
    auto* button = child<QPushButton>("connectButton");
    type(QStringLiteral("192.168.1.20"));
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);  // cancelled

    QSignalSpy requests(m_page.get(), &ConnectionWidget::requestConnection);
    QSignalSpy failures(m_page.get(), &ConnectionWidget::signalsendofflineOrNoexist);
    ConnectionRecord row;
    row.type = 0;
    row.connectionID = QStringLiteral("10.9.9.9");
    m_page->reconnectFromRecord(row);
    QCOMPARE(requests.count(), 1);
    QCOMPARE(requests.at(0).at(0).value<ConnectionRecord>().connectionID, QStringLiteral("10.9.9.9"));
    m_page->connectErrorTips(QStringLiteral("Connection failed: the remote computer does not exist or is offline"));
    QCOMPARE(failures.count(), 1);
    QCOMPARE(failures.at(0).at(1).value<ConnectionRecord>().connectionID, QStringLiteral("10.9.9.9"));
    QCOMPARE(m_page->lastIp(), QStringLiteral("10.9.9.9"));
}

// Both pages in both themes, for a look (build/test-artifacts/home/).
void TestConnectionWidget::pictures()
{
    using Quor::Gui::DGuiApplicationHelper;
    acceptAgreement();
    QVERIFY(m_fake.setReply(kNetworkService, QStringLiteral("GetActiveConnectionInfo"), connections({"10.1.0.7", "10.2.0.7"})));
    setSignedIn(false);
    m_page = makePage();
    setSignedIn(true);
    QVERIFY(waitUntil([&] { return m_page->remainingCodeTime() > 0; }, 20000));
    for (auto theme : {DGuiApplicationHelper::LightType, DGuiApplicationHelper::DarkType}) {
        DGuiApplicationHelper::instance()->setPaletteType(theme);
        const QString suffix = theme == DGuiApplicationHelper::DarkType ? "dark" : "light";
        QTest::mouseClick(child<QAbstractButton>("getHelpButton"), Qt::LeftButton);
        savePicture(m_page.get(), "get-help-" + suffix);
        QTest::mouseClick(child<QAbstractButton>("giveHelpButton"), Qt::LeftButton);
        savePicture(m_page.get(), "give-help-" + suffix);
    }
    DGuiApplicationHelper::instance()->setPaletteType(DGuiApplicationHelper::UnknownType);
}

int main(int argc, char** argv)
{
    Quor::Widget::DApplication app(argc, argv);
    TestConnectionWidget test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_connectionwidget.moc"
