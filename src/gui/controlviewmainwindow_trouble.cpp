// The controller window when a session breaks off: the unstable, disconnected and connect-failed
// pages, the 60-second reconnect countdown and the checks made before a reconnect is asked for.
// The reconnect itself is the main window's: the window only emits reconnectRequest.

#include "gui/controlviewmainwindow.h"

#include "businessService/filetransfer.h"
#include "dbusConnect/loginaccountstatus.h"
#include "gui/cclosedlg.h"
#include "gui/screenselectwidget.h"
#include "quor/dcontrols.h"
#include "quor/dframe.h"
#include "quor/diconbutton.h"
#include "quor/dlabel.h"
#include "quor/dsuggestbutton.h"
#include "requestanswer.h"
#include "service/signalingservicemanager.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Quor::Widget;

namespace {

// Network states of LoginAccountStatus::getLoginState.
constexpr int kLocalNetworkOnly = 1;
constexpr int kFullNetwork = 2;
constexpr int kReconnectSeconds = kReconnectWindowSeconds;

DIconButton* pageIcon(QWidget* page, const QSize& size)
{
    auto* icon = new DIconButton(page);
    icon->setIcon(QIcon::fromTheme("zim_network"));
    icon->setIconSize(size);
    icon->setEnabled(false);
    icon->setStyleSheet("background-color:rgba(0,0,0,0)");
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    return icon;
}

DLabel* pageLabel(const QString& text, QWidget* page, int width)
{
    auto* label = new DLabel(text, page);
    label->setFixedWidth(width);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The page's column between stretches, itself between two stretches of a row.
void centre(QWidget* page, const QList<QLayoutItem*>& items)
{
    auto* column = new QVBoxLayout;
    column->addStretch();
    for (QLayoutItem* item : items)
        column->addItem(item);
    column->addStretch();
    auto* row = new QHBoxLayout(page);
    row->addStretch();
    row->addLayout(column);
    row->addStretch();
}

QLayoutItem* centred(QWidget* widget)
{
    auto* item = new QWidgetItem(widget);
    item->setAlignment(Qt::AlignHCenter);
    return item;
}

QLayoutItem* gap(int pixels)
{
    return new QSpacerItem(0, pixels, QSizePolicy::Minimum, QSizePolicy::Fixed);
}

bool signalingUp()
{
    return signaling::SignalingServiceManager::instance()->isConnected();
}

} // namespace

void ControlViewMainWindow::initTroublePages()
{
    m_pUnstablePage = new DFrame(this);
    m_pProgressBar = new DProgressBar(this);
    m_pProgressBar->setFixedSize(300, 10);
    // One step per tick of the 60-second countdown, so the bar fills once over it.
    m_pProgressBar->setRange(0, kReconnectSeconds);
    m_pProgressBar->setValue(0);
    m_pProgressBar->setInvertedAppearance(true);
    m_pProgressBar->setTextVisible(false);
    auto* unstableCancel = new QPushButton(tr("Cancel", "button"), m_pUnstablePage);
    unstableCancel->setFixedSize(300, 40);
    connect(unstableCancel, &QPushButton::clicked, this, &ControlViewMainWindow::onReconnectCanceled);
    centre(m_pUnstablePage,
           {centred(m_pProgressBar), gap(10),
            centred(pageLabel(tr("Network unstable, trying to connect again..."), m_pUnstablePage, 300)),
            gap(10), centred(unstableCancel)});

    m_pNetErrorPage = new DFrame(this);
    m_pReconnectButton = new DSuggestButton(tr("Reconnect"), m_pNetErrorPage);
    m_pReconnectButton->setFixedSize(200, 40);
    m_pNetErrorLabel = pageLabel(tr("Disconnected: network error"), m_pNetErrorPage, 600);
    m_pNetErrorLabel->setElideMode(Qt::ElideRight);
    auto* netCancel = new QPushButton(tr("Cancel", "button"), m_pNetErrorPage);
    netCancel->setFixedSize(200, 40);
    auto* separator = new QFrame(m_pNetErrorPage);
    separator->setFrameShape(QFrame::VLine);
    separator->setStyleSheet("background-color:lightGray;");
    separator->setFixedSize(1, 30);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(netCancel);
    buttons->addSpacing(10);
    buttons->addWidget(separator);
    buttons->addSpacing(10);
    buttons->addWidget(m_pReconnectButton);
    buttons->addStretch();
    connect(netCancel, &QPushButton::clicked, this, &ControlViewMainWindow::onReconnectCanceled);
    connect(m_pReconnectButton, &QPushButton::clicked, this, &ControlViewMainWindow::onReconnectConfirmed);
    centre(m_pNetErrorPage, {centred(pageIcon(m_pNetErrorPage, QSize(298, 256))), gap(10),
                             centred(m_pNetErrorLabel), gap(10), buttons});

    m_pConnectFailedPage = new DFrame(this);
    auto* confirm = new QPushButton(tr("Confirm", "button"), m_pConnectFailedPage);
    confirm->setFixedSize(300, 40);
    connect(confirm, &QPushButton::clicked, this, &ControlViewMainWindow::onReconnectfailed);
    // Return presses the focused button, as in a dialog; outside one a push button ignores it.
    for (QPushButton* button : {unstableCancel, netCancel, static_cast<QPushButton*>(m_pReconnectButton), confirm})
        button->setAutoDefault(true);
    centre(m_pConnectFailedPage,
           {centred(pageIcon(m_pConnectFailedPage, QSize(300, 300))), gap(10),
            centred(pageLabel(tr("Connection failed, check your network please"), m_pConnectFailedPage, 300)),
            gap(10), centred(confirm)});

    m_pStackedWidget->addWidget(m_pUnstablePage);
    m_pStackedWidget->addWidget(m_pNetErrorPage);
    m_pStackedWidget->addWidget(m_pConnectFailedPage);
}

bool ControlViewMainWindow::isReconnecting() const
{
    return m_iReconnectCount >= 1 && m_iReconnectCount <= 59;
}

QString ControlViewMainWindow::netErrorText() const
{
    return m_pNetErrorLabel->text();
}

QString ControlViewMainWindow::reconnectButtonText() const
{
    return m_pReconnectButton->text();
}

void ControlViewMainWindow::setNetErrorText(const QString& text)
{
    m_pNetErrorLabel->setText(text);
}

void ControlViewMainWindow::setReconnectCountText(int seconds)
{
    m_pReconnectButton->setText(tr("Reconnect") + "(" + QString::number(seconds) + "s)");
}

void ControlViewMainWindow::onNetErrorStateChanged(ControlViewMainWindow::AbnormalState state)
{
    closeCloseDialog();
    switch (state) {
    case NetworkError:
        showNetErrorPage();
        break;
    case NetworkUnstable:
        if (m_pStackedWidget->currentWidget() == m_pUnstablePage)
            break;
        setCurrentPage(m_pUnstablePage);
        m_pProgressBar->setValue(0);
        if (!m_progressTimer.isActive()) {
            m_iProgressCount = kReconnectSeconds;
            m_progressTimer.start(1000);
        }
        break;
    case ConnectFailed:
        setCurrentPage(m_pConnectFailedPage);
        break;
    default:
        break;
    }
}

void ControlViewMainWindow::showNetErrorPage()
{
    qInfo() << "Showing the disconnected page";
    if (m_reconnectTimer.isActive()) {
        m_reconnectTimer.stop();
        m_iReconnectCount = 0;
    }
    m_pToolFrame->hide();
    m_pScreenButton->hide();
    if (m_pScreenSelectWidget && m_pScreenSelectWidget->isVisible())
        m_pScreenSelectWidget->hide();

    const int network = LoginAccountStatus::instance().getLoginState();
    const bool byCode = m_iConnectType == 1;
    const QString offline = tr("Connection failed: the remote computer does not exist or is offline");
    const QString noNetwork = tr("Network connection failed, please check your network!");
    if (network == kLocalNetworkOnly)
        setNetErrorText(byCode ? noNetwork : offline);
    else if (network == kFullNetwork)
        setNetErrorText(byCode && !signalingUp() ? tr("Failed to connect to the server, please try again!") : offline);
    else
        setNetErrorText(noNetwork);

    setCurrentPage(m_pNetErrorPage);
    m_reconnectTimer.start(1000);
    m_iReconnectCount = kReconnectSeconds;
    setReconnectCountText(kReconnectSeconds);
}

void ControlViewMainWindow::onReconnectTimeout()
{
    const int n = m_iReconnectCount;
    if (n < 2) {
        m_reconnectTimer.stop();
        onReconnectCanceled();
        return;
    }
    m_iReconnectCount = n - 1;
    setReconnectCountText(n - 1);
}

void ControlViewMainWindow::onReconnectConfirmed()
{
    const int network = LoginAccountStatus::instance().getLoginState();
    FileTransfer::instance()->cancelAll();
    const bool byCode = m_iConnectType == 1;
    if ((network == kLocalNetworkOnly && byCode) || (network != kLocalNetworkOnly && network != kFullNetwork)) {
        qInfo() << "Reconnect failed";
        setNetErrorText(tr("Network connection failed, please check your network!"));
        return;
    }
    if (network == kFullNetwork && byCode && !signalingUp()) {
        setNetErrorText(tr("Failed to connect to the server, please try again!"));
        return;
    }
    LoginAccountStatus::instance().setReconnect(true);
    qInfo() << "Reconnect requested";
    Q_EMIT reconnectRequest(false);
    setNetErrorText(tr("Reconnecting..."));
}

void ControlViewMainWindow::onReconnectCanceled()
{
    LoginAccountStatus::instance().setReconnect(false);
    onReconnectfailed();
    Q_EMIT reconnectRequest(true);
}

void ControlViewMainWindow::onReconnectfailed()
{
    if (m_reconnectTimer.isActive())
        m_reconnectTimer.stop();
    if (m_progressTimer.isActive())
        m_progressTimer.stop();
    m_iReconnectCount = 0;
    showEndCountdown(true);
}

void ControlViewMainWindow::onProTimeout()
{
    if (m_iProgressCount != 0) {
        m_pProgressBar->setValue(kReconnectSeconds - m_iProgressCount);
    } else {
        if (m_progressTimer.isActive())
            m_progressTimer.stop();
        m_iProgressCount = kReconnectSeconds;
        onReconnectCanceled();
    }
    --m_iProgressCount;
}

void ControlViewMainWindow::onInputTrouble(bool trouble)
{
    if (!trouble) {
        if (m_pInputNotice && m_pInputNotice->isVisible()) {
            qInfo() << "Hiding the unanswered-input notice";
            m_pInputNotice->hide();
        }
        return;
    }
    if (!m_pInputNotice) {
        m_pInputNotice = new DLabel(tr("Network unstable: what you type and click is not reaching the remote computer"),
                                    this);
        // Its own window, so it shows over the picture's.
        m_pInputNotice->setAttribute(Qt::WA_NativeWindow);
        m_pInputNotice->setAlignment(Qt::AlignCenter);
        m_pInputNotice->setStyleSheet("background-color:rgba(40,40,40,230);color:white;padding:10px;");
    }
    m_pInputNotice->adjustSize();
    const QPoint top = m_pStackedWidget->mapTo(this, QPoint(0, 0));
    m_pInputNotice->move((width() - m_pInputNotice->width()) / 2, top.y() + 20);
    qInfo() << "Showing the unanswered-input notice";
    m_pInputNotice->show();
    m_pInputNotice->raise();
}

bool ControlViewMainWindow::isInputNoticeShown() const
{
    return m_pInputNotice && m_pInputNotice->isVisible();
}
