#include "gui/querydialog.h"

#include <QCheckBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

#include "businessService/filetransfer.h"
#include "quor/dfontsizemanager.h"
#include "quor/dlabel.h"
#include "quor/dsuggestbutton.h"

using Quor::Widget::DFontSizeManager;
using Quor::Widget::DLabel;
using Quor::Widget::DSuggestButton;

QueryDialog::QueryDialog(QWidget* parent, FileTransfer* coordinator)
    : DDialog(parent), m_coordinator(coordinator)
{
    qDebug() << "QueryDialog initializing";
    initUI();
    initConnect();
}

QueryDialog::~QueryDialog()
{
    qDebug() << "QueryDialog destroying";
}

FileTransfer* QueryDialog::coordinator() const
{
    return m_coordinator ? m_coordinator : FileTransfer::instance();
}

void QueryDialog::initUI()
{
    setIcon(QIcon::fromTheme("zim_warning", style()->standardIcon(QStyle::SP_MessageBoxWarning)));

    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);

    m_titleLabel = new DLabel(tr("Sync the copied file to the clipboard of the controlled device"), content);
    m_explainLabel = new DLabel(tr("If synced, the file can be pasted on that device"), content);
    m_keepBox = new QCheckBox(tr("Keep current settings in this assistance period"), content);
    m_syncButton = new DSuggestButton(tr("Sync"), content);
    m_noSyncButton = new QPushButton(tr("No Sync"), content);

    auto* boxRow = new QWidget(content);
    auto* boxLayout = new QHBoxLayout(boxRow);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->addStretch();
    boxLayout->addWidget(m_keepBox);
    boxLayout->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_noSyncButton);
    buttons->addWidget(m_syncButton);

    layout->addWidget(m_titleLabel);
    layout->addWidget(m_explainLabel);
    layout->addSpacing(6);
    layout->addWidget(boxRow);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    addContent(content, Qt::AlignCenter);

    DFontSizeManager::instance()->bind(m_titleLabel, DFontSizeManager::T5, QFont::DemiBold);
    m_titleLabel->setAlignment(Qt::AlignHCenter);
    DFontSizeManager::instance()->bind(m_explainLabel, DFontSizeManager::T5, QFont::Normal);
    m_explainLabel->setAlignment(Qt::AlignHCenter);

    // Both buttons keep the font of the program's other dialog buttons: a larger Sync stood out
    // beside No Sync as if it were a heading.
    m_syncButton->setFixedSize(170, 36);
    m_noSyncButton->setFixedSize(170, 36);
    m_syncButton->setFocus();
}

void QueryDialog::initConnect()
{
    connect(m_keepBox, &QCheckBox::stateChanged, this, &QueryDialog::onBoxChanged);
    connect(m_syncButton, &QPushButton::clicked, this, &QueryDialog::onSyncClicked);
    connect(m_noSyncButton, &QPushButton::clicked, this, &QueryDialog::onnSyncClicked);
}

bool QueryDialog::isKeepChecked() const
{
    return m_keepBox->isChecked();
}

void QueryDialog::setKeepChecked(bool checked)
{
    m_keepBox->setChecked(checked);
}

QPushButton* QueryDialog::syncButton() const
{
    return m_syncButton;
}

void QueryDialog::showEvent(QShowEvent* event)
{
    m_syncButton->setFocus(Qt::OtherFocusReason);
    m_keepBox->setChecked(false);
    DDialog::showEvent(event);
}

void QueryDialog::onBoxChanged(int state)
{
    qDebug() << "Checkbox state changed:" << state;
}

void QueryDialog::onSyncClicked()
{
    qDebug() << "Sync button clicked, enabling sync";
    coordinator()->setSyncEnabled(true);
    accept();
}

void QueryDialog::onnSyncClicked()
{
    qDebug() << "No Sync button clicked, disabling sync";
    coordinator()->setSyncEnabled(false);
    reject();
}
