// The voice request and answer dialogs: their 60-second countdowns, closing by Esc, by the
// countdown and by the program, what start resets, and how they look.
#include <QAbstractButton>
#include <QSignalSpy>

#include "chatvoicetest.h"
#include "gui/voicerequestdialog.h"
#include "gui/voiceswitchmodedialog.h"
#include "quor/dsuggestbutton.h"
#include "toolkit/toolkitmain.h"

using Helper = Quor::Gui::DGuiApplicationHelper;

namespace {

// One interface over the two dialogs, so each behaviour is checked for both.
struct DialogCase {
    Quor::Widget::DDialog* dialog;
    int countdownButton;
    QString buttonText;  // with %1 for the seconds
    std::function<void(int)> start;
    std::function<bool()> timedOut;

    QString countdownText() const { return dialog->getButton(countdownButton)->text(); }
    void tick() const { QMetaObject::invokeMethod(dialog, "onCountDownTimer", Qt::DirectConnection); }
};

DialogCase requestCase(VoiceRequestDialog* d)
{
    return {d, d->cancelButtonIndex(), "Cancel (%1s)", [d](int ms) { d->start(ms); },
            [d] { return d->isTimeout(); }};
}

DialogCase answerCase(VoiceSwitchModeDialog* d)
{
    return {d, 0, "Decline (%1s)", [d](int ms) { d->start(ms); }, [d] { return d->isTimeout(); }};
}

} // namespace

class VoiceDialogsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void countdown_data();
    void countdown();
    void realTimerClosesAfterCountdown_data() { countdown_data(); }
    void realTimerClosesAfterCountdown();
    void escapeClosesOnce_data() { countdown_data(); }
    void escapeClosesOnce();
    void startResetsFlags();
    void answerButtons();
    void screenshots();

private:
    DialogCase pick(const QString& which) const { return which == "request" ? requestCase(request) : answerCase(answer); }
    VoiceRequestDialog* request = nullptr;
    VoiceSwitchModeDialog* answer = nullptr;
};

void VoiceDialogsTest::init()
{
    chatvoicetest::setTheme(Helper::LightType);
    request = new VoiceRequestDialog;
    answer = new VoiceSwitchModeDialog;
    answer->setMessage("alice is asking for a voice chat...");
}

void VoiceDialogsTest::cleanup()
{
    delete request;
    delete answer;
}

void VoiceDialogsTest::countdown_data()
{
    QTest::addColumn<QString>("which");
    QTest::newRow("request") << "request";
    QTest::newRow("answer") << "answer";
}

void VoiceDialogsTest::countdown()
{
    QFETCH(QString, which);
    const DialogCase c = pick(which);
    QSignalSpy closed(c.dialog, &Quor::Widget::DDialog::closed);
    c.dialog->show();
    c.start(1000);
    QCOMPARE(c.countdownText(), c.buttonText.arg(60));
    // 60, 59 ... 1, one step a tick; the tick after 1 closes the dialog.
    for (int shown = 59; shown >= 1; --shown) {
        c.tick();
        QCOMPARE(c.countdownText(), c.buttonText.arg(shown));
        QVERIFY(!c.timedOut());
    }
    QCOMPARE(closed.size(), 0);
    c.tick();
    QVERIFY(c.timedOut());
    QCOMPARE(closed.size(), 1);
    QVERIFY(!c.dialog->isVisible());
}

void VoiceDialogsTest::realTimerClosesAfterCountdown()
{
    QFETCH(QString, which);
    const DialogCase c = pick(which);
    QSignalSpy closed(c.dialog, &Quor::Widget::DDialog::closed);
    c.dialog->show();
    c.start(5);  // 60 ticks of 5 ms
    QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, 10000);
    QVERIFY(c.timedOut());
    QVERIFY(!c.dialog->isVisible());
    // The countdown stopped with the close.
    const QString last = c.countdownText();
    QTest::qWait(50);
    QCOMPARE(c.countdownText(), last);
    QCOMPARE(closed.size(), 1);
}

