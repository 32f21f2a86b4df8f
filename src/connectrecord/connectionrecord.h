#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

// One connection-history entry; also the value the home page hands to the main window to start
// a connection (then `name` holds the partner's identification code and `connectionID` the
// requesting user's display name). Copied freely, passed by value in signals.
struct ConnectionRecord {
    int type = 0;     // 0 by IPv4 address (LAN), 1 by identification code (signaling service)
    int method = 0;   // incoming request: its "mode"; 0 on outgoing records
    int mode = 0;     // 0 outgoing (this computer controls); any other value incoming
    int id = -1;      // row id, -1 until read back from the table
    QDateTime time;   // local date and time of the request
    QString status;   // "Connected", "Blocked", "Canceled", "Not answered" or "Rejected"
    QString connectTime;  // "hh:mm:ss" session length or "--:--:--"
    QString name;     // outgoing request by code: the partner's identification code
    QString password; // sent with an outgoing request; never stored
    QString connectionID = QStringLiteral("Unknown");  // the partner as the history shows it
    bool userInitiated = false;  // the user started the request (false: automatic reconnect); not stored
    bool controlMode = false;    // outgoing request: control mode was asked for; not stored
};

Q_DECLARE_METATYPE(ConnectionRecord)
