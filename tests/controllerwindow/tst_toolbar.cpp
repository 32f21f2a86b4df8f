// The controlled side's floating tool bar and its fold handle on the shared 1920 x 1080 display.

#include "common/commondata.h"
#include "dbusConnect/dbusconnectinfo.h"
#include "gui/controlltoolrightwidget.h"
#include "gui/controlltoolwidget.h"

#include "controllerwindow/shots.h"
#include "media/logcapture.h"
#include "toolkit/pixels.h"
#include "toolkit/toolkitmain.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QtTest>
#include <QtTest/qtestspontaneevent.h>

#include <memory>

namespace {

// A left-button drag in global coordinates, as the toolkit delivers it.
void mouse(QWidget* w, QEvent::Type type, QPoint global, Qt::MouseButtons held = Qt::LeftButton)
{
    const QPointF local = w->mapFromGlobal(QPointF(global));
    QMouseEvent e(type, local, QPointF(global), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A close asked for by the window system, as the platform layer hands it to the window.
void closeFromWindowSystem(QWidget* w)
{
    QCloseEvent event;
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::sendEvent(w->windowHandle(), &event);
}

QAbstractButton* button(ControllToolWidget* bar, const char* name)
{
    return bar->findChild<QAbstractButton*>(name);
}

// How well a button's icon stands out from the button's own panel in a picture of the bar.
double iconContrast(ControllToolWidget* bar, const QImage& picture, const char* name)
{
    QAbstractButton* b = button(bar, name);
    const QRect box(b->mapTo(bar, QPoint(0, 0)), b->size());
    QRect icon(QPoint(0, 0), b->iconSize());
    icon.moveCenter(box.center());
    return peakContrast(picture, icon, picture.pixelColor(box.left() + 3, box.center().y()));
}

} // namespace

class TestToolBar : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void startsNearBottomRight();
    void dragStaysWithinRightQuarter_data();
    void dragStaysWithinRightQuarter();
    void foldsAndFollowsHandle();
    void keepsPlaceOnScreenChange();
    void buttons_data();
    void buttons();
    void recordButtonResetsOnlyWhenRecordingStops();
    void closesOnlyOnProgramRequest();
    void look();

private:
    std::unique_ptr<ControllToolWidget> m_bar;
};

void TestToolBar::init()
{
    CommonData::instance()->setVoiceStatus(VoiceIdle);
    m_bar = std::make_unique<ControllToolWidget>(nullptr);
    m_bar->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_bar.get()));
}

void TestToolBar::cleanup()
{
    ControllToolRightWidget* handle = m_bar->rightWidget();
    QSignalSpy gone(handle, &QObject::destroyed);
    m_bar.reset();
    QVERIFY(gone.wait(2000)); // the handle goes with the bar
}

