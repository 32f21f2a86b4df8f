// The "Basic" settings page: each permission bound to its settings key both ways, and secure mode
// with its create and change password dialogs and the refusal during a controlled session.
#include "common/errortip.h"
#include "common/installationsettings.h"
#include "common/lineeditwidget.h"
#include "common/settings.h"
#include "common/tipwidget.h"
#include "common/utils.h"
#include "gui/connectionmethodpage.h"
#include "gui/editdialog.h"
#include "quor/dapplication.h"
#include "quor/dcommandlinkbutton.h"
#include "quor/dframe.h"
#include "quor/dlabel.h"
#include "quor/dlineedit.h"
#include "quor/dswitchbutton.h"
#include "service/encryptor.h"
#include "common/securepassword.h"
#include "settingstestutil.h"
#include "storedpassword.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>

using namespace Quor::Widget;

namespace {

const QString kRule = QStringLiteral("6-18 characters; contain numbers, English letters, or special characters");
const QString kEmpty = QStringLiteral("Password cannot be empty");

Settings* settings()
{
    return Settings::instance();
}

// What the file on disk holds for a key (the store writes it from the event loop).
QVariant onDisk(const QString& key)
{
    QCoreApplication::processEvents();
    QSettings file(settings()->filePath(), QSettings::IniFormat);
    return file.value(key);
}

// Runs `act` once a modal window of type T is on screen, while `start` blocks in its modal run.
template <typename T>
void whileModal(std::function<void()> start, std::function<void(T*)> act)
{
    bool done = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done)
            return;
        if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget()); w && w->isVisible()) {
            done = true;
            QPointer<T> guard = w;
            act(w);
            // A failed check inside `act` returns early: never leave the modal run waiting.
            if (guard && guard->isVisible())
                guard->close();
        }
    });
    poll.start(20);
    start();
    if (!done)
        qWarning("no modal window appeared");
}

// The text of the alert tip shown under `field`, or an empty text when it shows none.
QString alertOf(LineEditWidget* field)
{
    if (!field->lineEdit()->isAlert())
        return {};
    const QPoint under = field->lineEdit()->mapToGlobal(QPoint(0, field->lineEdit()->height() - 1)) + QPoint(0, 4);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* tip = qobject_cast<ErrorTip*>(w);
        if (tip && tip->isVisible() && tip->pos() == under) {
            const auto labels = tip->findChildren<DLabel*>();
            return labels.isEmpty() ? QString("(no label)") : labels.first()->text();
        }
    }
    return QStringLiteral("(no tip)");
}

void fill(const QList<LineEditWidget*>& fields, const QStringList& texts)
{
    for (int i = 0; i < fields.size(); ++i)
        fields[i]->lineEdit()->setText(texts.value(i));
}

QPushButton* dialogButton(EditDialog* dialog, const QString& text)
{
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// One field alert expected after Save: the index of the field and its text; -1 for success.
struct Outcome {
    int field;
    QString text;
};

} // namespace

Q_DECLARE_METATYPE(Outcome)

class BasicPageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void fileToPageOnShow_data();
    void fileToPageOnShow();
    void clicksWriteTheirKeys();

    void createPassword_data();
    void createPassword();
    void passwordFieldsHoldEighteen();
    void leavingCreateWritesNothing_data();
    void leavingCreateWritesNothing();
    void secureModeOffKeepsPassword();
    void controlledSideCannotSwitch_data();
    void controlledSideCannotSwitch();
    void changePassword_data();
    void changePassword();
    void withoutFileTransfer();
    void screenshots();

private:
    ConnectionMethodPage* page() const { return m_page; }
    // Secure mode on with `password`, as after a successful create dialog.
    void createWith(const QString& password);

    std::unique_ptr<QWidget> m_window;
    ConnectionMethodPage* m_page = nullptr;
};

void BasicPageTest::initTestCase()
{
    // Asked at the first use; the pages follow the answer, which these tests need in first.
    QTRY_VERIFY_WITH_TIMEOUT(Utils::fileManagerSupport() != Utils::FileManagerSupport::Pending, 30000);
}

void BasicPageTest::init()
{
    for (const char* key : {"Security/connection", "ConnectionMode/permissions", "ConnectionMode/userID",
                            "SafeMode/isSafeMode", "SafeMode/password"})
        QSettings(settings()->filePath(), QSettings::IniFormat).remove(key);
    settings()->doInitialSetup();
    m_window = std::make_unique<QWidget>();
    m_window->setAutoFillBackground(true);
    m_window->resize(514, 462);
    m_page = new ConnectionMethodPage(m_window.get());
}

