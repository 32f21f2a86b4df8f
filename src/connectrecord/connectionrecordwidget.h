#pragma once

#include "connectrecord/connectionrecord.h"

#include <QDateTime>
#include <QItemSelection>
#include <QList>
#include <QWidget>

class QAction;
class QMenu;
class ConnectItemModel;
class IndexWidget;
class OutInGoingWidget;
class RemoteView;
class SortFilterProxyModel;

// The connection history page: one row per stored connection record, newest first, with a
// reconnect button on outgoing requests by IP address and a delete button on every row. Every
// delete goes to the records database at once. GUI thread only.
class ConnectionRecordWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ConnectionRecordWidget(QWidget* parent = nullptr);
    ~ConnectionRecordWidget() override;

    // Fills the list from the records database; call once, after the database is initialised.
    void loadRecords();
    // Adds one row at the top. A record without its table id (-1) takes the id of the stored row
    // it stands for, so that deleting the row also deletes it from the table.
    void addRecord(const ConnectionRecord& record);
    void updateTipVisible();
    void sortByTime();
    void setReconnectEnabled(bool enabled);

    static QString formatTime(const QDateTime& time, bool hovered);

    QList<int> selectedRows() const;
    // Every row of the list is selected and the list holds as many rows as the table.
    bool isAllSelected();
    void insertRecordRow(int row, const ConnectionRecord& record, IndexWidget* indexWidget,
                         OutInGoingWidget* directionWidget);

Q_SIGNALS:
    void recordRequestConnection(ConnectionRecord requestData);

private Q_SLOTS:
    void onCustomContextMenuRequested(QPoint point);
    void onDeleteButtonClicked();
    void onConnectionButtonClicked();
    void onActionDeleteButtonClicked();
    void onSelectChanged(QItemSelection selected, QItemSelection deselected);

private:
    void initUI();
    void initConnections();
    int storedIdOf(const ConnectionRecord& record) const;
    void fitStatusColumn();

    RemoteView* m_view = nullptr;
    SortFilterProxyModel* m_proxy = nullptr;
    ConnectItemModel* m_model = nullptr;
    QMenu* m_menu = nullptr;
    QAction* m_deleteAction = nullptr;
    QString m_tableName;
};
