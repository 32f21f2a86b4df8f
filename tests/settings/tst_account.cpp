// The account button against the stand-in account service: signed out, signing in, signed in
// with name and round picture, the sign-out question, signed out again; and the sign-in prompt.
#include "common/commondata.h"
#include "dbusConnect/loginaccountstatus.h"
#include "dbusConnect/nimbraaccount.h"
#include "fakedesktopservices.h"
#include "gui/userloginwidget.h"
#include "gui/usertitlebar.h"
#include "quor/dapplication.h"
#include "quor/ddialog.h"
#include "quor/dfontsizemanager.h"
#include "quor/dlabel.h"
#include "quor/dsuggestbutton.h"
#include "service/signalingservicemanager.h"
#include "settingstestutil.h"

#include <QBuffer>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QTranslator>

using namespace Quor::Widget;

namespace {

const QString kAccount = QStringLiteral("com.nimbra.nimbraid");

QVariantMap user(const QString& name, const QString& avatar)
{
    return {{"IsLoggedIn", true}, {"Username", name}, {"Nickname", name}, {"UserID", "7"}, {"ProfileImage", avatar}};
}

// Serves one picture over HTTP on 127.0.0.1 and counts the requests.
class AvatarServer : public QObject
{
public:
    AvatarServer()
    {
        QImage image(64, 64, QImage::Format_ARGB32);
        image.fill(QColor(0, 160, 0));
        QBuffer buffer(&m_png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    const QByteArray head = s->readAll();
                    if (!head.contains("\r\n\r\n"))
                        return;
                    ++requests;
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\nContent-Length: "
                             + QByteArray::number(m_png.size()) + "\r\n\r\n" + m_png);
                    s->disconnectFromHost();
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString url() const { return QString("http://127.0.0.1:%1/avatar.png").arg(m_server.serverPort()); }
    int requests = 0;

private:
    QTcpServer m_server;
    QByteArray m_png;
};

// Runs `act` on the sign-out question once it is on screen (it runs modally).
void whenQuestionShown(UserTitleBar* button, std::function<void(DDialog*)> act)
{
    auto* poll = new QTimer(button);
    QObject::connect(poll, &QTimer::timeout, button, [=] {
        if (button->exitDialog() && button->exitDialog()->isVisible()) {
            poll->deleteLater();
            QPointer<DDialog> dialog = button->exitDialog();
            act(dialog);
            // A failed check inside `act` returns early: never leave the modal run waiting.
            if (dialog && dialog->isVisible())
                dialog->close();
        }
    });
    poll->start(20);
}

// Translates the sign-in prompt's sentence into a given text.
class SentenceTranslator : public QTranslator
{
public:
    explicit SentenceTranslator(const QString& text) : m_text(text) {}
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        if (QByteArray(context) == "UserLoginWidget" && QByteArray(source).startsWith("To get better"))
            return m_text;
        return {};
    }

private:
    QString m_text;
};

} // namespace

class AccountTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void signInSignOutRoundTrip();
    void menuOpensBelowTheButton();
    void networkDownClickSignsIn();
    void exitWithPartnerAsks_data();
    void exitWithPartnerAsks();
    void longNameElidedAndRefitToFont();
    void roundPicture_data();
    void roundPicture();
    void rightClickDoesNothing();

    void promptTitleFollowsEdition();
    void promptSentenceFitsOrShortens();
    void screenshots();

private:
    // Brings the account to signed out and builds a button placed in a shown window.
    UserTitleBar* makeButton();
    void signIn(const QString& name, const QString& avatar = {});

    FakeDesktopServices m_fake;
    AvatarServer m_avatars;
    std::unique_ptr<QWidget> m_window;
};

void AccountTest::initTestCase()
{
    QVERIFY(m_fake.start());
    QCOMPARE(LoginAccountStatus::instance().getLoginState(), int(GlobalConnect));
}

void AccountTest::init()
{
    m_window.reset();
    if (NimbraAccount::instance().isLoggedIn) {
        QSignalSpy out(&NimbraAccount::instance(), &NimbraAccount::loggedOut);
        m_fake.setUserInfo({{"IsLoggedIn", false}});
        QVERIFY(out.wait(3000));
    }
    if (LoginAccountStatus::instance().getLoginState() != GlobalConnect) {
        m_fake.setNetworkState(70);
        QTRY_COMPARE(LoginAccountStatus::instance().getLoginState(), int(GlobalConnect));
    }
    m_fake.clearCalls();
}

void AccountTest::cleanupTestCase()
{
    m_window.reset();
    m_fake.stop();
}

