#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// An item of a paste that did not arrive, and why, as the user reads it.
struct MissingItem {
    QString name;
    QString reason;
    bool operator==(const MissingItem&) const = default;
};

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
    // The paste ended with these items missing: the heading, then every item with its reason.
    // Unless overridden, one line: "heading name (reason), name (reason)".
    virtual void showMissing(const QString& heading, const QList<MissingItem>& items);
    // What the paste begins with, shown from the first frame on (before start()).
    virtual void setFirstItem(const QString& source, const QString& target)
    {
        Q_UNUSED(source);
        Q_UNUSED(target);
    }
    virtual void setState(int state) = 0;
    virtual void cancel() = 0;
    // A file message of the running transfer arrived or was written: a pending close after the
    // last byte starts its wait again, so the empty files and folders behind it still land.
    virtual void noteActivity() {}
    // Called once by the coordinator's destructor, after cancel().
    virtual void release() { delete this; }
};
