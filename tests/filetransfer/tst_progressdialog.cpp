// The transfer window and its task row: the texts of a tick, the close after the last byte,
// the buttons, and how it looks.
#include <QAbstractButton>
#include <QDir>
#include <QEnterEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "businessService/filereceiver.h"
#include "businessService/filetransfer.h"
#include "gui/progressdialog.h"
#include "gui/varxtaskwidget.h"
#include "memorychannel.h"
#include "quor/dapplication.h"

class ProgressDialogTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void speedText_data();
    void speedText();
    void remainText_data();
    void remainText();
    void progressText_data();
    void progressText();
    void emptyPasteClosesAfterFirstTick();
    void closeWaitsForLateFileMessages();
    void pauseButtonFollowsReceiver();
    void messageElidedToHalfWidth();
    void taskRowButtons();
    void screenshot();
    void firstFrameShowsTexts();
    void brokenCopyShowsOnlyItsEnd();
    void missingListShowsEveryNameWithItsReason();
};

void ProgressDialogTest::speedText_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<QString>("text");
    QTest::newRow("1000 B in 500 ms") << 1000LL << 500 << "2.0KB/s";
    QTest::newRow("40 B") << 40LL << 500 << "80.0B/s";
    QTest::newRow("60 MB") << 60000000LL << 500 << "120.0MB/s";
    QTest::newRow("nothing new") << 0LL << 500 << "0B/s";
    QTest::newRow("no interval") << 1000LL << 0 << "0B/s";
    QTest::newRow("just above 100 B/s") << 51LL << 500 << "0.1KB/s";
}

void ProgressDialogTest::speedText()
{
    QFETCH(qint64, bytes);
    QFETCH(int, intervalMs);
    QFETCH(QString, text);
    QCOMPARE(ProgressDialog::speedText(ProgressDialog::speedOf(bytes, intervalMs)), text);
}

void ProgressDialogTest::remainText_data()
{
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("written");
    QTest::addColumn<float>("speed");
    QTest::addColumn<QString>("text");
    QTest::newRow("3725 s") << 3725000LL << 0LL << 1.0f << "1h2m5s";
    QTest::newRow("3605 s") << 3605000LL << 0LL << 1.0f << "1h5s";
    QTest::newRow("42 s") << 84000LL << 0LL << 2.0f << "42s";
    QTest::newRow("no speed") << 1000000LL << 0LL << 0.0f << "0s";
    QTest::newRow("more than announced") << 1000LL << 126000LL << 1.0f << "-2m-5s";
}

void ProgressDialogTest::remainText()
{
    QFETCH(qint64, total);
    QFETCH(qint64, written);
    QFETCH(float, speed);
    QFETCH(QString, text);
    QCOMPARE(ProgressDialog::remainText(ProgressDialog::remainSeconds(total, written, speed)), text);
}

void ProgressDialogTest::progressText_data()
{
    QTest::addColumn<qint64>("written");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("text");
    QTest::newRow("total 0") << 0LL << 0LL << "100";
    QTest::newRow("a third") << 1LL << 3LL << "33";
    QTest::newRow("half") << 50LL << 100LL << "50";
    QTest::newRow("beyond the total") << 300LL << 100LL << "100";
    QTest::newRow("one byte short of 200 GB") << 199999999999LL << 200000000000LL << "99";
}

void ProgressDialogTest::progressText()
{
    QFETCH(qint64, written);
    QFETCH(qint64, total);
    QFETCH(QString, text);
    QCOMPARE(ProgressDialog::progressText(written, total), text);
}

namespace {
struct Fixture {
    Fixture()
    {
        dialog = new ProgressDialog(&ft);
        ft.setProgressView(dialog);
        ft.setObserver(&end);
        end.holdDelivery = true;
    }
    FileTransfer ft;
    MemoryChannelEnd end;
    ProgressDialog* dialog;
};
}  // namespace

