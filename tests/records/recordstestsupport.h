#pragma once

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QBoxLayout>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "connectrecord/dbmanager.h"
#include "connectrecord/indexwidget.h"
#include "connectrecord/remoteview.h"

// Empty tables in the test's own records database.
inline void resetRecordsDatabase()
{
    DBManager* db = DBManager::instance();
    QVERIFY(db->init());
    QVERIFY(db->deleteAll("connectrecoed"));
    QVERIFY(db->deleteAll("blacklist"));
}

inline IndexWidget* cellAt(RemoteView* view, int row)
{
    return qobject_cast<IndexWidget*>(view->indexWidget(view->model()->index(row, view->cellColumn())));
}

inline void selectRows(RemoteView* view, const QList<int>& rows)
{
    view->selectionModel()->clearSelection();
    for (int row : rows)
        view->selectionModel()->select(view->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

inline QPoint rowCentre(RemoteView* view, int row)
{
    return view->visualRect(view->model()->index(row, 0)).center();
}

// Moves the pointer onto the row, from a point below the rows, so that a move is seen also
// when the pointer already was there.
inline void hoverRow(RemoteView* view, int row)
{
    QTest::mouseMove(view->viewport(), QPoint(5, view->viewport()->height() - 5));
    QTest::mouseMove(view->viewport(), rowCentre(view, row));
}

// A right-click on the list. Answers whether the page's context menu opened; with
// `chooseDelete` its only entry is chosen, otherwise it is closed.
inline bool rightClick(RemoteView* view, int row, bool chooseDelete)
{
    QMenu* menu = view->parentWidget()->findChild<QMenu*>();
    bool shown = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!menu->isVisible())
            return;
        shown = true;
        poll.stop();
        if (chooseDelete) {
            menu->setActiveAction(menu->actions().value(0));
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            menu->close();
        }
    });
    poll.start(20);
    const QPoint pos = row >= 0 ? rowCentre(view, row) : QPoint(5, view->viewport()->height() - 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, view->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(view->viewport(), &event);
    poll.stop();
    return shown;
}

inline QStringList buttonIconNames(IndexWidget* cell)
{
    QStringList names;
    for (int i = 0; i < cell->buttonLayout()->count(); ++i) {
        if (auto* button = qobject_cast<QAbstractButton*>(cell->buttonLayout()->itemAt(i)->widget()))
            names << button->icon().name();
    }
    return names;
}

inline bool buttonsVisible(IndexWidget* cell)
{
    QWidget* first = cell->buttonLayout()->itemAt(0)->widget();
    return first && first->isVisible();
}
