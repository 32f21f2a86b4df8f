#include "connectrecord/remoteview.h"

#include "connectrecord/blacklist.h"
#include "connectrecord/blacklistwidget.h"
#include "connectrecord/connectionrecord.h"
#include "connectrecord/connectionrecordwidget.h"
#include "connectrecord/headerview.h"
#include "connectrecord/heightdelegate.h"
#include "connectrecord/indexwidget.h"
#include "connectrecord/recordlistpaint.h"
#include "quor/diconbutton.h"
#include "quor/dlabel.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDebug>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

using Quor::Widget::DIconButton;
using Quor::Widget::DLabel;

RemoteView::RemoteView(QWidget* parent, ViewMode mode) : QTreeView(parent), m_mode(mode)
{
    auto* delegate = new HeightDelegate(this, HeightDelegate::DelegateMode(int(mode)));
    m_header = new HeaderView(Qt::Horizontal, this);
    setHeader(m_header);
    setItemDelegate(delegate);

    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    viewport()->setAutoFillBackground(false);
    // The delegate paints the row under the pointer in its hover colour.
    viewport()->setAttribute(Qt::WA_Hover);
    setSortingEnabled(true);

    m_tipLabel = new DLabel(this);
    m_tipLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_tipLabel->setAlignment(Qt::AlignHCenter);
    m_tipLabel->setEnabled(false);
    // Normal weight: the light face at 12 px is a hairline that hardly shows.
    QFont tipFont = m_tipLabel->font();
    tipFont.setWeight(QFont::Normal);
    tipFont.setPixelSize(12);
    m_tipLabel->setFont(tipFont);
    applyTipColour();

    m_addButton = new QPushButton(tr("Add to Blacklist"), this);
    QFont addFont = m_addButton->font();
    addFont.setWeight(QFont::Normal);
    m_addButton->setFont(addFont);
    m_addButton->setFixedSize(180, 40);
    connect(m_addButton, &QPushButton::clicked, this, &RemoteView::addbuttonclicked);

    m_tipIcon = new DIconButton(this);
    if (mode == BlackView) {
        m_tipIcon->setIcon(QIcon::fromTheme(QStringLiteral("zim_noblack")));
    } else {
        m_tipIcon->setIcon(QIcon::fromTheme(QStringLiteral("zim_norecord")));
        m_addButton->hide();
    }
    m_tipIcon->setEnabled(false);
    m_tipIcon->setIconSize(QSize(146, 120));
    m_tipIcon->setStyleSheet(QStringLiteral("background-color:rgba(0,0,0,0)"));
    m_tipIcon->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto* layout = new QVBoxLayout;
    layout->addSpacing(100);
    layout->addWidget(m_tipIcon, 0, Qt::AlignHCenter);
    layout->addWidget(m_tipLabel, 0, Qt::AlignHCenter);
    layout->addWidget(m_addButton, 0, Qt::AlignHCenter);
    layout->addSpacing(200);
    setLayout(layout);

    m_tipLabel->setText(mode == BlackView ? tr("No blocked users") : tr("No connections"));

    setMouseTracking(true);
    connect(m_header, &HeaderView::headerViewMouseMove, this, &RemoteView::hideAllIcon);
    qDebug() << "RemoteView created with mode:" << int(mode);
}

// The tip is disabled, and the disabled text colour is meant for controls one cannot use, too
// faint to read on the list's background: the tip takes the text colour a little toward the
// background instead, in every colour group.
void RemoteView::applyTipColour()
{
    const QPalette app = QApplication::palette();
    const QColor text = app.color(QPalette::Active, QPalette::WindowText);
    const QColor base = app.color(QPalette::Active, QPalette::Base);
    const auto mix = [](int a, int b) { return (a * 85 + b * 15) / 100; };
    const QColor tip(mix(text.red(), base.red()), mix(text.green(), base.green()), mix(text.blue(), base.blue()));
    QPalette palette = m_tipLabel->palette();
    palette.setColor(QPalette::All, QPalette::WindowText, tip);
    palette.setColor(QPalette::All, QPalette::Text, tip);
    m_tipLabel->setPalette(palette);
}

