// The controlled side's session page on an X server of its own (its question dialog is modal
// and its hotkey grabs Ctrl+Q on the root window): its picture, the mode button, the Disconnect
// question and the Ctrl+Q hotkey pressed through the X server.

#include "common/commondata.h"
#include "dbusConnect/loginaccountstatus.h"
#include "gui/controlledwidget.h"

#include "../shell/shelltest.h"
#include "quor/ddialog.h"

#include <QAbstractButton>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>

namespace {

QPushButton *buttonWithText(QWidget *page, const QString &text)
{
    for (QPushButton *button : page->findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// Answers the next modal question with the button at `index`, once it is shown.
void answerNextDialog(int index)
{
    QTimer::singleShot(0, [index] {
        QTRY_VERIFY(QApplication::activeModalWidget());
        auto *dialog = qobject_cast<Quor::Widget::DDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        dialog->getButton(index)->click();
    });
}

void pressCtrlQ()
{
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+q")}), 0);
}

} // namespace

class TestControlledWidget : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        qRegisterMetaType<SwitchMode>();
        LoginAccountStatus::instance().setToolkitXcbPlatform(true);
    }

    void pictureOfThePage()
    {
        ControlledWidget page;
        page.resize(800, 520);
        page.onConnectInfo(QStringLiteral("Remote connecting to 10.1.2.3"));
        page.onSetconnectDurationTime(QStringLiteral("00:01:05"));
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const QImage image = shelltest::grabWidget(&page);
        shelltest::saveArtifact(image, QStringLiteral("controlled-page"));
        QVERIFY(buttonWithText(&page, QStringLiteral("Switch to View Mode")));
        QVERIFY(buttonWithText(&page, QStringLiteral("Disconnect")));
        bool clockShown = false;
        for (QLabel *label : page.findChildren<QLabel *>())
            clockShown |= label->text() == QLatin1String("00:01:05");
        QVERIFY(clockShown);
    }

    // The button asks for the other mode and flips its text; a mode applied from outside sets
    // the text the same way and re-enables the button.
    void modeButtonAsksForTheOtherMode()
    {
        ControlledWidget page;
        QSignalSpy asked(&page, &ControlledWidget::requestSwitchMode);
        QPushButton *button = buttonWithText(&page, QStringLiteral("Switch to View Mode"));
        QVERIFY(button);
        button->click();
        QCOMPARE(asked.count(), 1);
        QCOMPARE(asked.takeFirst().at(0).value<SwitchMode>(), ViewMode);
        QCOMPARE(button->text(), QStringLiteral("Switch to Control Mode"));
        button->click();
        QCOMPARE(asked.takeFirst().at(0).value<SwitchMode>(), ControlMode);
        QCOMPARE(button->text(), QStringLiteral("Switch to View Mode"));

        page.setModeButtonEnabled(false);
        page.onchangeMode(ViewMode);
        QVERIFY(button->isEnabled());
        QCOMPARE(button->text(), QStringLiteral("Switch to Control Mode"));
        page.resetModeButton();
        QCOMPARE(button->text(), QStringLiteral("Switch to View Mode"));
    }

    void disconnectAsksFirst()
    {
        ControlledWidget page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QSignalSpy disconnected(&page, &ControlledWidget::disconnectRemote);
        answerNextDialog(0);
        buttonWithText(&page, QStringLiteral("Disconnect"))->click();
        QCOMPARE(disconnected.count(), 0);
        answerNextDialog(1);
        buttonWithText(&page, QStringLiteral("Disconnect"))->click();
        QCOMPARE(disconnected.count(), 1);
    }

    // Ctrl+Q typed on the X server turns a controlled session in Control mode to View once;
    // in View mode, or when this computer is not the controlled side, it does nothing.
    void ctrlQLeavesControlMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("controlStatus");
        QTest::addColumn<bool>("controlEntered");
        QTest::addColumn<int>("requests");
        QTest::newRow("controlled, control mode") << int(ControlMode) << int(BeControlled) << true << 1;
        QTest::newRow("controlled, view mode") << int(ViewMode) << int(BeControlled) << true << 0;
        QTest::newRow("not controlled") << int(ControlMode) << int(ControlNone) << true << 0;
        QTest::newRow("control never entered") << int(ControlMode) << int(BeControlled) << false << 0;
    }
    void ctrlQLeavesControlMode()
    {
        QFETCH(int, mode);
        QFETCH(int, controlStatus);
        QFETCH(bool, controlEntered);
        QFETCH(int, requests);
        CommonData::instance()->setControlStatus(ControlStatus(controlStatus));
        ControlledWidget page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.setControlMode(controlEntered);
        page.onchangeMode(SwitchMode(mode));
        QSignalSpy asked(&page, &ControlledWidget::requestSwitchMode);
        pressCtrlQ();
        QTest::qWait(300);
        QCOMPARE(asked.count(), requests);
        if (requests)
            QCOMPARE(asked.at(0).at(0).value<SwitchMode>(), ViewMode);
        // Released after firing: a second press does not reach the page.
        pressCtrlQ();
        QTest::qWait(300);
        QCOMPARE(asked.count(), requests);
        CommonData::instance()->setControlStatus(ControlNone);
    }
};

SHELL_PRIVATE_DISPLAY_TEST_MAIN(TestControlledWidget)
#include "tst_controlledwidget.moc"
