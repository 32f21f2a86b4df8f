// The connection history page over a real records database: loading, the time and status
// texts, the row buttons, single and multiple deletes, reconnect, hover, and how it looks.
#include <QAbstractButton>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "connectrecord/connectitemmodel.h"
#include "connectrecord/connectionrecordwidget.h"
#include "connectrecord/dbmanager.h"
#include "connectrecord/indexwidget.h"
#include "connectrecord/outingoingwidget.h"
#include "connectrecord/remoteview.h"
#include "quor/dapplication.h"
#include "quor/diconbutton.h"
#include "quor/dguiapplicationhelper.h"
#include "recordstestsupport.h"
#include "screenshot.h"

namespace {

const QString kTable = QStringLiteral("connectrecoed");

ConnectionRecord makeRecord(const QString& partner, const QString& status, int type, int mode,
                            const QDateTime& time)
{
    ConnectionRecord record;
    record.connectionID = partner;
    record.status = status;
    record.type = type;
    record.mode = mode;
    record.time = time;
    record.connectTime = status == "Connected" ? QStringLiteral("00:01:02") : QStringLiteral("--:--:--");
    return record;
}

// Stored in the table oldest first, so that the last one has the highest id.
void store(const QList<ConnectionRecord>& records)
{
    for (const ConnectionRecord& record : records)
        QVERIFY(DBManager::instance()->insert(kTable, record));
}

QList<int> storedIds()
{
    QList<int> ids;
    for (const ConnectionRecord& record : DBManager::instance()->queryRecord(kTable, 0, 100, Qt::AscendingOrder))
        ids << record.id;
    return ids;
}

struct Page {
    ConnectionRecordWidget widget;
    RemoteView* view = widget.findChild<RemoteView*>();
    QAbstractItemModel* proxy = view->model();

    Page()
    {
        widget.resize(514, 462);
        widget.loadRecords();
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
    }
    QString partner(int row) const { return proxy->index(row, 0).data().toString(); }
    QString status(int row) const { return proxy->index(row, 1).data().toString(); }
    ConnectionRecord record(int row) const
    {
        return cellAt(view, row)->property("record").value<ConnectionRecord>();
    }
};

}  // namespace

class ConnectionRecordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { resetRecordsDatabase(); }
    // Back to the theme a first-time user has.
    void cleanup() { Quor::Gui::DGuiApplicationHelper::instance()->setPaletteType(Quor::Gui::DGuiApplicationHelper::UnknownType); }
    void timeText_data();
    void timeText();
    void emptyTableShowsTip();
    void loadsNewestFirstWithDisplayTexts();
    void rowButtonsByDirectionAndType();
    void deleteButtonRemovesRowAndStoredRecord();
    void contextMenuNeedsTwoSelectedRows();
    void deleteSelectionRowByRowOrAll_data();
    void deleteSelectionRowByRowOrAll();
    void addedRecordFindsItsStoredRow();
    void reconnectAndItsEnabling();
    void hoverShowsButtonsAndClock();
    void selectionRestylesCells();
    void modelRejectsBadRanges_data();
    void modelRejectsBadRanges();
    void rowsApartAsTheBlacklistsAndStatusesWhole();
    void emptyTipReadable_data();
    void emptyTipReadable();
    void screenshot();
};

void ConnectionRecordsTest::timeText_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<bool>("hovered");
    QTest::addColumn<QString>("expected");

    const QDateTime now = QDateTime::currentDateTime();
    const QDate today = now.date();
    const QDateTime afternoon(today, QTime(15, 4, 5));
    QTest::newRow("today") << afternoon << false << "PM 03:04:05";
    QTest::newRow("today, morning") << QDateTime(today, QTime(9, 8, 7)) << false << "AM 09:08:07";
    QTest::newRow("hovered, long ago") << QDateTime(QDate(2019, 3, 4), QTime(23, 0, 1)) << true << "PM 11:00:01";
    QTest::newRow("earlier year") << QDateTime(QDate(today.year() - 1, today.month(), 1), QTime(8, 0))
                                  << false << QDate(today.year() - 1, today.month(), 1).toString("yyyy/MM/dd");
    const QDate lastWeek = today.addDays(-7);
    QTest::newRow("a week ago") << QDateTime(lastWeek, QTime(10, 0)) << false << lastWeek.toString("yyyy/MM/dd");

    // The day before is "Yesterday" unless today is a Monday, when it lies in the previous week.
    const QDate dayBefore = today.addDays(-1);
    QTest::newRow("day before") << QDateTime(dayBefore, QTime(12, 0)) << false
                                << (today.dayOfWeek() > 1 ? QString("Yesterday") : dayBefore.toString("yyyy/MM/dd"));
    if (today.dayOfWeek() > 2) {
        const QDate monday = today.addDays(1 - today.dayOfWeek());
        QTest::newRow("earlier this week") << QDateTime(monday, QTime(12, 0)) << false << "Monday";
    }
    const QDate nextWeek = today.addDays(7);
    if (nextWeek.weekNumber() > today.weekNumber())
        QTest::newRow("a later week") << QDateTime(nextWeek, QTime(12, 0)) << false << "";
}

