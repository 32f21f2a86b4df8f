#include "common/customdialog.h"
#include "common/switchmodedialog.h"
#include "quor/dguiapplicationhelper.h"
#include "shell/shelltest.h"

#include <QAbstractButton>
#include <QCursor>
#include <QElapsedTimer>
#include <QRadioButton>
#include <QSignalSpy>
#include <functional>

using Quor::Widget::DDialog;

namespace {

QStringList buttonTexts(const DDialog &dialog)
{
    QStringList texts;
    for (QAbstractButton *b : dialog.getButtons())
        texts << b->text();
    return texts;
}

QRadioButton *radio(const DDialog &dialog, const QString &text)
{
    for (QRadioButton *r : dialog.findChildren<QRadioButton *>()) {
        if (r->text() == text)
            return r;
    }
    return nullptr;
}

// Runs exec() and, once the dialog is on screen, `during` inside its loop.
int execWith(DDialog &dialog, const std::function<void()> &during)
{
    QTimer::singleShot(0, &dialog, [&] {
        if (!QTest::qWaitForWindowExposed(&dialog))
            qWarning("dialog not exposed");
        during();
    });
    return dialog.exec();
}

// The main window's order for a connection request: content, countdown, first tick at once.
void prepare(CustomDialog &dialog, bool byIp, int msec = 1000)
{
    dialog.setProperty("widgetModel", true);
    dialog.setTitle("Remote assistance request");
    dialog.setMessage("192.168.10.21 requests to assist you remotely");
    dialog.setRequestContent(byIp);
    dialog.start(msec);
    dialog.onCountDownTimer();
    dialog.setCloseReason();
}

// ...and its clean-up once the answer is handled.
void finish(CustomDialog &dialog)
{
    dialog.stop();
    dialog.clearButtons();
    dialog.clearContents(true);
    dialog.shutDown();
}

} // namespace

class TestRequestDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void requestShowsTheButtonsOfItsKind_data()
    {
        QTest::addColumn<bool>("byIp");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("by IP address") << true << QStringList{"Add to Blacklist", "Decline (60s)", "Allow"};
        QTest::newRow("by code") << false << QStringList{"Decline (60s)", "Allow"};
    }
    void requestShowsTheButtonsOfItsKind()
    {
        QFETCH(bool, byIp);
        QFETCH(QStringList, texts);
        CustomDialog dialog;
        prepare(dialog, byIp);
        QCOMPARE(buttonTexts(dialog), texts);
        QVERIFY(!dialog.getButton(texts.size() - 1)->isEnabled());
        QVERIFY(dialog.windowModality() == Qt::ApplicationModal);

        QRadioButton *control = radio(dialog, "Control mode");
        QRadioButton *view = radio(dialog, "View mode");
        QVERIFY(control && view);
        QVERIFY(!control->isChecked() && !view->isChecked());
        QCOMPARE(control->toolTip(), QString("Take full control of your computer"));
        QCOMPARE(view->toolTip(), QString("View your computer screen"));

        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        shelltest::saveArtifact(shelltest::grabWidget(&dialog), byIp ? "customdialog-ip" : "customdialog-code");
        finish(dialog);
    }

    // The dialog opens with nothing framed: no focus ring (the highlight colour) in the mode row,
    // and neither radio button holds the focus.
    void opensWithoutAFocusFrame_data()
    {
        QTest::addColumn<bool>("byIp");
        QTest::addColumn<bool>("dark");
        QTest::newRow("by IP address") << true << false;
        QTest::newRow("by code, dark") << false << true;
    }
    void opensWithoutAFocusFrame()
    {
        QFETCH(bool, byIp);
        QFETCH(bool, dark);
        using Helper = Quor::Gui::DGuiApplicationHelper;
        Helper::instance()->setPaletteType(dark ? Helper::DarkType : Helper::LightType);
        CustomDialog dialog;
        prepare(dialog, byIp);
        QRadioButton *control = radio(dialog, "Control mode");
        int ringPixels = -1;
        bool radioFocused = true, active = false;
        QCursor::setPos(0, 0);  // no hover look either
        execWith(dialog, [&] {
            active = QTest::qWaitFor([&] { return dialog.isActiveWindow(); }, 5000);
            QTest::qWait(100);
            const QImage image = shelltest::grabWidget(&dialog);
            QWidget *row = control->parentWidget();
            const QRect box(row->mapTo(&dialog, QPoint(0, 0)), row->size());
            const QColor ring = dialog.palette().color(QPalette::Active, QPalette::Highlight);
            ringPixels = 0;
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    ringPixels += qAbs(c.red() - ring.red()) + qAbs(c.green() - ring.green()) + qAbs(c.blue() - ring.blue()) < 60;
                }
            radioFocused = control->hasFocus() || radio(dialog, "View mode")->hasFocus();
            shelltest::saveArtifact(image, QString("customdialog-%1-%2").arg(byIp ? "ip" : "code", dark ? "dark" : "light"));
            dialog.shutDown();
        });
        Helper::instance()->setPaletteType(Helper::UnknownType);
        QVERIFY(active);
        QCOMPARE(ringPixels, 0);
        QVERIFY(!radioFocused);
        finish(dialog);
    }

    void modeChoiceEnablesAllow()
    {
        CustomDialog dialog;
        prepare(dialog, true);
        QSignalSpy chosen(&dialog, &CustomDialog::isSelectControlMode);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QRadioButton *control = radio(dialog, "Control mode");
        QRadioButton *view = radio(dialog, "View mode");
        QAbstractButton *allow = dialog.getButton(2);

        QTest::mouseClick(view, Qt::LeftButton);
        QVERIFY(allow->isEnabled());
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.last().at(0).toBool(), false);

        QTest::mouseClick(control, Qt::LeftButton);
        QVERIFY(control->isChecked());
        QVERIFY(!view->isChecked());
        QCOMPARE(chosen.count(), 2);
        QCOMPARE(chosen.last().at(0).toBool(), true);
        finish(dialog);
    }

    // For a partner of another protocol version.
    void forcedControlModeNeedsNoChoice()
    {
        CustomDialog dialog;
        QSignalSpy chosen(&dialog, &CustomDialog::isSelectControlMode);
        prepare(dialog, false);
        dialog.forceControlMode();
        QVERIFY(radio(dialog, "Control mode")->isChecked());
        QVERIFY(!radio(dialog, "View mode")->isEnabled());
        QVERIFY(dialog.getButton(1)->isEnabled());
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.last().at(0).toBool(), true);
        finish(dialog);
    }

    // One dialog serves every request; each answer is the index of its button.
    void answersAreButtonIndexes()
    {
        struct Case {
            bool byIp;
            QString button;
            int result;
        };
        const QList<Case> cases{
            {true, "Add to Blacklist", 0}, {true, "Decline", 1}, {true, "Allow", 2},
            {false, "Decline", 0},         {false, "Allow", 1},
        };
        CustomDialog dialog;
        for (const Case &c : cases) {
            prepare(dialog, c.byIp);
            QCOMPARE(dialog.contentCount(), 1);
            QCOMPARE(dialog.buttonCount(), c.byIp ? 3 : 2);
            const int result = execWith(dialog, [&] {
                QTest::mouseClick(radio(dialog, "View mode"), Qt::LeftButton);
                for (QAbstractButton *b : dialog.getButtons()) {
                    if (b->text().startsWith(c.button))
                        QTest::mouseClick(b, Qt::LeftButton);
                }
            });
            QCOMPARE(result, c.result);
            QVERIFY(!dialog.getCloseReason());
            QVERIFY(dialog.countdown() > 0);
            finish(dialog);
            QCOMPARE(dialog.buttonCount(), 0);
            QCOMPARE(dialog.contentCount(), 0);
        }
    }

    // The interval is the caller's: a short one runs the whole count.
    void leftAloneTheCountdownClosesUnanswered()
    {
        CustomDialog dialog;
        shelltest::LogCapture log;
        prepare(dialog, true, 10);
        QCOMPARE(dialog.getButton(1)->text(), QString("Decline (60s)"));
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(execWith(dialog, [] {}), -1);
        QVERIFY(clock.elapsed() >= 550);
        QCOMPARE(dialog.countdown(), 0);
        QVERIFY(!dialog.getCloseReason());
        QCOMPARE(dialog.getButton(1)->text(), QString("Decline (1s)"));
        QCOMPARE(log.count("Countdown tick:"), 60);
        QCOMPARE(log.count("Countdown finished, closing dialog"), 1);
        finish(dialog);
    }

    // The interval the main window uses: the text follows the seconds.
    void realCountdownTicksEverySecond()
    {
        CustomDialog dialog;
        prepare(dialog, false, 1000);
        QCOMPARE(dialog.getButton(0)->text(), QString("Decline (60s)"));
        QElapsedTimer clock;
        clock.start();
        // Each step is waited for by its count, not its one text: a loaded machine can pass a text by.
        QTRY_VERIFY_WITH_TIMEOUT(dialog.countdown() <= 58, 3000);
        QVERIFY2(clock.elapsed() >= 800, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(dialog.getButton(0)->text(), QString("Decline (%1s)").arg(dialog.countdown() + 1));
        QTRY_VERIFY_WITH_TIMEOUT(dialog.countdown() <= 57, 3000);
        QVERIFY2(clock.elapsed() >= 1800, qPrintable(QString::number(clock.elapsed())));
        finish(dialog);
    }

    // A second start only resets the count: the running 1 s timer keeps ticking at 1 s.
    void restartKeepsTheRunningInterval()
    {
        CustomDialog dialog;
        prepare(dialog, false, 1000);
        dialog.onCountDownTimer();
        dialog.onCountDownTimer();
        QCOMPARE(dialog.countdown(), 57);
        dialog.start(10);
        QCOMPARE(dialog.countdown(), 60);
        QTest::qWait(300);
        QVERIFY(dialog.countdown() >= 59);
        finish(dialog);
    }

    void forcedCloseWhileOpen()
    {
        CustomDialog dialog;
        prepare(dialog, true);
        const int result = execWith(dialog, [&] {
            dialog.m_bActiveCancel = false;
            dialog.shutDown();
        });
        QCOMPARE(result, -1);
        QVERIFY(dialog.countdown() > 0);
        QVERIFY(dialog.getCloseReason());
        QVERIFY(!dialog.m_bActiveCancel); // the dialog never touches it
        dialog.setCloseReason();
        QVERIFY(!dialog.getCloseReason());
        finish(dialog);
    }

    void escIsRememberedUntilTheNextRequest()
    {
        CustomDialog dialog;
        prepare(dialog, false);
        QVERIFY(!dialog.getClickESCStatus());
        const int result = execWith(dialog, [&] { QTest::keyClick(&dialog, Qt::Key_Escape); });
        QCOMPARE(result, -1);
        QVERIFY(dialog.getClickESCStatus());
        QVERIFY(!dialog.getCloseReason());
        finish(dialog);
        QVERIFY(dialog.getClickESCStatus());
        prepare(dialog, false);
        QVERIFY(!dialog.getClickESCStatus());
        finish(dialog);
    }

    void switchModeAnswers_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("result");
        QTest::newRow("Allow") << "Allow" << 1;
        QTest::newRow("Decline") << "Decline" << 0;
        QTest::newRow("expired") << "" << -1;
    }
    void switchModeAnswers()
    {
        QFETCH(QString, button);
        QFETCH(int, result);
        SwitchModeDialog dialog;
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.setTitle("Control request");
        dialog.setMessage("The partner requests to control your computer");
        // Expiry runs on a short interval; the buttons are clicked well before the end.
        dialog.start(button.isEmpty() ? 10 : 1000);
        dialog.onCountDownTimer();
        QCOMPARE(buttonTexts(dialog), (QStringList{"Decline (60s)", "Allow"}));
        QVERIFY(dialog.getButton(1)->isEnabled());
        const int answer = execWith(dialog, [&] {
            if (button == "Allow")
                shelltest::saveArtifact(shelltest::grabWidget(&dialog), "switchmodedialog");
            for (QAbstractButton *b : dialog.getButtons()) {
                if (!button.isEmpty() && b->text().startsWith(button))
                    QTest::mouseClick(b, Qt::LeftButton);
            }
        });
        QCOMPARE(answer, result);
        if (button.isEmpty())
            QCOMPARE(dialog.getButton(0)->text(), QString("Decline (1s)"));
        dialog.stop();
    }
};

// On a display of its own: opening a dialog takes the activation, which windows of other tests
// on a shared display could take away.
SHELL_PRIVATE_DISPLAY_TEST_MAIN(TestRequestDialogs)
#include "tst_requestdialogs.moc"
