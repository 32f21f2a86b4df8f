#pragma once

#include "common/settings.h"

inline void setLanSettings(quint16 port, int connection)
{
    Settings::instance()->setSettings(QStringLiteral("Server/port"), port);
    Settings::instance()->setSettings(QStringLiteral("Security/connection"), connection);
}
