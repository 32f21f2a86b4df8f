// The Give Help page's connect box: classifying and checking the input, the request record, the
// pending state with its countdown on the button, cancelling, the error lines, reconnecting, and
// requests from a history row or over D-Bus.

#include "gui/connectionwidget.h"

#include "common/commondata.h"
#include "common/lineeditwidget.h"
#include "dbusConnect/loginaccountstatus.h"
#include "dbusConnect/nimbraaccount.h"
#include "quor/dbuttonbox.h"
#include "quor/dlabel.h"
#include "quor/dlineedit.h"
#include "quor/dspinner.h"
#include "service/signalingservicemanager.h"

#include <QDebug>
#include <QHostAddress>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>

namespace {

constexpr int kAlertMs = 3000;
// The countdown shows 1 to 60; the request is abandoned on the tick after the count passed 60.
constexpr int kCancelCountLimit = 60;
const QColor kErrorColor("#ff5736");

constexpr int kCountdownTickMs = 1000;
int g_countdownTickMs = kCountdownTickMs;

QString busyText() { return ConnectionWidget::tr("The computer is in remote session, please try later"); }
QString offlineText() { return ConnectionWidget::tr("Connection failed: the remote computer does not exist or is offline"); }
QString networkErrorText() { return ConnectionWidget::tr("Connection failed: network error"); }

bool signedIn() { return NimbraAccount::instance().isLoggedIn; }
int netState() { return LoginAccountStatus::instance().getLoginState(); }

} // namespace

void ConnectionWidget::setCountdownTickMs(int ms) { g_countdownTickMs = ms > 0 ? ms : kCountdownTickMs; }

QString ConnectionWidget::inputText() const { return m_pLineEdit->lineEdit()->text(); }

QColor ConnectionWidget::tipColor() const { return m_palette.brush(Quor::Gui::DPalette::TextTips).color(); }

void ConnectionWidget::setButtonState(ButtonState state, int count)
{
    const QString before = m_pConnectButton->text();
    m_buttonState = state;
    switch (state) {
    case ButtonState::Connect:
        m_pConnectButton->setText(tr("Connect", "button"));
        break;
    case ButtonState::Reconnect:
        m_pConnectButton->setText(tr("Reconnect", "button"));
        break;
    case ButtonState::SignIn:
        m_pConnectButton->setText(tr("Sign In", "button"));
        break;
    case ButtonState::Pending:
        m_pConnectButton->setText(tr("Cancel (%1s)").arg(count));
        break;
    }
    if (m_pConnectButton->text() != before)
        qDebug() << "Connect button:" << m_pConnectButton->text();
}

void ConnectionWidget::setStatusText(const QString& text, const QColor& color)
{
    qDebug() << "Status line:" << text;
    m_pStatusLabel->setText(text);
    setTextColor(m_pStatusLabel, color);
    m_pStatusLabel->show();
    m_bNetworkErrorShown = text == networkErrorText();
}

bool ConnectionWidget::isDigits(const QString& text)
{
    const QByteArray latin = text.toLatin1();
    return std::all_of(latin.cbegin(), latin.cend(), [](char c) { return c >= '0' && c <= '9'; });
}

bool ConnectionWidget::isIpAddress(const QString& text)
{
    const QHostAddress address(text);
    if (address.protocol() == QAbstractSocket::IPv6Protocol)
        return true;
    // A bare number parses as IPv4 too; only the dotted form counts.
    return address.protocol() == QAbstractSocket::IPv4Protocol && text.count(QLatin1Char('.')) == 3;
}

void ConnectionWidget::classifyInput()
{
    const QString text = inputText();
    if (text.size() == 10 && isDigits(text) && signedIn())
        m_inputType = ConnectBySignaling;
    else if (isIpAddress(text))
        m_inputType = ConnectByIp;
    else
        m_inputType = ConnectNone;
}

bool ConnectionWidget::signInStateApplies(const QString& text) const
{
    return text.size() == 10 && isDigits(text) && netState() == GlobalConnect && !signedIn();
}

void ConnectionWidget::enterSignInState()
{
    setButtonState(ButtonState::SignIn);
    setStatusText(m_strSignInTip, tipColor());
}

