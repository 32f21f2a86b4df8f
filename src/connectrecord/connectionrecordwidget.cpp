#include "connectrecord/connectionrecordwidget.h"

#include "connectrecord/connectitemmodel.h"
#include "connectrecord/dbmanager.h"
#include "connectrecord/heightdelegate.h"
#include "connectrecord/indexwidget.h"
#include "connectrecord/outingoingwidget.h"
#include "connectrecord/remoteview.h"
#include "connectrecord/sortfilterproxymodel.h"
#include "quor/dfontsizemanager.h"
#include "quor/diconbutton.h"

#include <QAction>
#include <QBoxLayout>
#include <QCursor>
#include <QDebug>
#include <QLocale>
#include <QMenu>
#include <QSet>
#include <algorithm>

using Quor::Widget::DIconButton;

namespace {

constexpr int kCellColumn = 3;

DIconButton* makeRowButton(QWidget* parent, const char* icon)
{
    auto* button = new DIconButton(parent);
    button->setFixedSize(20, 20);
    button->setIcon(QIcon::fromTheme(QLatin1String(icon)));
    button->setIconSize(QSize(18, 18));
    button->hide();  // the view shows it while the row is hovered
    button->setFlat(true);
    return button;
}

// The partner and status as the list shows them.
ConnectionRecord displayCopy(ConnectionRecord record)
{
    if (record.status == QLatin1String("Connected"))
        record.status = ConnectionRecordWidget::tr("Connected");
    else if (record.status == QLatin1String("Blocked"))
        record.status = ConnectionRecordWidget::tr("Blocked");
    else if (record.status == QLatin1String("Canceled"))
        record.status = ConnectionRecordWidget::tr("Canceled");
    else if (record.status == QLatin1String("Not answered"))
        record.status = ConnectionRecordWidget::tr("Not answered");
    else
        record.status = ConnectionRecordWidget::tr("Rejected");
    if (record.connectionID == QLatin1String("Unknown"))
        record.connectionID = ConnectionRecordWidget::tr("Unknown");
    return record;
}

bool offersReconnect(const ConnectionRecord& record)
{
    return record.mode == 0 && record.type == 0;
}

}  // namespace

ConnectionRecordWidget::ConnectionRecordWidget(QWidget* parent) : QWidget(parent)
{
    qDebug() << "ConnectionRecordWidget constructor";
    initUI();
    initConnections();
    Quor::Widget::DFontSizeManager::instance()->bind(m_view, Quor::Widget::DFontSizeManager::T7);
    m_tableName = QStringLiteral("connectrecoed");
}

ConnectionRecordWidget::~ConnectionRecordWidget()
{
    qDebug() << "ConnectionRecordWidget destructor";
}

void ConnectionRecordWidget::initUI()
{
    m_menu = new QMenu(this);
    m_deleteAction = new QAction(tr("Delete"), this);
    m_menu->addAction(m_deleteAction);
    setContextMenuPolicy(Qt::CustomContextMenu);

    m_view = new RemoteView(this, RemoteView::RecordView);
    m_model = new ConnectItemModel(this);
    m_proxy = new SortFilterProxyModel(this, SortFilterProxyModel::RecordView);
    m_proxy->setDynamicSortFilter(false);
    m_proxy->setSourceModel(m_model);
    m_view->setModel(m_proxy);

    auto* layout = new QVBoxLayout;
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    setLayout(layout);
}

void ConnectionRecordWidget::initConnections()
{
    connect(this, &QWidget::customContextMenuRequested, this, &ConnectionRecordWidget::onCustomContextMenuRequested);
    connect(m_deleteAction, &QAction::triggered, this, &ConnectionRecordWidget::onActionDeleteButtonClicked);
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ConnectionRecordWidget::onSelectChanged);
}

QString ConnectionRecordWidget::formatTime(const QDateTime& time, bool hovered)
{
    // English AM/PM and weekday names, whatever the system locale.
    const QLocale c = QLocale::c();
    const QString clock = QStringLiteral("A hh:mm:ss");
    const QString day = QStringLiteral("yyyy/MM/dd");
    if (hovered)
        return c.toString(time, clock);
    const QDateTime now = QDateTime::currentDateTime();
    const int nowWeek = now.date().weekNumber();
    const int week = time.date().weekNumber();
    if (nowWeek > week)
        return c.toString(time, day);
    if (now.date().year() > time.date().year())
        return c.toString(time, day);
    if (nowWeek == week) {
        const int difference = now.date().dayOfWeek() - time.date().dayOfWeek();
        if (difference == 0)
            return c.toString(time, clock);
        if (difference == 1)
            return tr("Yesterday");
        return c.toString(time, QStringLiteral("dddd"));
    }
    return QString();
}

void ConnectionRecordWidget::loadRecords()
{
    const QList<ConnectionRecord> records = DBManager::instance()->queryRecord(m_tableName, 0, 100, Qt::DescendingOrder);
    // Oldest first, so that the newest ends at row 0.
    for (auto it = records.crbegin(); it != records.crend(); ++it)
        addRecord(*it);
    m_view->refreshGeometries();
    updateTipVisible();
}

