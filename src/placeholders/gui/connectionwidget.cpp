#include "gui/connectionwidget.h"

#include "common/settings.h"
#include "gui/useragreementwidget.h"

#include <QDebug>
#include <QLabel>
#include <QStackedLayout>

ConnectionWidget::ConnectionWidget(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QStackedLayout(this);
    auto *agreement = new UserAgreementWidget(this);
    auto *home = new QLabel(tr("Remote Assistance"), this);
    home->setAlignment(Qt::AlignCenter);
    layout->addWidget(agreement);
    layout->addWidget(home);
    if (Settings::instance()->value(QStringLiteral("ConnectionMode/agreement")).toString() == QLatin1String("true"))
        layout->setCurrentWidget(home);
    connect(agreement, &UserAgreementWidget::hideAgreement, this, [layout, home] { layout->setCurrentWidget(home); });
}

void ConnectionWidget::connectErrorTips(QString message)
{
    qDebug() << "Home page error line:" << message;
}
