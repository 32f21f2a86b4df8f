#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <functional>
#include <QMutex>
#include <QString>
#include <QStringList>

#include "businessService/fileworker.h"
#include "businessService/progressview.h"

// Collects every log line (any thread) so tests can wait for a worker's warning.
// Installed when first used; debug lines are dropped, the rest is kept and not printed.
class LogCapture {
public:
    static LogCapture& instance();
    // Call from initTestCase: the test runner installs its own handler when it starts.
    void install();
    int count(const QString& text) const;
    bool contains(const QString& text) const;
    QStringList lines() const;
    void clear();

private:
    LogCapture();
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& msg);
};

// Builds a file-channel message the way a peer would.
QByteArray fileMessage(qint32 subtype, qint32 peer, const std::function<void(QDataStream&)>& body = {});
QByteArray fileInfoMessage(const QString& source, const QString& target, double size, bool isDir);
QByteArray dataMessage(const QByteArray& chunk);

// Writes size random bytes to path; false when that fails.
bool writeRandomFile(const QString& path, qint64 size);

// Records what the coordinator drives of the progress window.
class RecordingView : public ProgressView {
public:
    void resetCounters() override { total = written = 0; }
    void setTotalSize(qint64 t) override { total = t; }
    void start() override
    {
        ++starts;
        written = 0;
        running = true;
    }
    void updateProgress(const QString& s, const QString& d, int size) override
    {
        source = s;
        target = d;
        written += size;
        if (onUpdate)
            onUpdate(size);
    }
    void showMessage(const QString& text) override { messages.append(text); }
    void setState(int s) override { state = s; }
    void cancel() override
    {
        ++cancels;
        running = false;
        total = written = 0;
    }
    void release() override {}  // owned by the test

    qint64 total = 0;
    qint64 written = 0;
    int starts = 0;
    int cancels = 0;
    int state = 0;
    bool running = false;
    QString source;
    QString target;
    QStringList messages;
    std::function<void(int)> onUpdate;
};
