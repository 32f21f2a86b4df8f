#include "gui/settingswindow.h"

#include "common/settings.h"
#include "common/utils.h"
#include "connectrecord/blacklist.h"
#include "connectrecord/dbmanager.h"
#include "connectrecord/blackdialog.h"
#include "connectrecord/blackitemmodel.h"
#include "connectrecord/blacklistwidget.h"
#include "connectrecord/connectionrecordwidget.h"
#include "connectrecord/filetransferwidget.h"
#include "gui/connectionmethodpage.h"
#include "quor/dframe.h"
#include "quor/dlistview.h"
#include "quor/dstandarditem.h"
#include "quor/dtitlebar.h"

#include <QCloseEvent>
#include <QDebug>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QVBoxLayout>

using namespace Quor::Widget;

SettingsWindow::SettingsWindow(DMainWindow* parent)
    : DMainWindow(parent)
{
    m_basicPage = new ConnectionMethodPage(this);
    m_fileTransferPage = new FileTransferWidget(this);
    m_historyPage = new ConnectionRecordWidget(this);
    m_blacklistPage = new BlacklistWidget(this);
    qDebug() << "SettingsWindow initializing";
    setWindowFlags(windowFlags() & ~Qt::WindowMinimizeButtonHint & ~Qt::WindowMaximizeButtonHint);
    // A frameless window carries no button hints, so the title bar must be told as well.
    titlebar()->setDisableFlags(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    initUI();
    initConnections();
    setWindowModality(Qt::ApplicationModal);

    qDebug() << "Initializing database and loading records";
    DBManager::instance()->init();
    m_historyPage->loadRecords();
    m_blacklistPage->loadBlacklist();
}

SettingsWindow::~SettingsWindow() = default;

void SettingsWindow::initUI()
{
    titlebar()->setMenuVisible(false);
    titlebar()->setIcon(QIcon::fromTheme(QStringLiteral("velmo-remote-assistance")));
    setFixedSize(682, 532);

    m_navigationFrame = new DFrame(this);
    m_navigationFrame->setFixedWidth(148);
    m_navigationFrame->setLineWidth(0);
    m_navigationFrame->setAutoFillBackground(true);
    auto* navigationLayout = new QVBoxLayout(m_navigationFrame);
    navigationLayout->setSpacing(0);
    navigationLayout->setContentsMargins(3, 0, 3, 0);

    m_navigationList = new DListView(m_navigationFrame);
    m_navigationList->setSpacing(0);
    m_navigationModel = new QStandardItemModel(this);
    m_navigationList->setModel(m_navigationModel);
    offerPages(Utils::supportsFileTransfer());
    // The file manager's answer comes after the window is built; the row follows it.
    Utils::whenFileManagerKnown(this, [this] { offerPages(Utils::supportsFileTransfer()); });
    m_navigationList->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_navigationList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_navigationList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_navigationList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette palette = m_navigationList->palette();
    palette.setBrush(QPalette::All, QPalette::Base, QBrush(Qt::transparent, Qt::SolidPattern));
    m_navigationList->setPalette(palette);
    navigationLayout->addWidget(m_navigationList);

    auto* pageArea = new DFrame(this);
    pageArea->setLineWidth(0);
    pageArea->setFixedSize(514, 462);
    auto* pageLayout = new QVBoxLayout(pageArea);
    pageLayout->setSpacing(0);
    m_pageStack = new QStackedWidget(pageArea);
    for (QWidget* page : {static_cast<QWidget*>(m_basicPage), static_cast<QWidget*>(m_fileTransferPage),
                          static_cast<QWidget*>(m_historyPage), static_cast<QWidget*>(m_blacklistPage)}) {
        if (page)
            m_pageStack->addWidget(page);
    }
    m_pageStack->setCurrentWidget(m_basicPage);
    pageLayout->addWidget(m_pageStack);

    auto* central = new QWidget(this);
    auto* centralLayout = new QHBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 10, 0);
    centralLayout->setSpacing(10);
    centralLayout->addWidget(m_navigationFrame);
    centralLayout->addWidget(pageArea);
    setCentralWidget(central);
}

