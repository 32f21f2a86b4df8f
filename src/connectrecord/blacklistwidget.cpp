#include "connectrecord/blacklistwidget.h"

#include "connectrecord/blackdialog.h"
#include "connectrecord/blackitemmodel.h"
#include "connectrecord/dbmanager.h"
#include "connectrecord/indexwidget.h"
#include "connectrecord/remoteview.h"
#include "connectrecord/sortfilterproxymodel.h"
#include "quor/diconbutton.h"
#include "quor/dlabel.h"

#include <QAction>
#include <QBoxLayout>
#include <QCursor>
#include <QDebug>
#include <QMenu>
#include <QMouseEvent>
#include <algorithm>

using Quor::Widget::DIconButton;

namespace {
const QString kTable = QStringLiteral("blacklist");
constexpr int kCellColumn = 1;
}  // namespace

BlacklistWidget::BlacklistWidget(QWidget* parent) : QWidget(parent)
{
    qDebug() << "BlacklistWidget constructor";
    setMouseTracking(true);
    m_dialog = new BlackDialog(this);

    m_menu = new QMenu(this);
    m_deleteAction = new QAction(tr("Delete"), this);
    m_menu->addAction(m_deleteAction);
    setContextMenuPolicy(Qt::CustomContextMenu);

    m_view = new RemoteView(this, RemoteView::BlackView);
    m_model = new BlackItemModel(this);
    m_proxy = new SortFilterProxyModel(this, SortFilterProxyModel::BlackView);
    m_proxy->setDynamicSortFilter(false);
    m_proxy->setSourceModel(m_model);
    m_view->setModel(m_proxy);

    m_addLink = new Quor::Widget::DLabel(tr("Add to Blacklist"), this);
    m_addLink->setForegroundRole(QPalette::Highlight);
    QPalette linkPalette = m_addLink->palette();
    linkPalette.setColor(QPalette::All, QPalette::Highlight, QColor("#2CA7F8"));
    m_addLink->setPalette(linkPalette);

    auto* layout = new QVBoxLayout;
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view, 0);
    layout->addWidget(m_addLink, 0, Qt::AlignLeft);
    setLayout(layout);

    connect(this, &QWidget::customContextMenuRequested, this, &BlacklistWidget::onCustomContextMenuRequested);
    connect(m_deleteAction, &QAction::triggered, this, &BlacklistWidget::onActionDeleteButtonClicked);
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &BlacklistWidget::onSelectChanged);
    connect(m_view, &RemoteView::addbuttonclicked, this, &BlacklistWidget::onAddButtonClicked);
    connect(m_dialog, &BlackDialog::isAddAllow, this, &BlacklistWidget::blacklistInsert);

    m_view->setColumnWidth(0, 150);
}

BlacklistWidget::~BlacklistWidget()
{
    qDebug() << "BlacklistWidget destructor";
}

void BlacklistWidget::loadBlacklist()
{
    const QList<BlackList> entries = DBManager::instance()->queryBlack(kTable, Qt::DescendingOrder);
    // Oldest first: each row goes to the top, so the newest ends at row 0.
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        if (!m_model->containsAddress(it->connectionID))
            addBlackItem(*it);
    }
    m_view->refreshGeometries();
    updateState();
}

void BlacklistWidget::addBlackItem(const BlackList& entry)
{
    auto* cell = new IndexWidget(this);
    cell->setText(blockedTimesText(entry.interceptTime));

    auto* remove = new DIconButton(this);
    remove->setIcon(QIcon::fromTheme(QStringLiteral("zim_delete")));
    remove->setIconSize(QSize(20, 20));
    remove->hide();  // the view shows it while the row is hovered
    remove->setFlat(true);
    cell->buttonLayout()->addWidget(remove, 250, Qt::AlignRight | Qt::AlignHCenter);
    cell->setProperty("black", QVariant::fromValue(entry));

    m_model->insertBlackItem(0, entry);
    m_view->setIndexWidget(m_proxy->mapFromSource(m_model->index(0, kCellColumn)), cell);
    connect(remove, &DIconButton::clicked, this, &BlacklistWidget::onDeleteButtonClicked);
}

void BlacklistWidget::updateState()
{
    const int rows = m_proxy->rowCount();
    m_view->setHeaderVisible(rows > 0);
    m_view->setTipVisible(rows <= 0);
    m_addLink->setVisible(rows > 0);
    m_view->refreshGeometries();
}