void RemoteView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        applyTipColour();
    QTreeView::changeEvent(event);
}

int RemoteView::cellColumn() const
{
    return m_mode == BlackView ? 1 : 3;
}

void RemoteView::setTipVisible(bool visible)
{
    qDebug() << "RemoteView::setTipVisible - visible:" << visible;
    m_tipLabel->setVisible(visible);
    m_tipIcon->setVisible(visible);
    const int sections = header()->count();
    if (m_mode == BlackView) {
        m_addButton->setVisible(visible);
        for (int i = 0; i < qMin(2, sections); ++i)
            header()->setSectionResizeMode(i, QHeaderView::Interactive);
    } else {
        static const int widths[] = {140, 78, 90, 182};
        for (int i = 0; i < qMin(4, sections); ++i) {
            header()->setSectionResizeMode(i, QHeaderView::Interactive);
            setColumnWidth(i, widths[i]);
        }
    }
}

void RemoteView::setHeaderVisible(bool visible)
{
    header()->setVisible(visible);
}

void RemoteView::refreshGeometries()
{
    updateGeometries();
}

QModelIndexList RemoteView::getSelectedIndexes() const
{
    return selectedIndexes();
}

QList<int> RemoteView::selectedRows() const
{
    QList<int> rows;
    const QModelIndexList indexes = selectedIndexes();
    for (const QModelIndex& index : indexes) {
        if (index.column() == 0)
            rows.append(index.row());
    }
    return rows;
}

int RemoteView::firstRowHeight()
{
    m_rowCount = model() ? model()->rowCount() : 0;
    if (m_rowCount == 0)
        return 0;
    return rowHeight(model()->index(0, 0));
}

QString RemoteView::cellText(QWidget* cell, bool hovered) const
{
    if (m_mode == BlackView)
        return BlacklistWidget::blockedTimesText(cell->property("black").value<BlackList>().interceptTime);
    return ConnectionRecordWidget::formatTime(cell->property("record").value<ConnectionRecord>().time, hovered);
}

void RemoteView::hideAllIcon()
{
    if (!model())
        return;
    const QModelIndex current = currentIndex();
    if (model()->rowCount() != 0)
        m_rowCount = model()->rowCount();
    for (int i = 0; i < m_rowCount; ++i) {
        const QModelIndex index = model()->index(i, cellColumn());
        if (i == current.row() && m_singleSelection)
            continue;
        auto* cell = qobject_cast<IndexWidget*>(indexWidget(index));
        if (!cell)
            continue;
        const QString text = cellText(cell, false);
        cell->setButtonsVisible(false);
        cell->setText(text);
    }
}

void RemoteView::mouseMoveEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) {
        qDebug() << "RemoteView::mouseMoveEvent - invalid index, hiding icons";
        hideAllIcon();
        return;
    }
    QWidget* widget = indexWidget(model()->index(index.row(), cellColumn()));
    hideAllIcon();
    if (!widget) {
        QTreeView::mouseMoveEvent(event);
    } else if (auto* cell = qobject_cast<IndexWidget*>(widget)) {
        // No base handling over rows with a cell widget: a drag does not extend the selection.
        cell->setText(cellText(cell, true));
        cell->setButtonsVisible(true);
    }
    refreshGeometries();
}

void RemoteView::keyPressEvent(QKeyEvent* event)
{
    QTreeView::keyPressEvent(event);
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        qDebug() << "RemoteView::keyPressEvent - emitting clicked for currentIndex";
        Q_EMIT clicked(currentIndex());
    }
}

void RemoteView::focusOutEvent(QFocusEvent* event)
{
    // An open context menu keeps the current row.
    if (!QApplication::activePopupWidget())
        setCurrentIndex(rootIndex());
    hideAllIcon();
    QTreeView::focusOutEvent(event);
}

void RemoteView::leaveEvent(QEvent* event)
{
    hideAllIcon();
    QTreeView::leaveEvent(event);
}

void RemoteView::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(1.0);
        painter.setClipping(true);
        painter.fillRect(viewport()->rect(), RecordListPaint::palette().color(RecordListPaint::currentGroup(),
                                                                              QPalette::Base));
    }
    QTreeView::paintEvent(event);
}