void ConnectionRecordsTest::timeText()
{
    QFETCH(QDateTime, time);
    QFETCH(bool, hovered);
    QFETCH(QString, expected);
    QCOMPARE(ConnectionRecordWidget::formatTime(time, hovered), expected);
}

void ConnectionRecordsTest::emptyTableShowsTip()
{
    Page page;
    QCOMPARE(page.proxy->rowCount(), 0);
    QVERIFY(page.view->header()->isHidden());
    QLabel* tip = nullptr;
    for (QLabel* label : page.view->findChildren<QLabel*>())
        if (label->text() == "No connections")
            tip = label;
    QVERIFY(tip && tip->isVisible());
    for (QAbstractButton* button : page.view->findChildren<QAbstractButton*>())
        QVERIFY2(button->text() != "Add to Blacklist" || !button->isVisible(), "the history offers no add button");
    // Nothing to delete: no menu.
    QVERIFY(!rightClick(page.view, -1, false));
}

void ConnectionRecordsTest::loadsNewestFirstWithDisplayTexts()
{
    // Noon, so that the six records a few minutes apart share one date whenever the test runs.
    const QDateTime base(QDate::currentDate().addDays(-30), QTime(12, 0));
    const QString odd = QStringLiteral("<b>O'Brien</b>\"; DROP TABLE connectrecoed;--");
    store({makeRecord("10.0.0.5", "Connected", 0, 0, base),
           makeRecord("connected", "connected", 0, 1, base.addSecs(60)),
           makeRecord("", "", 0, 1, base.addSecs(120)),
           makeRecord("Unknown", "Not answered", 1, 1, base.addSecs(180)),
           makeRecord(odd, "Blocked", 0, 1, base.addSecs(240)),
           makeRecord("1234567890", "Canceled", 1, 0, base.addSecs(300))});
    Page page;

    QCOMPARE(page.proxy->rowCount(), 6);
    QVERIFY(page.view->header()->isVisible());
    const QStringList partners{"1234567890", odd, "Unknown", "", "connected", "10.0.0.5"};
    const QStringList statuses{"Canceled", "Blocked", "Not answered", "Rejected", "Rejected", "Connected"};
    for (int row = 0; row < 6; ++row) {
        QCOMPARE(page.partner(row), partners[row]);
        QCOMPARE(page.status(row), statuses[row]);
        QCOMPARE(page.proxy->index(row, 3).data().toString(), QString());
        QCOMPARE(cellAt(page.view, row)->text(), base.date().toString("yyyy/MM/dd"));
    }
    const QList<int> ids = storedIds();
    QCOMPARE(page.record(0).id, ids.last());
    QCOMPARE(page.record(5).id, ids.first());
    QCOMPARE(page.proxy->index(0, 2).data().toString(), "--:--:--");
    QCOMPARE(page.proxy->index(5, 2).data().toString(), "00:01:02");

    // The odd partner went through the table unchanged, and the table is still there.
    const QList<ConnectionRecord> stored = DBManager::instance()->queryRecord(kTable, 0, 0, Qt::DescendingOrder);
    QCOMPARE(stored.size(), 6);
    QCOMPARE(stored[1].connectionID, odd);
    QCOMPARE(page.proxy->headerData(0, Qt::Horizontal).toString(), "IP/Nickname");
    QCOMPARE(page.proxy->headerData(3, Qt::Horizontal).toString(), "Time");
    QVERIFY(!page.proxy->headerData(4, Qt::Horizontal).isValid());
    QVERIFY(!page.proxy->headerData(-1, Qt::Horizontal).isValid());
    QCOMPARE(page.view->header()->height(), 36);
}