void ConnectionWidget::onInputEditChanged(QString text)
{
    // A late renewal of the own code must not connect to what the box held before.
    m_bConnectAfterRefresh = false;
    m_inputType = ConnectNone;
    m_pStatusLabel->hide();
    setButtonState(ButtonState::Connect);
    if (signInStateApplies(text)) {
        enterSignInState();
        return;
    }
    classifyInput();
}

bool ConnectionWidget::validateInput()
{
    if (m_bHistoryRequest)
        return true;
    m_pLineEdit->hideAlertMessage();
    const QString text = inputText();
    if (signInStateApplies(text)) {
        enterSignInState();
        return true;
    }
    if (text.isEmpty()) {
        m_pLineEdit->showAlertMessage(this, tr("Enter IP address or security code"), kAlertMs);
        return false;
    }
    switch (m_inputType) {
    case ConnectNone:
        if (m_buttonState == ButtonState::SignIn)
            return true;
        m_pLineEdit->showAlertMessage(this, tr("It is wrong, please check and enter again"), kAlertMs);
        return false;
    case ConnectBySignaling:
        return true;
    case ConnectByIp:
        break;
    }
    static const QRegularExpression ipv4(QStringLiteral(
        "^(((\\d{1,2})|(1\\d{2})|(2[0-4]\\d)|(25[0-5]))\\.){3}((\\d{1,2})|(1\\d{2})|(2[0-4]\\d)|(25[0-5]))$"));
    if (ipv4.match(text).hasMatch())
        return true;
    m_pLineEdit->showAlertMessage(this, tr("Enter an IPv4 address"), kAlertMs);
    return false;
}

void ConnectionWidget::connectionButton()
{
    m_bConnectClicked = true;
    LoginAccountStatus::instance().setReconnect(false);
    classifyInput();
    if (!validateInput())
        return;
    switch (m_inputType) {
    case ConnectByIp:
        ipConnectionMethod();
        break;
    case ConnectBySignaling:
        if (signedIn())
            connectByCode();
        else
            signIn();
        break;
    case ConnectNone:
        if (m_buttonState == ButtonState::SignIn)
            signIn();
        break;
    }
}

void ConnectionWidget::ipConnectionMethod()
{
    LoginAccountStatus& status = LoginAccountStatus::instance();
    if (m_buttonState != ButtonState::Connect && m_buttonState != ButtonState::Reconnect) {
        // The same press cancels a pending request.
        status.setRequesting(false);
        status.setActiveCancel(true);
        onCancelConnect(ButtonCancel);
        return;
    }
    const QString text = inputText();
    m_connectRecord.type = 0;
    m_connectRecord.method = 0;
    m_connectRecord.mode = 0;
    m_connectRecord.connectionID = text;
    m_connectRecord.userInitiated = true;
    if (m_localIpList.contains(text)) {
        status.setSelfConnect(true);
        ipErrorTips();
        return;
    }
    status.setRequesting(true);
    m_strLastIp = text;
    m_pLineEdit->setEnabled(false);
    recordConnection(m_connectRecord);
}

void ConnectionWidget::connectByCode()
{
    if (m_buttonState != ButtonState::Connect && m_buttonState != ButtonState::Reconnect) {
        LoginAccountStatus::instance().setActiveCancel(true);
        onCancelConnect(ButtonCancel);
        return;
    }
    m_connectRecord.userInitiated = true;
    if (m_iRemainEffecTime <= 0) {
        // The request goes out with the renewed code (onUpdateIDFinishedToUI).
        qDebug() << "Own code expired: the connection waits for its renewal";
        m_bConnectAfterRefresh = true;
        onUpdateID();
        return;
    }
    buildCodeRecord(inputText());
}

void ConnectionWidget::buildCodeRecord(const QString& code)
{
    const AccountUserInfo user = NimbraAccount::instance().userInfo;
    m_connectRecord.type = 1;
    m_connectRecord.method = 0;
    m_connectRecord.mode = 0;
    m_connectRecord.name = code;
    m_connectRecord.connectionID = !user.nickname.isEmpty() ? user.nickname : QStringLiteral("****") + user.userId.right(4);
    m_pLineEdit->setEnabled(false);
    recordConnection(m_connectRecord);
}

