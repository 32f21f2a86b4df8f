#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

#include "businessService/filechannellink.h"
#include "common/singleton.h"

class FileTransfer;
class QProcess;
class QueryDialog;

// Hands files copied on one computer of a session to the other through the desktop's ordinary
// copy and paste: announces local copies to the peer, puts the marker entry on the clipboard
// when the peer announces files, turns a paste into the marked folder into a paste request, and
// serves the peer's paste requests as send jobs. GUI thread only.
class ClipBoard : public QObject, public Singleton<ClipBoard> {
    Q_OBJECT
public:
    // coordinator null means the process-wide one.
    explicit ClipBoard(FileTransfer* coordinator = nullptr);
    ~ClipBoard() override;

    // Makes the coordinator create and set up the process-wide instance and read its total
    // size; call at start-up, before the session engine registers its observer.
    static void install();

    void init();
    void onMessage(const QJsonObject& message);
    // A session ended (or began): withdraws the partner's files from the clipboard and forgets
    // what this side copied, so no later session is served an earlier copy.
    void clearRemoteFiles();
    qint64 totalSize() const { return m_totalSize; }
    // The peer's last announcement with files: what a paste of it may write.
    PasteAnnouncement announcement() const { return {m_announcedNames, m_announcedItems, m_totalSize}; }
    void setRemoteFilesAvailable(bool available) { m_remoteFiles = available; }
    void paste(const QString& path);
    void copy();
    void waylandcopy(QList<QUrl> urls);

    // Desktop notifications; Utils::notify unless replaced.
    void setNotifier(std::function<void(const QString&)> notifier);
    // Where send jobs go; FileTransfer::sendFile unless replaced.
    void setJobSink(std::function<void(QJsonObject&&)> sink);
    QueryDialog* queryDialog() const { return m_query; }

Q_SIGNALS:
    void peerCanSendReceive(bool canSend, bool canReceive);

private Q_SLOTS:
    void onClipBoardDataChanged();
    void onClipBoardDataChanged_dbus(QByteArray data);

private:
    QJsonObject packClipboardMessage();
    QJsonObject packSwitchMessage(int kind);
    QJsonObject packFileJob(const QString& copyPath, const QString& pastePath);
    void onClipboardMessage(const QJsonObject& message);
    void onSwitchMessage(const QJsonObject& message);
    void onPasteClick(const QJsonObject& message);
    void startHelperProcess(bool withMarker);

    // Local copy in the current session state: announce, ask first, or do nothing.
    void handleLocalCopy(const std::function<void()>& announce);
    void sendToPeer(const QJsonObject& message);
    void setWatching(bool on);
    FileTransfer* coordinator() const;

    QList<QUrl> m_copiedUrls;
    qint64 m_totalSize = 0;
    QStringList m_announcedNames;
    int m_announcedItems = 0;
    bool m_remoteFiles = false;
    // Heap-held: the instance is a static that may outlive the application object, and a
    // widget must not be destroyed after it.
    QueryDialog* m_query = nullptr;
    FileTransfer* m_coordinator = nullptr;
    QProcess* m_helper = nullptr;
    bool m_watching = false;
    std::function<void(const QString&)> m_notify;
    std::function<void(QJsonObject&&)> m_jobSink;
};