void SettingsWindow::offerPages(bool fileTransfer)
{
    if (m_navigationModel->rowCount() > 0 && fileTransfer == m_rowToPage.values().contains(m_fileTransferPage))
        return;
    QWidget* current = m_rowToPage.value(m_navigationList->currentIndex().row());
    m_navigationModel->clear();
    m_rowToPage.clear();
    m_navigationNames = {tr("Basic"), tr("File transfer"), tr("Connections"), tr("Blacklist")};
    if (!fileTransfer)
        m_navigationNames.removeAll(tr("File transfer"));
    QList<QWidget*> offered{m_basicPage};
    if (fileTransfer)
        offered << m_fileTransferPage;
    offered << m_historyPage << m_blacklistPage;
    for (int row = 0; row < offered.size(); ++row)
        m_rowToPage.insert(row, offered.at(row));
    for (const QString& name : std::as_const(m_navigationNames)) {
        auto* item = new DStandardItem(name);
        item->setSizeHint(QSize(128, 36));
        item->setToolTip(name);
        m_navigationModel->appendRow(item);
    }
    const int row = std::max(0, int(offered.indexOf(current)));
    m_navigationList->setCurrentIndex(m_navigationModel->index(row, 0));
    if (m_pageStack && m_pageStack->currentWidget() == m_fileTransferPage && !fileTransfer)
        m_pageStack->setCurrentWidget(m_basicPage);
}

void SettingsWindow::initConnections()
{
    connect(m_navigationList, &DListView::clicked, this, [this](const QModelIndex& index) {
        if (!index.isValid())
            return;
        if (QWidget* page = m_rowToPage.value(index.row()))
            m_pageStack->setCurrentWidget(page);
        else
            qWarning() << "No page for navigation row" << index.row();
    });
    connect(m_historyPage, &ConnectionRecordWidget::recordRequestConnection, this,
            &SettingsWindow::callOutRequestConnection);
    connect(m_basicPage, &ConnectionMethodPage::permissChange, this, [this] {
        Q_EMIT serverStateChanged(Settings::instance()->value(QStringLiteral("Security/connection")).toBool());
        Q_EMIT noticePermissChange();
    });
    connect(m_basicPage, &ConnectionMethodPage::ipPermissChange, this, &SettingsWindow::noticeIPPermissChange);
    connect(m_basicPage, &ConnectionMethodPage::idPermissChange, this, &SettingsWindow::noticeIDPermissChange);
    connect(m_blacklistPage, &BlacklistWidget::signalsetdiagpos, this, &SettingsWindow::noticesetPosition);
}

void SettingsWindow::showEvent(QShowEvent* event)
{
    Settings::instance()->doInitialSetup();
    DMainWindow::showEvent(event);
}

void SettingsWindow::closeEvent(QCloseEvent* event)
{
    hide();
    if (m_blacklistPage && m_blacklistPage->getBlackDialog() && m_blacklistPage->getBlackDialog()->isVisible())
        m_blacklistPage->getBlackDialog()->close();
    event->ignore();
}

void SettingsWindow::setReconnectEnabled(bool enabled)
{
    if (m_historyPage)
        m_historyPage->setReconnectEnabled(enabled);
}

int SettingsWindow::getBlackTimes(const QString& ip) const
{
    return m_blacklistPage ? m_blacklistPage->model()->getBlackTimes(ip) : -1;
}

void SettingsWindow::removeBlackItem(const QString& ip)
{
    if (m_blacklistPage)
        m_blacklistPage->model()->removeBlackItem(ip);
}

void SettingsWindow::updateConnectionBlackedRecord(const BlackList& entry)
{
    qDebug() << "Updating blacklist record";
    if (!m_blacklistPage) {
        qWarning() << "Blacklist page is null";
        return;
    }
    m_blacklistPage->addBlackItem(entry);
    m_blacklistPage->updateState();
    m_blacklistPage->sortByIp();
}

void SettingsWindow::updateConnectionOutAndInRecord(const ConnectionRecord& record)
{
    qDebug() << "Updating connection record";
    if (!m_historyPage) {
        qWarning() << "Connection record page is null";
        return;
    }
    m_historyPage->addRecord(record);
    m_historyPage->updateTipVisible();
    m_historyPage->sortByTime();
}

void SettingsWindow::setConnectionStatus(int connected, int controlStatus)
{
    if (m_basicPage)
        m_basicPage->setConnectionStatus(connected, controlStatus);
}
