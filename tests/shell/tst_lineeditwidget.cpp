#include "common/errortip.h"
#include "common/lineeditwidget.h"
#include "dbusConnect/dbusconnectinfo.h"
#include "quor/dguiapplicationhelper.h"
#include "quor/dlineedit.h"
#include "quor/dpasswordedit.h"
#include "quor/dtooltip.h"
#include "shell/shelltest.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <memory>

using Quor::Widget::DLineEdit;
using Quor::Widget::DPasswordEdit;
using Quor::Widget::DToolTip;

namespace {

// The tip is a window of its own without a parent; there is one field at a time.
ErrorTip *findTip()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *tip = qobject_cast<ErrorTip *>(w))
            return tip;
    }
    return nullptr;
}

DToolTip *tipLabel(ErrorTip *tip) { return tip->findChild<DToolTip *>(); }

// A window holding a field of the given width above a button that can take the focus.
struct Form
{
    explicit Form(int fieldWidth, bool passwordMode = false)
    {
        // Tips of fields gone before are deleted late; only this field's tip may remain.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window.setWindowTitle("LineEditWidget");
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(20, 20, 20, 60);
        field = new LineEditWidget(passwordMode, &window);
        field->setFixedWidth(fieldWidth);
        other = new QPushButton("Other", &window);
        layout->addWidget(field);
        layout->addWidget(other);
        window.move(200, 200);
        window.show();
        QApplication::setActiveWindow(&window);
        window.activateWindow();
    }
    QWidget window;
    LineEditWidget *field;
    QPushButton *other;
};

} // namespace