void ConnectionRecordsTest::rowButtonsByDirectionAndType()
{
    const QDateTime t = QDateTime::currentDateTime().addDays(-20);
    store({makeRecord("10.0.0.1", "Connected", 0, 0, t),       // outgoing by address
           makeRecord("10.0.0.2", "Connected", 0, 1, t),       // incoming by address
           makeRecord("1234567890", "Connected", 1, 0, t)});  // outgoing by code
    Page page;
    QCOMPARE(buttonIconNames(cellAt(page.view, 0)), QStringList{"zim_delete"});
    QCOMPARE(buttonIconNames(cellAt(page.view, 1)), QStringList{"zim_delete"});
    QCOMPARE(buttonIconNames(cellAt(page.view, 2)), (QStringList{"zim_reconnect", "zim_delete"}));
    auto direction = [&](int row) {
        auto* w = qobject_cast<OutInGoingWidget*>(page.view->indexWidget(page.proxy->index(row, 0)));
        return qobject_cast<QAbstractButton*>(w->buttonLayout()->itemAt(0)->widget())->icon().name();
    };
    QCOMPARE(direction(0), "zim_outgoing");
    QCOMPARE(direction(1), "zim_ingoing");
    QCOMPARE(direction(2), "zim_outgoing");
    QVERIFY(!buttonsVisible(cellAt(page.view, 2)));
}

void ConnectionRecordsTest::deleteButtonRemovesRowAndStoredRecord()
{
    const QDateTime t = QDateTime::currentDateTime().addDays(-20);
    store({makeRecord("10.0.0.1", "Connected", 0, 0, t), makeRecord("10.0.0.2", "Rejected", 0, 1, t)});
    const QList<int> ids = storedIds();
    Page page;

    auto clickDelete = [&](int row) {
        hoverRow(page.view, row);
        IndexWidget* cell = cellAt(page.view, row);
        QTRY_VERIFY(buttonsVisible(cell));
        auto* button = qobject_cast<QAbstractButton*>(cell->buttonLayout()->itemAt(cell->buttonLayout()->count() - 1)->widget());
        QTest::mouseClick(button, Qt::LeftButton);
    };
    clickDelete(0);  // 10.0.0.2, the newer
    QCOMPARE(page.proxy->rowCount(), 1);
    QCOMPARE(page.partner(0), "10.0.0.1");
    QCOMPARE(storedIds(), QList<int>{ids.first()});
    QVERIFY(page.view->header()->isVisible());

    clickDelete(0);
    QCOMPARE(page.proxy->rowCount(), 0);
    QCOMPARE(storedIds(), QList<int>{});
    QVERIFY(page.view->header()->isHidden());
}

void ConnectionRecordsTest::contextMenuNeedsTwoSelectedRows()
{
    const QDateTime t = QDateTime::currentDateTime().addDays(-20);
    store({makeRecord("10.0.0.1", "Connected", 0, 0, t), makeRecord("10.0.0.2", "Connected", 0, 0, t),
           makeRecord("10.0.0.3", "Connected", 0, 0, t)});
    Page page;
    QVERIFY(!rightClick(page.view, 0, false));
    selectRows(page.view, {1});
    QVERIFY(!rightClick(page.view, 1, false));
    selectRows(page.view, {0, 2});
    QVERIFY(rightClick(page.view, 0, false));
    QCOMPARE(page.widget.findChild<QMenu*>()->actions().value(0)->text(), "Delete");
    // Opening the menu left the rows alone.
    QCOMPARE(page.proxy->rowCount(), 3);
    QCOMPARE(storedIds().size(), 3);
}

void ConnectionRecordsTest::deleteSelectionRowByRowOrAll_data()
{
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<QStringList>("remaining");
    QTest::newRow("all but one") << QList<int>{0, 2, 3} << QStringList{"10.0.0.3"};
    QTest::newRow("every row") << QList<int>{3, 1, 0, 2} << QStringList{};
}

