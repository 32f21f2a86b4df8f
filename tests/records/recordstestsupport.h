#pragma once

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QBoxLayout>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QMouseEvent>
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

// Moves the real pointer to `pos` in `widget` and waits until the widget was told of a move there.
// The moves come back as X events: two sent at once may arrive as one, and the toolkit drops a
// move to where it saw the pointer last, so each is waited for, and one that never comes is
// made again from a point beside it.
inline bool movePointer(QWidget* widget, QPoint pos)
{
    struct Watch : QObject {
        QPoint seen{-1, -1};
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::MouseMove)
                seen = static_cast<QMouseEvent*>(event)->position().toPoint();
            return false;
        }
    } watch;
    widget->installEventFilter(&watch);
    const QPoint beside = pos + QPoint(pos.x() > 0 ? -1 : 1, 0);
    bool seen = false;
    for (int attempt = 0; attempt < 2 && !seen; ++attempt) {
        if (attempt > 0 || QCursor::pos() == widget->mapToGlobal(pos)) {
            QTest::mouseMove(widget, beside);
            QTest::qWaitFor([&] { return watch.seen == beside; }, 10000);
        }
        QTest::mouseMove(widget, pos);
        seen = QTest::qWaitFor([&] { return watch.seen == pos; }, 10000);
    }
    widget->removeEventFilter(&watch);
    return seen;
}

// Moves the pointer onto the row, from a point below the rows, so that a move is seen also
// when the pointer already was there.
inline void hoverRow(RemoteView* view, int row)
{
    QVERIFY(movePointer(view->viewport(), QPoint(5, view->viewport()->height() - 5)));
    QVERIFY(movePointer(view->viewport(), rowCentre(view, row)));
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