void ConnectionWidget::recordConnection(ConnectionRecord requestData)
{
    m_pSpinner->start();
    m_pSpinner->show();
    setStatusText(tr("Requesting connection..."), tipColor());
    m_iCancelCount = 0;
    m_bRequestTimeout = false;
    m_bRequestEnded = false;
    m_countDown.start(g_countdownTickMs);
    TimerCancelCount();
    retrieveData(requestData);
}

void ConnectionWidget::retrieveData(const ConnectionRecord& record) { Q_EMIT requestConnection(record); }

void ConnectionWidget::TimerCancelCount()
{
    if (m_iCancelCount > kCancelCountLimit) {
        LoginAccountStatus::instance().setRequesting(false);
        m_bRequestTimeout = true;
        onCancelConnect(ButtonCancel);
        return;
    }
    ++m_iCancelCount;
    if (m_iCancelCount != kCancelCountLimit + 1)
        setButtonState(ButtonState::Pending, m_iCancelCount);
}

void ConnectionWidget::onCancelConnect(ExitStatus status)
{
    // Read before the signal: the main window clears the flag when it records the time-out.
    cancleConnect(status, m_bRequestTimeout);
}

void ConnectionWidget::cancleConnect(ExitStatus status, bool timedOut)
{
    // Set before the signal: the engine reports the closed connection while it handles it.
    m_bRequestEnded = status != RemoteDisconnect;
    stopCountdown();
    switch (status) {
    case RemoteDisconnect:
        Q_EMIT disconnectRemote();
        break;
    case ConnectionCancel:
        Q_EMIT cancelConnection();
        break;
    case ButtonCancel:
        Q_EMIT CliclkcancelButton();
        break;
    }
    m_bConnectAfterRefresh = false;
    setButtonState(CommonData::instance()->getControlStatus() != BeControlled ? ButtonState::Reconnect
                                                                                : ButtonState::Connect);
    updateConnectBox();
    m_pSpinner->stop();
    m_pSpinner->hide();
    // Only a partner that never answered is reported; the user's own cancel says nothing.
    if (timedOut)
        setStatusText(offlineText(), m_pStatusLabel->palette().color(QPalette::Text));
}

void ConnectionWidget::stopCountdown()
{
    m_countDown.stop();
    m_iCancelCount = 0;
    m_bHistoryRequest = false;
}

void ConnectionWidget::onPauseTime() { stopCountdown(); }

void ConnectionWidget::onResetWidget()
{
    m_pSpinner->stop();
    m_pSpinner->hide();
    m_pStatusLabel->clear();
    m_pLineEdit->setEnabled(true);
    stopCountdown();
    setButtonState(m_inputType == ConnectNone ? ButtonState::Connect : ButtonState::Reconnect);
    updateConnectBox();
}

void ConnectionWidget::updateConnectBox()
{
    if (netState() != Disconnect) {
        m_pStatusLabel->hide();
        m_bNetworkErrorShown = false;
        const bool enabled = !m_bReconnecting;
        m_pConnectButton->setEnabled(enabled);
        // A pending request keeps its address or code until it ends.
        m_pLineEdit->setEnabled(enabled && m_buttonState != ButtonState::Pending);
    } else {
        setStatusText(networkErrorText(), m_textColor);
        m_pConnectButton->setEnabled(false);
        m_pLineEdit->setEnabled(false);
    }
}

void ConnectionWidget::connectErrorTips(QString text)
{
    if (m_bRequestEnded) {
        // The engine reports the closed connection of a request this page already ended.
        qDebug() << "Connection error after the request ended here, not shown:" << text;
        return;
    }
    resetConnectErrorStatus(text);
    setButtonState(ButtonState::Reconnect);
    Q_EMIT resetServer();
}

void ConnectionWidget::resetConnectErrorStatus(const QString& text)
{
    Q_EMIT signalsendofflineOrNoexist(text, m_connectRecord);
    m_pSpinner->stop();
    m_pSpinner->hide();
    if (!m_bReconnecting)
        m_pLineEdit->setEnabled(true);
    stopCountdown();
    m_bConnectAfterRefresh = false;
    setStatusText(text == QLatin1String("BUSY") ? busyText() : text, kErrorColor);
}

void ConnectionWidget::ipErrorTips()
{
    setStatusText(busyText(), kErrorColor);
    Q_EMIT signalsendofflineOrNoexist(busyText(), m_connectRecord);
}