void ConnectionRecordsTest::deleteSelectionRowByRowOrAll()
{
    QFETCH(QList<int>, selected);
    QFETCH(QStringList, remaining);
    const QDateTime t = QDateTime::currentDateTime().addDays(-20);
    store({makeRecord("10.0.0.1", "Connected", 0, 0, t), makeRecord("10.0.0.2", "Connected", 0, 1, t),
           makeRecord("10.0.0.3", "Connected", 0, 0, t), makeRecord("10.0.0.4", "Blocked", 0, 1, t)});
    Page page;
    selectRows(page.view, selected);
    QVERIFY(rightClick(page.view, selected.first(), true));

    QStringList listed;
    for (int row = 0; row < page.proxy->rowCount(); ++row)
        listed << page.partner(row);
    QCOMPARE(listed, remaining);
    QStringList stored;
    for (const ConnectionRecord& record : DBManager::instance()->queryRecord(kTable, 0, 0, Qt::DescendingOrder))
        stored << record.connectionID;
    QCOMPARE(stored, remaining);
    QCOMPARE(page.view->header()->isVisible(), !remaining.isEmpty());
}

void ConnectionRecordsTest::addedRecordFindsItsStoredRow()
{
    const QDateTime t = QDateTime::currentDateTime().addDays(-20);
    store({makeRecord("10.0.0.1", "Connected", 0, 0, t)});
    Page page;

    // The main window stores a record and hands the page the same record, without its id.
    const ConnectionRecord later = makeRecord("10.0.0.1", "Connected", 0, 0, t);
    store({later});
    const ConnectionRecord neverStored = makeRecord("10.9.9.9", "Rejected", 0, 1, t);
    page.widget.addRecord(later);
    page.widget.addRecord(neverStored);
    page.widget.updateTipVisible();
    page.widget.sortByTime();
    QCOMPARE(page.proxy->rowCount(), 3);

    QList<int> listedIds;
    for (int row = 0; row < 3; ++row)
        listedIds << page.record(row).id;
    std::sort(listedIds.begin(), listedIds.end());
    const QList<int> ids = storedIds();
    QCOMPARE(listedIds, (QList<int>{-1, ids[0], ids[1]}));

    // Deleting every listed row by row leaves the table empty.
    selectRows(page.view, {0, 1, 2});
    QVERIFY(!page.widget.isAllSelected());  // three rows, two stored
    QVERIFY(rightClick(page.view, 0, true));
    QCOMPARE(page.proxy->rowCount(), 0);
    QCOMPARE(storedIds(), QList<int>{});
}

void ConnectionRecordsTest::reconnectAndItsEnabling()
{
    const QDateTime t = QDateTime::currentDateTime().addDays(-20);
    store({makeRecord("192.168.7.8", "Canceled", 0, 0, t), makeRecord("10.0.0.2", "Connected", 0, 1, t)});
    Page page;
    QSignalSpy requests(&page.widget, &ConnectionRecordWidget::recordRequestConnection);
    IndexWidget* cell = cellAt(page.view, 1);
    auto* reconnect = qobject_cast<QAbstractButton*>(cell->buttonLayout()->itemAt(0)->widget());
    auto* remove = qobject_cast<QAbstractButton*>(cell->buttonLayout()->itemAt(1)->widget());

    hoverRow(page.view, 1);
    QTRY_VERIFY(reconnect->isVisible());
    QTest::mouseClick(reconnect, Qt::LeftButton);
    QCOMPARE(requests.size(), 1);
    const auto request = requests.at(0).at(0).value<ConnectionRecord>();
    QCOMPARE(request.connectionID, "192.168.7.8");
    QCOMPARE(request.type, 0);
    QCOMPARE(request.mode, 0);
    QCOMPARE(request.status, "Canceled");
    QVERIFY(request.userInitiated);
    QCOMPARE(page.proxy->rowCount(), 2);  // the row stays

    page.widget.setReconnectEnabled(false);
    QVERIFY(!reconnect->isEnabled());
    QVERIFY(remove->isEnabled());
    QTest::mouseClick(reconnect, Qt::LeftButton);
    QCOMPARE(requests.size(), 1);

    page.widget.addRecord(makeRecord("10.1.1.1", "Connected", 0, 0, t));
    IndexWidget* added = cellAt(page.view, 0);
    QCOMPARE(added->property("record").value<ConnectionRecord>().connectionID, "10.1.1.1");
    QVERIFY(added->buttonLayout()->itemAt(0)->widget()->isEnabled());
    page.widget.setReconnectEnabled(true);
    QVERIFY(reconnect->isEnabled());
}

