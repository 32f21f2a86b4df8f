#include "toolkitmain.h"

#include "quor/daboutdialog.h"
#include "quor/ddialog.h"
#include "quor/dsuggestbutton.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QWindow>
#include <functional>

using Quor::Widget::DDialog;

namespace {

// A dialog that overrides done(), as callers' dialogs do.
class CountingDialog : public DDialog
{
public:
    using DDialog::DDialog;
    void done(int r) override
    {
        lastDone = r;
        DDialog::done(r);
    }
    int lastDone = -100;
};

// Cancel (0), Warning "Exit" (1, warning), recommended "Allow" inserted at 1 (so Exit moves to 2).
void addStandardButtons(DDialog &d)
{
    d.addButton("Cancel");
    d.addButton("Exit", false, DDialog::ButtonWarning);
    d.insertButton(1, new Quor::Widget::DSuggestButton("Allow"), true);
}

} // namespace

class TestDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void execResult_data()
    {
        using Action = std::function<void(CountingDialog &)>;
        QTest::addColumn<Action>("action");
        QTest::addColumn<int>("expected");
        const auto click = [](int i) { return Action([i](CountingDialog &d) { d.getButton(i)->click(); }); };
        QTest::newRow("first button") << click(0) << 0;
        QTest::newRow("inserted button") << click(1) << 1;
        QTest::newRow("shifted button") << click(2) << 2;
        QTest::newRow("mouse click") << Action([](CountingDialog &d) {
            QTest::mouseClick(d.getButton(0), Qt::LeftButton);
        }) << 0;
        QTest::newRow("Esc") << Action([](CountingDialog &d) { QTest::keyClick(&d, Qt::Key_Escape); }) << -1;
        QTest::newRow("close()") << Action([](CountingDialog &d) { d.close(); }) << -1;
        QTest::newRow("window system close") << Action([](CountingDialog &d) { d.windowHandle()->close(); }) << -1;
        QTest::newRow("hide()") << Action([](CountingDialog &d) { d.hide(); }) << -1;
        QTest::newRow("accept()") << Action([](CountingDialog &d) { d.accept(); }) << 1;
        QTest::newRow("reject()") << Action([](CountingDialog &d) { d.reject(); }) << 0;
        QTest::newRow("done(7)") << Action([](CountingDialog &d) { d.done(7); }) << 7;
    }
    void execResult()
    {
        QFETCH(std::function<void(CountingDialog &)>, action);
        QFETCH(int, expected);
        CountingDialog dialog;
        dialog.setTitle("Title");
        dialog.setMessage("Message");
        addStandardButtons(dialog);
        QCOMPARE(dialog.getButton(2)->text(), QString("Exit"));
        QSignalSpy clicked(&dialog, &DDialog::buttonClicked);
        QSignalSpy closed(&dialog, &DDialog::closed);
        QTimer::singleShot(0, &dialog, [&] {
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            action(dialog);
        });
        QCOMPARE(dialog.exec(), expected);
        QVERIFY(!dialog.isVisible());
        const bool byButton = QByteArray(QTest::currentDataTag()).contains("button")
                              || QByteArray(QTest::currentDataTag()) == "mouse click";
        QCOMPARE(clicked.count(), byButton ? 1 : 0);
        if (byButton) {
            QCOMPARE(clicked.at(0).at(0).toInt(), expected);
            QCOMPARE(clicked.at(0).at(1).toString(), dialog.getButton(expected)->text());
        }
        const bool byClose = expected == -1 && QByteArray(QTest::currentDataTag()) != "hide()";
        QCOMPARE(closed.count(), byClose ? 1 : 0);
    }

    void clickWithoutClosing()
    {
        DDialog dialog;
        addStandardButtons(dialog);
        dialog.setOnButtonClickedClose(false);
        QSignalSpy clicked(&dialog, &DDialog::buttonClicked);
        QTimer::singleShot(0, &dialog, [&] {
            dialog.getButton(1)->click();
            QVERIFY(dialog.isVisible());
            dialog.close();
        });
        QCOMPARE(dialog.exec(), -1);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.at(0).at(0).toInt(), 1);
    }

    // A reused dialog reports each run on its own: a close after a click run is -1 again.
    void reuse()
    {
        DDialog dialog;
        dialog.addButton("Decline");
        QTimer::singleShot(0, &dialog, [&] { dialog.getButton(0)->click(); });
        QCOMPARE(dialog.exec(), 0);
        QTimer::singleShot(0, &dialog, [&] { dialog.close(); });
        QCOMPARE(dialog.exec(), -1);
    }

    void buttonsAndContents()
    {
        DDialog dialog;
        addStandardButtons(dialog);
        QCOMPARE(dialog.buttonCount(), 3);
        QCOMPARE(dialog.getButtonIndexByText("Allow"), 1);
        QVERIFY(qobject_cast<QPushButton *>(dialog.getButton(1))->isDefault());
        dialog.setButtonText(0, "Decline (60s)");
        QCOMPARE(dialog.getButton(0)->text(), QString("Decline (60s)"));
        QVERIFY(!dialog.getButton(5));
        dialog.setButtonText(5, "ignored");

        QPointer<QAbstractButton> first = dialog.getButton(0);
        dialog.clearButtons();
        QCOMPARE(dialog.buttonCount(), 0);
        QTRY_VERIFY(first.isNull());
        QCOMPARE(dialog.addButton("Again"), 0);

        QPointer<QLabel> kept = new QLabel("kept");
        QPointer<QLabel> dropped = new QLabel("dropped");
        dialog.addContent(kept, Qt::AlignCenter);
        dialog.addSpacing(6);
        dialog.insertContent(0, dropped);
        QCOMPARE(dialog.contentCount(), 2);
        QCOMPARE(dialog.getContent(0), dropped.data());
        dialog.removeContent(kept, false);
        QCOMPARE(dialog.contentCount(), 1);
        dialog.clearContents(true);
        QCOMPARE(dialog.contentCount(), 0);
        QTRY_VERIFY(dropped.isNull());
        QVERIFY(!kept.isNull());
        delete kept;
    }

    void aboutDialog()
    {
        auto *app = Quor::Widget::DApplication::instance();
        QVERIFY(app);
        app->setApplicationVersion("6.0.18");
        app->setApplicationDescription("Describes the program.");
        QWidget window;
        QVERIFY(!app->aboutDialog());
        app->handleAboutAction(&window);
        QVERIFY(app->aboutDialog());
        QCOMPARE(app->aboutDialog()->parentWidget(), &window);
        QVERIFY(app->aboutDialog()->message().contains("6.0.18"));
        QVERIFY(app->aboutDialog()->isVisible());
        app->aboutDialog()->close();
        QTRY_VERIFY(!app->aboutDialog()); // deleted on close
    }
};

QUOR_TEST_MAIN(TestDialog)
#include "tst_dialog.moc"
