#include "common/usernotices.h"

UserNotices* UserNotices::instance()
{
    static UserNotices notices;
    return &notices;
}

void UserNotices::post(const QString& text)
{
    m_messages << text;
    Q_EMIT posted(text);
}
