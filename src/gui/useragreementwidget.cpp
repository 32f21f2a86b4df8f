#include "gui/useragreementwidget.h"

#include "common/settings.h"
#include "dbusConnect/loginaccountstatus.h"
#include "gui/agreementtext.h"
#include "quor/diconbutton.h"
#include "quor/dfontsizemanager.h"
#include "quor/dlabel.h"
#include "quor/dsuggestbutton.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Quor::Widget;
using Quor::Gui::DGuiApplicationHelper;

UserAgreementWidget::UserAgreementWidget(QWidget* parent)
    : QWidget(parent)
{
    qDebug() << "UserAgreementWidget initializing";
    setMinimumSize(389, 490);
    initUI();
    refreshTexts();
    m_refreshTimer.setSingleShot(true);
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] {
        qDebug() << "Text refresh timer triggered";
        refreshTexts();
    });
    connect(DGuiApplicationHelper::instance(), &DGuiApplicationHelper::themeTypeChanged, this,
            &UserAgreementWidget::OnthemeTypeChanged);
}

UserAgreementWidget::~UserAgreementWidget()
{
    m_agreementText->deleteLater();
    m_readCheckBox->deleteLater();
    m_confirmButton->deleteLater();
    m_cancelButton->deleteLater();
    m_updateNotice->deleteLater();
    m_mainLayout->deleteLater();
}

QPushButton* UserAgreementWidget::confirmButton() const
{
    return m_confirmButton;
}

void UserAgreementWidget::initUI()
{
    m_mainLayout = new QVBoxLayout(this);
    // The title fills the page inside the layout's margins; as wide as the page it would push
    // the page's content past its right edge.
    const QMargins margins = m_mainLayout->contentsMargins();
    DLabel* title = AgreementText::makeTitle(tr("End User License Agreement for Remote Assistance Software "),
                                             width() - margins.left() - margins.right(), this);

    m_agreementText = new QPlainTextEdit(this);
    m_agreementText->setReadOnly(true);
    m_agreementText->setLineWidth(0);
    DFontSizeManager::instance()->bind(m_agreementText, DFontSizeManager::T8);
    readLicence();
    m_agreementText->setContextMenuPolicy(Qt::NoContextMenu);

    m_readCheckBox = new QCheckBox(this);
    m_cancelButton = new QPushButton(this);
    m_cancelButton->setFixedSize(80, 36);
    m_confirmButton = new DSuggestButton(this);
    m_confirmButton->setFixedSize(80, 36);
    m_confirmButton->setEnabled(false);
    auto* bottomRow = new QHBoxLayout;
    bottomRow->addWidget(m_readCheckBox);
    bottomRow->addWidget(m_cancelButton);
    bottomRow->addWidget(m_confirmButton);
    // Return presses the focused button; elsewhere on the page (the ticked box) it agrees, as
    // a dialog's default button does.
    m_cancelButton->setAutoDefault(true);
    m_confirmButton->setAutoDefault(true);
    connect(m_readCheckBox, &QCheckBox::clicked, this, &UserAgreementWidget::clickedCheckBox);
    connect(m_cancelButton, &QPushButton::clicked, this, &UserAgreementWidget::btnCancelClicked);
    connect(m_confirmButton, &QPushButton::clicked, this, &UserAgreementWidget::btnAgreeClicked);

    m_noticeIcon = new DIconButton(this);
    m_noticeIcon->setFlat(true);
    m_noticeIcon->setIcon(QIcon::fromTheme(QStringLiteral("zim_circle")));
    m_noticeIcon->setIconSize(QSize(12, 12));
    // No wider than this: beside the 349 px notice a wider button makes the row need more than
    // the page's width inside its margins, and the page grows past what shows of it.
    m_noticeIcon->setFixedSize(16, 16);
    m_noticeIcon->setFocusPolicy(Qt::NoFocus);
    m_updateNotice = new DLabel(this);
    m_updateNotice->setWordWrap(true);
    m_updateNotice->setText(tr("\"End User License Agreement for Remote Assistance Software\" has been "
                               "updated, please read it carefully and reconfirm it."));
    m_updateNotice->setFixedWidth(width() - 40);
    DFontSizeManager::instance()->bind(m_updateNotice, DFontSizeManager::T7);
    m_updateNotice->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Maximum);
    auto* noticeRow = new QHBoxLayout;
    noticeRow->addWidget(m_noticeIcon, 5);
    noticeRow->addWidget(m_updateNotice, 5);
    const bool updated = LoginAccountStatus::instance().getAgreementUpdate();
    m_noticeIcon->setVisible(updated);
    m_updateNotice->setVisible(updated);

    m_mainLayout->addWidget(title, 36);
    m_mainLayout->addWidget(m_agreementText);
    m_mainLayout->addLayout(noticeRow);
    m_mainLayout->addLayout(bottomRow);
}

void UserAgreementWidget::clickedCheckBox(bool isChecked)
{
    qDebug() << "Checkbox clicked, state:" << isChecked;
    m_confirmButton->setEnabled(isChecked);
}

void UserAgreementWidget::readLicence()
{
    qDebug() << "Loading license agreement";
    const AgreementText::Variant variant = AgreementText::variantFor(QLocale::system());
    if (!variant.logLine.isEmpty())
        qDebug().noquote() << variant.logLine;
    QString text;
    if (!AgreementText::read(variant.path, &text))
        return;
    m_agreementText->appendPlainText(text);
    QTimer::singleShot(10, this, [this] { m_agreementText->verticalScrollBar()->setValue(0); });
}

void UserAgreementWidget::btnAgreeClicked()
{
    qDebug() << "Agreement confirmed";
    Settings::instance()->setSettings(QStringLiteral("ConnectionMode/agreement"), true);
    Settings::instance()->setSettings(
        QStringLiteral("ConnectionMode/agreementDate"),
        LoginAccountStatus::instance().getFileMd5(QString::fromLatin1(AgreementText::kDigestSource)));
    Q_EMIT hideAgreement();
}

void UserAgreementWidget::btnCancelClicked()
{
    qDebug() << "Agreement rejected, quitting application";
    // exit(): quit() would ask the main window to close, which only hides it.
    QCoreApplication::exit(0);
}

void UserAgreementWidget::OnthemeTypeChanged(DGuiApplicationHelper::ColorType themeType)
{
    setTextColor(secondaryTextColor(themeType));
}

void UserAgreementWidget::setTextColor(QColor color)
{
    setPaletteTextColor(m_updateNotice, color);
}

QString UserAgreementWidget::elideIfLonger(const QString& text, const QFontMetrics& metrics, int limit, bool* elided)
{
    *elided = metrics.horizontalAdvance(text) > limit;
    return *elided ? metrics.elidedText(text, Qt::ElideRight, limit) : text;
}

void UserAgreementWidget::refreshTexts()
{
    const auto fit = [](QAbstractButton* control, const QString& text, int limit, const QString& tip) {
        bool elided = false;
        control->setText(elideIfLonger(text, control->fontMetrics(), limit, &elided));
        control->setToolTip(elided ? tip : QString());
    };
    const QString read = tr("Read and Agree");
    const QString cancel = tr("Cancel", "button");
    fit(m_readCheckBox, read, 170, read);
    fit(m_cancelButton, cancel, 65, cancel);
    fit(m_confirmButton, tr("Confirm", "button"), 65, tr("Confirm"));
    m_refreshTimer.stop();
}

void UserAgreementWidget::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && m_confirmButton->isEnabled()) {
        m_confirmButton->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void UserAgreementWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        m_refreshTimer.stop();
        m_refreshTimer.start(100);
    }
    QWidget::changeEvent(event);
}