int ConnectionRecordWidget::storedIdOf(const ConnectionRecord& record) const
{
    QSet<int> listed;
    for (int row = 0; row < m_proxy->rowCount(); ++row) {
        if (QWidget* cell = m_view->indexWidget(m_proxy->index(row, kCellColumn)))
            listed.insert(cell->property("record").value<ConnectionRecord>().id);
    }
    const QList<ConnectionRecord> stored = DBManager::instance()->queryRecord(m_tableName, 0, 100, Qt::DescendingOrder);
    for (const ConnectionRecord& candidate : stored) {
        if (!listed.contains(candidate.id) && candidate.type == record.type && candidate.mode == record.mode &&
            candidate.connectionID == record.connectionID && candidate.status == record.status &&
            candidate.connectTime == record.connectTime && candidate.time == record.time)
            return candidate.id;
    }
    return -1;
}

void ConnectionRecordWidget::addRecord(const ConnectionRecord& record)
{
    auto* indexWidget = new IndexWidget(this);
    auto* directionWidget = new OutInGoingWidget(this);
    indexWidget->setText(formatTime(record.time, false));

    ConnectionRecord shown = displayCopy(record);
    if (shown.id < 0)
        shown.id = storedIdOf(record);

    DIconButton* direction = nullptr;
    if (record.mode != 0) {
        direction = new DIconButton(this);
        direction->setIcon(QIcon::fromTheme(QStringLiteral("zim_ingoing")));
    } else {
        if (record.type == 0) {
            DIconButton* reconnect = makeRowButton(this, "zim_reconnect");
            indexWidget->buttonLayout()->setSpacing(8);
            indexWidget->buttonLayout()->addWidget(reconnect);
            connect(reconnect, &DIconButton::clicked, this, &ConnectionRecordWidget::onConnectionButtonClicked);
        }
        direction = new DIconButton(this);
        direction->setIcon(QIcon::fromTheme(QStringLiteral("zim_outgoing")));
    }
    direction->setIconSize(QSize(20, 20));
    direction->setFlat(true);
    directionWidget->buttonLayout()->addWidget(direction, 0, Qt::AlignLeft);

    DIconButton* remove = makeRowButton(this, "zim_delete");
    indexWidget->buttonLayout()->setSpacing(8);
    indexWidget->buttonLayout()->addWidget(remove);
    connect(remove, &DIconButton::clicked, this, &ConnectionRecordWidget::onDeleteButtonClicked);

    indexWidget->setProperty("record", QVariant::fromValue(shown));
    directionWidget->setProperty("record", QVariant::fromValue(shown));
    insertRecordRow(0, shown, indexWidget, directionWidget);
}

void ConnectionRecordWidget::insertRecordRow(int row, const ConnectionRecord& record, IndexWidget* indexWidget,
                                             OutInGoingWidget* directionWidget)
{
    m_model->insertRecord(row, record);
    m_view->setIndexWidget(m_proxy->mapFromSource(m_model->index(row, 0)), directionWidget);
    m_view->setIndexWidget(m_proxy->mapFromSource(m_model->index(row, kCellColumn)), indexWidget);
}

void ConnectionRecordWidget::updateTipVisible()
{
    const int rows = m_proxy->rowCount();
    m_view->setHeaderVisible(rows > 0);
    m_view->setTipVisible(rows <= 0);
    fitStatusColumn();
}

// The view's default status width elides the longer statuses ("Not answered", and "Connected"
// at the list's font size): the column widens to the widest status text. The room comes from
// the duration column as far as its clock text allows, the rest from the time column, so the
// columns still fill the page without a horizontal scroll bar.
void ConnectionRecordWidget::fitStatusColumn()
{
    constexpr int kStatusColumn = 1;
    constexpr int kDurationColumn = 2;
    constexpr int kRightPadding = 10;
    const QFontMetrics metrics(m_view->font());
    const auto columnFor = [&](const QString& text) {
        return HeightDelegate::kTextIndent + metrics.horizontalAdvance(text) + kRightPadding;
    };
    int needed = 0;
    for (const char* status : {"Connected", "Blocked", "Canceled", "Not answered", "Rejected"})
        needed = qMax(needed, columnFor(tr(status)));
    int extra = needed - m_view->columnWidth(kStatusColumn);
    if (extra <= 0)
        return;
    m_view->setColumnWidth(kStatusColumn, needed);
    const int spare = qMax(0, m_view->columnWidth(kDurationColumn) - columnFor(QStringLiteral("00:00:00")));
    const int fromDuration = qMin(spare, extra);
    m_view->setColumnWidth(kDurationColumn, m_view->columnWidth(kDurationColumn) - fromDuration);
    extra -= fromDuration;
    m_view->setColumnWidth(kCellColumn, qMax(0, m_view->columnWidth(kCellColumn) - extra));
}

void ConnectionRecordWidget::sortByTime()
{
    m_view->sortByColumn(kCellColumn, Qt::DescendingOrder);
}

