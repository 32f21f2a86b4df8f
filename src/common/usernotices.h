#pragma once

#include <QObject>
#include <QStringList>

// Messages that ask the user to mend a file or a setting. Most are said before any window
// exists, so they are kept for the run and a window shows them all when it comes. GUI thread
// only.
class UserNotices : public QObject
{
    Q_OBJECT
public:
    static UserNotices* instance();

    void post(const QString& text);
    // Every message posted so far, oldest first.
    const QStringList& messages() const { return m_messages; }

Q_SIGNALS:
    void posted(const QString& text);

private:
    UserNotices() = default;
    QStringList m_messages;
};
