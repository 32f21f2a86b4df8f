#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// Collects the messages logged while it is alive (and still passes them on to the previous
// handler). One at a time; the thread that logs must be the test's thread.
class LogCapture
{
public:
    struct Entry {
        QtMsgType type;
        QString text;
    };

    LogCapture() : m_previous(qInstallMessageHandler(&LogCapture::handle)) { current() = this; }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }

    const QList<Entry>& entries() const { return m_entries; }
    void clear() { m_entries.clear(); }

    // Messages of the type (any type when -1) that contain the text.
    int count(const QString& text, int type = -1) const
    {
        int n = 0;
        for (const Entry& e : m_entries) {
            if ((type < 0 || e.type == type) && e.text.contains(text))
                ++n;
        }
        return n;
    }
    bool has(const QString& text, int type = -1) const { return count(text, type) > 0; }
    QString all() const
    {
        QString text;
        for (const Entry& e : m_entries)
            text += e.text + '\n';
        return text;
    }

private:
    static LogCapture*& current()
    {
        static LogCapture* capture = nullptr;
        return capture;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (LogCapture* self = current()) {
            self->m_entries.append({type, message});
            if (self->m_previous)
                self->m_previous(type, context, message);
        }
    }

    QtMessageHandler m_previous;
    QList<Entry> m_entries;
};
