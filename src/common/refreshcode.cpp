#include "common/refreshcode.h"

#include "common/settings.h"

#include <QDate>
#include <QDebug>

RefreshCode* RefreshCode::instance()
{
    static RefreshCode code;
    return &code;
}

void RefreshCode::setRefreshType(RefreshType type)
{
    qDebug() << "Setting refresh type to:" << int(type);
    Settings::instance()->setSettings("Security/refreshType", int(type));
}

int RefreshCode::getRefreshType() const
{
    return Settings::instance()->value("Security/refreshType").toInt();
}

void RefreshCode::initRefreshType()
{
    const int type = getRefreshType();
    qDebug() << "Initializing refresh type:" << type;
    switch (type) {
    case FreshEveryday:
        qDebug() << "Using FreshEveryday policy";
        updateSecurityCodeForEveryday();
        break;
    case ConnectFresh:
        qDebug() << "Using ConnectFresh policy";
        updateSecurityCodeForAfterLinking();
        break;
    case NoRefresh:
        qDebug() << "Using NoRefresh policy";
        noRefreshCode();
        break;
    default:
        qWarning() << "Unknown refresh type:" << type;
        break;
    }
}

void RefreshCode::noRefreshCode()
{
    const QString code = Settings::instance()->value("Security/securityCode").toString().trimmed();
    qDebug() << "Checking security code for NoRefresh policy";
    if (code.isEmpty()) {
        qDebug() << "Security code empty, requesting new one";
        Q_EMIT requestSecurityCode();
    }
}

void RefreshCode::updateSecurityCodeForEveryday()
{
    const QString last = Settings::instance()->value("Security/securityCodeUpdateTime").toString();
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    qDebug() << "Checking daily refresh, last update:" << last << "current date:" << today;
    if (last != today) {
        qDebug() << "Date changed, requesting new security code";
        Q_EMIT requestSecurityCode();
        Settings::instance()->setSettings("Security/securityCodeUpdateTime", today);
    }
}

void RefreshCode::updateSecurityCodeForAfterLinking()
{
    qDebug() << "Connection refresh policy, requesting new security code";
    Q_EMIT requestSecurityCode();
}
