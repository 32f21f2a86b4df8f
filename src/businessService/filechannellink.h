#pragma once

#include <QMutex>
#include <QString>
#include <QWaitCondition>
#include <QtGlobal>

#include "businessService/transfermode.h"

class MainWindowObserver;

// The way from one coordinator and its two workers to the peer, plus the paste folder the
// receiving worker checks announcements against. Shared by pointer so that a worker thread that
// outlives its coordinator (it did not stop in time) never reaches freed memory.
// Thread-safe: called from the GUI thread and both worker threads.
class FileChannelLink {
public:
    // Setting null (or another observer) waits at most waitMs for sends already inside the old
    // observer to return; later sends find the new one (null drops them with a log line).
    void setObserver(MainWindowObserver* observer, int waitMs = 2000);
    void send(const QByteArray& bytes, TransferMode mode);
    quint64 bufferedAmount();

    void setPasteFolder(const QString& folder);
    QString pasteFolder() const;

private:
    mutable QMutex m_mutex;
    QWaitCondition m_idle;
    MainWindowObserver* m_observer = nullptr;
    int m_inFlight = 0;
    QString m_pasteFolder;
};
