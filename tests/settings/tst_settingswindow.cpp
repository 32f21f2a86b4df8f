// The settings window: its navigation rows and pages, the relays of the Basic page, the live
// blacklist and history it holds for the main window, and closing that only hides it.
#include "common/settings.h"
#include "common/utils.h"
#include "connectrecord/blackdialog.h"
#include "connectrecord/blacklistwidget.h"
#include "connectrecord/connectionrecordwidget.h"
#include "connectrecord/dbmanager.h"
#include "connectrecord/filetransferwidget.h"
#include "gui/connectionmethodpage.h"
#include "gui/settingswindow.h"
#include "quor/dapplication.h"
#include "quor/dframe.h"
#include "quor/dlistview.h"
#include "quor/dswitchbutton.h"
#include "quor/dtitlebar.h"
#include "settingstestutil.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

using namespace Quor::Widget;

namespace {

// Run on its own with a package query that answers only when the test lets it.
bool lateAnswer()
{
    return !qEnvironmentVariableIsEmpty("FAKE_APT_GATE");
}

bool oldFileManager()
{
    return !qEnvironmentVariableIsEmpty("FAKE_APT_FILE_MANAGER_VERSION");
}

void clickRow(SettingsWindow& window, int row)
{
    DListView* list = window.navigationList();
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

int rowsOf(QWidget* page)
{
    auto* view = page->findChild<QAbstractItemView*>();
    return view && view->model() ? view->model()->rowCount() : -1;
}

} // namespace

class SettingsWindowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void fileRowFollowsLateAnswer();
    void navigationRowsShowTheirPages();
    void basicPageChangesAreRelayed();
    void liveBlacklistAndHistory();
    void closeOnlyHides();
    void showRestoresMissingKeys();
    void screenshots();

private:
    DMainWindow m_mainWindow;
};

void SettingsWindowTest::initTestCase()
{
    if (lateAnswer())
        return;
    // Asked at the first use; the pages follow the answer, which these tests need in first.
    QTRY_VERIFY_WITH_TIMEOUT(Utils::fileManagerSupport() != Utils::FileManagerSupport::Pending, 30000);
    // Stored before the window exists: its constructor loads both lists.
    QVERIFY(DBManager::instance()->init());
    QVERIFY(DBManager::instance()->insert("blacklist", BlackList{0, "10.0.0.5", 3}));
    QVERIFY(DBManager::instance()->insert("blacklist", BlackList{0, "10.0.0.6", 120}));
    ConnectionRecord record;
    record.type = 0;
    record.time = QDateTime::currentDateTime().addSecs(-3600);
    record.status = "Connected";
    record.connectTime = "00:10:00";
    record.connectionID = "10.0.0.7";
    QVERIFY(DBManager::instance()->insert("connectrecoed", record));
}

// Built before the file manager's answer is in, the window offers no file transfer; the row and
// the secure-mode group appear when the answer offers it, and the page shown stays.
void SettingsWindowTest::fileRowFollowsLateAnswer()
{
    if (!lateAnswer())
        QSKIP("runs on its own with a late package answer (settings_window_lateanswer)");
    SettingsWindow window(&m_mainWindow);
    QCOMPARE(Utils::fileManagerSupport(), Utils::FileManagerSupport::Pending);
    QCOMPARE(window.navigationList()->model()->rowCount(), 3);
    QVERIFY(!window.basicPage()->secureGroup()->isVisibleTo(&window));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    clickRow(window, 1);
    QCOMPARE(window.pageStack()->currentWidget(), window.historyPage());

    QFile gate(qEnvironmentVariable("FAKE_APT_GATE"));
    QVERIFY(gate.open(QIODevice::WriteOnly));
    QTRY_COMPARE_WITH_TIMEOUT(window.navigationList()->model()->rowCount(), 4, 30000);
    QCOMPARE(window.navigationList()->model()->index(1, 0).data().toString(), QString("File transfer"));
    QCOMPARE(window.pageStack()->currentWidget(), window.historyPage());
    QCOMPARE(window.navigationList()->currentIndex().row(), 2);
    clickRow(window, 1);
    QCOMPARE(window.pageStack()->currentWidget(), window.fileTransferPage());
    clickRow(window, 0);
    QVERIFY(window.basicPage()->secureGroup()->isVisible());
}

