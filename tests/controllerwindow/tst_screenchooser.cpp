// The controller's screen chooser and the close confirmation.

#include "dbusConnect/loginaccountstatus.h"
#include "gui/cclosedlg.h"
#include "gui/screenbtwidget.h"
#include "gui/screenselectwidget.h"

#include "controllerwindow/shots.h"
#include "quor/dwarningbutton.h"
#include "toolkit/toolkitmain.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <functional>

using DialogAction = std::function<void(CCloseDlg*)>;
Q_DECLARE_METATYPE(DialogAction)

class TestScreenChooser : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void marksStoredRequestAndSwitchesOnChoice();
    void showsAtMostFourButtonsInOneCentredRow();
    void marksNothingForRequestOutsideItsButtons();
    void closeDialogTexts();
    void closeDialogAnswers_data();
    void closeDialogAnswers();

private:
    QList<screenBtWidget*> buttons() const { return m_chooser->findChildren<screenBtWidget*>(); }
    QList<int> shown() const
    {
        QList<int> result;
        for (screenBtWidget* b : buttons())
            if (!b->isHidden())
                result << b->index();
        return result;
    }
    QList<int> marked() const
    {
        QList<int> result;
        for (screenBtWidget* b : buttons())
            if (b->isSelected())
                result << b->index();
        return result;
    }
    // As the controller window opens it: prepared, laid over the window's whole area, shown.
    void open(int screens)
    {
        m_chooser->InitScreenIndex(screens);
        m_chooser->setGeometry(0, 0, m_window->width(), m_window->height());
        m_chooser->show();
        QApplication::processEvents();
    }

    QWidget* m_window = nullptr;
    screenSelectWidget* m_chooser = nullptr;
};

void TestScreenChooser::init()
{
    LoginAccountStatus::instance().setSelectScreenRequest(-1);
    m_window = new QWidget;
    m_window->resize(1000, 600);
    m_chooser = new screenSelectWidget(m_window);
    m_chooser->hide();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestScreenChooser::cleanup()
{
    delete m_window;
}

void TestScreenChooser::marksStoredRequestAndSwitchesOnChoice()
{
    QSignalSpy chosen(m_chooser, &screenSelectWidget::selectScreen);
    QCOMPARE(m_chooser->currentIndex(), -1);
    open(2);
    QCOMPARE(shown(), (QList<int>{0, 1}));
    QCOMPARE(marked(), QList<int>{0}); // nothing asked for yet counts as the first screen
    QCOMPARE(buttons()[1]->findChild<QLabel*>()->text(), QString("Screen 2"));
    saveShot(m_window, "chooser-two-screens");

    QTest::mouseClick(buttons()[1], Qt::LeftButton);
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(chosen[0][0].toInt(), 1);
    QCOMPARE(LoginAccountStatus::instance().getSelectScreenRequest(), 1);
    QVERIFY(m_chooser->isHidden());

    open(2);
    QCOMPARE(marked(), QList<int>{1});
    // The screen already shown: no request, the chooser still closes.
    QTest::mouseClick(buttons()[1], Qt::LeftButton);
    QCOMPARE(chosen.size(), 1);
    QVERIFY(m_chooser->isHidden());

    // A click beside the buttons dismisses it and changes nothing.
    open(2);
    QTest::mouseClick(m_chooser, Qt::LeftButton, {}, QPoint(20, 20));
    QVERIFY(m_chooser->isHidden());
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(marked(), QList<int>{1});
    QCOMPARE(LoginAccountStatus::instance().getSelectScreenRequest(), 1);

    // A request reset elsewhere (fewer remote screens) shows at the next opening.
    LoginAccountStatus::instance().setSelectScreenRequest(0);
    open(2);
    QCOMPARE(marked(), QList<int>{0});
}

void TestScreenChooser::showsAtMostFourButtonsInOneCentredRow()
{
    open(4);
    QCOMPARE(shown(), (QList<int>{0, 1, 2, 3}));
    const QList<screenBtWidget*> all = buttons();
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(all[i]->size(), QSize(170, 180));
        QCOMPARE(all[i]->findChild<QLabel*>()->text(), QString("Screen %1").arg(i + 1));
        // No gaps, centred in the window: (1000 - 4 * 170) / 2 = 160.
        QCOMPARE(all[i]->geometry().topLeft(), QPoint(160 + 170 * i, (600 - 180) / 2));
    }
    saveShot(m_window, "chooser-four-screens");

    open(6);
    QCOMPARE(shown(), (QList<int>{0, 1, 2, 3}));
}

void TestScreenChooser::marksNothingForRequestOutsideItsButtons()
{
    LoginAccountStatus::instance().setSelectScreenRequest(5);
    open(2);
    QCOMPARE(marked(), QList<int>{});
    QCOMPARE(m_chooser->currentIndex(), 5);
    QSignalSpy chosen(m_chooser, &screenSelectWidget::selectScreen);
    QTest::mouseClick(buttons()[0], Qt::LeftButton);
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(chosen[0][0].toInt(), 0);
}

void TestScreenChooser::closeDialogTexts()
{
    CCloseDlg dialog;
    QCOMPARE(dialog.message(), QString("Do you want to disconnect the remote session?"));
    QCOMPARE(dialog.buttonCount(), 2);
    QCOMPARE(dialog.getButton(0)->text(), QString("Cancel"));
    QCOMPARE(dialog.getButton(1)->text(), QString("Disconnect"));
    QVERIFY(qobject_cast<Quor::Widget::DWarningButton*>(dialog.getButton(1)));
    QVERIFY(!dialog.icon().isNull());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    saveShot(&dialog, "close-dialog");
}

void TestScreenChooser::closeDialogAnswers_data()
{
    QTest::addColumn<DialogAction>("action");
    QTest::addColumn<int>("result");
    QTest::newRow("Disconnect") << DialogAction([](CCloseDlg* d) { d->getButton(1)->click(); }) << 1;
    QTest::newRow("Cancel") << DialogAction([](CCloseDlg* d) { d->getButton(0)->click(); }) << 0;
    QTest::newRow("closed") << DialogAction([](CCloseDlg* d) { d->close(); }) << 0;
    QTest::newRow("Esc") << DialogAction([](CCloseDlg* d) { QTest::keyClick(d, Qt::Key_Escape); }) << 0;
    // Enter takes the default button, the one the user came for.
    QTest::newRow("Enter") << DialogAction([](CCloseDlg* d) { QTest::keyClick(d, Qt::Key_Return); }) << 1;
}

void TestScreenChooser::closeDialogAnswers()
{
    QFETCH(DialogAction, action);
    QFETCH(int, result);
    // One dialog serves every close attempt of its window.
    CCloseDlg dialog;
    for (int attempt = 0; attempt < 2; ++attempt) {
        QTimer::singleShot(0, &dialog, [&] {
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            action(&dialog);
        });
        QCOMPARE(dialog.exec(), result);
        QVERIFY(!dialog.isVisible());
    }
}

QUOR_TEST_MAIN(TestScreenChooser)
#include "tst_screenchooser.moc"
