#pragma once

#include "connectrecord/connectionrecord.h"
#include "quor/dmainwindow.h"

#include <QList>
#include <QMap>
#include <QString>

class BlacklistWidget;
class ConnectionMethodPage;
class ConnectionRecordWidget;
class FileTransferWidget;
class QStackedWidget;
class QStandardItemModel;
struct BlackList;

namespace Quor::Widget {
class DFrame;
class DListView;
}

// The program's one settings window: a navigation list beside a stack of four pages ("Basic",
// "File transfer", "Connections", "Blacklist"). Created hidden by the main window and kept for
// the whole run; it also holds the live connection history and blacklist, through which the main
// window adds records and asks whether an address is blocked. Closing only hides it. GUI thread
// only; every database call is synchronous.
class SettingsWindow : public Quor::Widget::DMainWindow
{
    Q_OBJECT
public:
    explicit SettingsWindow(Quor::Widget::DMainWindow* parent = nullptr);
    ~SettingsWindow() override;

    void setReconnectEnabled(bool enabled);
    // How often the address was blocked; -1 when the blacklist does not list it.
    int getBlackTimes(const QString& ip) const;
    void removeBlackItem(const QString& ip);
    void updateConnectionBlackedRecord(const BlackList& entry);
    void updateConnectionOutAndInRecord(const ConnectionRecord& record);
    void setConnectionStatus(int connected, int controlStatus);

    ConnectionMethodPage* basicPage() const { return m_basicPage; }
    FileTransferWidget* fileTransferPage() const { return m_fileTransferPage; }
    ConnectionRecordWidget* historyPage() const { return m_historyPage; }
    BlacklistWidget* blacklistPage() const { return m_blacklistPage; }
    QStackedWidget* pageStack() const { return m_pageStack; }
    Quor::Widget::DListView* navigationList() const { return m_navigationList; }

Q_SIGNALS:
    void serverStateChanged(bool state);
    void noticePermissChange();
    void noticeIPPermissChange();
    void noticeIDPermissChange();
    void callOutRequestConnection(ConnectionRecord requestData);
    void noticesetPosition();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void initUI();
    void initConnections();
    // The navigation rows: "File transfer" only while the file manager can paste copied files.
    void offerPages(bool fileTransfer);

    ConnectionMethodPage* m_basicPage = nullptr;
    FileTransferWidget* m_fileTransferPage = nullptr;
    ConnectionRecordWidget* m_historyPage = nullptr;
    BlacklistWidget* m_blacklistPage = nullptr;
    QStackedWidget* m_pageStack = nullptr;
    Quor::Widget::DListView* m_navigationList = nullptr;
    Quor::Widget::DFrame* m_navigationFrame = nullptr;
    QList<QString> m_navigationNames;
    QMap<int, QWidget*> m_rowToPage;
    QStandardItemModel* m_navigationModel = nullptr;
};
