// The controller's session window: its pages, the end countdown, the close confirmation, the
// reconnect countdown and its checks, Tab, and the title-bar tools. Pictures of every page go to
// the test artifacts.

#include "common/commondata.h"
#include "dbusConnect/loginaccountstatus.h"
#include "gui/cclosedlg.h"
#include "gui/controlviewmainwindow.h"
#include "gui/screenselectwidget.h"
#include "gui/videorenderwidgetopengl.h"
#include "gui/voicecontrolwidget.h"

#include "controllerwindow/i420frames.h"
#include "controllerwindow/recordingobserver.h"
#include "controllerwindow/shots.h"
#include "quor/dframe.h"
#include "quor/diconbutton.h"
#include "toolkit/toolkitmain.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// NetworkManager states as the session status object maps them: 70 full, 60 local only, 20 none.
void setNetwork(uint state)
{
    QMetaObject::invokeMethod(&LoginAccountStatus::instance(), "noticeNetState", Q_ARG(uint, state));
}

QString offline()
{
    return "Connection failed: the remote computer does not exist or is offline";
}
QString noNetwork()
{
    return "Network connection failed, please check your network!";
}
QString noServer()
{
    return "Failed to connect to the server, please try again!";
}

// The window as the screen shows it (the renderer draws through OpenGL).
void shoot(QWidget* window, const QString& name)
{
    QTest::qWait(300);
    saveShot(window->screen()->grabWindow(window->winId()).toImage(), name);
}

QPushButton* buttonWithText(QWidget* page, const QString& text)
{
    for (QPushButton* b : page->findChildren<QPushButton*>())
        if (b->text().startsWith(text) && b->isVisibleTo(page))
            return b;
    return nullptr;
}

} // namespace

class TestControlViewWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void opensMaximisedOnTheLoadingPage();
    void firstFrameShowsTheRemoteScreenOnlyFromLoading();
    void endCountdownCountsThreeAndIsNotRestarted();
    void closeAsksFirst_data();
    void closeAsksFirst();
    void disconnectedPageClosesWithoutAsking();
    void troubleClosesAnOpenCloseConfirmation();
    void disconnectedPageMessage_data();
    void disconnectedPageMessage();
    void reconnectCountdownRunsOutIntoTheEndCountdown();
    void reconnectChecks_data();
    void reconnectChecks();
    void unstableAndConnectFailedPages();
    void returnPressesTheFocusedButton_data();
    void returnPressesTheFocusedButton();
    void tabGoesToThePartnerOnlyInControlMode();
    void modeButtonsAskOnlyForAnotherMode();
    void screenCountDecidesTheScreenButton_data();
    void screenCountDecidesTheScreenButton();
    void voiceButtonFollowsTheVoiceStatus();
    void fullScreenButtonTogglesFromMaximised();

private:
    QWidget* page(int index) const { return m_window->findChild<QStackedWidget*>()->widget(index); }

    std::unique_ptr<ControlViewMainWindow> m_window;
    RecordingObserver m_observer;
};

