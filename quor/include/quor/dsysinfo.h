#pragma once

#include <QString>

namespace Quor::Core {

// What the toolkit knows of the operating system.
class DSysInfo
{
public:
    enum EditionType {
        EditionUnknown = 0,
        EditionProfessional = 1,
        EditionHome = 2,
        EditionCommunity = 3,
        EditionEnterprise = 4,
    };

    // Read from "EditionName" in /etc/os-version ("Community", "Professional", ...);
    // QUOR_EDITION_TYPE=<number> overrides it.
    static EditionType editionType();
    static EditionType editionTypeFromName(const QString &name);
};

} // namespace Quor::Core