void BasicPageTest::cleanup()
{
    // Alert tips are popups: one left open would take the next test's first click.
    while (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    m_window.reset();
    m_page = nullptr;
}

void BasicPageTest::fileToPageOnShow_data()
{
    QTest::addColumn<int>("connection");
    QTest::addColumn<int>("permissions");
    QTest::addColumn<int>("userID");
    QTest::addColumn<bool>("safeMode");
    QTest::newRow("defaults") << 0 << 1 << 1 << false;
    QTest::newRow("connections refused") << 1 << 1 << 1 << false;
    QTest::newRow("no IP, secure") << 0 << 0 << 1 << true;
    QTest::newRow("no code") << 0 << 1 << 0 << false;
    QTest::newRow("refused, nothing, secure") << 1 << 0 << 0 << true;
}

void BasicPageTest::fileToPageOnShow()
{
    QFETCH(int, connection);
    QFETCH(int, permissions);
    QFETCH(int, userID);
    QFETCH(bool, safeMode);
    {
        QSettings file(settings()->filePath(), QSettings::IniFormat);
        file.setValue("Security/connection", connection);
        file.setValue("ConnectionMode/permissions", permissions);
        file.setValue("ConnectionMode/userID", userID);
        file.setValue("SafeMode/isSafeMode", safeMode);
    }
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QCOMPARE(page()->allowSwitch()->isChecked(), connection == 0);
    QCOMPARE(page()->ipCheckBox()->isChecked(), permissions != 0);
    QCOMPARE(page()->codeCheckBox()->isChecked(), userID != 0);
    QCOMPARE(page()->secureSwitch()->isChecked(), safeMode);
    QCOMPARE(page()->ipRow()->isVisible(), connection == 0);
    QCOMPARE(page()->codeRow()->isVisible(), connection == 0);
    QCOMPARE(page()->changePasswordRow()->isVisible(), safeMode);
    QVERIFY(page()->secureGroup()->isVisible());  // the stand-in file manager is recent enough

    // Read again at every showing, not only the first.
    QSettings(settings()->filePath(), QSettings::IniFormat).setValue("Security/connection", 1 - connection);
    m_window->hide();
    m_window->show();
    QCOMPARE(page()->allowSwitch()->isChecked(), connection != 0);
    QCOMPARE(page()->ipRow()->isVisible(), connection != 0);
}

void BasicPageTest::clicksWriteTheirKeys()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QSignalSpy permiss(page(), &ConnectionMethodPage::permissChange);
    QSignalSpy ip(page(), &ConnectionMethodPage::ipPermissChange);
    QSignalSpy id(page(), &ConnectionMethodPage::idPermissChange);

    QTest::mouseClick(page()->allowSwitch(), Qt::LeftButton);
    QCOMPARE(onDisk("Security/connection"), QVariant(1));
    QCOMPARE(settings()->value("Security/connection").typeId(), QMetaType::Int);
    QCOMPARE(permiss.count(), 1);
    QVERIFY(!page()->ipRow()->isVisible());
    QVERIFY(!page()->codeRow()->isVisible());
    // Reopening shows the rows still hidden.
    m_window->hide();
    m_window->show();
    QVERIFY(!page()->allowSwitch()->isChecked());
    QVERIFY(!page()->ipRow()->isVisible());
    QTest::mouseClick(page()->allowSwitch(), Qt::LeftButton);
    QCOMPARE(onDisk("Security/connection"), QVariant(0));
    QCOMPARE(permiss.count(), 2);
    QVERIFY(page()->ipRow()->isVisible());

    const auto clickBox = [](QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(10, 10)); };
    clickBox(page()->ipCheckBox());
    QCOMPARE(onDisk("ConnectionMode/permissions"), QVariant(0));
    QCOMPARE(ip.count(), 1);
    clickBox(page()->ipCheckBox());
    QCOMPARE(onDisk("ConnectionMode/permissions"), QVariant(1));
    clickBox(page()->codeCheckBox());
    QCOMPARE(onDisk("ConnectionMode/userID"), QVariant(0));
    QCOMPARE(id.count(), 1);
    QCOMPARE(ip.count(), 2);
    QCOMPARE(permiss.count(), 2);
    // Showing again restores nothing by itself: the file decides.
    m_window->hide();
    m_window->show();
    QVERIFY(!page()->codeCheckBox()->isChecked());
    QVERIFY(page()->ipCheckBox()->isChecked());
}

