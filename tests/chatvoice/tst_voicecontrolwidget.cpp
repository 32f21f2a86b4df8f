// The voice call bar: the running-time text, where the floating bar opens and how it may be
// dragged, its look with and without the blurring window manager, hang-up and closing.
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QWindow>

#include <xcb/xcb.h>

#include "chatvoicetest.h"
#include "common/commondata.h"
#include "dbusConnect/dbusconnectinfo.h"
#include "gui/voicecontrolwidget.h"
#include "quor/diconbutton.h"
#include "toolkit/toolkitmain.h"

using Helper = Quor::Gui::DGuiApplicationHelper;

namespace {

const QString kPrefix = "Voice chatting...    ";

void drag(VoiceControlWidget& bar, const QPoint& from, const QPoint& to)
{
    const QPointF local = QPointF(from - bar.pos());
    QMouseEvent press(QEvent::MouseButtonPress, local, QPointF(from), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&bar, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(to - bar.pos()), QPointF(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&bar, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(to - bar.pos()), QPointF(to), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&bar, &release);
}

} // namespace

class VoiceControlWidgetTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init() { chatvoicetest::setTheme(Helper::LightType); }
    void runningTime();
    void timerTicks();
    void floatingBarPlacement();
    void dragging_data();
    void dragging();
    void runningBarStaysOnScreen();
    void embeddedBarStays();
    void largerFontKeepsMoreFree();
    void look_data();
    void look();
    void hangUp();
    void windowManagerCloseRefused();
    void screenChangeWithoutScreenSize();
    void screenshots();
};

void VoiceControlWidgetTest::initTestCase()
{
    if (!chatvoicetest::hasDisplay())
        QSKIP("needs the display fixture");
    QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1920, 1080));
    // A font 17 to 33 px high keeps 200 px free at the right screen edge.
    QFont font = QApplication::font();
    font.setPixelSize(16);
    QApplication::setFont(font);
    QVERIFY(QFontMetrics(font).height() >= 17);
}

void VoiceControlWidgetTest::runningTime()
{
    VoiceControlWidget bar(1);
    bar.start("alice", 1000);
    QCOMPARE(bar.text(), kPrefix + "00:00:00");
    QCOMPARE(bar.height(), 50);
    auto* label = bar.findChild<QLabel*>();
    const int a = label->fontMetrics().horizontalAdvance(bar.text());
    QCOMPARE(bar.width(), a + 70);
    QCOMPARE(label->width(), a + 5);

    // The tick count at which each text shows.
    const QList<QPair<int, QString>> expected = {
        {1, "00:00:01"}, {59, "00:00:59"}, {60, "00:01:00"}, {3600, "01:00:00"}, {86399, "23:59:59"},
        {86400, "24:00:00"}, {86401, "24:00:01"}, {90061, "25:01:01"}};
    int ticks = 0;
    for (const auto& [at, clock] : expected) {
        while (ticks < at) {
            bar.refreshtime();
            ++ticks;
        }
        QCOMPARE(bar.text(), kPrefix + clock);
    }

    // A new call counts from zero again; stop keeps the last text.
    bar.start("alice", 1000);
    QCOMPARE(bar.text(), kPrefix + "00:00:00");
    bar.refreshtime();
    QCOMPARE(bar.text(), kPrefix + "00:00:01");
    bar.stop();
    QVERIFY(!bar.isRunning());
    QCOMPARE(bar.text(), kPrefix + "00:00:01");
}

