#pragma once

#include <QString>
#include <QtGlobal>

// What the coordinator drives of the transfer progress window. The window itself lives in the
// widget library; the coordinator only knows this interface. GUI thread only.
class ProgressView {
public:
    virtual ~ProgressView();
    virtual void resetCounters() = 0;
    virtual void setTotalSize(qint64 total) = 0;
    virtual void start() = 0;
    virtual void updateProgress(const QString& source, const QString& target, int size) = 0;
    virtual void showMessage(const QString& text) = 0;
    // The paste ended without completing (interrupted, files missing): text is its last word,
    // and nothing of the transfer is shown as still going.
    virtual void showEnd(const QString& text) { showMessage(text); }
    virtual void setState(int state) = 0;
    virtual void cancel() = 0;
    // A file message of the running transfer arrived or was written: a pending close after the
    // last byte starts its wait again, so the empty files and folders behind it still land.
    virtual void noteActivity() {}
    // Called once by the coordinator's destructor, after cancel().
    virtual void release() { delete this; }
};
