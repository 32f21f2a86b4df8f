// The Get Help page's two areas: this computer's addresses (from the desktop's network service,
// else the interfaces; read again every 11 s) and its identification code (issued by the signaling
// service, valid 600 s from its issue time, renewed only on request).

#include "gui/connectionwidget.h"

#include "common/refreshcode.h"
#include "common/settings.h"
#include "dbusConnect/dbusconnectinfo.h"
#include "dbusConnect/loginaccountstatus.h"
#include "dbusConnect/nimbraaccount.h"
#include "quor/dbuttonbox.h"
#include "quor/dcombobox.h"
#include "quor/diconbutton.h"
#include "quor/dlabel.h"
#include "service/signalingservicemanager.h"

#include <QClipboard>
#include <QDateTime>
#include <QDebug>
#include <QEvent>
#include <QGuiApplication>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QPushButton>
#include <QStackedWidget>

namespace {

constexpr int kCodeValiditySeconds = 600;
// Ticks of 1 s between two readings of the addresses.
constexpr int kIpRefreshTicks = 10;
const QString kNoAddress = QStringLiteral("- - -  - - -  - - -  - - -");
const QString kNoCode = QStringLiteral("- - - -  - - - -  - -");

QString disabledFeatureText()
{
    return ConnectionWidget::tr("The feature has been disabled. You can enable it in ")
           + QStringLiteral("<a href=\"Basic\" style=\"text-decoration: none;\">%1</a>").arg(ConnectionWidget::tr(" Basic "))
           + ConnectionWidget::tr(" settings.");
}

// Seconds a code issued at `issued` (seconds since the epoch) has left.
int remainingSeconds(qint64 issued)
{
    const qint64 age = QDateTime::currentSecsSinceEpoch() - issued;
    return age <= 0 ? kCodeValiditySeconds : int(kCodeValiditySeconds - age);
}

bool signalingConnected() { return signaling::SignalingServiceManager::instance()->isConnected(); }

} // namespace

void ConnectionWidget::updateIpWidget()
{
    const bool allowed = Settings::instance()->value(QStringLiteral("ConnectionMode/permissions")).toBool();
    m_pIpLabel->hide();
    m_pIpComboBox->hide();
    if (LoginAccountStatus::instance().getLoginState() == Disconnect) {
        m_pIpTipLabel->setText(tr("Network error - Failed to obtain IP address"));
        m_pIpTipLabel->show();
        m_pIpLabel->setText(kNoAddress);
        m_pIpLabel->show();
        m_bIpShown = false;
        stopIpTimer();
    } else if (allowed) {
        m_pIpTipLabel->hide();
        m_bIpShown = true;
        loadIpList();
        m_ipTimer.start(1000);
    } else {
        m_pIpTipLabel->setText(disabledFeatureText());
        m_pIpTipLabel->show();
        m_pIpLabel->setText(kNoAddress);
        m_pIpLabel->show();
        m_bIpShown = false;
        stopIpTimer();
    }
    // The shown list may have been replaced by dashes: the next reading must refill it.
    if (!m_bIpShown)
        m_shownIps.clear();
}

void ConnectionWidget::stopIpTimer()
{
    if (m_ipTimer.isActive())
        m_ipTimer.stop();
    m_iIpTimerCount = 0;
}

void ConnectionWidget::TimerGetIpCount()
{
    if (++m_iIpTimerCount > kIpRefreshTicks) {
        loadIpList();
        m_iIpTimerCount = 0;
    }
}

void ConnectionWidget::loadIpList()
{
    QStringList addresses;
    DbusConnectInfo::instance().getLocalIpList(addresses);
    // A network manager may list the loopback interface as an active connection: a partner
    // given that address reaches its own computer, so it is never shown.
    QStringList loopback;
    addresses.removeIf([&loopback](const QString& text) {
        if (!QHostAddress(text).isLoopback())
            return false;
        loopback.append(text);
        return true;
    });
    if (addresses.isEmpty())
        collectInterfaceAddresses(addresses);
    m_localIpList = QStringList{QStringLiteral("0.0.0.0"), QStringLiteral("127.0.0.1")} + addresses;
    if (addresses.size() >= 2) {
        m_pIpLabel->hide();
        m_pIpComboBox->show();
        // Compared as a whole: the same number of other addresses must not stay on screen.
        if (addresses != m_shownIps) {
            m_iLastIpCount = int(addresses.size());
            m_pIpComboBox->clear();
            m_pIpComboBox->addItems(addresses);
        }
    } else {
        m_pIpComboBox->hide();
        m_pIpComboBox->clear();
        m_iLastIpCount = int(addresses.size());
        m_pIpLabel->setText(addresses.isEmpty() ? kNoAddress : addresses.constFirst());
        m_pIpLabel->show();
    }
    if (addresses != m_shownIps) {
        if (!loopback.isEmpty())
            qInfo() << "Loopback addresses from the network service not shown:" << loopback;
        qDebug() << "Own addresses shown:" << addresses;
    }
    m_shownIps = addresses;
}