UserTitleBar* AccountTest::makeButton()
{
    m_window = std::make_unique<QWidget>();
    m_window->setGeometry(600, 300, 120, 60);
    // Read while signed out, the account state is reported 10 ms later: let that pass first.
    QSignalSpy out(&NimbraAccount::instance(), &NimbraAccount::loggedOut);
    auto* button = new UserTitleBar(m_window.get());
    if (!NimbraAccount::instance().isLoggedIn && !out.wait(2000))
        qWarning("no sign-out report after construction");
    button->setFixedSize(35, 35);  // as the main window's title bar does
    button->move(40, 12);
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window.get()))
        qWarning("window not exposed");
    return button;
}

void AccountTest::signIn(const QString& name, const QString& avatar)
{
    QSignalSpy in(&NimbraAccount::instance(), &NimbraAccount::loggedIn);
    m_fake.setUserInfo(user(name, avatar));
    QVERIFY(in.wait(3000));
}

void AccountTest::signInSignOutRoundTrip()
{
    UserTitleBar* button = makeButton();
    QCOMPARE(button->icon().name(), QString("quib_avatar"));
    QVERIFY(m_fake.callsTo("Get", kAccount).size() == 1);  // the state is read at construction

    // Signed out: a click asks the service to sign in and opens no menu.
    QSignalSpy in(&NimbraAccount::instance(), &NimbraAccount::loggedIn);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(m_fake.callsTo("Login", kAccount).size(), 1);
    QVERIFY(!button->userMenu()->isVisible());
    QVERIFY(in.wait(3000));  // the stand-in signs "tester" in
    QCOMPARE(button->userNameAction()->text(), QString("tester"));
    QCOMPARE(button->userNameAction()->toolTip(), QString("tester"));
    QVERIFY(!button->userNameAction()->isEnabled());
    QTest::qWait(300);
    QCOMPARE(button->icon().name(), QString("quib_avatar"));  // an empty address brings no picture

    // Signed in elsewhere with a picture: the round picture arrives 100 ms later.
    signIn("alice", m_avatars.url());
    QTRY_COMPARE(m_avatars.requests, 1);
    QTRY_VERIFY(button->icon().name().isEmpty());
    const QImage shown = button->icon().pixmap(QSize(64, 64)).toImage();
    QCOMPARE(qAlpha(shown.pixel(1, 1)), 0);
    QCOMPARE(QColor(shown.pixel(32, 32)), QColor(0, 160, 0));
    QCOMPARE(button->userNameAction()->text(), QString("alice"));

    // "Exit" without a partner: signed out at once, default picture, the next click signs in.
    QVERIFY(!signaling::SignalingServiceManager::instance()->hasPeer());
    QSignalSpy out(&NimbraAccount::instance(), &NimbraAccount::loggedOut);
    button->exitAction()->trigger();
    QVERIFY(!button->exitDialog());
    QCOMPARE(m_fake.callsTo("Logout", kAccount).size(), 1);
    QVERIFY(out.wait(3000));
    QCOMPARE(button->icon().name(), QString("quib_avatar"));
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(m_fake.callsTo("Login", kAccount).size(), 2);
    QVERIFY(!button->userMenu()->isVisible());
    QVERIFY(in.wait(3000));
}

void AccountTest::menuOpensBelowTheButton()
{
    UserTitleBar* button = makeButton();
    signIn("bob");
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY(button->userMenu()->isVisible());
    QCOMPARE(button->userMenu()->pos(), button->mapToGlobal(QPoint(0, 44)));
    QCOMPARE(button->userMenu()->width(), 150);
    QCOMPARE(button->userMenu()->activeAction(), nullptr);
    QCOMPARE(m_fake.callsTo("Login", kAccount).size(), 0);
    button->userMenu()->hide();
}

void AccountTest::networkDownClickSignsIn()
{
    UserTitleBar* button = makeButton();
    signIn("carol", m_avatars.url());
    QTRY_COMPARE(m_avatars.requests > 0, true);
    QTest::qWait(200);
    const int fetched = m_avatars.requests;

    // Network down: nothing is fetched, and a click signs in although the account is signed in.
    m_fake.setNetworkState(20);
    QTRY_COMPARE(LoginAccountStatus::instance().getLoginState(), int(Disconnect));
    button->networkChange();
    QTest::qWait(300);
    QCOMPARE(m_avatars.requests, fetched);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(m_fake.callsTo("Login", kAccount).size(), 1);
    QVERIFY(!button->userMenu()->isVisible());

    // The sign-in the click asked for ("tester", no picture); then one with a picture.
    QSignalSpy in(&NimbraAccount::instance(), &NimbraAccount::loggedIn);
    QVERIFY(in.wait(3000));
    // Each sign-in fetches the latest address 100 ms later, so both fetches reach the server.
    signIn("carol", m_avatars.url());
    QTRY_COMPARE(m_avatars.requests, fetched + 2);
    QTest::qWait(200);

    // Back to local connectivity: the picture is fetched again, and a click opens the menu.
    m_fake.setNetworkState(60);
    QTRY_COMPARE(LoginAccountStatus::instance().getLoginState(), int(LocalConnect));
    button->networkChange();
    QTRY_COMPARE(m_avatars.requests, fetched + 3);
    QTest::qWait(200);
    QCOMPARE(m_avatars.requests, fetched + 3);
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY(button->userMenu()->isVisible());
    button->userMenu()->hide();
}