void ConnectionWidget::onNetconnectError(bool cancel)
{
    if (cancel) {
        onCancelConnect(ConnectionCancel);
        return;
    }
    const QString text = inputText();
    const bool codeTyped = text.size() == 10 && isDigits(text) && signedIn();
    if (codeTyped || m_inputType != ConnectByIp) {
        // A reconnect by code goes to the partner's current code, whatever the box shows.
        if (codeTyped)
            m_inputType = ConnectBySignaling;
        m_connectRecord.userInitiated = false;
        signaling::SignalingServiceManager::instance()->requestLastID();
        return;
    }
    if (!validateInput())
        return;
    if (m_buttonState != ButtonState::Connect && m_buttonState != ButtonState::Reconnect)
        return;
    m_pLineEdit->setEnabled(false);
    m_connectRecord.type = 0;
    m_connectRecord.method = 0;
    m_connectRecord.mode = 0;
    m_connectRecord.connectionID = m_strLastIp;
    m_connectRecord.userInitiated = false;
    recordConnection(m_connectRecord);
}

void ConnectionWidget::onRequestLastIDFinishedToUI(signaling::RequestLastIDResponseData data)
{
    buildCodeRecord(data.newRemoteIdentifier);
}

void ConnectionWidget::reconnectFromRecord(const ConnectionRecord& record)
{
    m_bHistoryRequest = true;
    m_inputType = ConnectByIp;
    m_pLineEdit->setEnabled(false);
    m_pLineEdit->setText(record.connectionID);
    // The request, its failure record and a later Reconnect are the history row's partner's.
    m_connectRecord = record;
    m_strLastIp = record.connectionID;
    recordConnection(m_connectRecord);
}

void ConnectionWidget::clickErrorLabel(QString link)
{
    if (link == QLatin1String("Sign in Velmo ID"))
        signIn();
    else if (link == QLatin1String("Basic"))
        Q_EMIT sendShowSettingWindow();
}

void ConnectionWidget::signIn() { NimbraAccount::instance().signUp(); }

void ConnectionWidget::slotDbusServiceProvideWidget(QString peerId)
{
    Q_EMIT signalNoticeWindowShow(true);
    m_pLineEdit->setText(peerId);
    if (LoginAccountStatus::instance().getRemoteFunction())
        return;  // the page opens once remote assistance is switched on (updateRemoteSwitch)
    m_pGiveHelpButton->setChecked(true);
    m_pHelpStack->setCurrentWidget(m_pGiveHelpPage);
    updateConnectBox();
    setInputFocus();
}

void ConnectionWidget::onAccountLoggedOut()
{
    m_idTimer.stop();
    m_bConnectAfterRefresh = false;
    if (m_inputType != ConnectByIp) {
        if (m_countDown.isActive()) {
            stopCountdown();
            m_pSpinner->stop();
            m_pSpinner->hide();
        }
        if (m_iConnectState == 1)
            onCancelConnect(RemoteDisconnect);
    }
    if (signInStateApplies(inputText()))
        enterSignInState();
    updateIdWidget();
}

void ConnectionWidget::onNetStateChanged()
{
    signaling::SignalingServiceManager::instance()->checkNetworkState();
    const int state = netState();
    if ((m_inputType == ConnectByIp && state == Disconnect) || (m_inputType == ConnectBySignaling && state < GlobalConnect))
        onCancelConnect(ConnectionCancel);
    updateIpWidget();
    updateIdWidget();
    updateConnectBox();
}

void ConnectionWidget::updateIpSwitch(bool cancelPending)
{
    updateIpWidget();
    if (cancelPending && m_inputType == ConnectByIp) {
        LoginAccountStatus::instance().setActiveCancel(true);
        onCancelConnect(ButtonCancel);
    }
}

void ConnectionWidget::updateIdSwitch(bool cancelPending)
{
    updateIdWidget();
    if (cancelPending && m_inputType == ConnectBySignaling) {
        LoginAccountStatus::instance().setActiveCancel(true);
        onCancelConnect(ButtonCancel);
    }
}

void ConnectionWidget::setConnectState(bool connected)
{
    if (connected)
        LoginAccountStatus::instance().setRequesting(false);
    LoginAccountStatus::instance().setConnectStatus(connected);
    m_iConnectState = connected;
}
