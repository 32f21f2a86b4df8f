// The file-transfer permissions page: its two switches over the stored permissions, and the
// secure-mode password dialog that guards every change.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "common/installationsettings.h"
#include "common/lineeditwidget.h"
#include "common/settings.h"
#include "connectrecord/filetransferwidget.h"
#include "connectrecord/tdialog.h"
#include "quor/dapplication.h"
#include "quor/dlineedit.h"
#include "quor/dswitchbutton.h"
#include "service/encryptor.h"
#include "../settings/storedpassword.h"

using Quor::Widget::DLineEdit;
using Quor::Widget::DSwitchButton;

namespace {
const QString kPassword = "s3cret!";
const QString kWrong = "Wrong password";
const QString kWrongLong =
    "Wrong password! Disable secure mode and enable it again to set a new security password.";
const QString kEmpty = "Password cannot be empty";

bool stored(const char* key)
{
    return Settings::instance()->value(key).toBool();
}

void store(const char* key, const QVariant& value)
{
    Settings::instance()->setSettings(key, value);
}

DLineEdit* editOf(FileTransferWidget& page)
{
    return page.passwordEdit() ? page.passwordEdit()->findChild<DLineEdit*>() : nullptr;
}

QPushButton* buttonOf(TDialog* dialog, const QString& text)
{
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// The alert texts currently on screen.
QStringList alertsShown()
{
    QStringList out;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* label = qobject_cast<QLabel*>(w); label && label->isVisible())
            for (const QString& t : {kWrong, kWrongLong, kEmpty})
                if (label->text() == t)
                    out << t;
    return out;
}

// Runs action once the page's password dialog is on screen (it runs modally in the click).
void whenDialogShown(FileTransferWidget& page, std::function<void(TDialog*)> action)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, &page, action] {
        TDialog* dialog = page.passwordDialog();
        if (!dialog || !dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        action(dialog);
    });
    timer->start();
}

void typeAndConfirm(FileTransferWidget& page, TDialog* dialog, const QString& text)
{
    DLineEdit* edit = editOf(page);
    edit->clear();
    QTest::keyClicks(edit->lineEdit(), text);
    QTest::mouseClick(buttonOf(dialog, "OK"), Qt::LeftButton);
}
}  // namespace

class PermissionsPageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void switchesFollowStoredValues_data();
    void switchesFollowStoredValues();
    void cancelPutsSwitchBack_data();
    void cancelPutsSwitchBack();
    void rightPasswordStoresNegation();
    void wrongPasswordsAndLimits();
    void screenshots();
};

void PermissionsPageTest::initTestCase()
{
    Settings::instance()->doInitialSetup();
    QCOMPARE(InstallationSettings::encryptionKey().size(), 16);
}

void PermissionsPageTest::init()
{
    // As an earlier version of the program stored it; the first right password hashes it.
    store("SafeMode/password", reversibleForm(kPassword));
    store("SafeMode/isSafeMode", false);
    store("SafeMode/allowAcceptFile", true);
    store("SafeMode/allowSendFile", false);
}

void PermissionsPageTest::switchesFollowStoredValues_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addColumn<bool>("send");
    QTest::newRow("defaults") << true << false;
    QTest::newRow("both on") << true << true;
    QTest::newRow("both off") << false << false;
    QTest::newRow("send only") << false << true;
}

// Without secure mode each click is stored at once and no dialog appears.
void PermissionsPageTest::switchesFollowStoredValues()
{
    QFETCH(bool, accept);
    QFETCH(bool, send);
    store("SafeMode/allowAcceptFile", accept);
    store("SafeMode/allowSendFile", send);
    FileTransferWidget page;
    page.show();
    QCOMPARE(page.receiveSwitch()->isChecked(), accept);
    QCOMPARE(page.sendSwitch()->isChecked(), send);
    QCOMPARE(page.width(), 514);

    QTest::mouseClick(page.receiveSwitch(), Qt::LeftButton);
    QCOMPARE(stored("SafeMode/allowAcceptFile"), !accept);
    QCOMPARE(stored("SafeMode/allowSendFile"), send);
    QTest::mouseClick(page.sendSwitch(), Qt::LeftButton);
    QCOMPARE(stored("SafeMode/allowSendFile"), !send);
    QVERIFY(!page.passwordDialog());
}

void PermissionsPageTest::cancelPutsSwitchBack_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel button") << "cancel";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("window closed") << "close";
}

