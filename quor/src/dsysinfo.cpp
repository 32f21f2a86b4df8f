#include "quor/dsysinfo.h"

#include <QFile>
#include <QSettings>

namespace Quor::Core {

DSysInfo::EditionType DSysInfo::editionTypeFromName(const QString &name)
{
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("community"))
        return EditionCommunity;
    if (n == QLatin1String("professional"))
        return EditionProfessional;
    if (n == QLatin1String("home"))
        return EditionHome;
    if (n == QLatin1String("enterprise"))
        return EditionEnterprise;
    return EditionUnknown;
}

DSysInfo::EditionType DSysInfo::editionType()
{
    bool ok = false;
    const int forced = qEnvironmentVariableIntValue("QUOR_EDITION_TYPE", &ok);
    if (ok && forced >= EditionUnknown && forced <= EditionEnterprise)
        return EditionType(forced);
    const QString path = QStringLiteral("/etc/os-version");
    if (!QFile::exists(path))
        return EditionUnknown;
    QSettings version(path, QSettings::IniFormat);
    return editionTypeFromName(version.value(QStringLiteral("Version/EditionName")).toString());
}

} // namespace Quor::Core