void TestControlViewWindow::init()
{
    CommonData::instance()->setVoiceStatus(VoiceIdle);
    LoginAccountStatus::instance().setSelectScreenRequest(-1);
    setNetwork(70);
    m_observer.sent.clear();
    m_window = std::make_unique<ControlViewMainWindow>();
    m_window->setObserver(&m_observer);
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestControlViewWindow::cleanup()
{
    m_window.reset();
}

void TestControlViewWindow::opensMaximisedOnTheLoadingPage()
{
    QVERIFY(m_window->windowState() & Qt::WindowMaximized);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(m_window->maximumSize(), available.size());
    QCOMPARE(m_window->minimumSize(), available.size() / 2);

    m_window->startLoading();
    QCOMPARE(m_window->currentPage(), int(ControlViewMainWindow::LoadingPage));
    QCOMPARE(m_window->statusText(), QString("Entering remote desktop..."));
    QVERIFY(m_window->toolFrame()->isHidden());
    QVERIFY(m_window->isSessionPage());
    shoot(m_window.get(), "controller-loading");
}

void TestControlViewWindow::firstFrameShowsTheRemoteScreenOnlyFromLoading()
{
    // From the no-data page a late frame changes nothing.
    m_window->startLoading();
    m_window->showNoDataPage();
    m_window->showVideoPage();
    QCOMPARE(m_window->currentPage(), int(ControlViewMainWindow::NoDataPage));
    QVERIFY(!m_window->isSessionPage());
    QVERIFY(buttonWithText(page(ControlViewMainWindow::NoDataPage), "Confirm"));
    shoot(m_window.get(), "controller-nodata");
    buttonWithText(page(ControlViewMainWindow::NoDataPage), "Confirm")->click();
    QVERIFY(m_window->isHidden());

    m_window->show();
    m_window->onNotifySwitchMode(ControlMode);
    m_window->startLoading();
    m_window->showVideoPage();
    QCOMPARE(m_window->currentPage(), int(ControlViewMainWindow::VideoPage));
    QVERIFY(m_window->toolFrame()->isVisible());
    QCOMPARE(m_window->getVideoRenderWidgetOpengl()->currentMode(), 1);
    auto frame = solidFrame(640, 360, kGreen);
    m_window->getVideoRenderWidgetOpengl()->slotShowYuv(frame.get());
    QTest::qWait(100);
    m_window->setScreenNum(2);
    shoot(m_window.get(), "controller-video");
    // The remote screen's colour fills the window's centre.
    const QImage shot = m_window->screen()->grabWindow(m_window->winId()).toImage();
    const QColor centre = shot.pixelColor(shot.width() / 2, shot.height() / 2);
    const QColor expected = shaderColour(kGreen);
    QVERIFY2(qAbs(centre.green() - expected.green()) < 12 && qAbs(centre.red() - expected.red()) < 12,
             qPrintable(centre.name()));

    m_window->screenButtonClicked();
    QVERIFY(m_window->screenChooser()->isVisible());
    QCOMPARE(m_window->screenChooser()->geometry(), QRect(QPoint(0, 0), m_window->size()));
    shoot(m_window.get(), "controller-screenchooser");
    m_window->screenChooser()->hide();

    CommonData::instance()->setVoiceStatus(VoiceTalking);
    m_window->startVoiceControl("partner");
    m_window->updateVoiceButton();
    QVERIFY(m_window->voiceBar()->isVisible());
    QVERIFY(m_window->voiceBar()->isRunning());
    shoot(m_window.get(), "controller-voicebar");
    m_window->stopVoiceControl();
    QVERIFY(!m_window->voiceBar()->isVisible());
}

void TestControlViewWindow::endCountdownCountsThreeAndIsNotRestarted()
{
    QSignalSpy ended(m_window.get(), &ControlViewMainWindow::remoteDisconnected);
    m_window->startLoading();
    m_window->showVideoPage();
    m_window->showEndCountdown(true);
    QCOMPARE(m_window->statusText(), QString("Connection ended (3s)"));
    QCOMPARE(m_window->currentPage(), int(ControlViewMainWindow::LoadingPage));
    QVERIFY(m_window->toolFrame()->isHidden());
    QVERIFY(!m_window->isSessionPage());
    shoot(m_window.get(), "controller-endcountdown");
    // The count moves on (a loaded machine can pass one second's text by).
    QTRY_VERIFY_WITH_TIMEOUT(m_window->statusText() != QString("Connection ended (3s)"), 5000);
    const QString counting = m_window->statusText();
    QVERIFY2(QRegularExpression("^Connection ended \\([12]s\\)$").match(counting).hasMatch(), qPrintable(counting));
    // A second call goes on from where the countdown was.
    m_window->showEndCountdown(true);
    QCOMPARE(m_window->statusText(), counting);
    QVERIFY(ended.wait(10000));
    QTest::qWait(1500);
    QCOMPARE(ended.count(), 1);
    QVERIFY(!m_window->isEndCountdownRunning());

    m_window->showEndCountdown(false);
    QVERIFY(m_window->isHidden());
}

void TestControlViewWindow::closeAsksFirst_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("disconnect") << true;
    QTest::newRow("cancel") << false;
}