void ProgressDialogTest::emptyPasteClosesAfterFirstTick()
{
    Fixture f;
    f.ft.onPaste(QDir::homePath());
    QVERIFY(f.dialog->isVisible());
    QCOMPARE(f.ft.receiverStatus(), FileWorker::Working);
    QTRY_COMPARE_WITH_TIMEOUT(f.dialog->taskWidget()->progressValue(), 100, 10000);
    QCOMPARE(f.dialog->taskWidget()->speedLabelText(), QString("0B/s"));
    QCOMPARE(f.dialog->taskWidget()->remainLabelText(), QString("0s"));
    QTRY_VERIFY_WITH_TIMEOUT(!f.dialog->isVisible(), 10000);
    QCOMPARE(f.ft.receiverStatus(), FileWorker::Cancelled);
    // The close told the peer's sender to stop.
    QCOMPARE(f.end.sentFileMessages().last(), QByteArray::fromHex("000000020000000700000001"));
}

void ProgressDialogTest::closeWaitsForLateFileMessages()
{
    Fixture f;
    f.dialog->setTotalSize(0);
    f.dialog->start();
    QTest::qWait(ProgressDialog::kTickMs + 100);  // the tick found everything written
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 1500) {
        f.dialog->noteActivity();  // empty files and folders still arriving
        QTest::qWait(100);
        QVERIFY(f.dialog->isVisible());
    }
    QTRY_VERIFY_WITH_TIMEOUT(!f.dialog->isVisible(), 10000);
}

void ProgressDialogTest::pauseButtonFollowsReceiver()
{
    Fixture f;
    f.ft.onPaste(QDir::homePath());
    f.dialog->setTotalSize(1000);  // keep it open
    VARXTaskWidget* row = f.dialog->taskWidget();
    QAbstractButton* pause = row->buttonByType(VARXTaskWidget::PauseButton);
    pause->click();
    QCOMPARE(f.ft.receiverStatus(), FileWorker::Paused);
    pause->click();
    QCOMPARE(f.ft.receiverStatus(), FileWorker::Working);
    f.ft.cancelReceive();
    pause->click();  // neither paused nor working: nothing
    QCOMPARE(f.ft.receiverStatus(), FileWorker::Cancelled);

    f.ft.onPaste(QDir::homePath());
    f.dialog->setTotalSize(1000);
    row->buttonByType(VARXTaskWidget::StopButton)->click();
    QVERIFY(!f.dialog->isVisible());
    QCOMPARE(f.ft.receiverStatus(), FileWorker::Cancelled);
}

void ProgressDialogTest::messageElidedToHalfWidth()
{
    Fixture f;
    f.ft.onPaste(QDir::homePath());
    const QString text = QString("x").repeated(400) + " may be modified";
    f.dialog->showMessage(text);
    QLabel* label = f.dialog->messageLabel();
    QVERIFY(label->isVisible());
    QVERIFY(label->text().contains(QChar(0x2026)));
    QVERIFY(label->text().endsWith("modified"));
    QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= 350);
    f.dialog->start();
    QVERIFY(!label->isVisible());
    f.ft.cancelReceive();
}

void ProgressDialogTest::taskRowButtons()
{
    VARXTaskWidget row;
    row.show();
    QVERIFY(!row.buttonByType(VARXTaskWidget::BUTTON(9)));
    row.hideButton(VARXTaskWidget::BUTTON(9), true);
    row.setButtonText(VARXTaskWidget::BUTTON(9), "x");

    QAbstractButton* stop = row.buttonByType(VARXTaskWidget::StopButton);
    QVERIFY(!stop->isVisible());
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&row, &enter);
    QVERIFY(stop->isVisible());
    QVERIFY(row.property("isHover").toBool());

    QStringList order;
    connect(&row, &VARXTaskWidget::heightChanged, this, [&] { order << "height"; });
    connect(&row, &VARXTaskWidget::butonClicked, this,
            [&](VARXTaskWidget::BUTTON b) { order << QString::number(int(b)); });
    stop->click();
    QCOMPARE(order, (QStringList{"height", "1"}));
    QCOMPARE(row.height(), 100);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&row, &leave);
    QVERIFY(!stop->isVisible());

    row.setMsgText("Copying /" + QString("d/").repeated(200) + "end.txt", "to /x");
    QVERIFY(row.firstLineText().startsWith("Copying /d/"));
    QVERIFY(row.firstLineText().endsWith("end.txt"));
    QVERIFY(row.firstLineText().contains(QChar(0x2026)));

    row.setProgressValue(40);
    row.setProgressValue(-1);  // only stops the animation
    QCOMPARE(row.progressValue(), 40);
}