void BasicPageTest::createPassword_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("repeat");
    QTest::addColumn<Outcome>("outcome");
    QTest::newRow("6 characters") << "ab1~!@" << "ab1~!@" << Outcome{-1, {}};
    QTest::newRow("18 characters") << "Ab1[]{}\\|/?,.<>+_=" << "Ab1[]{}\\|/?,.<>+_=" << Outcome{-1, {}};
    QTest::newRow("specials") << ":;\"'`-#$%^&*()" << ":;\"'`-#$%^&*()" << Outcome{-1, {}};
    QTest::newRow("5 characters") << "abc12" << "abc12" << Outcome{0, kRule};
    QTest::newRow("space") << "abc 123" << "abc 123" << Outcome{0, kRule};
    QTest::newRow("non-ASCII letter") << "p\u00e4ssword1" << "p\u00e4ssword1" << Outcome{0, kRule};
    QTest::newRow("CJK") << "\u5bc6\u7801abc123" << "\u5bc6\u7801abc123" << Outcome{0, kRule};
    QTest::newRow("both empty") << "" << "" << Outcome{0, kEmpty};
    QTest::newRow("repeat empty") << "abc123" << "" << Outcome{1, kEmpty};
    QTest::newRow("short and repeat empty") << "abc" << "" << Outcome{1, kEmpty};
    QTest::newRow("mismatch") << "abc123" << "abc124" << Outcome{1, "Passwords do not match"};
}

void BasicPageTest::createPassword()
{
    QFETCH(QString, password);
    QFETCH(QString, repeat);
    QFETCH(Outcome, outcome);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    const QVariant storedBefore = settings()->value("SafeMode/password");

    QStringList alerts;
    bool stayedOpen = false;
    whileModal<EditDialog>([&] { QTest::mouseClick(page()->secureSwitch(), Qt::LeftButton); },
                           [&](EditDialog* dialog) {
                               const QList<LineEditWidget*> fields = page()->createFields();
                               QCOMPARE(fields.size(), 2);
                               QCOMPARE(dialog->size(), QSize(422, 272));
                               QCOMPARE(fields[0]->lineEdit()->lineEdit()->placeholderText(), QString("Password"));
                               QCOMPARE(fields[1]->lineEdit()->echoMode(), QLineEdit::Password);
                               fill(fields, {password, repeat});
                               dialogButton(dialog, "Save")->click();
                               for (LineEditWidget* f : fields)
                                   alerts << alertOf(f);
                               stayedOpen = dialog->isVisible();
                               if (stayedOpen)
                                   dialogButton(dialog, "Cancel")->click();
                           });

    if (outcome.field < 0) {
        QVERIFY(!stayedOpen);
        QCOMPARE(alerts, QStringList({"", ""}));
        QVERIFY(page()->secureSwitch()->isChecked());
        QVERIFY(page()->changePasswordRow()->isVisible());
        QCOMPARE(onDisk("SafeMode/isSafeMode").toString(), QString("true"));
        // Stored as a salted hash only: the password cannot be read back from the file.
        const QString problem = hashProblem(passwordOnDisk(), password);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QVERIFY(!page()->createDialog());
        return;
    }
    QVERIFY(stayedOpen);
    QStringList expected{"", ""};
    expected[outcome.field] = outcome.text;
    QCOMPARE(alerts, expected);
    // Then cancelled: off, nothing written.
    QVERIFY(!page()->secureSwitch()->isChecked());
    QCOMPARE(onDisk("SafeMode/isSafeMode").toString(), QString("false"));
    QCOMPARE(settings()->value("SafeMode/password"), storedBefore);
}

void BasicPageTest::passwordFieldsHoldEighteen()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    whileModal<EditDialog>([&] { QTest::mouseClick(page()->secureSwitch(), Qt::LeftButton); },
                           [&](EditDialog* dialog) {
                               QLineEdit* edit = page()->createFields()[0]->lineEdit()->lineEdit();
                               QCOMPARE(dialog->focusWidget(), edit);
                               QTest::keyClicks(edit, "abcdefghij123456789");
                               QCOMPARE(edit->text(), QString("abcdefghij12345678"));
                               dialog->close();
                           });
}

void BasicPageTest::leavingCreateWritesNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel") << "cancel";
    QTest::newRow("window closed") << "close";
    QTest::newRow("Escape") << "escape";
}