void PermissionsPageTest::cancelPutsSwitchBack()
{
    QFETCH(QString, how);
    store("SafeMode/isSafeMode", true);
    FileTransferWidget page;
    page.show();
    bool seen = false;
    whenDialogShown(page, [&](TDialog* dialog) {
        seen = true;
        QVERIFY(page.sendSwitch()->isChecked());  // shows the click while asking
        QTest::keyClicks(editOf(page)->lineEdit(), "typed");
        if (how == "cancel")
            QTest::mouseClick(buttonOf(dialog, "Cancel"), Qt::LeftButton);
        else if (how == "escape")
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            dialog->close();
    });
    QTest::mouseClick(page.sendSwitch(), Qt::LeftButton);
    QVERIFY(seen);
    QVERIFY(!page.sendSwitch()->isChecked());
    QVERIFY(!stored("SafeMode/allowSendFile"));
    QVERIFY(!page.passwordDialog());
    QTest::qWait(20);  // the deferred deletion runs without trouble
}

// The right password stores the negation of the stored value, even when the switch showed
// something else (the page reads the settings only when it is made).
void PermissionsPageTest::rightPasswordStoresNegation()
{
    store("SafeMode/isSafeMode", true);
    FileTransferWidget page;
    page.show();
    store("SafeMode/allowAcceptFile", false);  // changed behind the page's back
    whenDialogShown(page, [&](TDialog* dialog) { typeAndConfirm(page, dialog, kPassword); });
    QTest::mouseClick(page.receiveSwitch(), Qt::LeftButton);  // shows off
    QVERIFY(stored("SafeMode/allowAcceptFile"));
    QVERIFY(page.receiveSwitch()->isChecked());
    QVERIFY(!page.passwordDialog());
    QVERIFY(!stored("SafeMode/allowSendFile"));

    // The older, reversible value became a salted hash at this first right password...
    const QString problem = hashProblem(passwordOnDisk(), kPassword);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // ...which the next change takes as well.
    whenDialogShown(page, [&](TDialog* dialog) { typeAndConfirm(page, dialog, kPassword); });
    QTest::mouseClick(page.receiveSwitch(), Qt::LeftButton);
    QVERIFY(!stored("SafeMode/allowAcceptFile"));
    QVERIFY(!page.passwordDialog());
}

// Wrong tries: two short alerts, then the long one; an empty OK only says so and does not count;
// a cancel starts the count afresh; the field takes at most 18 characters.
void PermissionsPageTest::wrongPasswordsAndLimits()
{
    store("SafeMode/isSafeMode", true);
    FileTransferWidget page;
    page.show();
    QStringList seen;
    whenDialogShown(page, [&](TDialog* dialog) {
        QTest::keyClicks(editOf(page)->lineEdit(), QString(25, 'x'));
        seen << QString::number(editOf(page)->text().size());
        for (const QString& attempt : {QString("nope"), QString(), QString("nope"), QString("nope")}) {
            typeAndConfirm(page, dialog, attempt);
            seen << alertsShown();
        }
        QVERIFY(page.passwordDialog());  // stays open after wrong passwords
        QTest::mouseClick(buttonOf(dialog, "Cancel"), Qt::LeftButton);
    });
    QTest::mouseClick(page.sendSwitch(), Qt::LeftButton);
    QCOMPARE(seen, (QStringList{"18", kWrong, kEmpty, kWrong, kWrongLong}));
    QVERIFY(!stored("SafeMode/allowSendFile"));
    QCOMPARE(passwordOnDisk(), reversibleForm(kPassword));  // wrong tries change nothing

    seen.clear();
    whenDialogShown(page, [&](TDialog* dialog) {
        typeAndConfirm(page, dialog, "nope");
        seen << alertsShown();
        typeAndConfirm(page, dialog, kPassword);
    });
    QTest::mouseClick(page.sendSwitch(), Qt::LeftButton);
    QCOMPARE(seen, QStringList{kWrong});
    QVERIFY(stored("SafeMode/allowSendFile"));
}

void PermissionsPageTest::screenshots()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs the display fixture");
    const QString dir = qEnvironmentVariable("RA_BUILD_DIR", QDir::tempPath()) + "/test-artifacts";
    QDir().mkpath(dir);
    store("SafeMode/allowSendFile", true);
    FileTransferWidget page;
    page.resize(514, 140);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QTest::qWait(50);
    QVERIFY(page.grab().save(dir + "/filetransferpage.png"));

    store("SafeMode/isSafeMode", true);
    whenDialogShown(page, [&](TDialog* dialog) {
        typeAndConfirm(page, dialog, "nope");
        QTest::qWait(50);
        // From the screen: the alert tip floats above the dialog in a window of its own.
        const QRect area = dialog->frameGeometry().adjusted(0, 0, 0, 40);
        const QPixmap shot = dialog->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        QVERIFY(shot.save(dir + "/filetransferpage-password.png"));
        QCOMPARE(dialog->size(), QSize(381, 220));
        QTest::mouseClick(buttonOf(dialog, "Cancel"), Qt::LeftButton);
    });
    QTest::mouseClick(page.receiveSwitch(), Qt::LeftButton);
}

int main(int argc, char** argv)
{
    Quor::Widget::DApplication app(argc, argv);  // the toolkit's style and theme icons
    PermissionsPageTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_permissionspage.moc"