void VoiceDialogsTest::escapeClosesOnce()
{
    QFETCH(QString, which);
    const DialogCase c = pick(which);
    QSignalSpy closed(c.dialog, &Quor::Widget::DDialog::closed);
    QSignalSpy clicked(c.dialog, &Quor::Widget::DDialog::buttonClicked);
    c.dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(c.dialog));
    c.start(5);
    c.tick();
    QTest::keyClick(c.dialog, Qt::Key_Escape);
    // One close for the owner to answer, not one per handler that saw the key.
    QCOMPARE(closed.size(), 1);
    QCOMPARE(clicked.size(), 0);
    QVERIFY(!c.dialog->isVisible());
    QVERIFY(!c.timedOut());
    const QString stopped = c.countdownText();
    QTest::qWait(50);
    QCOMPARE(c.countdownText(), stopped);

    // Shown again, it counts from 60 only after start.
    c.dialog->show();
    QTest::qWait(30);
    QCOMPARE(c.countdownText(), stopped);
    c.start(1000);
    QCOMPARE(c.countdownText(), c.buttonText.arg(60));
    c.dialog->close();
    QCOMPARE(closed.size(), 2);
}

void VoiceDialogsTest::startResetsFlags()
{
    request->show();
    request->start(1000);
    for (int i = 0; i < 60; ++i)
        requestCase(request).tick();
    QVERIFY(request->isTimeout());
    request->setPeerAnswered(true);
    request->setActive(false);
    request->start(1000);
    QVERIFY(!request->isTimeout());
    QVERIFY(!request->isPeerAnswered());
    QVERIFY(request->isActive());
    QCOMPARE(request->getButton(request->cancelButtonIndex())->text(), QString("Cancel (60s)"));

    answer->show();
    answer->start(1000);
    answer->setNeedAnswer(false);
    answer->setActive(false);
    answer->start(1000);
    QVERIFY(answer->needAnswer());
    QVERIFY(answer->isActive());
    QVERIFY(!answer->isTimeout());
}

void VoiceDialogsTest::answerButtons()
{
    QCOMPARE(answer->buttonCount(), 2);
    QVERIFY(qobject_cast<Quor::Widget::DSuggestButton*>(answer->getButton(1)));
    QCOMPARE(answer->getButton(1)->text(), QString("Accept"));
    QCOMPARE(request->buttonCount(), 1);
    QCOMPARE(request->title(), QString("Voice Chat Request"));
    QCOMPARE(request->message(), QString("Voice calling..."));

    // Accept: the click is reported and the dialog goes away without a close of its own.
    QSignalSpy clicked(answer, &Quor::Widget::DDialog::buttonClicked);
    QSignalSpy closed(answer, &Quor::Widget::DDialog::closed);
    answer->show();
    answer->start(1000);
    answer->getButton(1)->click();
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(clicked.at(0).at(0).toInt(), 1);
    QVERIFY(!answer->isVisible());
    QCOMPARE(closed.size(), 0);

    // Decline, as the owner handles it: stop and close.
    answer->show();
    answer->start(1000);
    connect(answer, &Quor::Widget::DDialog::buttonClicked, answer, [this](int index) {
        if (index == 0) {
            answer->stop();
            answer->close();
        }
    });
    answer->getButton(0)->click();
    QCOMPARE(clicked.at(1).at(0).toInt(), 0);
    QCOMPARE(closed.size(), 1);
    QVERIFY(!answer->isVisible());
}

void VoiceDialogsTest::screenshots()
{
    if (!chatvoicetest::hasDisplay())
        QSKIP("needs the display fixture");
    for (auto theme : {Helper::LightType, Helper::DarkType}) {
        chatvoicetest::setTheme(theme);
        const QString suffix = theme == Helper::DarkType ? "-dark.png" : "-light.png";
        request->start(1000);
        requestCase(request).tick();
        request->show();
        answer->start(1000);
        answer->show();
        QVERIFY(QTest::qWaitForWindowExposed(request));
        QVERIFY(QTest::qWaitForWindowExposed(answer));
        QTest::qWait(50);
        chatvoicetest::saveShot(request->grab().toImage(), "voice-request" + suffix);
        chatvoicetest::saveShot(answer->grab().toImage(), "voice-answer" + suffix);
        request->close();
        answer->close();
    }
}

QUOR_TEST_MAIN(VoiceDialogsTest)
#include "tst_voicedialogs.moc"