void TestToolBar::startsNearBottomRight()
{
    QCOMPARE(m_bar->geometry(), QRect(1536, 864, 196, 40));
    ControllToolRightWidget* handle = m_bar->rightWidget();
    QVERIFY(handle->isHidden());
    QCOMPARE(handle->geometry(), QRect(1900, 864, 20, 36));
    for (QWidget* w : {static_cast<QWidget*>(m_bar.get()), static_cast<QWidget*>(handle)}) {
        const Qt::WindowFlags f = w->windowFlags();
        QVERIFY(f.testFlag(Qt::Tool) && f.testFlag(Qt::X11BypassWindowManagerHint));
        QVERIFY(f.testFlag(Qt::FramelessWindowHint) && f.testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(w->testAttribute(Qt::WA_TranslucentBackground));
        QCOMPARE(w->focusPolicy(), Qt::NoFocus);
    }
}

void TestToolBar::dragStaysWithinRightQuarter_data()
{
    // The press at (1600, 880) grabs the bar 64 right of and 16 below its corner; `target` is
    // where the bar's corner would go. Limits: x 1440 to 1724, y 1 to 1040.
    QTest::addColumn<QPoint>("target");
    QTest::addColumn<QPoint>("expected");
    QTest::newRow("inside") << QPoint(1500, 500) << QPoint(1500, 500);
    QTest::newRow("left of the quarter pins to its left edge") << QPoint(900, 600) << QPoint(1440, 600);
    QTest::newRow("196 past the right limit pins to it") << QPoint(1920, 700) << QPoint(1724, 700);
    QTest::newRow("further right stops following") << QPoint(1921, 700) << QPoint(1536, 864);
    QTest::newRow("top on the screen's first row stays") << QPoint(1500, 0) << QPoint(1536, 864);
    QTest::newRow("one below the first row moves") << QPoint(1500, 1) << QPoint(1500, 1);
    QTest::newRow("lowest place") << QPoint(1500, 1040) << QPoint(1500, 1040);
    QTest::newRow("below the limit stays") << QPoint(1500, 1041) << QPoint(1536, 864);
    QTest::newRow("pinned side, row out of range stays") << QPoint(900, 1041) << QPoint(1536, 864);
}

void TestToolBar::dragStaysWithinRightQuarter()
{
    QFETCH(QPoint, target);
    QFETCH(QPoint, expected);
    const QPoint grab(64, 16);
    mouse(m_bar.get(), QEvent::MouseButtonPress, QPoint(1600, 880));
    mouse(m_bar.get(), QEvent::MouseMove, target + grab);
    QCOMPARE(m_bar->pos(), expected);
    QCOMPARE(m_bar->rightWidget()->pos(), QPoint(1900, expected.y()));
    mouse(m_bar.get(), QEvent::MouseButtonRelease, target + grab, Qt::NoButton);
    // Released: moves do nothing.
    mouse(m_bar.get(), QEvent::MouseMove, QPoint(1500, 300), Qt::NoButton);
    QCOMPARE(m_bar->pos(), expected);
}

void TestToolBar::foldsAndFollowsHandle()
{
    ControllToolRightWidget* handle = m_bar->rightWidget();
    button(m_bar.get(), "foldButton")->click();
    QVERIFY(m_bar->isHidden());
    QVERIFY(handle->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(handle));
    saveShot(handle, "toolbar-handle");

    // While folded, voice status changes leave the voice button as it was.
    CommonData::instance()->setVoiceStatus(VoiceTalking);
    m_bar->updateVoiceButton();
    QVERIFY(!button(m_bar.get(), "voiceButton")->isChecked());

    // The handle's top edge follows the pointer, and the bar with it.
    mouse(handle, QEvent::MouseMove, QPoint(1910, 500));
    QCOMPARE(handle->pos(), QPoint(1900, 500));
    QCOMPARE(m_bar->pos(), QPoint(1536, 500));
    mouse(handle, QEvent::MouseMove, QPoint(1910, 1045)); // below its limit of 1044
    QCOMPARE(handle->pos(), QPoint(1900, 500));

    handle->findChild<QAbstractButton*>("unfoldButton")->click();
    QVERIFY(handle->isHidden());
    QVERIFY(m_bar->isVisible());
    QCOMPARE(m_bar->pos(), QPoint(1536, 500));
    // The remembered offset is the handle's: a screen change keeps y = 500.
    m_bar->applyScreen(QRect(0, 0, 1920, 1080));
    QCOMPARE(m_bar->pos(), QPoint(1536, 500));
}

void TestToolBar::keepsPlaceOnScreenChange()
{
    ControllToolRightWidget* handle = m_bar->rightWidget();
    m_bar->applyScreen(QRect(0, 0, 3840, 2160));
    handle->applyScreen(QRect(0, 0, 3840, 2160));
    QCOMPARE(m_bar->pos(), QPoint(3072, 1728));
    QCOMPARE(handle->pos(), QPoint(3820, 1728));

    // A smaller screen beside the first: the place is kept in proportion and within the limits.
    m_bar->applyScreen(QRect(1920, 0, 1280, 720));
    handle->applyScreen(QRect(1920, 0, 1280, 720));
    QCOMPARE(m_bar->pos(), QPoint(3004, 576)); // x limited to 3200 - 196
    QCOMPARE(handle->pos(), QPoint(3180, 576));
}

void TestToolBar::buttons_data()
{
    // emitted: index into openChatWidget, startVoiceChat, showRequestVoiceChat, startScreenShot.
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("voiceStatus");
    QTest::addColumn<int>("emitted");
    QTest::addColumn<bool>("checked");
    QTest::newRow("chat") << QByteArray("chatButton") << -1 << 0 << true;
    QTest::newRow("screenshot") << QByteArray("screenshotButton") << -1 << 3 << false;
    QTest::newRow("voice when idle") << QByteArray("voiceButton") << -1 << 1 << false;
    QTest::newRow("voice while a request is pending") << QByteArray("voiceButton") << 0 << 2 << true;
    QTest::newRow("voice during a call") << QByteArray("voiceButton") << 1 << -1 << true;
}

void TestToolBar::buttons()
{
    QFETCH(QByteArray, name);
    QFETCH(int, voiceStatus);
    QFETCH(int, emitted);
    QFETCH(bool, checked);
    CommonData::instance()->setVoiceStatus(VoiceStatus(voiceStatus));
    QSignalSpy chat(m_bar.get(), &ControllToolWidget::openChatWidget);
    QSignalSpy voice(m_bar.get(), &ControllToolWidget::startVoiceChat);
    QSignalSpy request(m_bar.get(), &ControllToolWidget::showRequestVoiceChat);
    QSignalSpy shot(m_bar.get(), &ControllToolWidget::startScreenShot);

    QTest::mouseClick(button(m_bar.get(), name), Qt::LeftButton);
    const QList<QSignalSpy*> spies{&chat, &voice, &request, &shot};
    for (int i = 0; i < spies.size(); ++i)
        QCOMPARE(spies[i]->size(), i == emitted ? 1 : 0);
    QCOMPARE(button(m_bar.get(), name)->isChecked(), checked);
}

void TestToolBar::recordButtonResetsOnlyWhenRecordingStops()
{
    QAbstractButton* record = button(m_bar.get(), "recordButton");
    record->setChecked(true);
    m_bar->setChatButtonActive(true);
    QVERIFY(button(m_bar.get(), "chatButton")->isChecked());
    Q_EMIT DbusConnectInfo::instance().SignalNotifyButtontoTool();
    QVERIFY(!record->isChecked());
}

void TestToolBar::closesOnlyOnProgramRequest()
{
    LogCapture log;
    closeFromWindowSystem(m_bar.get());
    QCOMPARE(log.count("ControllToolWidget::closeEvent ******* tool widget"), 1);
    QVERIFY(m_bar->isVisible());

    ControllToolRightWidget* handle = m_bar->rightWidget();
    handle->show();
    QVERIFY(QTest::qWaitForWindowExposed(handle));
    closeFromWindowSystem(handle);
    QCOMPARE(log.count("ControllToolRightWidget::closeEvent ******* toolright widget"), 1);
    QVERIFY(handle->isVisible());

    QVERIFY(m_bar->close());
    QVERIFY(m_bar->isHidden());
    QCOMPARE(log.count("ControllToolWidget::hideEvent ******* tool widget"), 1);
    QVERIFY(handle->close());
}

// The bar during a chat and a call, as the user sees it in the light theme and after a switch
// to the dark one: the checked chat and voice buttons show their icons clearly in both (contrast
// 3 or more against their panels, as graphics need).
void TestToolBar::look()
{
    using Helper = Quor::Gui::DGuiApplicationHelper;
    CommonData::instance()->setVoiceStatus(VoiceTalking);
    m_bar->updateVoiceButton();
    m_bar->setChatButtonActive(true);
    const QImage light = m_bar->grab().toImage();
    saveShot(light, "toolbar-light");
    // Without the blurring window manager the bar is a plain rectangle: its corner is painted.
    QVERIFY(light.pixelColor(0, 0).alpha() > 0);

    Q_EMIT DbusConnectInfo::instance().SignalNotifyChangedtoTool("nimbra wm");
    Helper::instance()->setPaletteType(Helper::DarkType);
    // The new palette reaches the buttons through the event loop, as it does in the program;
    // drawn before that, the picture showed light panels no user sees.
    QCoreApplication::processEvents();
    const QImage dark = m_bar->grab().toImage();
    for (const char* name : {"chatButton", "voiceButton"}) {
        QVERIFY(button(m_bar.get(), name)->isChecked());
        for (const QImage* picture : {&light, &dark}) {
            const double contrast = iconContrast(m_bar.get(), *picture, name);
            QVERIFY2(contrast >= 3, qPrintable(QString("%1 in the %2 theme: %3").arg(name, picture == &dark ? "dark" : "light").arg(contrast)));
        }
    }
    saveShot(dark, "toolbar-dark-blur");
    QCOMPARE(dark.pixelColor(0, 0).alpha(), 0); // rounded corners
    QVERIFY(dark.pixelColor(98, 2).lightness() < 100);
    m_bar->rightWidget()->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_bar->rightWidget()));
    saveShot(m_bar->rightWidget(), "toolbar-handle-dark-blur");
    Helper::instance()->setPaletteType(Helper::UnknownType);
    Q_EMIT DbusConnectInfo::instance().SignalNotifyChangedtoTool("");
}

QUOR_TEST_MAIN(TestToolBar)
#include "tst_toolbar.moc"