void AccountTest::exitWithPartnerAsks_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("signedOut");
    QTest::newRow("cancel") << "cancel" << false;
    QTest::newRow("window closed") << "close" << false;
    QTest::newRow("network change") << "network" << false;
    QTest::newRow("closed by the main window") << "closeExitDialog" << false;
    QTest::newRow("disconnect") << "disconnect" << true;
}

void AccountTest::exitWithPartnerAsks()
{
    QFETCH(QString, answer);
    QFETCH(bool, signedOut);
    UserTitleBar* button = makeButton();
    signIn("dave");
    signaling::SignalingServiceManager* signalingManager = signaling::SignalingServiceManager::instance();
    QTest::ignoreMessage(QtWarningMsg, "Message format error");
    signalingManager->sendMessageToPeer("1234567890", "not a message");  // names a partner
    QVERIFY(signalingManager->hasPeer());

    DDialog* shown = nullptr;
    whenQuestionShown(button, [&](DDialog* dialog) {
        shown = dialog;
        QCOMPARE(dialog->message(), QString("Do you want to disconnect the remote session?"));
        QCOMPARE(dialog->buttonCount(), 2);
        QCOMPARE(dialog->getButton(0)->text(), QString("Cancel"));
        QCOMPARE(dialog->getButton(1)->text(), QString("Disconnect"));
        QVERIFY(qobject_cast<DWarningButton*>(dialog->getButton(1)));
        QVERIFY(dialog->title().isEmpty());
        if (answer == "cancel")
            QTest::mouseClick(dialog->getButton(0), Qt::LeftButton);
        else if (answer == "close")
            dialog->close();
        else if (answer == "network")
            button->networkChange();
        else if (answer == "closeExitDialog")
            button->closeExitDialog();
        else
            QTest::mouseClick(dialog->getButton(1), Qt::LeftButton);
    });
    QTest::ignoreMessage(QtDebugMsg, signedOut ? "User confirmed logout" : "User canceled logout");
    button->exitAction()->trigger();  // returns once the question is answered
    QVERIFY(shown);
    QCOMPARE(m_fake.callsTo("Logout", kAccount).size(), signedOut ? 1 : 0);
    QCOMPARE(NimbraAccount::instance().isLoggedIn, !signedOut);
    if (signedOut) {
        // The sign-out report makes the signaling client forget its partner.
        QTRY_VERIFY(!signalingManager->hasPeer());
        QTRY_COMPARE(button->icon().name(), QString("quib_avatar"));
        return;
    }

    // A second "Exit" asks again with a new question; the old one goes.
    QPointer<DDialog> first = shown;
    whenQuestionShown(button, [&](DDialog* dialog) {
        shown = dialog;
        dialog->close();
    });
    button->exitAction()->trigger();
    QVERIFY(shown != first.data());
    QTRY_VERIFY(first.isNull());
    signalingManager->closeExit();
    QVERIFY(!signalingManager->hasPeer());
}

void AccountTest::longNameElidedAndRefitToFont()
{
    UserTitleBar* button = makeButton();
    const QString name = "a_rather_long_account_name_for_the_menu";
    signIn(name);
    QAction* entry = button->userNameAction();
    QCOMPARE(entry->toolTip(), name);
    QVERIFY2(entry->text().endsWith(QChar(0x2026)), qPrintable(entry->text()));
    QVERIFY(QFontMetrics(entry->font()).horizontalAdvance(entry->text()) <= 100);

    const QFont original = QApplication::font();
    QFont big = original;
    big.setPixelSize(30);
    const QString before = entry->text();
    QApplication::setFont(big);
    QTRY_VERIFY(entry->text() != before);
    QVERIFY(QFontMetrics(big).horizontalAdvance(entry->text()) <= 100);
    QCOMPARE(entry->toolTip(), name);
    QApplication::setFont(original);
}

void AccountTest::roundPicture_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("square") << QSize(40, 40) << 1.0;
    QTest::newRow("wide") << QSize(80, 40) << 1.0;
    QTest::newRow("tall") << QSize(40, 80) << 1.0;
    QTest::newRow("square, ratio 2") << QSize(40, 40) << 2.0;
    QTest::newRow("ratio 1.5") << QSize(41, 30) << 1.5;
}

