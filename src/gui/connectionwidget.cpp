// The home page's construction and layout, the switch between its pages, the agreement gate and
// the theme colours. The address and code areas are in connectionwidget_addresses.cpp, the connect
// box in connectionwidget_connect.cpp.

#include "gui/connectionwidget.h"

#include "common/commondata.h"
#include "common/lineeditwidget.h"
#include "common/settings.h"
#include "dbusConnect/loginaccountstatus.h"
#include "dbusConnect/nimbraaccount.h"
#include "gui/agreementtext.h"
#include "gui/introductionwidget.h"
#include "gui/useragreementwidget.h"
#include "quor/dbackgroundgroup.h"
#include "quor/dbuttonbox.h"
#include "quor/dcombobox.h"
#include "quor/dfontsizemanager.h"
#include "quor/dframe.h"
#include "quor/diconbutton.h"
#include "quor/dlabel.h"
#include "quor/dlineedit.h"
#include "quor/dspinner.h"
#include "service/signalingservicemanager.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using Quor::Gui::DGuiApplicationHelper;
using Quor::Widget::DBackgroundGroup;
using Quor::Widget::DButtonBox;
using Quor::Widget::DButtonBoxButton;
using Quor::Widget::DComboBox;
using Quor::Widget::DFontSizeManager;
using Quor::Widget::DFrame;
using Quor::Widget::DIconButton;
using Quor::Widget::DLabel;
using Quor::Widget::DSpinner;

namespace {

// The toolkit's font steps by the index the layout names them with.
DFontSizeManager::SizeType sizeStep(int index) { return static_cast<DFontSizeManager::SizeType>(index); }

DLabel* makeLabel(const QString& text, int sizeIndex, QWidget* parent, int weight = -1)
{
    auto* label = new DLabel(text, parent);
    DFontSizeManager::instance()->bind(label, sizeStep(sizeIndex), weight);
    return label;
}

// A row of the Get Help page that shows its copy button while hovered: the caption, then what the
// caller adds to *layout.
QWidget* makeHoverRow(const QString& name, int width, const QString& caption, QWidget* parent, DLabel** captionLabel,
                      QHBoxLayout** layout)
{
    auto* row = new QWidget(parent);
    row->setObjectName(name);
    row->setFixedSize(width, 36);
    row->setAttribute(Qt::WA_Hover);
    *layout = new QHBoxLayout(row);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    *captionLabel = makeLabel(caption, 7, row);
    (*captionLabel)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return row;
}

} // namespace

ConnectionWidget::ConnectionWidget(QWidget* parent)
    : QWidget(parent), m_palette(DGuiApplicationHelper::instance()->applicationPalette())
{
    qRegisterMetaType<ExitStatus>("ExitStatus");
    qDebug() << "ConnectionWidget initializing";
    m_bCommunity = CommonData::instance()->getCommunity();
    m_strSignInTip = m_bCommunity ? tr("Sign in Nimbra ID and then connect by security code")
                                  : tr("Sign in Velmo ID and then connect by security code");
    init();
    initConnections();
    m_palette = DGuiApplicationHelper::instance()->applicationPalette();
    setMouseTracking(true);
    qDebug() << "ConnectionWidget initialized";
}

ConnectionWidget::~ConnectionWidget()
{
    qDebug() << "ConnectionWidget destroying";
    if (m_ipTimer.isActive())
        m_ipTimer.stop();
}