void ConnectionWidget::collectInterfaceAddresses(QStringList& list)
{
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.protocol() != QAbstractSocket::IPv4Protocol || address.isLoopback())
            continue;
        const QString text = address.toString();
        if (!list.contains(text))
            list.append(text);
    }
    if (list.isEmpty())
        list.append(QStringLiteral("127.0.0.1"));
}

void ConnectionWidget::ClickipCopyButton()
{
    qDebug() << "Copying IP address to clipboard";
    QGuiApplication::clipboard()->setText(m_pIpComboBox->count() < 2 ? m_pIpLabel->text() : m_pIpComboBox->currentText());
}

void ConnectionWidget::onSignalingServerLoggedIn(signaling::LoginResponseData data)
{
    // A pending request keeps its countdown on the button.
    if (m_pGiveHelpButton->isChecked() && m_buttonState != ButtonState::Pending) {
        m_pHelpStack->setCurrentWidget(m_pGiveHelpPage);
        setButtonState(m_inputType == ConnectNone ? ButtonState::Connect : ButtonState::Reconnect);
        m_pStatusLabel->hide();
    }
    Settings* settings = Settings::instance();
    settings->setSettings(QStringLiteral("Security/identificationCode"), data.localIdentifier);
    settings->setSettings(QStringLiteral("Security/securityCode"), data.localVerificationCode);
    RefreshCode::instance()->initRefreshType();
    if (m_idTimer.isActive())
        m_idTimer.stop();

    const bool forced = settings->value(QStringLiteral("ConnectionMode/isforcedupdate")).toBool();
    qDebug() << "ConnectionWidget::onSignalingServerLoggedIn, bIsUpdate:" << forced;
    if (forced) {
        onUpdateID();
        return;
    }
    bool ok = false;
    int issued = data.identifierUpdateTime.toInt(&ok);
    if (!ok)
        issued = 0;
    settings->setSettings(QStringLiteral("ConnectionMode/IDExpireTime"), QString::number(issued));
    const int remaining = remainingSeconds(issued);
    if (remaining > 0) {
        m_idTimer.start(1000);
        m_iRemainEffecTime = remaining;
    }
    updateIdWidget();
}

void ConnectionWidget::onAccountLoggedIn()
{
    bool ok = false;
    qint64 issued = Settings::instance()->value(QStringLiteral("ConnectionMode/IDExpireTime")).toString().toLongLong(&ok);
    if (!ok)
        issued = 0;
    const int remaining = remainingSeconds(issued);
    if (remaining > 0 && !m_idTimer.isActive())
        m_idTimer.start(1000);
    m_iRemainEffecTime = remaining;
    updateIdWidget();
    if (m_buttonState == ButtonState::SignIn) {
        m_pStatusLabel->hide();
        setButtonState(ButtonState::Connect);
    }
    if (m_inputType != ConnectByIp)
        classifyInput();
}

void ConnectionWidget::idEffectTimeOut()
{
    if (m_iRemainEffecTime <= 0)
        m_idTimer.stop();
    else
        --m_iRemainEffecTime;
    updateIdWidget();
}

void ConnectionWidget::setCodeTip(const QString& text)
{
    if (text != m_pCodeTipLabel->text())
        qDebug() << "Code area:" << text;
    m_pCodeTipLabel->setText(text);
}

