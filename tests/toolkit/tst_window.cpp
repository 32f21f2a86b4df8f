#include "toolkitmain.h"

#include "quor/dfloatingmessage.h"
#include "quor/dlabel.h"
#include "quor/dmainwindow.h"
#include "quor/dmessagemanager.h"
#include "quor/dtitlebar.h"

#include <QMenu>
#include <QPushButton>

using namespace Quor::Widget;

namespace {

void sendMouse(QWidget *w, QEvent::Type type, QPoint local, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(local), QPointF(w->mapToGlobal(local)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

QToolButton *titleButton(DTitlebar *bar, const QString &name)
{
    for (auto *b : bar->findChildren<QToolButton *>()) {
        if (b->accessibleName() == name)
            return b;
    }
    return nullptr;
}

} // namespace

class TestWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void titlebarMenu()
    {
        DMainWindow window;
        window.setCentralWidget(new QWidget);
        DTitlebar *bar = window.titlebar();
        QVERIFY(bar);
        bar->setIcon(QIcon::fromTheme("velmo-remote-assistance"));
        bar->setTitle(QString());
        auto *menu = new QMenu(bar);
        QAction *settings = menu->addAction("Settings");
        menu->addSeparator();
        bar->setMenu(menu);
        bar->setQuitMenuVisible(false);
        QAction *exit = menu->addAction("Exit");
        QCOMPARE(bar->menu(), menu);
        window.resize(600, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // The menu button is found among the window's descendants.
        const auto options = window.findChildren<DWindowOptionButton *>();
        QCOMPARE(options.size(), 1);
        QVERIFY(options.first()->isVisible());
        options.first()->click();
        QTRY_VERIFY(menu->isVisible());
        const QList<QAction *> actions = menu->actions();
        QCOMPARE(actions.first(), settings);
        QVERIFY(actions.contains(exit));
        // The toolkit's own entries follow, its quit entry hidden as asked.
        QCOMPARE(actions.size(), 5);
        QCOMPARE(actions.at(3)->text(), QString("About"));
        QVERIFY(actions.at(3)->isVisible());
        QVERIFY(!actions.at(4)->isVisible());
        menu->hide();

        bar->setMenuVisible(false);
        QVERIFY(!options.first()->isVisible());
    }

    void titlebarWidgetsAndButtons()
    {
        DMainWindow window;
        DTitlebar *bar = window.titlebar();
        auto *right = new QPushButton("R");
        bar->addWidget(right, Qt::AlignRight);
        auto *custom = new QLabel("custom");
        bar->setCustomWidget(custom, false);
        bar->setDisableFlags(Qt::WindowMaximizeButtonHint);
        bar->setTitle("Title");
        QCOMPARE(window.windowTitle(), QString("Title"));
        window.resize(600, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(right->isVisible() && custom->isVisible());
        QVERIFY(bar->isAncestorOf(right) && bar->isAncestorOf(custom));
        QVERIFY(right->geometry().left() > bar->width() / 2);
        QVERIFY(!titleButton(bar, "maximizeButton")->isVisible());
        QVERIFY(titleButton(bar, "minimizeButton")->isVisible());
        QVERIFY(!titleButton(bar, "fullScreenButton")->isVisible());
        bar->setFullScreenButtonVisible(true);
        QVERIFY(titleButton(bar, "fullScreenButton")->isVisible());

        bar->setAutoHideOnFullscreen(true);
        window.showFullScreen();
        QTRY_VERIFY(!bar->isVisible());
        window.showNormal();
        QTRY_VERIFY(bar->isVisible());

        titleButton(bar, "closeButton")->click();
        QVERIFY(!window.isVisible());
    }

    // A left-button drag on the title bar, or a move the window itself receives, moves it.
    void dragMovesWindow()
    {
        DMainWindow window;
        window.setCentralWidget(new QWidget);
        window.resize(400, 300);
        window.move(100, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPoint start = window.pos();
        DTitlebar *bar = window.titlebar();
        sendMouse(bar, QEvent::MouseButtonPress, QPoint(150, 20), Qt::LeftButton);
        sendMouse(bar, QEvent::MouseMove, QPoint(200, 50), Qt::LeftButton);
        sendMouse(bar, QEvent::MouseButtonRelease, QPoint(200, 50), Qt::NoButton);
        QTRY_COMPARE(window.pos(), start + QPoint(50, 30));

        // Without a button held nothing moves.
        sendMouse(bar, QEvent::MouseMove, QPoint(10, 10), Qt::NoButton);
        QCOMPARE(window.pos(), start + QPoint(50, 30));
    }

    void labelElidesWhenPainted()
    {
        const QString text = "A rather long text that cannot fit into the label";
        DLabel elided(text);
        elided.setElideMode(Qt::ElideRight);
        elided.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        elided.resize(120, 30);
        QVERIFY(elided.minimumSizeHint().width() < 120);
        QCOMPARE(elided.text(), text); // the text itself stays whole

        QLabel expected(elided.fontMetrics().elidedText(text, Qt::ElideRight, 120));
        expected.setAlignment(elided.alignment());
        expected.resize(120, 30);
        QCOMPARE(elided.grab().toImage(), expected.grab().toImage());

        // Wider again: the whole text is painted.
        elided.resize(elided.fontMetrics().horizontalAdvance(text) + 10, 30);
        QLabel whole(text);
        whole.setAlignment(elided.alignment());
        whole.resize(elided.size());
        QCOMPARE(elided.grab().toImage(), whole.grab().toImage());
    }

    void floatingMessages()
    {
        QWidget window;
        window.resize(500, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *manager = DMessageManager::instance();
        QVERIFY(manager->setContentMargens(&window, QMargins(0, 0, 0, 50)));
        manager->sendMessage(&window, QIcon::fromTheme("zim_info"), "Plain notice");

        QPointer<DFloatingMessage> transient = new DFloatingMessage(DFloatingMessage::TransientType);
        transient->setMessage("Short notice");
        transient->setDuration(300);
        manager->sendMessage(&window, transient);
        QPointer<DFloatingMessage> resident = new DFloatingMessage(DFloatingMessage::ResidentType);
        resident->setMessage("Stays");
        manager->sendMessage(&window, resident);

        const auto messages = window.findChildren<DFloatingMessage *>();
        QCOMPARE(messages.size(), 3);
        for (DFloatingMessage *m : messages) {
            QTRY_VERIFY(m->isVisible());
            const QRect r(m->mapTo(&window, QPoint()), m->size());
            QVERIFY2(window.rect().contains(r), qPrintable(QString("message at %1,%2").arg(r.x()).arg(r.y())));
            QVERIFY(r.bottom() < window.height() - 50);
        }
        QTRY_VERIFY_WITH_TIMEOUT(transient.isNull(), 10000);
        QTest::qWait(100);
        QVERIFY(!resident.isNull());
        resident->findChild<QToolButton *>()->click();
        QTRY_VERIFY(resident.isNull());

        // No window: the message is dropped, not leaked or shown.
        QPointer<DFloatingMessage> orphan = new DFloatingMessage;
        manager->sendMessage(nullptr, orphan);
        QVERIFY(orphan.isNull());
    }
};

QUOR_TEST_MAIN(TestWindow)
#include "tst_window.moc"