void AccountTest::roundPicture()
{
    QFETCH(QSize, size);
    QFETCH(qreal, ratio);
    QPixmap source(size);
    source.fill(Qt::red);
    const QPixmap round = UserTitleBar::roundPixmap(source, ratio);
    const int w = int(size.width() * ratio), h = int(size.height() * ratio);
    QCOMPARE(round.size(), QSize(w, h));
    QCOMPARE(round.devicePixelRatio(), ratio);
    const QImage image = round.toImage();
    // Corners outside the ellipse are transparent, its centre and the middles of its edges are
    // the picture.
    for (QPoint corner : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)})
        QCOMPARE(qAlpha(image.pixel(corner)), 0);
    for (QPoint inside : {QPoint(w / 2, h / 2), QPoint(3, h / 2), QPoint(w - 4, h / 2), QPoint(w / 2, 3),
                          QPoint(w / 2, h - 4)}) {
        QCOMPARE(qAlpha(image.pixel(inside)), 255);
        QCOMPARE(qRed(image.pixel(inside)), 255);
    }
}

void AccountTest::rightClickDoesNothing()
{
    UserTitleBar* button = makeButton();
    QCOMPARE(button->contextMenuPolicy(), Qt::CustomContextMenu);
    QTest::mouseClick(button, Qt::RightButton);
    QTest::qWait(100);
    QCOMPARE(m_fake.callsTo("Login", kAccount).size(), 0);
    QVERIFY(!button->userMenu()->isVisible());
}

void AccountTest::promptTitleFollowsEdition()
{
    for (bool community : {true, false}) {
        CommonData::instance()->setCommunity(community);
        UserLoginWidget page;
        QStringList texts;
        for (DLabel* label : page.findChildren<DLabel*>())
            texts << label->text();
        QVERIFY2(texts.contains(community ? "Nimbra ID Sign In" : "Velmo ID Sign In"), qPrintable(texts.join('|')));
        // The edition is read once: changing it later leaves the title.
        CommonData::instance()->setCommunity(!community);
        QVERIFY(page.findChildren<DLabel*>().at(1)->text() == (community ? "Nimbra ID Sign In" : "Velmo ID Sign In"));
    }
    CommonData::instance()->setCommunity(false);
}

void AccountTest::promptSentenceFitsOrShortens()
{
    const QString sentence = "To get better remote connection, please sign in and then connect with your user ID";
    {
        UserLoginWidget page;
        QCOMPARE(page.descriptionLabel()->text(), QString("To get better remote..."));
        QCOMPARE(page.descriptionLabel()->toolTip(), sentence);
        QVERIFY(!page.descriptionLabel()->isEnabled());
    }

    // A translation that fits is shown whole without tool tip; a larger font shortens it, and
    // the tool tip then stays when it fits again.
    const QString shortText = "Sign in, then connect by user ID";
    SentenceTranslator translator(shortText);
    QCoreApplication::installTranslator(&translator);
    UserLoginWidget page;
    QCOMPARE(page.descriptionLabel()->text(), shortText);
    QVERIFY(page.descriptionLabel()->toolTip().isEmpty());

    const QFont original = QApplication::font();
    DFontSizeManager::instance()->setFontGenericPixelSize(40);
    QFont big = original;
    big.setPixelSize(40);
    QApplication::setFont(big);
    QTRY_COMPARE(page.descriptionLabel()->text(), shortText.left(20) + "...");
    QCOMPARE(page.descriptionLabel()->toolTip(), shortText);

    DFontSizeManager::instance()->setFontGenericPixelSize(14);
    QApplication::setFont(original);
    QTRY_COMPARE(page.descriptionLabel()->text(), shortText);
    QCOMPARE(page.descriptionLabel()->toolTip(), shortText);
    QCoreApplication::removeTranslator(&translator);
}

void AccountTest::screenshots()
{
    UserTitleBar* button = makeButton();
    m_window->setAutoFillBackground(true);
    VERIFY_SCREENSHOT_COLOURS(m_window.get(), "account-button-signed-out", 4);
    signIn("erin", m_avatars.url());
    QTRY_VERIFY(button->icon().name().isEmpty());
    VERIFY_SCREENSHOT_COLOURS(m_window.get(), "account-button-signed-in", 4);
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY(button->userMenu()->isVisible());
    VERIFY_SCREENSHOT(button->userMenu(), "account-button-menu");
    button->userMenu()->hide();

    UserLoginWidget prompt;
    prompt.resize(300, 300);
    prompt.setAutoFillBackground(true);
    prompt.show();
    QVERIFY(QTest::qWaitForWindowExposed(&prompt));
    VERIFY_SCREENSHOT(&prompt, "account-sign-in-prompt");
}

int main(int argc, char** argv)
{
    // The signaling client signs in whenever the account does: keep it away from any real
    // service (nothing listens on this port of the loopback address).
    qputenv("RA_SIGNALING_HOST", "127.0.0.1");
    qputenv("RA_SIGNALING_PORT", "9");
    DApplication app(argc, argv);
    AccountTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_account.moc"
