#pragma once

#include <QString>

// One chat message as the chat window shows it; a plain value, copied wherever it goes.
struct Message {
    QString time;       // local time it was added, "yyyy.MM.dd hh:mm:ss"; set by the column
    QString kind;       // always "Message"
    QString direction;  // "Send" for the user's own message, "Receive" for the partner's
    QString content;
};