void BlacklistWidget::sortByIp()
{
    m_view->sortByColumn(0, Qt::DescendingOrder);
}

QList<int> BlacklistWidget::selectedRows() const
{
    return m_view->selectedRows();
}

void BlacklistWidget::onAddButtonClicked()
{
    qDebug() << "BlacklistWidget::onAddButtonClicked";
    Q_EMIT signalsetdiagpos();
    m_dialog->exec();
}

void BlacklistWidget::mousePressEvent(QMouseEvent* event)
{
    if (m_addLink->geometry().contains(event->position().toPoint()))
        m_linkPressed = true;
    QWidget::mousePressEvent(event);
}

void BlacklistWidget::mouseReleaseEvent(QMouseEvent* event)
{
    const bool clicked = m_linkPressed && m_addLink->geometry().contains(event->position().toPoint());
    m_linkPressed = false;
    if (clicked)
        onAddButtonClicked();
    QWidget::mouseReleaseEvent(event);
}

void BlacklistWidget::mouseMoveEvent(QMouseEvent*) {}

void BlacklistWidget::blacklistInsert(bool isallow, QString ipaddress)
{
    if (!isallow)
        return;
    BlackList entry;
    entry.connectionID = ipaddress;
    entry.interceptTime = 0;

    QItemSelectionModel* selection = m_view->selectionModel();
    for (int row = 0; row < m_proxy->rowCount(); ++row) {
        const QModelIndex cellIndex = m_proxy->index(row, kCellColumn);
        QWidget* cell = m_view->indexWidget(cellIndex);
        if (!cell)
            continue;
        const auto listed = cell->property("black").value<BlackList>();
        selection->select(cellIndex, QItemSelectionModel::Clear | QItemSelectionModel::Rows);
        if (BlackItemModel::canonicalAddress(listed.connectionID) == BlackItemModel::canonicalAddress(ipaddress)) {
            qInfo() << "same IP!!!";
            selection->select(cellIndex, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            return;
        }
    }
    if (!DBManager::instance()->insert(kTable, entry))
        return;
    addBlackItem(entry);
    updateState();
    selection->select(m_proxy->index(0, kCellColumn), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void BlacklistWidget::onDeleteButtonClicked()
{
    qDebug() << "BlacklistWidget::onDeleteButtonClicked";
    if (auto* button = qobject_cast<DIconButton*>(sender())) {
        auto* cell = qobject_cast<IndexWidget*>(button->parentWidget());
        if (!cell) {
            qWarning() << "BlacklistWidget::onDeleteButtonClicked - widget is null";
            return;
        }
        const QModelIndex index = m_view->indexAt(cell->pos());
        const auto entry = cell->property("black").value<BlackList>();
        m_proxy->removeRows(index.row(), 1);
        DBManager::instance()->deleteByIp(kTable, entry.connectionID);
    }
    m_view->m_singleSelection = false;
    updateState();
}

void BlacklistWidget::onCustomContextMenuRequested(QPoint)
{
    if (m_model->isEmpty() || selectedRows().size() <= 1)
        return;
    m_menu->exec(QCursor::pos());
}

void BlacklistWidget::onActionDeleteButtonClicked()
{
    QList<int> rows = selectedRows();
    std::sort(rows.begin(), rows.end());
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        QWidget* cell = m_view->indexWidget(m_proxy->index(*it, kCellColumn));
        if (!cell)
            continue;
        DBManager::instance()->deleteByIp(kTable, cell->property("black").value<BlackList>().connectionID);
        m_proxy->removeRows(*it, 1);
    }
    m_view->m_singleSelection = false;
    updateState();
}

void BlacklistWidget::onSelectChanged(QItemSelection selected, QItemSelection deselected)
{
    m_view->m_singleSelection = selectedRows().size() == 1;
    auto restyle = [this](const QModelIndexList& indexes, bool isSelected) {
        for (const QModelIndex& index : indexes) {
            if (index.column() != kCellColumn)
                continue;
            auto* cell = qobject_cast<IndexWidget*>(m_view->indexWidget(index));
            if (!cell)
                continue;
            cell->setTextColorRole(isSelected ? QPalette::HighlightedText : QPalette::Text);
            cell->setButtonIcons({QIcon::fromTheme(isSelected ? "zim_selectDelete" : "zim_delete")});
        }
    };
    restyle(selected.indexes(), true);
    restyle(deselected.indexes(), false);
}