void ProgressDialogTest::screenshot()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs the display fixture");
    QCursor::setPos(0, 0);  // the window opens centred, under a pointer left in the middle
    Fixture f;
    f.ft.onPaste(QDir::homePath());
    f.dialog->setTotalSize(10 * 1000 * 1000);
    f.dialog->updateProgress("/home/peer/Documents/quarterly report.pdf",
                             QDir::homePath() + "/quarterly report.pdf", 4 * 1000 * 1000);
    QTRY_COMPARE_WITH_TIMEOUT(f.dialog->taskWidget()->progressValue(), 40, 10000);
    // Read in the tick that showed the progress: the next one, with no new bytes, shows 0.
    const QString speed = f.dialog->taskWidget()->speedLabelText();
    f.dialog->showMessage("notes.txt may be modified");
    QTest::qWait(100);
    const QImage shot = f.dialog->grab().toImage();
    QCOMPARE(shot.width(), 700);
    const QString dir = qEnvironmentVariable("RA_BUILD_DIR", QDir::tempPath()) + "/test-artifacts";
    QDir().mkpath(dir);
    QVERIFY(shot.save(dir + "/progressdialog.png"));
    QSet<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 4)
        for (int x = 0; x < shot.width(); x += 4)
            colours.insert(shot.pixel(x, y));
    QVERIFY2(colours.size() > 20, "the window looks blank");
    QVERIFY2(speed.endsWith("B/s"), qPrintable(speed));

    // Under the pointer the row offers pause and stop instead of speed and time left.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(f.dialog->taskWidget(), &enter);
    QTest::qWait(50);
    QVERIFY(f.dialog->grab().toImage().save(dir + "/progressdialog-hover.png"));
    f.ft.cancelReceive();
}

namespace {
QString artifact(const QString& name)
{
    const QString dir = qEnvironmentVariable("RA_BUILD_DIR", QDir::tempPath()) + "/test-artifacts";
    QDir().mkpath(dir);
    return dir + "/" + name;
}
}  // namespace

// The paste's announcement as the clipboard hand-over gives it, for one test.
struct Announced {
    explicit Announced(const PasteAnnouncement& announced)
    {
        FileTransfer::setClipBoardAccess({{}, [announced] { return announced; }});
    }
    ~Announced() { FileTransfer::setClipBoardAccess({}); }
};

void ProgressDialogTest::firstFrameShowsTexts()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs the display fixture");
    Announced announced(PasteAnnouncement{{"quarterly report.pdf", "notes.txt"}, 2, 1000});
    Fixture f;
    f.ft.onPaste(QDir::homePath());
    QVERIFY(QTest::qWaitForWindowExposed(f.dialog));
    QTest::qWait(50);
    // What the display shows before the first tick, which comes half a second after the start.
    const QImage shot = f.dialog->screen()->grabWindow(f.dialog->winId()).toImage();
    QVERIFY(shot.save(artifact("progressdialog-first-frame.png")));
    VARXTaskWidget* row = f.dialog->taskWidget();
    QCOMPARE(row->firstLineText(), QString("Copying quarterly report.pdf"));
    // The paste folder's path shortened in the middle to the line's width.
    QVERIFY2(row->secondLineText().startsWith("to /") && row->secondLineText().endsWith("/quarterly report.pdf"),
             qPrintable(row->secondLineText()));
    QCOMPARE(row->speedLabelText(), QString("0B/s"));
    QCOMPARE(row->remainLabelText(), QString("0s"));
    QCOMPARE(row->progressValue(), 0);
    // One title bar: its own, with the window manager's left out.
    QVERIFY(f.dialog->windowFlags() & Qt::FramelessWindowHint);
    f.ft.cancelReceive();
}

