#pragma once

#include <QMetaType>
#include <QString>

// One blacklist entry: an IPv4 address whose requests are refused without asking.
struct BlackList {
    int id = -1;
    QString connectionID;   // the blocked IPv4 address, plain in memory
    int interceptTime = 0;  // requests refused because of the entry
};

Q_DECLARE_METATYPE(BlackList)