void SettingsWindowTest::navigationRowsShowTheirPages()
{
    SettingsWindow window(&m_mainWindow);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.size(), QSize(682, 532));
    QCOMPARE(window.pageStack()->count(), 4);  // the file-transfer page is there in any case
    QCOMPARE(window.pageStack()->currentWidget(), window.basicPage());
    QVERIFY(window.fileTransferPage());

    QStringList names;
    for (int row = 0; row < window.navigationList()->model()->rowCount(); ++row)
        names << window.navigationList()->model()->index(row, 0).data().toString();
    const QList<QWidget*> pages = oldFileManager()
        ? QList<QWidget*>{window.basicPage(), window.historyPage(), window.blacklistPage()}
        : QList<QWidget*>{window.basicPage(), window.fileTransferPage(), window.historyPage(), window.blacklistPage()};
    QCOMPARE(names, oldFileManager() ? QStringList({"Basic", "Connections", "Blacklist"})
                                     : QStringList({"Basic", "File transfer", "Connections", "Blacklist"}));
    for (int row : {1, 2, 3, 0}) {
        if (row >= pages.size())
            continue;
        clickRow(window, row);
        QCOMPARE(window.pageStack()->currentWidget(), pages.at(row));
    }
    // Only a click switches pages: moving the current row with the keyboard does not.
    window.navigationList()->setFocus();
    QTest::keyClick(window.navigationList(), Qt::Key_Down);
    QCOMPARE(window.navigationList()->currentIndex().row(), 1);
    QCOMPARE(window.pageStack()->currentWidget(), window.basicPage());

    for (QToolButton* b : window.titlebar()->findChildren<QToolButton*>())
        if (b->accessibleName() == "minimizeButton" || b->accessibleName() == "maximizeButton")
            QVERIFY2(!b->isVisible(), qPrintable(b->accessibleName()));
    QCOMPARE(window.windowModality(), Qt::ApplicationModal);
}