void ConnectionWidget::init()
{
    qDebug() << "Initializing connection widget UI";
    setFixedSize(800, 510);

    m_pIntroduction = new IntroductionWidget(this);
    m_pIntroduction->setMinimumWidth(385);

    m_pHomeFrame = new DFrame(this);
    m_pHomeFrame->setLineWidth(0);
    m_pButtonBox = new DButtonBox(m_pHomeFrame);
    m_pButtonBox->setObjectName(QStringLiteral("helpSwitch"));
    m_pButtonBox->setFixedSize(220, 36);
    m_pGetHelpButton = new DButtonBoxButton(tr("Get Help"), m_pButtonBox);
    m_pGiveHelpButton = new DButtonBoxButton(tr("Give Help"), m_pButtonBox);
    for (DButtonBoxButton* button : {m_pGetHelpButton, m_pGiveHelpButton})
        button->setFixedSize(110, 36);
    m_pGetHelpButton->setObjectName(QStringLiteral("getHelpButton"));
    m_pGiveHelpButton->setObjectName(QStringLiteral("giveHelpButton"));
    m_pButtonBox->setButtonList({m_pGetHelpButton, m_pGiveHelpButton}, true);
    m_pGetHelpButton->setChecked(true);

    m_pHelpStack = new QStackedWidget(m_pHomeFrame);
    m_pHelpStack->setMaximumWidth(280);
    m_pGetHelpPage = new QWidget(m_pHelpStack);
    m_pGiveHelpPage = new QWidget(m_pHelpStack);
    m_pDisabledPage = new QWidget(m_pHelpStack);
    m_pGetHelpPage->setObjectName(QStringLiteral("getHelpPage"));
    m_pGiveHelpPage->setObjectName(QStringLiteral("giveHelpPage"));
    m_pDisabledPage->setObjectName(QStringLiteral("disabledPage"));
    initGetHelpPage();
    initGiveHelpPage();
    initDisabledPage();
    OnthemeTypeChanged(DGuiApplicationHelper::instance()->themeType());
    m_pHelpStack->addWidget(m_pGetHelpPage);
    m_pHelpStack->addWidget(m_pGiveHelpPage);
    m_pHelpStack->addWidget(m_pDisabledPage);
    m_pHelpStack->setCurrentWidget(m_pGetHelpPage);

    auto* homeLayout = new QVBoxLayout(m_pHomeFrame);
    homeLayout->addSpacing(70);
    homeLayout->addWidget(m_pButtonBox, 0, Qt::AlignHCenter);
    homeLayout->addSpacing(20);
    homeLayout->addWidget(m_pHelpStack, 0, Qt::AlignHCenter);

    auto* bodyLayout = new QHBoxLayout;
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    auto* body = new DBackgroundGroup(bodyLayout, this);
    body->setItemMargins(QMargins());
    body->setItemSpacing(2);
    m_pIntroduction->setLineWidth(0);
    m_pRightStack = new QStackedWidget(this);
    m_pRightStack->setMinimumWidth(385);
    m_pRightStack->addWidget(m_pHomeFrame);

    // The agreement gate: its page stands in front of the home content until it is accepted, and
    // again when the agreement text changed since.
    const QByteArray digest = LoginAccountStatus::instance().getFileMd5(QString::fromLatin1(AgreementText::kDigestSource));
    qDebug() << "the update time is = " << digest;
    Settings* settings = Settings::instance();
    if (settings->value(QStringLiteral("ConnectionMode/agreement")).toString() != QLatin1String("true")) {
        showAgreementPage();
    } else if (settings->value(QStringLiteral("ConnectionMode/agreementDate")).toByteArray() != digest) {
        LoginAccountStatus::instance().setAgreementUpdate(true);
        showAgreementPage();
    } else {
        m_pRightStack->setCurrentWidget(m_pHomeFrame);
    }

    bodyLayout->addWidget(m_pIntroduction);
    bodyLayout->addWidget(m_pRightStack);
    auto* pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(10, 10, 10, 10);
    pageLayout->addWidget(body);

    updateGiveHelpText();
    updateRemoteSwitch(false);
}

void ConnectionWidget::showAgreementPage()
{
    qDebug() << "Showing the end-user agreement page";
    m_pUserAgreementWidget = new UserAgreementWidget(this);
    m_pRightStack->addWidget(m_pUserAgreementWidget);
    m_pRightStack->setCurrentWidget(m_pUserAgreementWidget);
    connect(m_pUserAgreementWidget, &UserAgreementWidget::hideAgreement, this, &ConnectionWidget::onUserAgreementComfirm);
}

void ConnectionWidget::onUserAgreementComfirm()
{
    if (LoginAccountStatus::instance().getLoginState() == GlobalConnect && NimbraAccount::instance().isLoggedIn
        && signaling::SignalingServiceManager::instance()->isConnected() && m_iRemainEffecTime <= 9)
        onUpdateID();
    m_pRightStack->setCurrentWidget(m_pHomeFrame);
}