void ConnectionRecordsTest::hoverShowsButtonsAndClock()
{
    const QDateTime t(QDate::currentDate().addDays(-40), QTime(14, 30, 0));
    store({makeRecord("10.0.0.1", "Connected", 0, 0, t), makeRecord("10.0.0.2", "Connected", 0, 0, t)});
    Page page;
    IndexWidget* first = cellAt(page.view, 0);
    IndexWidget* second = cellAt(page.view, 1);
    const QString date = t.date().toString("yyyy/MM/dd");

    hoverRow(page.view, 0);
    QTRY_VERIFY(buttonsVisible(first));
    QCOMPARE(first->text(), "PM 02:30:00");
    QVERIFY(!buttonsVisible(second));

    QVERIFY(movePointer(page.view->viewport(), rowCentre(page.view, 1)));
    QTRY_VERIFY(buttonsVisible(second));
    QVERIFY(!buttonsVisible(first));
    QCOMPARE(first->text(), date);

    // Below the last row nothing is hovered.
    QVERIFY(movePointer(page.view->viewport(), QPoint(20, page.view->viewport()->height() - 5)));
    QTRY_VERIFY(!buttonsVisible(second));
    QCOMPARE(second->text(), date);

    // A single selected current row keeps its buttons when the pointer goes elsewhere.
    page.view->setCurrentIndex(page.proxy->index(1, 0));
    QVERIFY(page.view->m_singleSelection);
    QVERIFY(movePointer(page.view->viewport(), rowCentre(page.view, 1)));
    QTRY_VERIFY(buttonsVisible(second));
    QVERIFY(movePointer(page.view->viewport(), rowCentre(page.view, 0)));
    QTRY_VERIFY(buttonsVisible(first));
    QVERIFY(buttonsVisible(second));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(page.view, &leave);
    QVERIFY(!buttonsVisible(first));
    QVERIFY(buttonsVisible(second));
}

void ConnectionRecordsTest::selectionRestylesCells()
{
    const QDateTime t = QDateTime::currentDateTime().addDays(-20);
    store({makeRecord("10.0.0.1", "Connected", 0, 0, t), makeRecord("10.0.0.2", "Connected", 0, 1, t)});
    Page page;
    auto direction = [&](int row) {
        auto* w = qobject_cast<OutInGoingWidget*>(page.view->indexWidget(page.proxy->index(row, 0)));
        return qobject_cast<QAbstractButton*>(w->buttonLayout()->itemAt(0)->widget())->icon().name();
    };
    selectRows(page.view, {0, 1});
    QCOMPARE(buttonIconNames(cellAt(page.view, 0)), QStringList{"zim_selectDelete"});
    QCOMPARE(buttonIconNames(cellAt(page.view, 1)), (QStringList{"zim_selectConnect", "zim_selectDelete"}));
    QCOMPARE(direction(0), "zim_selectingoing");
    QCOMPARE(direction(1), "zim_selectoutgoing");
    QCOMPARE(cellAt(page.view, 0)->textColorRole(), int(QPalette::HighlightedText));
    QVERIFY(!page.view->m_singleSelection);

    selectRows(page.view, {0});
    QVERIFY(page.view->m_singleSelection);
    QCOMPARE(buttonIconNames(cellAt(page.view, 1)), (QStringList{"zim_reconnect", "zim_delete"}));
    QCOMPARE(direction(1), "zim_outgoing");
    QCOMPARE(cellAt(page.view, 1)->textColorRole(), int(QPalette::Text));
}

