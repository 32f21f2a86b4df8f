#include "gui/userloginwidget.h"

#include "common/commondata.h"
#include "quor/dfontsizemanager.h"
#include "quor/dlabel.h"

#include <QDebug>
#include <QEvent>
#include <QIcon>
#include <QVBoxLayout>

using namespace Quor::Widget;

UserLoginWidget::UserLoginWidget(QWidget* parent)
    : QWidget(parent)
{
    qDebug() << "UserLoginWidget initializing";
    initUI();
}

void UserLoginWidget::initUI()
{
    qDebug() << "Initializing login UI";
    auto* picture = new DLabel(this);
    picture->setMinimumHeight(90);
    picture->setPixmap(QIcon::fromTheme(QStringLiteral("quib_solvane")).pixmap(QSize(110, 90), QIcon::Normal, QIcon::Off));

    auto* title = new DLabel(this);
    DFontSizeManager::instance()->bind(title, DFontSizeManager::T5, QFont::DemiBold);
    if (CommonData::instance()->getCommunity()) {
        qDebug() << "Using Nimbra ID";
        title->setText(tr("Nimbra ID Sign In"));
    } else {
        qDebug() << "Using Velmo ID";
        title->setText(tr("Velmo ID Sign In"));
    }

    m_descriptionLabel = new DLabel(this);
    m_descriptionLabel->setMinimumSize(263, 150);
    DFontSizeManager::instance()->bind(m_descriptionLabel, DFontSizeManager::T8);
    m_descriptionLabel->setText(tr("To get better remote connection, please sign in and then connect with your user ID"));
    m_descriptionLabel->setWordWrap(true);
    m_descriptionLabel->setEnabled(false);
    m_descriptionLabel->setAlignment(Qt::AlignHCenter);

    auto* layout = new QVBoxLayout(this);
    layout->addSpacing(10);
    layout->addWidget(picture, 0, Qt::AlignCenter);
    layout->addSpacing(10);
    layout->addWidget(title, 0, Qt::AlignCenter);
    layout->addSpacing(5);
    layout->addWidget(m_descriptionLabel, 0, Qt::AlignCenter);

    setLabelWidth();
    qDebug() << "Login UI initialized";
}

void UserLoginWidget::setLabelWidth()
{
    qDebug() << "Adjusting label width";
    const QString text = tr("To get better remote connection, please sign in and then connect with your user ID");
    const int width = m_descriptionLabel->fontMetrics().boundingRect(text).width();
    if (width <= 400) {
        m_descriptionLabel->setText(text);
        return;
    }
    qDebug() << "Text too long, adding ellipsis";
    m_descriptionLabel->setToolTip(text);
    m_descriptionLabel->setText(text.left(20) + QStringLiteral("..."));
}

void UserLoginWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        qDebug() << "Font changed, adjusting UI";
        setLabelWidth();
    }
    QWidget::changeEvent(event);
}