void ConnectionWidget::initGetHelpPage()
{
    m_pGetHelpTitle = makeLabel(tr("Deliver the below info to your assistant so that they can request a connection to "
                                   "this computer"),
                                8, m_pGetHelpPage);
    m_pGetHelpTitle->setMaximumWidth(260);
    m_pGetHelpTitle->setWordWrap(true);

    QHBoxLayout* ipLayout = nullptr;
    m_pIpRow = makeHoverRow(QStringLiteral("ipRow"), 260, tr("Your IP:"), m_pGetHelpPage, &m_pIpCaption, &ipLayout);
    m_pIpLabel = makeLabel(QStringLiteral("- - -  - - -  - - -  - - -"), 5, m_pIpRow, QFont::DemiBold);
    m_pIpLabel->setObjectName(QStringLiteral("ipLabel"));
    m_pIpLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_pIpComboBox = new DComboBox(m_pIpRow);
    m_pIpComboBox->setObjectName(QStringLiteral("ipComboBox"));
    m_pIpComboBox->setFixedSize(155, 36);
    DFontSizeManager::instance()->bind(m_pIpComboBox, sizeStep(5));
    m_pIpComboBox->hide();
    m_pIpCopyButton = new DIconButton(m_pIpRow);
    m_pIpCopyButton->setObjectName(QStringLiteral("ipCopyButton"));
    m_pIpCopyButton->hide();
    ipLayout->addWidget(m_pIpCaption, 0, Qt::AlignRight);
    ipLayout->addWidget(m_pIpLabel, 0, Qt::AlignLeft);
    ipLayout->addWidget(m_pIpComboBox, 0, Qt::AlignLeft);
    ipLayout->addWidget(m_pIpCopyButton, 0, Qt::AlignRight);
    ipLayout->addStretch();

    m_pIpTipLabel = makeLabel(tr("Network error - Failed to obtain IP address"), 8, m_pGetHelpPage);
    m_pIpTipLabel->setObjectName(QStringLiteral("ipTipLabel"));
    m_pIpTipLabel->setWordWrap(true);
    m_pIpTipLabel->hide();

    QHBoxLayout* codeLayout = nullptr;
    m_pCodeRow = makeHoverRow(QStringLiteral("codeRow"), 280, tr("Security Code:"), m_pGetHelpPage, &m_pCodeCaption,
                              &codeLayout);
    m_pCodeLabel = makeLabel(QStringLiteral("- - - -  - - - -  - -"), 5, m_pCodeRow, QFont::DemiBold);
    m_pCodeLabel->setObjectName(QStringLiteral("codeLabel"));
    m_pCodeLabel->setMinimumSize(60, 36);
    m_pCodeLabel->setMaximumSize(140, 36);
    m_pCodeLabel->setElideMode(Qt::ElideRight);
    m_pCodeLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_pCodeCopyButton = new DIconButton(m_pCodeRow);
    m_pCodeCopyButton->setObjectName(QStringLiteral("codeCopyButton"));
    m_pCodeCopyButton->hide();
    m_pRefreshButton = new DIconButton(m_pCodeRow);
    m_pRefreshButton->setObjectName(QStringLiteral("refreshButton"));
    m_pRefreshButton->setIcon(QIcon::fromTheme(QStringLiteral("zim_refresh")));
    m_pRefreshButton->setIconSize(QSize(16, 16));
    m_pRefreshButton->setFlat(true);
    m_pRefreshButton->setFocusPolicy(Qt::NoFocus);
    m_pRefreshButton->hide();
    for (DIconButton* copy : {m_pIpCopyButton, m_pCodeCopyButton}) {
        copy->setIcon(QIcon::fromTheme(QStringLiteral("zim_copy")));
        copy->setIconSize(QSize(16, 16));
        copy->setFlat(true);
        copy->setToolTip(tr("Copy"));
    }
    codeLayout->addWidget(m_pCodeCaption, 0, Qt::AlignRight);
    codeLayout->addWidget(m_pCodeLabel, 0, Qt::AlignLeft);
    codeLayout->addWidget(m_pCodeCopyButton, 0, Qt::AlignRight);
    codeLayout->addWidget(m_pRefreshButton, 0, Qt::AlignRight);
    codeLayout->addStretch();

    m_pCodeTipLabel = makeLabel(tr("Network error - Failed to get security code"), 8, m_pGetHelpPage);
    m_pCodeTipLabel->setObjectName(QStringLiteral("codeTipLabel"));
    m_pCodeTipLabel->setWordWrap(true);

    auto* layout = new QVBoxLayout(m_pGetHelpPage);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pGetHelpTitle);
    layout->addSpacing(15);
    layout->addWidget(m_pIpRow);
    layout->addWidget(m_pIpTipLabel);
    layout->addSpacing(15);
    layout->addWidget(m_pCodeRow);
    layout->addWidget(m_pCodeTipLabel);
    layout->addStretch();
    m_pGetHelpPage->setMaximumWidth(280);
    m_pIpRow->installEventFilter(this);
    m_pCodeRow->installEventFilter(this);
    updateIpWidget();
    updateIdWidget();
}