void VoiceControlWidgetTest::timerTicks()
{
    VoiceControlWidget bar(1);
    bar.start("alice", 20);
    QVERIFY(bar.isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(bar.text() >= kPrefix + "00:00:03", 5000);
    bar.stop();
    const QString last = bar.text();
    QTest::qWait(60);
    QCOMPARE(bar.text(), last);
}

void VoiceControlWidgetTest::floatingBarPlacement()
{
    VoiceControlWidget bar(1);
    QCOMPARE(bar.pos(), QPoint(1536, 792));
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QTRY_COMPARE(bar.windowHandle()->position(), QPoint(1536, 792));
    QVERIFY(bar.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(bar.windowFlags() & Qt::X11BypassWindowManagerHint);
    QCOMPARE(bar.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
}

void VoiceControlWidgetTest::dragging_data()
{
    // The screen is 1920 x 1080 at 0,0: x from 1440 (three quarters) to 1720 (1920 less the
    // 200 kept free), y from 1 to 1030 (the bottom less 49).
    QTest::addColumn<QPoint>("to");  // where the pointer would take the bar's corner
    QTest::addColumn<QPoint>("expected");

    QTest::newRow("inside") << QPoint(1500, 600) << QPoint(1500, 600);
    QTest::newRow("left of three quarters") << QPoint(1000, 500) << QPoint(1440, 500);
    QTest::newRow("far left, height follows") << QPoint(10, 900) << QPoint(1440, 900);
    QTest::newRow("past the right limit") << QPoint(1800, 400) << QPoint(1720, 400);
    QTest::newRow("at the screen's right edge") << QPoint(1920, 300) << QPoint(1720, 300);
    QTest::newRow("beyond the screen") << QPoint(1930, 300) << QPoint(1536, 792);
    QTest::newRow("above the top") << QPoint(1500, 0) << QPoint(1536, 792);
    QTest::newRow("below the lowest") << QPoint(1500, 1031) << QPoint(1536, 792);
    QTest::newRow("lowest") << QPoint(1500, 1030) << QPoint(1500, 1030);
    QTest::newRow("left and above") << QPoint(100, -5) << QPoint(1536, 792);
}

void VoiceControlWidgetTest::dragging()
{
    QFETCH(QPoint, to);
    QFETCH(QPoint, expected);
    VoiceControlWidget bar(1);
    const QPoint grip(20, 20);
    drag(bar, bar.pos() + grip, to + grip);
    QCOMPARE(bar.pos(), expected);

    // Without a held button a move does nothing.
    QMouseEvent hover(QEvent::MouseMove, QPointF(5, 5), QPointF(100, 100), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&bar, &hover);
    QCOMPARE(bar.pos(), expected);
}

// A bar pinned at the right screen edge grows when its clock runs; it moves in so that all of it
// stays on the screen, as it does when dragged there again. Measured on the X window, and shown
// in a picture of the screen's right edge.
void VoiceControlWidgetTest::runningBarStaysOnScreen()
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    VoiceControlWidget bar(1);
    const QPoint grip(20, 20);
    drag(bar, bar.pos() + grip, QPoint(screen.right() + 1, 300) + grip);
    QCOMPARE(bar.geometry().right(), screen.right());
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));

    bar.start("alice", 1000);
    for (int i = 0; i < 3725; ++i)  // past an hour: the widest clock of a day
        bar.refreshtime();
    QVERIFY(bar.width() > 200);
    QCOMPARE(bar.geometry().right(), screen.right());
    QTRY_VERIFY2(screen.contains(bar.windowHandle()->geometry()),
                 qPrintable(QString("window right edge at %1").arg(bar.windowHandle()->geometry().right())));

    drag(bar, bar.pos() + grip, QPoint(screen.right() + 1, 400) + grip);
    QCOMPARE(bar.geometry().right(), screen.right());
    QCOMPARE(bar.y(), 400);
    QTRY_COMPARE(bar.windowHandle()->geometry(), bar.geometry());
    QTest::qWait(100);
    const QRect edge(screen.right() - 399, 350, 400, 120);
    chatvoicetest::saveShot(QGuiApplication::primaryScreen()->grabWindow(0, edge.x(), edge.y(), edge.width(), edge.height()).toImage(),
                            "voicebar-right-edge.png");
}

void VoiceControlWidgetTest::embeddedBarStays()
{
    QWidget window;
    auto* bar = new VoiceControlWidget(0, &window);
    bar->setEmbedded();
    bar->setWindowFlags(Qt::Widget);  // as the title bar's layout makes it
    bar->move(10, 10);
    drag(*bar, bar->mapToGlobal(QPoint(20, 20)), bar->mapToGlobal(QPoint(300, 300)));
    QCOMPARE(bar->pos(), QPoint(10, 10));
}

void VoiceControlWidgetTest::largerFontKeepsMoreFree()
{
    VoiceControlWidget bar(1);
    bar.start("alice", 1000);
    const QFont before = QApplication::font();
    QFont large = before;
    large.setPixelSize(30);
    QApplication::setFont(large);  // the bar follows the application's font change
    QCoreApplication::processEvents();
    QVERIFY(QFontMetrics(large).height() >= 34);
    drag(bar, bar.pos() + QPoint(5, 5), QPoint(1805, 405));
    QApplication::setFont(before);
    QCoreApplication::processEvents();
    QCOMPARE(bar.pos(), QPoint(1920 - 380, 400));
}

void VoiceControlWidgetTest::look_data()
{
    QTest::addColumn<QString>("wm");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("rounded");
    QTest::addColumn<double>("alpha");  // of one layer; the bar lays its colour twice

    QTest::newRow("blurring wm, light") << "nimbra wm" << false << true << 0.4;
    QTest::newRow("blurring wm, dark") << "nimbra wm" << true << true << 0.4;
    QTest::newRow("other wm, light") << "" << false << false << 0.9;
    QTest::newRow("other wm, dark") << "Nimbra WM" << true << false << 0.9;
}