void SettingsWindowTest::basicPageChangesAreRelayed()
{
    SettingsWindow window(&m_mainWindow);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QList<QString> order;
    QList<bool> states;
    connect(&window, &SettingsWindow::serverStateChanged, this, [&](bool state) {
        order << "server";
        states << state;
    });
    connect(&window, &SettingsWindow::noticePermissChange, this, [&] { order << "permiss"; });
    connect(&window, &SettingsWindow::noticeIPPermissChange, this, [&] { order << "ip"; });
    connect(&window, &SettingsWindow::noticeIDPermissChange, this, [&] { order << "id"; });

    QTest::mouseClick(window.basicPage()->allowSwitch(), Qt::LeftButton);  // connections now refused
    QTest::mouseClick(window.basicPage()->allowSwitch(), Qt::LeftButton);  // allowed again
    QTest::mouseClick(window.basicPage()->ipCheckBox(), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseClick(window.basicPage()->codeCheckBox(), Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(order, QList<QString>({"server", "permiss", "server", "permiss", "ip", "id"}));
    QCOMPARE(states, QList<bool>({true, false}));

    // The secure-mode refusal follows the session state passed through the window.
    window.setConnectionStatus(1, 0);
    QTimer::singleShot(200, this, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    QTest::mouseClick(window.basicPage()->secureSwitch(), Qt::LeftButton);
    QVERIFY(!window.basicPage()->secureSwitch()->isChecked());
    QVERIFY(!window.basicPage()->createDialog());
}

void SettingsWindowTest::liveBlacklistAndHistory()
{
    SettingsWindow window(&m_mainWindow);
    QCOMPARE(window.getBlackTimes("10.0.0.5"), 3);
    QCOMPARE(window.getBlackTimes("10.0.0.6"), 120);
    QCOMPARE(window.getBlackTimes("10.0.0.9"), -1);
    QCOMPARE(rowsOf(window.historyPage()), 1);

    // The main window re-adds an address with its raised count.
    window.removeBlackItem("10.0.0.5");
    QCOMPARE(window.getBlackTimes("10.0.0.5"), -1);
    QCOMPARE(window.getBlackTimes("10.0.0.6"), 120);
    QTest::ignoreMessage(QtDebugMsg, "Updating blacklist record");
    window.updateConnectionBlackedRecord(BlackList{0, "10.0.0.5", 4});
    QCOMPARE(window.getBlackTimes("10.0.0.5"), 4);

    ConnectionRecord record;
    record.type = 1;
    record.time = QDateTime::currentDateTime();
    record.status = "Rejected";
    record.connectTime = "--:--:--";
    record.connectionID = "1234567890";
    QTest::ignoreMessage(QtDebugMsg, "Updating connection record");
    window.updateConnectionOutAndInRecord(record);
    QCOMPARE(rowsOf(window.historyPage()), 2);

    // A reconnect asked for on the history page reaches the main window as it is.
    QSignalSpy reconnect(&window, &SettingsWindow::callOutRequestConnection);
    Q_EMIT window.historyPage()->recordRequestConnection(record);
    QCOMPARE(reconnect.count(), 1);
    QCOMPARE(reconnect.at(0).at(0).value<ConnectionRecord>().connectionID, QString("1234567890"));
    window.setReconnectEnabled(false);
    window.setReconnectEnabled(true);
}

void SettingsWindowTest::closeOnlyHides()
{
    SettingsWindow window(&m_mainWindow);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    clickRow(window, oldFileManager() ? 2 : 3);
    QCOMPARE(window.pageStack()->currentWidget(), window.blacklistPage());
    BlackDialog* dialog = window.blacklistPage()->getBlackDialog();
    QVERIFY(dialog);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));

    QVERIFY(!window.close());
    QVERIFY(!window.isVisible());
    QVERIFY(!dialog->isVisible());
    window.show();
    QCOMPARE(window.pageStack()->currentWidget(), window.blacklistPage());
    QCOMPARE(window.getBlackTimes("10.0.0.6"), 120);  // the lists survive
}

void SettingsWindowTest::showRestoresMissingKeys()
{
    Settings* settings = Settings::instance();
    settings->doInitialSetup();
    {
        QSettings file(settings->filePath(), QSettings::IniFormat);
        file.remove("Security/connection");
        file.remove("SafeMode/allowAcceptFile");
    }
    QVERIFY(!settings->contains("Security/connection"));
    SettingsWindow window(&m_mainWindow);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(settings->value("Security/connection"), QVariant(0));
    QCOMPARE(settings->value("SafeMode/allowAcceptFile"), QVariant(true));
    QVERIFY(window.basicPage()->allowSwitch()->isChecked());
}

void SettingsWindowTest::screenshots()
{
    if (oldFileManager())
        QSKIP("pictures with every page only");
    // The settings a first-time user has: the defaults, which the main window writes at start.
    Settings* settings = Settings::instance();
    QSettings(settings->filePath(), QSettings::IniFormat).clear();
    settings->doInitialSetup();
    SettingsWindow window(&m_mainWindow);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    VERIFY_SCREENSHOT(&window, "settings-window-basic");
    for (int row : {1, 2, 3}) {
        clickRow(window, row);
        VERIFY_SCREENSHOT(&window, QString("settings-window-row%1").arg(row));
    }
}

int main(int argc, char** argv)
{
    DApplication app(argc, argv);
    SettingsWindowTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_settingswindow.moc"