void ConnectionWidget::initGiveHelpPage()
{
    m_pGiveHelpTitle = makeLabel(tr("Assist another person over a remote connection"), 8, m_pGiveHelpPage);
    m_pGiveHelpTitle->setMaximumWidth(260);
    m_pGiveHelpTitle->setWordWrap(true);
    m_pGiveHelpTitle->setAlignment(Qt::AlignCenter);

    auto* inputFrame = new QFrame(m_pGiveHelpPage);
    auto* inputLayout = new QVBoxLayout(inputFrame);
    inputLayout->setContentsMargins(0, 0, 0, 0);
    inputLayout->addWidget(makeLabel(tr("Connect to:"), 5, inputFrame));
    m_pLineEdit = new LineEditWidget(false, inputFrame);
    m_pLineEdit->setObjectName(QStringLiteral("connectInput"));
    m_pLineEdit->setFixedSize(260, 36);
    m_pLineEdit->setPlaceholderText(tr("Enter IP address or security code"));
    inputLayout->addWidget(m_pLineEdit);

    m_pConnectButton = new QPushButton(QCoreApplication::translate("ConnectionWidget", "Connect", "button"), m_pGiveHelpPage);
    m_pConnectButton->setObjectName(QStringLiteral("connectButton"));
    DFontSizeManager::instance()->bind(m_pConnectButton, sizeStep(5));
    m_pConnectButton->setFixedSize(260, 36);
    m_pConnectButton->installEventFilter(this);

    m_pSpinner = new DSpinner(m_pGiveHelpPage);
    m_pSpinner->setObjectName(QStringLiteral("spinner"));
    m_pSpinner->setFixedSize(24, 24);
    m_pSpinner->hide();
    m_pStatusLabel = makeLabel(tr("Requesting connection..."), 7, m_pGiveHelpPage);
    m_pStatusLabel->setObjectName(QStringLiteral("statusLabel"));
    m_pStatusLabel->setWordWrap(true);
    // A wrapped label between stretches is laid out narrow: "Requesting connection..." would take
    // two lines beside the spinner. This is the row's width less the spinner and its gap.
    m_pStatusLabel->setMinimumWidth(260 - 24 - 10);
    m_pStatusLabel->setAlignment(Qt::AlignCenter);
    m_pStatusLabel->setEnabled(false);
    setTextColor(m_pStatusLabel, tipColor());
    auto* statusRow = new QHBoxLayout;
    statusRow->addStretch();
    statusRow->addWidget(m_pSpinner);
    statusRow->addSpacing(10);
    statusRow->addWidget(m_pStatusLabel);
    statusRow->addStretch();

    auto* layout = new QVBoxLayout(m_pGiveHelpPage);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pGiveHelpTitle);
    layout->addSpacing(40);
    layout->addWidget(inputFrame, 0, Qt::AlignHCenter);
    layout->addSpacing(30);
    layout->addWidget(m_pConnectButton, 0, Qt::AlignHCenter);
    layout->addSpacing(10);
    layout->addLayout(statusRow);
    layout->addStretch();
    m_pGiveHelpPage->setMaximumWidth(640);
    updateConnectBox();
}

