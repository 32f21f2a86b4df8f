#pragma once

#include "connectrecord/blacklist.h"

#include <QItemSelection>
#include <QList>
#include <QWidget>

class QAction;
class QMenu;
class BlackDialog;
class BlackItemModel;
class RemoteView;
class SortFilterProxyModel;

namespace Quor::Widget {
class DLabel;
}

// The blacklist page: the addresses whose requests by IP address are refused without asking,
// each with its number of refused attempts. Every change goes to the records database at once;
// after loading, the page's model is the program's live blacklist. GUI thread only.
class BlacklistWidget : public QWidget
{
    Q_OBJECT
public:
    explicit BlacklistWidget(QWidget* parent = nullptr);
    ~BlacklistWidget() override;

    // Reads the table into the list; call once, after the database is initialised.
    void loadBlacklist();
    // Adds the entry's row at the top of the model.
    void addBlackItem(const BlackList& entry);
    void updateState();
    void sortByIp();
    BlackDialog* getBlackDialog() const { return m_dialog; }
    BlackItemModel* model() const { return m_model; }
    QList<int> selectedRows() const;

    // The count as a cell shows it.
    static QString blockedTimesText(int count) { return count < 100 ? QString::number(count) : QStringLiteral("99+"); }

Q_SIGNALS:
    // Right before the add dialog opens, so that the owner can place it.
    void signalsetdiagpos();
    void recordRequestConnection(BlackList requestData);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private Q_SLOTS:
    void onCustomContextMenuRequested(QPoint point);
    void onDeleteButtonClicked();
    void onActionDeleteButtonClicked();
    void onSelectChanged(QItemSelection selected, QItemSelection deselected);
    void onAddButtonClicked();
    void blacklistInsert(bool isallow, QString ipaddress);

private:
    BlackItemModel* m_model;
    RemoteView* m_view;
    SortFilterProxyModel* m_proxy;
    QMenu* m_menu;
    QAction* m_deleteAction;
    Quor::Widget::DLabel* m_addLink;
    bool m_linkPressed = false;
    BlackDialog* m_dialog;
};
