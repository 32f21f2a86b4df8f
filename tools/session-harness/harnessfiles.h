#pragma once

#include "businessService/filechannellink.h"
#include "businessService/sessionservices.h"

#include <QObject>
#include <QList>
#include <QStringList>

// Plays the clipboard hand-over for the harness through the real file-transfer coordinator:
// the copying side announces its paths (message 11) and turns the partner's paste request
// (message 12) into send jobs; the pasting side pastes every announcement with files into its
// folder, as a user pasting in the file manager would. GUI thread only.
class HarnessFiles : public QObject, public ClipBoardService
{
    Q_OBJECT
public:
    HarnessFiles(const QStringList &copied, const QString &pasteFolder, QObject *parent = nullptr);

    // Registers the coordinator and this object with the session engine.
    void install();
    // The session is up: announce the copied paths, if any.
    void announce();
    // Serve each paste with one more job first for each of these names, made under the first
    // copied folder, and count them in the announcement (a modified peer).
    void setBadNameJobs(const QStringList &names) { m_badNames = names; }
    // Announce these instead of what is copied (a modified peer): the names, the item count, the
    // total; a null value or -1 leaves that part true.
    struct Lie {
        QStringList names;
        bool namesSet = false;
        int items = -1;
        bool itemsLeftOut = false;
        qint64 total = -1;
    };
    void setLie(const Lie &lie) { m_lie = lie; }
    // File-channel messages of a sender that announces `target` and writes `content` to it,
    // without any paste request behind them (a modified peer).
    static QList<QByteArray> forgedFile(const QString &target, const QByteArray &content);

    // ClipBoardService
    void onMessage(const QJsonObject &message) override;
    void clearRemoteFiles() override;

private:
    void servePaste(const QString &target);

    QStringList m_copied;
    QString m_pasteFolder;
    qint64 m_remoteTotal = 0;
    PasteAnnouncement m_remoteAnnouncement{{}, 0, 0};
    qint64 m_pasteWritten = -1;  // bytes written for the running paste; -1 when none runs
    QStringList m_badNames;
    Lie m_lie;
};