void ConnectionRecordsTest::modelRejectsBadRanges_data()
{
    QTest::addColumn<bool>("insert");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("insert at end") << true << 2 << 1 << true;
    QTest::newRow("insert past end") << true << 3 << 1 << false;
    QTest::newRow("insert negative") << true << -1 << 1 << false;
    QTest::newRow("insert none") << true << 0 << 0 << false;
    QTest::newRow("remove last") << false << 1 << 1 << true;
    QTest::newRow("remove past end") << false << 2 << 1 << false;
    QTest::newRow("remove reaching past end") << false << 1 << 2 << false;
    QTest::newRow("remove negative") << false << -1 << 1 << false;
    QTest::newRow("remove none") << false << 0 << 0 << false;
}

void ConnectionRecordsTest::modelRejectsBadRanges()
{
    QFETCH(bool, insert);
    QFETCH(int, row);
    QFETCH(int, count);
    QFETCH(bool, accepted);
    ConnectItemModel model;
    model.insertRecord(0, makeRecord("a", "Connected", 0, 0, QDateTime::currentDateTime()));
    model.insertRecord(0, makeRecord("b", "Connected", 0, 0, QDateTime::currentDateTime()));
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QCOMPARE(insert ? model.insertRows(row, count) : model.removeRows(row, count), accepted);
    QCOMPARE(inserted.size() + removed.size(), accepted ? 1 : 0);
    QCOMPARE(model.rowCount(), accepted ? (insert ? 3 : 1) : 2);
    QVERIFY(!model.setData(model.index(5, 0), "x", Qt::EditRole));
    QVERIFY(!model.setData(model.index(0, 0), "x", Qt::DisplayRole));
    if (insert && accepted)
        QCOMPARE(model.index(2, 0).data().toString(), "Unknown");  // a default record
}

// Rows stand 36 px apart, as the blacklist's do, and each status is drawn whole: its ink spans
// the status text's advance, inside its column.
void ConnectionRecordsTest::rowsApartAsTheBlacklistsAndStatusesWhole()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QStringList statuses{"Connected", "Not answered", "Canceled", "Blocked", "Rejected"};
    QList<ConnectionRecord> records;
    for (int i = 0; i < statuses.size(); ++i)
        records << makeRecord(QString("10.0.0.%1").arg(i + 1), statuses[i], i % 2, i % 2, now.addDays(-10 + i));
    store(records);
    Page page;
    QCOMPARE(page.proxy->rowCount(), statuses.size());
    for (int row = 0; row + 1 < statuses.size(); ++row) {
        const int top = page.view->visualRect(page.proxy->index(row, 0)).top();
        QCOMPARE(page.view->visualRect(page.proxy->index(row + 1, 0)).top() - top, 36);
    }

    // The wider status column costs no horizontal scroll bar, nor the time text of a hovered row
    // beside its two buttons.
    QVERIFY(!page.view->horizontalScrollBar()->isVisible());
    hoverRow(page.view, 0);
    QTRY_VERIFY(cellAt(page.view, 0)->findChild<QAbstractButton*>()->isVisible());
    QLabel* time = cellAt(page.view, 0)->findChild<QLabel*>();
    QVERIFY2(time->width() >= time->sizeHint().width(),
             qPrintable(QString("%1 px for %2").arg(time->width()).arg(time->text())));

    QVERIFY(movePointer(page.view->viewport(), QPoint(5, page.view->viewport()->height() - 5)));  // no row hovered
    QTest::qWait(100);
    const QImage shot = page.view->viewport()->grab().toImage();
    const QFontMetrics metrics(page.view->font());
    for (int row = 0; row < statuses.size(); ++row) {
        const QRect cell = page.view->visualRect(page.proxy->index(row, 1));
        const QString text = page.status(row);
        const QPair<int, int> ink = inkColumns(shot, cell.adjusted(1, 1, -1, -1), shot.pixelColor(cell.left() + 2, cell.top() + 2));
        QVERIFY2(ink.first >= 0, qPrintable(text));
        const int drawn = ink.second - ink.first + 1;
        QVERIFY2(std::abs(drawn - metrics.horizontalAdvance(text)) <= 3 && ink.second < cell.right(),
                 qPrintable(QString("%1: %2 px drawn of %3, column %4 px")
                                .arg(text).arg(drawn).arg(metrics.horizontalAdvance(text)).arg(cell.width())));
    }
}

// The empty list's tip reads well in either theme: its strokes stand out from the list's
// background as ordinary text should (contrast 4.5 or more).
void ConnectionRecordsTest::emptyTipReadable_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void ConnectionRecordsTest::emptyTipReadable()
{
    QFETCH(bool, dark);
    verifyEmptyTipReadable<Page>(dark, "No connections", "history-empty");
}