void BasicPageTest::leavingCreateWritesNothing()
{
    QFETCH(QString, how);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QPointer<EditDialog> shown;
    whileModal<EditDialog>([&] { QTest::mouseClick(page()->secureSwitch(), Qt::LeftButton); },
                           [&](EditDialog* dialog) {
                               shown = dialog;
                               fill(page()->createFields(), {"abc123", "abc123"});
                               if (how == "cancel")
                                   dialogButton(dialog, "Cancel")->click();
                               else if (how == "close")
                                   dialog->close();
                               else
                                   QTest::keyClick(dialog, Qt::Key_Escape);
                           });
    QVERIFY(!page()->secureSwitch()->isChecked());
    QVERIFY(!page()->changePasswordRow()->isVisible());
    QCOMPARE(onDisk("SafeMode/isSafeMode").toString(), QString("false"));
    QVERIFY(settings()->value("SafeMode/password").toString().isEmpty());
    QVERIFY(!page()->createDialog());
    QTRY_VERIFY(shown.isNull());  // released; the next opening builds a fresh one
}

void BasicPageTest::createWith(const QString& password)
{
    whileModal<EditDialog>([&] { QTest::mouseClick(page()->secureSwitch(), Qt::LeftButton); },
                           [&](EditDialog* dialog) {
                               QCOMPARE(page()->createFields()[0]->lineEdit()->text(), QString());  // cleared
                               fill(page()->createFields(), {password, password});
                               dialogButton(dialog, "Save")->click();
                           });
}

void BasicPageTest::secureModeOffKeepsPassword()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    createWith("first1");
    const QString cipher = settings()->value("SafeMode/password").toString();
    QVERIFY(SecurePassword::matches(cipher, "first1"));

    QTest::mouseClick(page()->secureSwitch(), Qt::LeftButton);  // off: no dialog
    QVERIFY(!page()->secureSwitch()->isChecked());
    QVERIFY(!page()->changePasswordRow()->isVisible());
    QCOMPARE(onDisk("SafeMode/isSafeMode").toString(), QString("false"));
    QCOMPARE(settings()->value("SafeMode/password").toString(), cipher);

    createWith("second2");  // on again asks for a new one, which replaces the old
    QVERIFY(SecurePassword::matches(settings()->value("SafeMode/password").toString(), "second2"));
    QCOMPARE(onDisk("SafeMode/isSafeMode").toString(), QString("true"));
}

void BasicPageTest::controlledSideCannotSwitch_data()
{
    QTest::addColumn<bool>("storedOn");
    QTest::newRow("cannot enable") << false;
    QTest::newRow("cannot disable") << true;
}

void BasicPageTest::controlledSideCannotSwitch()
{
    QFETCH(bool, storedOn);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    if (storedOn)
        createWith("abc123");
    const QString cipher = settings()->value("SafeMode/password").toString();

    page()->setConnectionStatus(1, 0);
    QString message;
    whileModal<TipWidget>([&] { QTest::mouseClick(page()->secureSwitch(), Qt::LeftButton); },
                          [&](TipWidget* tip) {
                              for (DLabel* l : tip->findChildren<DLabel*>())
                                  if (l->text().startsWith("During"))
                                      message = l->text();
                              QCOMPARE(tip->findChild<QPushButton*>()->text(), QString("OK"));
                              tip->findChild<QPushButton*>()->click();
                          });
    QCOMPARE(message, storedOn ? QString("During the assistance period, secure mode cannot be disabled, please turn "
                                         "it off after the assistance ends")
                               : QString("During the assistance period, secure mode cannot be enabled, please turn it "
                                         "on after the assistance ends"));
    QCOMPARE(page()->secureSwitch()->isChecked(), storedOn);
    QCOMPARE(onDisk("SafeMode/isSafeMode").toBool(), storedOn);
    QCOMPARE(settings()->value("SafeMode/password").toString(), cipher);

    // As the controller of a session the switch works.
    page()->setConnectionStatus(1, 1);
    if (storedOn) {
        QTest::mouseClick(page()->secureSwitch(), Qt::LeftButton);
        QCOMPARE(onDisk("SafeMode/isSafeMode").toString(), QString("false"));
    } else {
        createWith("abc123");
        QCOMPARE(onDisk("SafeMode/isSafeMode").toString(), QString("true"));
    }
}