class TestLineEditWidget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        // A tip left open would take the next test's input.
        if (ErrorTip *tip = findTip())
            tip->hide();
        // Back to the theme a first-time user has.
        Quor::Gui::DGuiApplicationHelper::instance()->setPaletteType(Quor::Gui::DGuiApplicationHelper::UnknownType);
    }

    void emptyTextShowsNothing()
    {
        Form form(300);
        QVERIFY(QTest::qWaitForWindowExposed(&form.window));
        shelltest::LogCapture log;
        form.field->showAlertMessage(nullptr, QString(), 3000);
        QVERIFY(!form.field->lineEdit()->isAlert());
        QVERIFY(!findTip()->isVisible());
        QCOMPARE(log.count("Showing alert message"), 0);
    }

    void tipSitsUnderTheFieldAndWrapsAtNineTenths_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("textWidth");
        QTest::newRow("300 px") << 300 << 270;
        QTest::newRow("301 px truncates") << 301 << 270;
        QTest::newRow("199 px") << 199 << 179;
    }
    void tipSitsUnderTheFieldAndWrapsAtNineTenths()
    {
        QFETCH(int, width);
        QFETCH(int, textWidth);
        Form form(width);
        QVERIFY(QTest::qWaitForWindowExposed(&form.window));
        const QString text = "The address is not valid; type an IPv4 address or a nine-digit code";
        form.field->showAlertMessage(form.field, text, 3000);

        ErrorTip *tip = findTip();
        QVERIFY(QTest::qWaitForWindowExposed(tip));
        QVERIFY(form.field->lineEdit()->isAlert());
        QCOMPARE(tipLabel(tip)->text(), text);
        QCOMPARE(tipLabel(tip)->palette().color(tipLabel(tip)->foregroundRole()),
                 Quor::Gui::DPalette(QApplication::palette()).color(QPalette::Active, Quor::Gui::DPalette::TextWarning));
        QCOMPARE(tipLabel(tip)->maximumWidth(), textWidth);
        QVERIFY(tipLabel(tip)->width() <= textWidth);
        DLineEdit *edit = form.field->lineEdit();
        const QPoint expected = edit->mapToGlobal(QPoint(0, edit->height() - 1)) + QPoint(0, 4);
        QCOMPARE(tip->geometry().topLeft(), expected);

        if (width == 300) {
            const QRect area = form.window.frameGeometry().united(tip->geometry()).adjusted(-10, -10, 10, 10);
            shelltest::saveArtifact(shelltest::grabScreen(area), "lineeditwidget-alert");
        }
        // A resize of the field follows the new width.
        form.field->setFixedWidth(width + 100);
        QTRY_COMPARE(tipLabel(tip)->maximumWidth(), int((width + 100) * 0.9));
    }

    // The tip is as wide as its text needs, up to its limit: a short text stays on one line with
    // its letters together (justified, a wrapped word would be spread letter by letter), a long
    // one wraps at the limit. Measured on the drawn tip: the text's ink spans its advance.
    void tipTakesTheWidthItsTextNeeds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("wraps");
        QTest::addColumn<bool>("dark");
        QTest::newRow("one word") << "Wrong" << false << false;
        QTest::newRow("one word, dark") << "Wrong" << false << true;
        QTest::newRow("a short sentence") << "Enter an IPv4 address" << false << false;
        QTest::newRow("past the limit, dark")
            << "The address is not valid; type an IPv4 address or a nine-digit code" << true << true;
    }
    void tipTakesTheWidthItsTextNeeds()
    {
        QFETCH(QString, text);
        QFETCH(bool, wraps);
        QFETCH(bool, dark);
        using Helper = Quor::Gui::DGuiApplicationHelper;
        Helper::instance()->setPaletteType(dark ? Helper::DarkType : Helper::LightType);
        Form form(300);
        QVERIFY(QTest::qWaitForWindowExposed(&form.window));
        form.field->showAlertMessage(nullptr, text, 20000);
        ErrorTip *tip = findTip();
        QVERIFY(QTest::qWaitForWindowExposed(tip));
        DToolTip *label = tipLabel(tip);
        const QFontMetrics metrics(label->font());
        const int advance = metrics.horizontalAdvance(text);
        const int lines = label->height() / metrics.lineSpacing();
        if (wraps) {
            QCOMPARE(label->width(), 270);
            QVERIFY2(lines >= 2, qPrintable(QString::number(label->height())));
        } else {
            QVERIFY2(label->width() >= advance && label->width() <= 270, qPrintable(QString::number(label->width())));
            QCOMPARE(lines, 1);
        }

        // Columns of the tip that hold text: far from the panel's colour beside the text.
        const QImage image = shelltest::grabWidget(tip);
        const QColor panel = image.pixelColor(2, image.height() / 2);
        int first = -1, last = -1;
        for (int x = 0; x < image.width(); ++x) {
            for (int y = 1; y < image.height() - 1; ++y) {
                const QColor c = image.pixelColor(x, y);
                if (qAbs(c.red() - panel.red()) + qAbs(c.green() - panel.green()) + qAbs(c.blue() - panel.blue()) > 120) {
                    first = first < 0 ? x : first;
                    last = x;
                    break;
                }
            }
        }
        QVERIFY(first >= 0);
        const int ink = last - first + 1;
        if (wraps)
            QVERIFY2(ink > 200 && ink <= 270, qPrintable(QString::number(ink)));
        else
            QVERIFY2(qAbs(ink - advance) <= 4, qPrintable(QString("ink %1, text %2").arg(ink).arg(advance)));

        const QRect area = form.window.frameGeometry().united(tip->geometry()).adjusted(-10, -10, 10, 10);
        shelltest::saveArtifact(shelltest::grabScreen(area),
                                QString("lineeditwidget-alert-%1").arg(QTest::currentDataTag()).replace(' ', '-').remove(','));
    }

    // The tip goes when the first alert's time is up; a second alert meanwhile only swaps the
    // text. The second time is far longer, so a restarted timer could not pass.
    void secondAlertKeepsTheFirstTimer()
    {
        Form form(300);
        QVERIFY(QTest::qWaitForWindowExposed(&form.window));
        QElapsedTimer clock;
        clock.start();
        form.field->showAlertMessage(nullptr, "first", 600);
        form.field->showAlertMessage(nullptr, "second", 20000);
        ErrorTip *tip = findTip();
        QVERIFY(tip->isVisible());
        QCOMPARE(tipLabel(tip)->text(), QString("second"));

        QTRY_VERIFY_WITH_TIMEOUT(!tip->isVisible(), 5000);
        QVERIFY2(clock.elapsed() >= 550, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!form.field->lineEdit()->isAlert());
    }

    void anyTextChangeRemovesTheAlertBeforeReportingIt()
    {
        Form form(300);
        QVERIFY(QTest::qWaitForWindowExposed(&form.window));
        form.field->showAlertMessage(nullptr, "wrong", 20000);
        ErrorTip *tip = findTip();
        QVERIFY(tip->isVisible());

        QList<bool> stateSeen; // tip visibility and alert look when textChanged arrives
        connect(form.field, &LineEditWidget::textChanged, this, [&] {
            stateSeen << tip->isVisible() << form.field->lineEdit()->isAlert();
        });
        form.field->setText("192.168.1.7");
        QCOMPARE(stateSeen, (QList<bool>{false, false}));
        QVERIFY(!tip->isVisible());
    }

    void returnIsReportedOnRelease_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("release");
        QTest::addColumn<int>("emitted");
        QTest::newRow("Return released") << int(Qt::Key_Return) << true << 1;
        QTest::newRow("Enter released") << int(Qt::Key_Enter) << true << 1;
        QTest::newRow("Return pressed only") << int(Qt::Key_Return) << false << 0;
        QTest::newRow("other key released") << int(Qt::Key_A) << true << 0;
    }
    void returnIsReportedOnRelease()
    {
        QFETCH(int, key);
        QFETCH(bool, release);
        QFETCH(int, emitted);
        LineEditWidget field(false);
        QSignalSpy spy(&field, &LineEditWidget::returnPressed);
        QLineEdit *edit = field.lineEdit()->lineEdit();
        QTest::keyPress(edit, Qt::Key(key));
        if (release)
            QTest::keyRelease(edit, Qt::Key(key));
        QCOMPARE(spy.count(), emitted);
    }

    void leftClickFocusesTheField_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("focused");
        QTest::newRow("left") << int(Qt::LeftButton) << true;
        QTest::newRow("right") << int(Qt::RightButton) << false;
    }
    void leftClickFocusesTheField()
    {
        QFETCH(int, button);
        QFETCH(bool, focused);
        Form form(300);
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        form.other->setFocus();
        QVERIFY(form.other->hasFocus());
        QTest::mouseClick(form.field, Qt::MouseButton(button), {}, QPoint(2, 2));
        QCOMPARE(form.field->lineEdit()->lineEdit()->hasFocus(), focused);
    }

    void passwordModeUsesAPasswordEdit_data()
    {
        QTest::addColumn<bool>("passwordMode");
        QTest::newRow("password") << true;
        QTest::newRow("plain") << false;
    }
    void passwordModeUsesAPasswordEdit()
    {
        QFETCH(bool, passwordMode);
        LineEditWidget field(passwordMode);
        const bool isPassword = qobject_cast<DPasswordEdit *>(field.lineEdit()) != nullptr;
        QCOMPARE(isPassword, passwordMode);
        QCOMPARE(field.lineEdit()->echoMode(), passwordMode ? QLineEdit::Password : QLineEdit::Normal);
        QVERIFY(field.lineEdit()->isClearButtonEnabled());
        QVERIFY(!field.lineEdit()->lineEdit()->testAttribute(Qt::WA_InputMethodEnabled));

        field.setPlaceholderText("Password");
        field.setText("secret");
        QCOMPARE(field.lineEdit()->placeholderText(), QString("Password"));
        field.setReadOnly(true);
        QVERIFY(field.lineEdit()->lineEdit()->isReadOnly());
        field.clear();
        QVERIFY(field.lineEdit()->text().isEmpty());
    }

    // The tip's top-left pixel is clear only with rounded corners.
    void cornersFollowTheWindowManager_data()
    {
        QTest::addColumn<QString>("wm");
        QTest::addColumn<bool>("rounded");
        QTest::newRow("blurring window manager") << "nimbra wm" << true;
        QTest::newRow("none") << "" << false;
        QTest::newRow("other text") << "other wm" << false;
    }
    void cornersFollowTheWindowManager()
    {
        QFETCH(QString, wm);
        QFETCH(bool, rounded);
        Form form(300);
        QVERIFY(QTest::qWaitForWindowExposed(&form.window));
        // Start from the opposite look so the change is what the test sees.
        Q_EMIT DbusConnectInfo::instance().SignalNotifyChangedtoTool(rounded ? QString() : QString("nimbra wm"));
        Q_EMIT DbusConnectInfo::instance().SignalNotifyChangedtoTool(wm);
        form.field->showAlertMessage(nullptr, "wrong", 20000);
        ErrorTip *tip = findTip();
        QVERIFY(QTest::qWaitForWindowExposed(tip));
        const QImage image = shelltest::grabWidget(tip);
        QCOMPARE(qAlpha(image.pixel(0, 0)) == 0, rounded);
        QVERIFY(qAlpha(image.pixel(image.width() / 2, image.height() / 2)) > 0);
    }
};

SHELL_PRIVATE_DISPLAY_TEST_MAIN(TestLineEditWidget)
#include "tst_lineeditwidget.moc"