void ConnectionRecordsTest::screenshot()
{
    {
        Page empty;
        const QImage shot = saveScreenshot(&empty.widget, "history-empty");
        QVERIFY2(colourCount(shot) > 4, "the empty page looks blank");
        // The tip's clock is drawn round in its wider box, not stretched to an oval.
        QAbstractButton* icon = nullptr;
        for (auto* button : empty.view->findChildren<Quor::Widget::DIconButton*>())
            if (button->isVisible())
                icon = button;
        QVERIFY(icon);
        const QRect box(icon->mapTo(&empty.widget, QPoint(0, 0)), icon->size());
        const QRect clock = inkRect(shot, box, shot.pixelColor(5, box.center().y()));
        QVERIFY2(!clock.isNull() && std::abs(clock.width() - clock.height()) <= 2,
                 qPrintable(QString("clock drawn %1 x %2 px").arg(clock.width()).arg(clock.height())));
    }
    const QDateTime now = QDateTime::currentDateTime();
    store({makeRecord("10.20.30.40", "Connected", 0, 1, now.addDays(-50)),
           makeRecord("192.168.1.20", "Connected", 0, 0, now.addDays(-40)),
           makeRecord("<b>not bold</b>", "Blocked", 0, 1, now.addDays(-9)),
           makeRecord("1234567890", "Not answered", 1, 0, now.addDays(-1)),
           makeRecord("10.0.0.7", "Rejected", 0, 1, now.addSecs(-3600))});
    Page page;
    selectRows(page.view, {4});
    hoverRow(page.view, 3);
    QTest::qWait(100);
    const QImage shot = saveScreenshot(&page.widget, "history");
    QVERIFY2(colourCount(shot) > 20, "the page looks blank");
    QCOMPARE(page.partner(2), "<b>not bold</b>");

    const QPoint offset = page.view->viewport()->mapTo(&page.widget, QPoint());
    auto cellRect = [&](int row, int column) {
        return page.view->visualRect(page.proxy->index(row, column)).translated(offset);
    };
    // "Blocked" in red on its row, which is neither selected nor hovered.
    const QRect blocked = cellRect(2, 1);
    bool red = false;
    for (int y = blocked.top(); y <= blocked.bottom() && !red; ++y)
        for (int x = blocked.left(); x <= blocked.right() && !red; ++x) {
            const QColor c = shot.pixelColor(x, y);
            red = c.red() > 150 && c.green() < 80 && c.blue() < 80;
        }
    QVERIFY2(red, "the blocked status is not red");

    // Backgrounds, sampled where no text is: even rows Base, odd rows the item background over
    // it, the hovered row Button, the selected row the highlight.
    const Quor::Gui::DPalette palette = Quor::Gui::DGuiApplicationHelper::instance()->applicationPalette();
    const QPalette::ColorGroup group = QApplication::activeWindow() ? QPalette::Active : QPalette::Inactive;
    auto background = [&](int row) {
        const QRect r = cellRect(row, 2);
        return shot.pixelColor(r.right() - 3, r.top() + 3);
    };
    const QColor base = palette.color(group, QPalette::Base);
    const QColor item = palette.color(group, Quor::Gui::DPalette::ItemBackground);
    auto over = [&](int b, int i) { return qRound(b * (1 - item.alphaF()) + i * item.alphaF()); };
    const QColor itemOverBase(over(base.red(), item.red()), over(base.green(), item.green()),
                              over(base.blue(), item.blue()));
    QCOMPARE(background(0), base);
    QVERIFY2(qAbs(background(1).lightness() - itemOverBase.lightness()) <= 2,
             qPrintable(background(1).name() + " vs " + itemOverBase.name()));
    QVERIFY(background(1) != base);
    QCOMPARE(background(2), base);
    QCOMPARE(background(3), palette.color(group, QPalette::Button));
    QCOMPARE(background(4), Quor::Gui::DPalette().color(group, QPalette::Highlight));
}

int main(int argc, char** argv)
{
    Quor::Widget::DApplication app(argc, argv);
    ConnectionRecordsTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_connectionrecords.moc"