void BasicPageTest::changePassword_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<Outcome>("outcome");
    const QString old = "Old123";
    QTest::newRow("changed") << old << QStringList{old, "New456", "New456"} << Outcome{-1, {}};
    QTest::newRow("old empty") << old << QStringList{"", "New456", "New456"} << Outcome{0, kEmpty};
    QTest::newRow("old with space") << old << QStringList{"Old 123", "New456", "New456"} << Outcome{0, kRule};
    QTest::newRow("new empty") << old << QStringList{old, "", ""} << Outcome{1, kEmpty};
    QTest::newRow("new with CJK") << old << QStringList{old, "\u65b0New456", "\u65b0New456"} << Outcome{1, kRule};
    QTest::newRow("repeat differs") << old << QStringList{old, "New456", "New457"} << Outcome{2, "Passwords do not match"};
    QTest::newRow("wrong old after mismatch") << old << QStringList{"Wrong1", "New456", "New457"}
                                              << Outcome{2, "Passwords do not match"};
    QTest::newRow("wrong old") << old << QStringList{"old123", "New456", "New456"} << Outcome{0, "Wrong password"};
    QTest::newRow("new too short") << old << QStringList{old, "New45", "New45"} << Outcome{1, kRule};
    QTest::newRow("same as old") << old << QStringList{old, old, old}
                                 << Outcome{1, "New password should differ from the old one"};
    QTest::newRow("nothing stored") << "" << QStringList{"Any123", "New456", "New456"} << Outcome{0, "Wrong password"};
}

void BasicPageTest::changePassword()
{
    QFETCH(QString, stored);
    QFETCH(QStringList, typed);
    QFETCH(Outcome, outcome);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    if (stored.isEmpty()) {
        settings()->setSettings("SafeMode/isSafeMode", true);
        m_window->hide();
        m_window->show();
    } else {
        createWith(stored);
    }
    page()->setConnectionStatus(1, 0);  // not refused during a session
    QVERIFY(page()->changePasswordRow()->isVisible());
    const QString cipher = settings()->value("SafeMode/password").toString();

    QStringList alerts;
    bool stayedOpen = false;
    whileModal<EditDialog>([&] { page()->changePasswordButton()->click(); },
                           [&](EditDialog* dialog) {
                               const QList<LineEditWidget*> fields = page()->changeFields();
                               QCOMPARE(fields.size(), 3);
                               QCOMPARE(dialog->size(), QSize(422, 312));
                               QCOMPARE(dialog->focusWidget(), fields[0]->lineEdit()->lineEdit());
                               fill(fields, typed);
                               dialogButton(dialog, "Save")->click();
                               for (LineEditWidget* f : fields)
                                   alerts << alertOf(f);
                               stayedOpen = dialog->isVisible();
                               if (stayedOpen)
                                   dialog->close();
                           });
    QVERIFY(page()->secureSwitch()->isChecked());  // the change dialog never turns secure mode off
    QCOMPARE(onDisk("SafeMode/isSafeMode").toString(), QString("true"));
    QVERIFY(!page()->changeDialog());
    if (outcome.field < 0) {
        QVERIFY(!stayedOpen);
        QCOMPARE(alerts, QStringList({"", "", ""}));
        const QString problem = hashProblem(passwordOnDisk(), typed[1]);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        return;
    }
    QVERIFY(stayedOpen);
    QStringList expected{"", "", ""};
    expected[outcome.field] = outcome.text;
    QCOMPARE(alerts, expected);
    QCOMPARE(settings()->value("SafeMode/password").toString(), cipher);
}

void BasicPageTest::withoutFileTransfer()
{
    if (qEnvironmentVariable("FAKE_APT_FILE_MANAGER_VERSION") != "5.5.9-1")
        QSKIP("runs in its own process with an old file manager");
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QVERIFY(!page()->secureGroup()->isVisible());
    m_window->hide();
    m_window->show();
    QVERIFY(!page()->secureGroup()->isVisible());
    QVERIFY(page()->allowSwitch()->isVisible());
}

void BasicPageTest::screenshots()
{
    if (!qEnvironmentVariableIsEmpty("FAKE_APT_FILE_MANAGER_VERSION"))
        QSKIP("pictures of the full page only");
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    VERIFY_SCREENSHOT(m_window.get(), "basic-page");  // the defaults a first-time user has
    createWith("abc123");
    VERIFY_SCREENSHOT(m_window.get(), "basic-page-secure");
    whileModal<EditDialog>([&] { page()->changePasswordButton()->click(); },
                           [&](EditDialog* dialog) {
                               fill(page()->changeFields(), {"abc123", "abc", "abc"});
                               dialogButton(dialog, "Save")->click();
                               VERIFY_SCREENSHOT(dialog, "basic-page-change-password");
                               dialog->close();
                           });
}

int main(int argc, char** argv)
{
    DApplication app(argc, argv);
    BasicPageTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_basicpage.moc"
