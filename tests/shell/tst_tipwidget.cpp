#include "common/framelessbutton.h"
#include "common/tipwidget.h"
#include "quor/dlabel.h"
#include "shell/shelltest.h"

#include <QCursor>
#include <QPushButton>

using Quor::Widget::DLabel;

namespace {
template<typename T>
T *childWithText(QWidget *parent, const QString &text)
{
    for (T *child : parent->findChildren<T *>()) {
        if (child->text() == text)
            return child;
    }
    return nullptr;
}
} // namespace

class TestTipWidget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void buttonHidesAndTheDialogIsReused()
    {
        TipWidget tip;
        tip.setTipData("The partner's program is too old for chat");
        tip.setCloseWord("Close");
        tip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tip));
        shelltest::saveArtifact(shelltest::grabWidget(&tip), "tipwidget");

        QPushButton *close = childWithText<QPushButton>(&tip, "Close");
        QVERIFY(close);
        QTest::mouseClick(close, Qt::LeftButton);
        QTRY_VERIFY(!tip.isVisible());

        tip.setTipData("Voice chat is not supported by the partner");
        tip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tip));
        QCOMPARE(close->text(), QString("Close"));
        QVERIFY(childWithText<DLabel>(&tip, "Voice chat is not supported by the partner"));
    }

    // A long message wraps inside the fixed label; nothing grows.
    void longMessageKeepsTheFixedSizes()
    {
        TipWidget tip;
        const QString text = QString("Secure mode cannot be changed while this computer is controlled. ").repeated(4);
        tip.setTipData(text);
        tip.setCloseWord("Close");
        tip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tip));
        shelltest::saveArtifact(shelltest::grabWidget(&tip), "tipwidget-long");
        QCOMPARE(tip.size(), QSize(380, 200));
        DLabel *message = childWithText<DLabel>(&tip, text);
        QVERIFY(message);
        QCOMPARE(message->size(), QSize(300, 75));
        QVERIFY(message->wordWrap());
    }

    // Hover is made with the real pointer, so the button sees the X server's enter and leave.
    void framelessButtonFillsOnlyWhileHovered()
    {
        QWidget window;
        window.setFixedSize(120, 80);
        auto *button = new FramelessButton(&window);
        button->setIcon(QIcon::fromTheme("zim_full"));
        button->setIconSize(QSize(24, 24));
        QCOMPARE(button->sizeHint(), QSize(24, 24));
        button->resize(button->sizeHint());
        button->move(48, 28);
        window.move(300, 300);
        QCursor::setPos(QPoint(900, 900));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A user's setting is overridden by the first paint.
        button->setAutoFillBackground(true);
        button->repaint();
        QVERIFY(!button->autoFillBackground());
        const QRect around = QRect(button->mapToGlobal(QPoint()), button->size()).adjusted(-8, -8, 8, 8);
        const QImage plain = shelltest::grabScreen(around);
        shelltest::saveArtifact(plain.scaled(plain.size() * 4), "framelessbutton");

        QCursor::setPos(button->mapToGlobal(QPoint(12, 12)));
        QTRY_VERIFY(button->underMouse());
        button->repaint();
        QVERIFY(button->autoFillBackground());
        const QImage hovered = shelltest::grabScreen(around);
        shelltest::saveArtifact(hovered.scaled(hovered.size() * 4), "framelessbutton-hovered");
        // Inside the button, beside the icon: filled only now.
        QVERIFY(hovered.pixel(9, 9) != plain.pixel(9, 9));
        QCOMPARE(hovered.pixel(2, 2), plain.pixel(2, 2));

        QCursor::setPos(window.mapToGlobal(QPoint(2, 2)));
        QTRY_VERIFY(!button->underMouse());
        button->repaint();
        QVERIFY(!button->autoFillBackground());
    }
};

SHELL_PRIVATE_DISPLAY_TEST_MAIN(TestTipWidget)
#include "tst_tipwidget.moc"
