#pragma once
// Collects the Qt log lines of a test so it can check the program's own texts.

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

class LogCapture
{
public:
    LogCapture() { s_current = this; s_previous = qInstallMessageHandler(&LogCapture::handler); }
    ~LogCapture() { qInstallMessageHandler(s_previous); s_current = nullptr; }

    QStringList lines() const { QMutexLocker lock(&m_mutex); return m_lines; }
    int count(const QString &line) const { return lines().count(line); }
    bool contains(const QString &prefix) const
    {
        for (const QString &l : lines())
            if (l.startsWith(prefix))
                return true;
        return false;
    }
    void clear() { QMutexLocker lock(&m_mutex); m_lines.clear(); }

private:
    static void handler(QtMsgType type, const QMessageLogContext &ctx, const QString &msg)
    {
        if (s_current) {
            QMutexLocker lock(&s_current->m_mutex);
            s_current->m_lines << msg;
        }
        if (s_previous && type != QtDebugMsg)
            s_previous(type, ctx, msg);
    }

    mutable QMutex m_mutex;
    QStringList m_lines;
    static inline LogCapture *s_current = nullptr;
    static inline QtMessageHandler s_previous = nullptr;
};