void ConnectionWidget::initDisabledPage()
{
    auto* icon = new DIconButton(m_pDisabledPage);
    icon->setIcon(QIcon::fromTheme(QStringLiteral("zim_off")));
    icon->setIconSize(QSize(146, 120));
    icon->setFlat(true);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    icon->setFixedSize(260, 130);

    DLabel* text = makeLabel(tr("Remote assistance is disabled."), 4, m_pDisabledPage);
    text->setObjectName(QStringLiteral("disabledText"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setFixedSize(260, 60);

    m_pEnableTipLabel = makeLabel(tr("You can enable it in ")
                                      + QStringLiteral("<a href=\"Basic\" style=\"text-decoration: none;\">%1</a>")
                                            .arg(tr(" Basic "))
                                      + tr(" settings."),
                                  9, m_pDisabledPage);
    m_pEnableTipLabel->setObjectName(QStringLiteral("enableTipLabel"));
    m_pEnableTipLabel->setWordWrap(true);
    m_pEnableTipLabel->setAlignment(Qt::AlignCenter);
    m_pEnableTipLabel->setFixedSize(260, 80);

    auto* layout = new QVBoxLayout(m_pDisabledPage);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addSpacing(5);
    layout->addWidget(text, 0, Qt::AlignHCenter);
    layout->addWidget(m_pEnableTipLabel, 0, Qt::AlignVCenter);
    layout->addStretch();
}

void ConnectionWidget::initConnections()
{
    connect(m_pConnectButton, &QPushButton::clicked, this, &ConnectionWidget::connectionButton);
    // Through the button, so Enter does nothing while the button is disabled.
    connect(m_pLineEdit, &LineEditWidget::returnPressed, m_pConnectButton, &QPushButton::click);
    connect(m_pLineEdit, &LineEditWidget::textChanged, this, &ConnectionWidget::onInputEditChanged);
    connect(&m_countDown, &QTimer::timeout, this, &ConnectionWidget::TimerCancelCount);

    connect(m_pButtonBox, &DButtonBox::buttonClicked, this, &ConnectionWidget::ClickButtonBoxGetorPro);
    connect(m_pCodeCopyButton, &DIconButton::clicked, this, &ConnectionWidget::ClickidCopyButton);
    connect(m_pIpCopyButton, &DIconButton::clicked, this, &ConnectionWidget::ClickipCopyButton);

    for (DLabel* link : {m_pCodeTipLabel, m_pIpTipLabel, m_pEnableTipLabel})
        connect(link, &DLabel::linkActivated, this, &ConnectionWidget::clickErrorLabel);

    connect(m_pRefreshButton, &DIconButton::clicked, this, &ConnectionWidget::onUpdateID);

    connect(&NimbraAccount::instance(), &NimbraAccount::loggedIn, this, &ConnectionWidget::onAccountLoggedIn);
    connect(&NimbraAccount::instance(), &NimbraAccount::loggedOut, this, &ConnectionWidget::onAccountLoggedOut);

    connect(&LoginAccountStatus::instance(), &LoginAccountStatus::signalNoticeProvideWidget, this,
            &ConnectionWidget::slotDbusServiceProvideWidget);

    auto* signalingManager = signaling::SignalingServiceManager::instance();
    connect(signalingManager, &signaling::SignalingServiceManager::loginFinished, this,
            &ConnectionWidget::onSignalingServerLoggedIn);
    connect(signalingManager, &signaling::SignalingServiceManager::updateIDFinishedToUI, this,
            &ConnectionWidget::onUpdateIDFinishedToUI);
    connect(signalingManager, &signaling::SignalingServiceManager::disConnectedServerNotityUI, this,
            &ConnectionWidget::onDisConnectedServerNotityUI);
    connect(signalingManager, &signaling::SignalingServiceManager::requestLastIDFinishedToUI, this,
            &ConnectionWidget::onRequestLastIDFinishedToUI);

    connect(&m_idTimer, &QTimer::timeout, this, &ConnectionWidget::idEffectTimeOut);
    connect(&m_ipTimer, &QTimer::timeout, this, &ConnectionWidget::TimerGetIpCount);
    connect(DGuiApplicationHelper::instance(), &DGuiApplicationHelper::themeTypeChanged, this,
            &ConnectionWidget::OnthemeTypeChanged);
}

void ConnectionWidget::ClickButtonBoxGetorPro(QAbstractButton* button)
{
    qDebug() << "Button box clicked:" << button->text();
    showHelpPage(button == m_pGiveHelpButton);
}

void ConnectionWidget::showHelpPage(bool giveHelp)
{
    if (giveHelp) {
        qDebug() << "Switching to Give Help view";
        m_pHelpStack->setCurrentWidget(m_pGiveHelpPage);
        setInputFocus();
    } else {
        qDebug() << "Switching to Get Help view";
        m_pHelpStack->setCurrentWidget(m_pGetHelpPage);
    }
}

void ConnectionWidget::updateGiveHelpText()
{
    const QString text = tr("Give Help");
    const QFontMetrics metrics(m_pGiveHelpButton->font());
    const int limit = m_pGiveHelpButton->width() - 10;
    if (metrics.horizontalAdvance(text) < limit) {
        m_pGiveHelpButton->setText(text);
        m_pGiveHelpButton->setToolTip(QString());
    } else {
        m_pGiveHelpButton->setText(metrics.elidedText(text, Qt::ElideRight, limit));
        m_pGiveHelpButton->setToolTip(text);
    }
}

void ConnectionWidget::updateRemoteSwitch(bool cancelPending)
{
    const bool switchedOff = Settings::instance()->value(QStringLiteral("Security/connection")).toBool();
    LoginAccountStatus& status = LoginAccountStatus::instance();
    if (!switchedOff && status.getRemoteFunction()) {
        // A D-Bus request to provide assistance came while it was switched off.
        status.setRemoteFunction(false);
        m_pGiveHelpButton->setChecked(true);
        m_pHelpStack->setCurrentWidget(m_pGiveHelpPage);
        m_pButtonBox->show();
        updateConnectBox();
        setInputFocus();
    } else if (!switchedOff) {
        m_pHelpStack->setCurrentWidget(m_pGetHelpPage);
        m_pGetHelpButton->setChecked(true);
        m_pButtonBox->show();
    } else {
        qDebug() << "Remote assistance is switched off: showing the disabled page";
        m_pHelpStack->setCurrentWidget(m_pDisabledPage);
        m_pButtonBox->hide();
        if (cancelPending) {
            status.setActiveCancel(true);
            onCancelConnect(ButtonCancel);
        }
    }
}

void ConnectionWidget::OnthemeTypeChanged(DGuiApplicationHelper::ColorType themeType)
{
    const bool dark = themeType == DGuiApplicationHelper::DarkType;
    m_palette = DGuiApplicationHelper::instance()->applicationPalette();
    m_textColor = dark ? QColor("#6D7C88") : QColor("#526A7F");
    const QColor captionColor = dark ? QColor("#C0C6D4") : QColor("#414D68");
    setLabelColors();
    setTextColor(m_pIpCaption, captionColor);
    setTextColor(m_pCodeCaption, captionColor);
}

void ConnectionWidget::setLabelColors()
{
    for (QWidget* label : std::initializer_list<QWidget*>{m_pGetHelpTitle, m_pGiveHelpTitle, m_pIpTipLabel,
                                                          m_pCodeTipLabel, m_pEnableTipLabel})
        setTextColor(label, m_textColor);
    if (m_bNetworkErrorShown)
        setTextColor(m_pStatusLabel, m_textColor);
}

void ConnectionWidget::setTextColor(QWidget* widget, const QColor& color)
{
    // Labels paint with WindowText; the Text role is set too for the widgets that read it.
    QPalette palette = widget->palette();
    palette.setBrush(QPalette::All, QPalette::Text, color);
    palette.setBrush(QPalette::All, QPalette::WindowText, color);
    widget->setPalette(palette);
}

void ConnectionWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        updateGiveHelpText();
    QWidget::changeEvent(event);
}

void ConnectionWidget::setConnectEnabled(bool enabled)
{
    m_pConnectButton->setEnabled(enabled);
    m_pLineEdit->setEnabled(enabled);
}

void ConnectionWidget::setInputFocus() { m_pLineEdit->lineEdit()->setFocus(); }