void TestControlViewWindow::closeAsksFirst()
{
    QFETCH(bool, accept);
    QSignalSpy closed(m_window.get(), &ControlViewMainWindow::closeWindow);
    m_window->startLoading();
    m_window->showVideoPage();
    LoginAccountStatus::instance().setReconnect(true);
    QTimer::singleShot(200, this, [this, accept] {
        CCloseDlg* dialog = m_window->closeDialog();
        QVERIFY(dialog && dialog->isVisible());
        shoot(dialog, "controller-closeconfirm");
        dialog->done(accept ? 1 : 0);
    });
    m_window->close();
    QCOMPARE(closed.count(), accept ? 1 : 0);
    QCOMPARE(m_window->isHidden(), accept);
    QCOMPARE(LoginAccountStatus::instance().getReconnect(), !accept);
    QCOMPARE(m_window->currentPage(), int(ControlViewMainWindow::VideoPage));
}

void TestControlViewWindow::disconnectedPageClosesWithoutAsking()
{
    QSignalSpy closed(m_window.get(), &ControlViewMainWindow::closeWindow);
    m_window->startLoading();
    m_window->showVideoPage();
    m_window->onNetErrorStateChanged(ControlViewMainWindow::NetworkError);
    LoginAccountStatus::instance().setReconnect(true);
    bool asked = false;
    // A question would block close(): answer it so that the test ends and says so. The timer
    // goes with the test, so it never answers the next test's question.
    QTimer answer;
    answer.setSingleShot(true);
    connect(&answer, &QTimer::timeout, this, [this, &asked] {
        if (CCloseDlg* dialog = m_window->closeDialog(); dialog && dialog->isVisible()) {
            asked = true;
            dialog->done(1);
        }
    });
    answer.start(200);
    m_window->close();
    QVERIFY2(!asked, "closing the disconnected page asked whether to disconnect");
    QCOMPARE(closed.count(), 1);
    QVERIFY(m_window->isHidden());
    QVERIFY(!LoginAccountStatus::instance().getReconnect());
}

void TestControlViewWindow::troubleClosesAnOpenCloseConfirmation()
{
    QSignalSpy closed(m_window.get(), &ControlViewMainWindow::closeWindow);
    QTimer::singleShot(200, this, [this] {
        QVERIFY(m_window->closeDialog()->isVisible());
        m_window->onNetErrorStateChanged(ControlViewMainWindow::NetworkError);
    });
    m_window->close();
    QVERIFY(!m_window->closeDialog()->isVisible());
    QCOMPARE(closed.count(), 0);
    QCOMPARE(m_window->currentPage(), int(ControlViewMainWindow::NetErrorPage));
}

void TestControlViewWindow::disconnectedPageMessage_data()
{
    QTest::addColumn<uint>("network");
    QTest::addColumn<int>("connectType");
    QTest::addColumn<QString>("text");
    // The signaling service is not reachable in this test, so a code session with full network
    // is told about the server.
    QTest::newRow("ip, local network") << 60u << 0 << offline();
    QTest::newRow("ip, full network") << 70u << 0 << offline();
    QTest::newRow("ip, no network") << 20u << 0 << noNetwork();
    QTest::newRow("code, local network") << 60u << 1 << noNetwork();
    QTest::newRow("code, full network, no server") << 70u << 1 << noServer();
    QTest::newRow("code, no network") << 20u << 1 << noNetwork();
}

void TestControlViewWindow::disconnectedPageMessage()
{
    QFETCH(uint, network);
    QFETCH(int, connectType);
    QFETCH(QString, text);
    setNetwork(network);
    m_window->m_iConnectType = connectType;
    m_window->startLoading();
    m_window->showVideoPage();
    m_window->setScreenNum(2);
    m_window->onNetErrorStateChanged(ControlViewMainWindow::NetworkError);
    QCOMPARE(m_window->currentPage(), int(ControlViewMainWindow::NetErrorPage));
    QCOMPARE(m_window->netErrorText(), text);
    QCOMPARE(m_window->reconnectButtonText(), QString("Reconnect(60s)"));
    QVERIFY(m_window->toolFrame()->isHidden());
    // During its first second the page does not count as reconnecting.
    QVERIFY(!m_window->isReconnecting());
    if (QString(QTest::currentDataTag()) == "ip, local network")
        shoot(m_window.get(), "controller-disconnected");
}