void VoiceControlWidgetTest::look()
{
    QFETCH(QString, wm);
    QFETCH(bool, dark);
    QFETCH(bool, rounded);
    QFETCH(double, alpha);
    chatvoicetest::setTheme(dark ? Helper::DarkType : Helper::LightType);
    VoiceControlWidget bar(1);
    Q_EMIT DbusConnectInfo::instance().SignalNotifyChangedtoTool(wm);
    bar.start("alice", 1000);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    const QImage shot = bar.grab().toImage();

    const QColor corner = shot.pixelColor(0, 0);
    const QColor inside = shot.pixelColor(25, 25);
    const int twice = qRound((1 - (1 - alpha) * (1 - alpha)) * 255);
    QVERIFY2(qAbs(inside.alpha() - twice) <= 3, qPrintable(QString::number(inside.alpha())));
    if (rounded)
        QCOMPARE(corner.alpha(), 0);
    else
        QVERIFY2(qAbs(corner.alpha() - twice) <= 3, qPrintable(QString::number(corner.alpha())));
    const QColor base = dark ? QColor(0x2a, 0x2a, 0x2a) : QColor(0xf7, 0xf7, 0xf7);
    QVERIFY2(qAbs(inside.red() - base.red()) <= 3, qPrintable(inside.name()));
    auto* label = bar.findChild<QLabel*>();
    QCOMPARE(label->palette().color(QPalette::WindowText), dark ? QColor(Qt::white) : QColor(Qt::black));
}

void VoiceControlWidgetTest::hangUp()
{
    VoiceControlWidget bar(1);
    QSignalSpy hangup(&bar, &VoiceControlWidget::hangupvoice);
    bar.start("alice", 1000);
    bar.show();
    bar.hangupButton()->click();
    QCOMPARE(hangup.size(), 1);
    QVERIFY(!bar.isRunning());
    QVERIFY(!bar.isVisible());
}

void VoiceControlWidgetTest::windowManagerCloseRefused()
{
    VoiceControlWidget bar(1);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    // The window manager's close: WM_DELETE_WINDOW sent to the window.
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    QVERIFY(x11);
    xcb_connection_t* conn = x11->connection();
    const auto atom = [conn](const char* name) {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return a;
    };
    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(bar.winId());
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    QSignalSpy destroyedOrHidden(bar.windowHandle(), &QWindow::visibleChanged);
    xcb_send_event(conn, 0, message.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(conn);
    QTest::qWait(200);
    QVERIFY(bar.isVisible());
    QCOMPARE(destroyedOrHidden.size(), 0);
    QVERIFY(bar.close());
    QVERIFY(!bar.isVisible());
}

void VoiceControlWidgetTest::screenChangeWithoutScreenSize()
{
    CommonData::instance()->setControlStatus(CommonData::BeControlled);
    VoiceControlWidget embedded(0);
    embedded.move(5, 5);
    embedded.onslotScreenChanged();  // no previous screen size to scale by
    QCOMPARE(embedded.pos(), QPoint(5, 5));

    // The floating bar keeps a dragged position over an unchanged screen.
    VoiceControlWidget bar(1);
    drag(bar, bar.pos() + QPoint(5, 5), QPoint(1605, 405));
    bar.onslotScreenChanged();
    QCOMPARE(bar.pos(), QPoint(1600, 400));
    CommonData::instance()->setControlStatus(CommonData::ControlNone);
}

void VoiceControlWidgetTest::screenshots()
{
    for (auto theme : {Helper::LightType, Helper::DarkType}) {
        chatvoicetest::setTheme(theme);
        for (const QString wm : {"nimbra wm", ""}) {
            VoiceControlWidget bar(1);
            Q_EMIT DbusConnectInfo::instance().SignalNotifyChangedtoTool(wm);
            bar.start("alice", 1000);
            for (int i = 0; i < 3725; ++i)
                bar.refreshtime();
            bar.show();
            QVERIFY(QTest::qWaitForWindowExposed(&bar));
            QTest::qWait(50);
            // Over a backdrop of the theme's window colour, as it would show on a desktop.
            QImage shot(bar.size() + QSize(20, 20), QImage::Format_ARGB32);
            shot.fill(theme == Helper::DarkType ? QColor(0x40, 0x50, 0x60) : QColor(0x90, 0xb0, 0xd0));
            QPainter p(&shot);
            p.drawImage(10, 10, bar.grab().toImage());
            p.end();
            chatvoicetest::saveShot(shot, QString("voicebar-%1-%2.png")
                                              .arg(wm.isEmpty() ? "square" : "rounded",
                                                   theme == Helper::DarkType ? "dark" : "light"));
        }
    }
}

QUOR_TEST_MAIN(VoiceControlWidgetTest)
#include "tst_voicecontrolwidget.moc"
