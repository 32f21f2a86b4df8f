#include "common/tipwidget.h"

#include "quor/dfontsizemanager.h"
#include "quor/dlabel.h"

#include <QDebug>
#include <QPushButton>
#include <QVBoxLayout>

using Quor::Widget::DFontSizeManager;
using Quor::Widget::DLabel;

TipWidget::TipWidget(QWidget *parent) : Quor::Widget::DDialog(parent)
{
    qDebug() << "Creating TipWidget";
    setIcon(QIcon::fromTheme(QStringLiteral("zim_warning")));
    initUI();
}

TipWidget::~TipWidget()
{
    qDebug() << "Destroying TipWidget";
    if (m_pLayout) {
        qDebug() << "Cleaning up main layout";
        delete m_pLayout;
        m_pLayout = nullptr;
    }
}

void TipWidget::initUI()
{
    setFixedSize(380, 200);
    auto *content = new QWidget;
    m_pLayout = new QVBoxLayout(content);
    m_pLayout->setSpacing(0);
    m_pLayout->setContentsMargins(0, 0, 0, 0);

    m_pLabel = new DLabel(this);
    DFontSizeManager::instance()->bind(m_pLabel, DFontSizeManager::T9);
    m_pLabel->setFixedSize(300, 75);
    m_pLabel->setWordWrap(true);
    m_pLabel->setAlignment(Qt::AlignVCenter);
    QFont font = m_pLabel->font();
    font.setWeight(QFont::DemiBold);
    font.setPointSize(11);
    m_pLabel->setFont(font);

    m_pCloseButton = new QPushButton(this);
    m_pCloseButton->setFixedSize(320, 36);
    connect(m_pCloseButton, &QPushButton::clicked, this, &TipWidget::closeWidget);

    m_pLayout->addWidget(m_pLabel, 0, Qt::AlignHCenter);
    m_pLayout->addStretch();
    m_pLayout->addSpacing(15);
    m_pLayout->addWidget(m_pCloseButton, 0, Qt::AlignHCenter);
    addContent(content, Qt::AlignTop);
}

void TipWidget::setTipData(const QString &text)
{
    qDebug() << "Setting tip data:" << text;
    m_pLabel->setText(text);
}

void TipWidget::setCloseWord(const QString &text)
{
    qDebug() << "Setting close button text:" << text;
    m_pCloseButton->setText(text);
}

void TipWidget::closeWidget()
{
    qDebug() << "Closing TipWidget";
    hide();
}