void TestControlViewWindow::reconnectCountdownRunsOutIntoTheEndCountdown()
{
    QSignalSpy reconnect(m_window.get(), &ControlViewMainWindow::reconnectRequest);
    QSignalSpy ended(m_window.get(), &ControlViewMainWindow::remoteDisconnected);
    m_window->onNetErrorStateChanged(ControlViewMainWindow::NetworkError);
    m_window->onReconnectTimeout();
    QCOMPARE(m_window->reconnectButtonText(), QString("Reconnect(59s)"));
    QVERIFY(m_window->isReconnecting());
    // A second failure report starts over at 60 and replaces the message.
    setNetwork(20);
    m_window->onNetErrorStateChanged(ControlViewMainWindow::NetworkError);
    QCOMPARE(m_window->reconnectButtonText(), QString("Reconnect(60s)"));
    QCOMPARE(m_window->netErrorText(), noNetwork());
    for (int i = 0; i < 59; ++i)
        m_window->onReconnectTimeout();
    QCOMPARE(m_window->reconnectButtonText(), QString("Reconnect(1s)"));
    QCOMPARE(reconnect.count(), 0);
    m_window->onReconnectTimeout();
    QCOMPARE(reconnect.count(), 1);
    QCOMPARE(reconnect.at(0).at(0).toBool(), true);
    QVERIFY(m_window->isEndCountdownRunning());
    QCOMPARE(m_window->reconnectCount(), 0);
    QCOMPARE(m_window->statusText(), QString("Connection ended (3s)"));
    QVERIFY(ended.wait(10000));
}

void TestControlViewWindow::reconnectChecks_data()
{
    QTest::addColumn<uint>("network");
    QTest::addColumn<int>("connectType");
    QTest::addColumn<bool>("requested");
    QTest::addColumn<QString>("text");
    QTest::newRow("ip, local network") << 60u << 0 << true << QString("Reconnecting...");
    QTest::newRow("ip, full network") << 70u << 0 << true << QString("Reconnecting...");
    QTest::newRow("ip, no network") << 20u << 0 << false << noNetwork();
    QTest::newRow("code, local network") << 60u << 1 << false << noNetwork();
    QTest::newRow("code, full network, no server") << 70u << 1 << false << noServer();
}

void TestControlViewWindow::reconnectChecks()
{
    QFETCH(uint, network);
    QFETCH(int, connectType);
    QFETCH(bool, requested);
    QFETCH(QString, text);
    QSignalSpy reconnect(m_window.get(), &ControlViewMainWindow::reconnectRequest);
    m_window->m_iConnectType = connectType;
    m_window->onNetErrorStateChanged(ControlViewMainWindow::NetworkError);
    setNetwork(network);
    LoginAccountStatus::instance().setReconnect(false);
    buttonWithText(page(ControlViewMainWindow::NetErrorPage), "Reconnect")->click();
    QCOMPARE(reconnect.count(), requested ? 1 : 0);
    if (requested)
        QCOMPARE(reconnect.at(0).at(0).toBool(), false);
    QCOMPARE(LoginAccountStatus::instance().getReconnect(), requested);
    QCOMPARE(m_window->netErrorText(), text);
    // Asking or refusing, the countdown goes on; the new session's loading phase ends it, and the
    // window no longer counts as reconnecting.
    QCOMPARE(m_window->currentPage(), int(ControlViewMainWindow::NetErrorPage));
    m_window->onReconnectTimeout();
    QVERIFY(m_window->isReconnecting());
    m_window->startLoading();
    QVERIFY(!m_window->isReconnecting());
    QTest::qWait(1100);
    QCOMPARE(m_window->currentPage(), int(ControlViewMainWindow::LoadingPage));
    QCOMPARE(m_window->reconnectCount(), 0);
    LoginAccountStatus::instance().setReconnect(false);
}