void ProgressDialogTest::brokenCopyShowsOnlyItsEnd()
{
    Fixture f;
    f.ft.onPaste(QDir::homePath());
    f.dialog->setTotalSize(1000);
    f.dialog->updateProgress("/home/peer/a.bin", QDir::homePath() + "/a.bin", 100);
    QTRY_COMPARE_WITH_TIMEOUT(f.dialog->taskWidget()->progressValue(), 10, 10000);
    f.ft.interruptAll();  // the partner's connection is lost
    QVERIFY(f.dialog->isVisible());
    QVERIFY(!f.dialog->taskWidget()->isVisible());
    QVERIFY(f.dialog->endArea()->isVisible());
    QCOMPARE(f.dialog->endLabel()->text(), QString("The transfer was interrupted"));
    // No tick brings the stale row back, and nothing closes the window behind the user's back.
    QTest::qWait(ProgressDialog::kTickMs * 2 + ProgressDialog::kCloseDelayMs);
    QVERIFY(f.dialog->isVisible());
    QVERIFY(!f.dialog->taskWidget()->isVisible());
    // Its close button ends it; the next paste shows its row again.
    f.dialog->close();
    QVERIFY(!f.dialog->isVisible());
    f.ft.onPaste(QDir::homePath());
    QVERIFY(f.dialog->taskWidget()->isVisible());
    QVERIFY(!f.dialog->endArea()->isVisible());
    f.ft.cancelReceive();
}

// Forty announced files of which none came: the end names every one with why, wrapped, and
// scrolls past its height; the first frame of the next paste is its own again.
void ProgressDialogTest::missingListShowsEveryNameWithItsReason()
{
    QStringList names;
    for (int i = 0; i < 39; ++i)
        names << QStringLiteral("holiday-photo-%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
    names << "a name long enough to need more than one line of the window to show it whole, "
             "which it must, since the user has to find that file again.txt";
    Announced announced(PasteAnnouncement{names, int(names.size()), 40 * 1000});
    Fixture f;
    f.ft.onPaste(QDir::homePath());
    f.ft.finishPaste();  // the partner sent nothing
    QVERIFY(f.dialog->isVisible());
    QVERIFY(!f.dialog->taskWidget()->isVisible());
    QVERIFY(!f.dialog->messageLabel()->isVisible());
    QScrollArea* area = f.dialog->endArea();
    QLabel* label = f.dialog->endLabel();
    QVERIFY(area->isVisible());
    const QStringList lines = label->text().split('\n');
    QCOMPARE(lines.size(), 41);
    QCOMPARE(lines.first(), QString("These files did not arrive:"));
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(lines.at(i + 1), names.at(i) + ": not sent by the partner");
    QVERIFY(label->wordWrap());
    QVERIFY(!label->text().contains(QChar(0x2026)));
    // Within the window's width, at most its cap high, the rest a scroll away.
    QVERIFY(area->height() <= ProgressDialog::kEndAreaMaxHeight);
    QVERIFY(area->verticalScrollBar()->maximum() > 0);
    QCOMPARE(f.dialog->width(), 700);
    QVERIFY(label->width() <= area->viewport()->width());
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
        QVERIFY(QTest::qWaitForWindowExposed(f.dialog));
        QTest::qWait(100);
        QVERIFY(f.dialog->grab().toImage().save(artifact("progressdialog-not-arrived.png")));
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        QTest::qWait(50);
        QVERIFY(f.dialog->grab().toImage().save(artifact("progressdialog-not-arrived-end.png")));
    }
    f.dialog->close();
    QVERIFY(!f.dialog->isVisible());
}

int main(int argc, char** argv)
{
    Quor::Widget::DApplication app(argc, argv);  // the toolkit's style and theme icons
    ProgressDialogTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_progressdialog.moc"