void ConnectionWidget::updateIdWidget()
{
    const bool signedIn = NimbraAccount::instance().isLoggedIn;
    if (Settings::instance()->value(QStringLiteral("ConnectionMode/userID")).toInt() != 1) {
        setCodeTip(disabledFeatureText());
        resetCodeDisplay();
    } else if (LoginAccountStatus::instance().getLoginState() != GlobalConnect) {
        setCodeTip(tr("Network error - Failed to get security code"));
        resetCodeDisplay();
    } else if (signedIn && !signalingConnected()) {
        if (signaling::SignalingServiceManager::instance()->serverUnreachable())
            setCodeTip(tr("Failed to connect to the server, please try again!"));
        else
            setCodeTip(tr("Connecting to the server..."));
        resetCodeDisplay();
    } else if (signedIn && m_iRemainEffecTime < 1) {
        setCodeTip(tr("Code expired, refresh it to get a new one"));
        resetCodeDisplay();
        m_pRefreshButton->show();
    } else if (signedIn) {
        m_bCodeShown = true;
        const QString code = formatCode(Settings::instance()->value(QStringLiteral("Security/identificationCode")).toString());
        if (code != m_pCodeLabel->text())
            qDebug() << "Code shown";
        m_pCodeLabel->setText(code);
        m_pCodeLabel->setToolTip(code);
        setCodeTip(tr("Code expires in %1").arg(formatRemainTime(m_iRemainEffecTime)));
        m_pRefreshButton->hide();
    } else {
        const QString label = m_bCommunity ? tr(" Sign in Nimbra ID ") : tr(" Sign in Velmo ID ");
        setCodeTip(QStringLiteral("<a href=\"Sign in Velmo ID\" style=\"text-decoration: none;\">%1</a>").arg(label)
                   + tr(" and get security code"));
        resetCodeDisplay();
    }
}

void ConnectionWidget::resetCodeDisplay()
{
    m_pCodeLabel->setText(kNoCode);
    m_pCodeLabel->setToolTip(QString());
    m_bCodeShown = false;
    m_pCodeCopyButton->hide();
    m_pRefreshButton->hide();
    if (m_idTimer.isActive()) {
        m_idTimer.stop();
        m_iRemainEffecTime = -1;
    }
}

QString ConnectionWidget::formatCode(const QString& code)
{
    return code.mid(0, 4) + QLatin1Char(' ') + code.mid(4, 4) + QLatin1Char(' ') + code.mid(8, 2);
}

QString ConnectionWidget::formatRemainTime(int seconds)
{
    const int minutes = seconds / 60;
    const int rest = seconds % 60;
    return (seconds < 600 ? QStringLiteral("0") : QString()) + QString::number(minutes) + QLatin1Char(':')
           + (rest <= 9 ? QStringLiteral("0") : QString()) + QString::number(rest);
}

void ConnectionWidget::onUpdateID()
{
    updateIdWidget();
    if (LoginAccountStatus::instance().getLoginState() == GlobalConnect && NimbraAccount::instance().isLoggedIn
        && signalingConnected())
        signaling::SignalingServiceManager::instance()->updateID(
            signaling::VerificationCodeUpdateType::Type0,
            Settings::instance()->value(QStringLiteral("Security/identificationCode")).toString());
}

void ConnectionWidget::onUpdateIDFinishedToUI(signaling::UpdateIDResponseData data)
{
    Settings* settings = Settings::instance();
    settings->setSettings(QStringLiteral("Security/identificationCode"), data.newLocalIdentifier);
    settings->setSettings(QStringLiteral("ConnectionMode/isforcedupdate"), false);
    settings->setSettings(QStringLiteral("ConnectionMode/IDExpireTime"), QString::number(QDateTime::currentSecsSinceEpoch()));
    m_idTimer.start(1000);
    m_iRemainEffecTime = kCodeValiditySeconds;
    updateIdWidget();
    if (m_bConnectAfterRefresh) {
        m_bConnectAfterRefresh = false;
        buildCodeRecord(inputText());
    }
}

void ConnectionWidget::onDisConnectedServerNotityUI() { updateIdWidget(); }

void ConnectionWidget::refreshForcedUpdate()
{
    if (Settings::instance()->value(QStringLiteral("ConnectionMode/isforcedupdate")).toBool())
        onUpdateID();
}

void ConnectionWidget::ClickidCopyButton()
{
    qDebug() << "Copying security code to clipboard";
    QGuiApplication::clipboard()->setText(Settings::instance()->value(QStringLiteral("Security/identificationCode")).toString());
}

bool ConnectionWidget::eventFilter(QObject* watched, QEvent* event)
{
    // The second click of a double click is the same press: it neither cancels the request the
    // first click sent nor sends another.
    if (watched == m_pConnectButton && event->type() == QEvent::MouseButtonDblClick) {
        qDebug() << "Second click of a double click on the connect button ignored";
        return true;
    }
    const bool enter = event->type() == QEvent::HoverEnter;
    const bool leave = event->type() == QEvent::HoverLeave;
    if (enter || leave) {
        if (watched == m_pCodeRow) {
            m_pCodeCopyButton->setVisible(enter && m_bCodeShown);
            return true;
        }
        if (watched == m_pIpRow) {
            m_pIpCopyButton->setVisible(enter && m_bIpShown);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