void TestControlViewWindow::unstableAndConnectFailedPages()
{
    QSignalSpy reconnect(m_window.get(), &ControlViewMainWindow::reconnectRequest);
    m_window->onNetErrorStateChanged(ControlViewMainWindow::NetworkUnstable);
    QCOMPARE(m_window->currentPage(), int(ControlViewMainWindow::UnstablePage));
    m_window->onProTimeout();
    m_window->onProTimeout();
    // Reported again while shown, the page keeps its ticks.
    m_window->onNetErrorStateChanged(ControlViewMainWindow::NetworkUnstable);
    auto* bar = page(ControlViewMainWindow::UnstablePage)->window()->findChild<QProgressBar*>();
    QVERIFY(bar);
    QCOMPARE(bar->value(), 1);
    shoot(m_window.get(), "controller-unstable");
    buttonWithText(page(ControlViewMainWindow::UnstablePage), "Cancel")->click();
    QCOMPARE(reconnect.count(), 1);
    QVERIFY(m_window->isEndCountdownRunning());

    m_window->resetState();
    m_window->onNetErrorStateChanged(ControlViewMainWindow::ConnectFailed);
    QCOMPARE(m_window->currentPage(), int(ControlViewMainWindow::ConnectFailedPage));
    shoot(m_window.get(), "controller-connectfailed");
    buttonWithText(page(ControlViewMainWindow::ConnectFailedPage), "Confirm")->click();
    // Giving up after a failed connection asks for no reconnect, only ends.
    QCOMPARE(reconnect.count(), 1);
    QVERIFY(m_window->isEndCountdownRunning());
}

void TestControlViewWindow::returnPressesTheFocusedButton_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("giveUp");
    QTest::newRow("Return on Reconnect") << int(Qt::Key_Return) << QString("Reconnect") << false;
    QTest::newRow("keypad Enter on Reconnect") << int(Qt::Key_Enter) << QString("Reconnect") << false;
    QTest::newRow("Return on Cancel") << int(Qt::Key_Return) << QString("Cancel") << true;
}

// The key goes where the window system sends it: to the window's focus widget.
void TestControlViewWindow::returnPressesTheFocusedButton()
{
    QFETCH(int, key);
    QFETCH(QString, button);
    QFETCH(bool, giveUp);
    QSignalSpy reconnect(m_window.get(), &ControlViewMainWindow::reconnectRequest);
    LoginAccountStatus::instance().setReconnect(false);
    m_window->startLoading();
    m_window->showVideoPage();
    m_window->onNetErrorStateChanged(ControlViewMainWindow::NetworkError);
    QPushButton* target = buttonWithText(page(ControlViewMainWindow::NetErrorPage), button);
    QVERIFY(target);
    target->setFocus(Qt::TabFocusReason);
    QCOMPARE(m_window->focusWidget(), target);
    QTest::keyClick(m_window->windowHandle(), Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QCOMPARE(reconnect.count(), 1);
    QCOMPARE(reconnect.at(0).at(0).toBool(), giveUp);
    QCOMPARE(LoginAccountStatus::instance().getReconnect(), !giveUp);
    if (!giveUp)
        QCOMPARE(m_window->netErrorText(), QString("Reconnecting..."));
    else
        QVERIFY(m_window->isEndCountdownRunning());
    LoginAccountStatus::instance().setReconnect(false);
}

void TestControlViewWindow::tabGoesToThePartnerOnlyInControlMode()
{
    QPushButton* outside = buttonWithText(page(ControlViewMainWindow::NoDataPage), "Confirm");
    QVERIFY(outside);
    m_window->startLoading();
    m_window->showVideoPage();
    VideoRenderWidgetOpengl* renderer = m_window->getVideoRenderWidgetOpengl();
    m_window->activateWindow();
    renderer->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), renderer);

    m_window->onNotifySwitchMode(ViewMode);
    QTest::keyClick(renderer, Qt::Key_Tab);
    QCOMPARE(m_observer.sent.size(), 0);
    QCOMPARE(QApplication::focusWidget(), renderer);

    m_window->onNotifySwitchMode(ControlMode);
    QTest::keyClick(renderer, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), renderer);
    QCOMPARE(m_observer.sent.size(), 2);
    const QJsonObject press = QJsonDocument::fromJson(m_observer.sent.at(0).first).object();
    QCOMPARE(press.value("msg").toInt(), 5);
    QCOMPARE(press.value("content").toObject().value("key").toInt(), int(Qt::Key_Tab));
    QCOMPARE(press.value("content").toObject().value("event").toInt(), int(QEvent::KeyPress));
}