void ConnectionRecordWidget::setReconnectEnabled(bool enabled)
{
    for (int row = 0; row < m_proxy->rowCount(); ++row) {
        auto* cell = qobject_cast<IndexWidget*>(m_view->indexWidget(m_proxy->index(row, kCellColumn)));
        if (!cell || cell->buttonLayout()->count() != 2)
            continue;
        if (QWidget* reconnect = cell->buttonLayout()->itemAt(0)->widget())
            reconnect->setEnabled(enabled);
    }
}

QList<int> ConnectionRecordWidget::selectedRows() const
{
    return m_view->selectedRows();
}

bool ConnectionRecordWidget::isAllSelected()
{
    // Also every listed row: a row the table never took must not let the table lose an unselected one.
    const qsizetype selected = selectedRows().size();
    return selected == m_proxy->rowCount() &&
           selected == DBManager::instance()->queryRecord(m_tableName, 0, 100, Qt::DescendingOrder).size();
}

void ConnectionRecordWidget::onSelectChanged(QItemSelection selected, QItemSelection deselected)
{
    m_view->m_singleSelection = selectedRows().size() == 1;
    auto restyle = [this](const QModelIndexList& indexes, bool isSelected) {
        for (const QModelIndex& index : indexes) {
            QWidget* widget = m_view->indexWidget(index);
            if (index.column() == kCellColumn) {
                auto* cell = qobject_cast<IndexWidget*>(widget);
                if (!cell)
                    continue;
                cell->setTextColorRole(isSelected ? QPalette::HighlightedText : QPalette::Text);
                const auto record = cell->property("record").value<ConnectionRecord>();
                QList<QIcon> icons;
                if (offersReconnect(record))
                    icons << QIcon::fromTheme(isSelected ? "zim_selectConnect" : "zim_reconnect");
                icons << QIcon::fromTheme(isSelected ? "zim_selectDelete" : "zim_delete");
                cell->setButtonIcons(icons);
            } else if (index.column() == 0) {
                auto* direction = qobject_cast<OutInGoingWidget*>(widget);
                if (!direction)
                    continue;
                const auto record = direction->property("record").value<ConnectionRecord>();
                const bool incoming = record.mode != 0;
                direction->setButtonIcons({QIcon::fromTheme(
                    isSelected ? (incoming ? "zim_selectingoing" : "zim_selectoutgoing")
                               : (incoming ? "zim_ingoing" : "zim_outgoing"))});
            }
        }
    };
    restyle(selected.indexes(), true);
    restyle(deselected.indexes(), false);
}

void ConnectionRecordWidget::onDeleteButtonClicked()
{
    qDebug() << "ConnectionRecordWidget::onDeleteButtonClicked";
    if (auto* button = qobject_cast<DIconButton*>(sender())) {
        auto* cell = qobject_cast<IndexWidget*>(button->parentWidget());
        if (!cell) {
            qWarning() << "ConnectionRecordWidget::onDeleteButtonClicked - widget is null";
            return;
        }
        const QModelIndex index = m_view->indexAt(cell->pos());
        const auto record = cell->property("record").value<ConnectionRecord>();
        m_proxy->removeRows(index.row(), 1);
        DBManager::instance()->deleteById(m_tableName, record.id);
    }
    m_view->m_singleSelection = false;
    updateTipVisible();
}

void ConnectionRecordWidget::onConnectionButtonClicked()
{
    qDebug() << "ConnectionRecordWidget::onConnectionButtonClicked";
    auto* button = qobject_cast<DIconButton*>(sender());
    if (!button) {
        qWarning() << "ConnectionRecordWidget::onConnectionButtonClicked - button is null";
        return;
    }
    QWidget* parent = button->parentWidget();
    if (!parent) {
        qWarning() << "ConnectionRecordWidget::onConnectionButtonClicked - widget is null";
        return;
    }
    auto* cell = qobject_cast<IndexWidget*>(m_view->indexWidget(m_view->indexAt(parent->pos())));
    if (!cell)
        return;
    auto record = cell->property("record").value<ConnectionRecord>();
    record.userInitiated = true;
    m_view->m_singleSelection = false;
    Q_EMIT recordRequestConnection(record);
}

void ConnectionRecordWidget::onCustomContextMenuRequested(QPoint)
{
    if (m_model->isEmpty() || selectedRows().size() < 2)
        return;
    m_menu->exec(QCursor::pos());
}

void ConnectionRecordWidget::onActionDeleteButtonClicked()
{
    QList<int> rows = selectedRows();
    std::sort(rows.begin(), rows.end());
    if (isAllSelected()) {
        DBManager::instance()->deleteAll(m_tableName);
        if (!rows.isEmpty())
            m_proxy->removeRows(0, int(rows.size()));
    } else {
        for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
            QWidget* cell = m_view->indexWidget(m_proxy->index(*it, kCellColumn));
            if (!cell)
                continue;
            DBManager::instance()->deleteById(m_tableName, cell->property("record").value<ConnectionRecord>().id);
            m_proxy->removeRows(*it, 1);
        }
    }
    m_view->m_singleSelection = false;
    updateTipVisible();
}