void TestControlViewWindow::modeButtonsAskOnlyForAnotherMode()
{
    QSignalSpy asked(m_window.get(), &ControlViewMainWindow::requestSwitchMode);
    m_window->startLoading();
    m_window->showVideoPage();
    m_window->onNotifySwitchMode(ViewMode);
    auto buttons = m_window->toolFrame()->findChildren<QAbstractButton*>();
    QAbstractButton* control = nullptr;
    QAbstractButton* view = nullptr;
    for (QAbstractButton* b : buttons) {
        if (b->accessibleName() == "Control")
            control = b;
        if (b->accessibleName() == "View")
            view = b;
    }
    QVERIFY(control && view);
    QVERIFY(view->isChecked());
    view->click();
    QCOMPARE(asked.count(), 0);
    control->click();
    QCOMPARE(asked.count(), 1);
    QCOMPARE(asked.at(0).at(0).value<SwitchMode>(), ControlMode);
    // Only the answer changes the mode.
    QCOMPARE(m_window->mode(), int(ViewMode));
    m_window->setSwitchModeEnable(false);
    QVERIFY(!control->isEnabled() && !view->isEnabled());
    m_window->onNotifySwitchMode(ControlMode);
    QVERIFY(control->isEnabled() && control->isChecked());
    control->click();
    QCOMPARE(asked.count(), 1);
}

void TestControlViewWindow::screenCountDecidesTheScreenButton_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::addColumn<bool>("button");
    QTest::addColumn<int>("request");
    QTest::newRow("one screen") << 0 << 1 << false << 2;
    QTest::newRow("three to one") << 3 << 1 << false << 0;
    QTest::newRow("three to two") << 3 << 2 << true << 0;
    QTest::newRow("two to three") << 2 << 3 << true << 2;
}

void TestControlViewWindow::screenCountDecidesTheScreenButton()
{
    QFETCH(int, before);
    QFETCH(int, after);
    QFETCH(bool, button);
    QFETCH(int, request);
    m_window->startLoading();
    m_window->showVideoPage();
    if (before > 0) {
        m_window->setScreenNum(before);
        m_window->screenButtonClicked();
        QVERIFY(m_window->screenChooser()->isVisible());
    }
    LoginAccountStatus::instance().setSelectScreenRequest(2);
    m_window->setScreenNum(after);
    auto* screenButton = m_window->toolFrame()->findChildren<Quor::Widget::DIconButton*>().value(0);
    QCOMPARE(screenButton->isVisible(), button);
    QCOMPARE(LoginAccountStatus::instance().getSelectScreenRequest(), request);
    if (m_window->screenChooser())
        QVERIFY(!m_window->screenChooser()->isVisible());
}

void TestControlViewWindow::voiceButtonFollowsTheVoiceStatus()
{
    QSignalSpy start(m_window.get(), &ControlViewMainWindow::startVoiceChat);
    QSignalSpy pending(m_window.get(), &ControlViewMainWindow::showRequestVoiceChat);
    m_window->startLoading();
    m_window->showVideoPage();
    auto* voice = m_window->toolFrame()->findChildren<Quor::Widget::DIconButton*>().value(2);

    CommonData::instance()->setVoiceStatus(VoiceTalking);
    voice->click();
    QVERIFY(voice->isChecked());
    QCOMPARE(start.count() + pending.count(), 0);

    CommonData::instance()->setVoiceStatus(VoiceRequesting);
    voice->click();
    QCOMPARE(pending.count(), 1);
    QVERIFY(voice->isChecked());

    CommonData::instance()->setVoiceStatus(VoiceIdle);
    voice->click();
    QCOMPARE(start.count(), 1);
    QVERIFY(!voice->isChecked());
}

void TestControlViewWindow::fullScreenButtonTogglesFromMaximised()
{
    m_window->startLoading();
    m_window->showVideoPage();
    m_window->showNormal();
    QTest::qWait(100);
    m_window->maxMinWindow();
    QVERIFY(m_window->windowState() & Qt::WindowMaximized);
    QTRY_VERIFY(m_window->windowState() & Qt::WindowFullScreen);
    m_window->maxMinWindow();
    QVERIFY(!(m_window->windowState() & Qt::WindowFullScreen));
    // After a reset the next press enters full screen again, whatever the window state.
    m_window->maxMinWindow();
    m_window->resetState();
    m_window->maxMinWindow();
    QTRY_VERIFY(m_window->windowState() & Qt::WindowFullScreen);
}

QUOR_TEST_MAIN(TestControlViewWindow)
#include "tst_controlviewwindow.moc"
