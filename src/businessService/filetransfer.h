#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

#include "businessService/filechannellink.h"
#include "businessService/fileworker.h"
#include "businessService/progressview.h"
#include "businessService/transfermode.h"
#include "common/singleton.h"

class FileChannelLink;
class FileReceiver;
class FileSender;
class MainWindowObserver;

// Process-wide coordinator of file transfer: the single door to the peer for the file workers
// and the clipboard hand-over, the router of received file-channel messages, and the keeper of
// the session state the clipboard consults. Lives on the GUI thread; every operation but
// sendToPeer and bufferedAmount is called there.
class FileTransfer : public QObject, public Singleton<FileTransfer> {
    Q_OBJECT
public:
    // The clipboard hand-over lives outside this library and plugs in here before init().
    struct ClipBoardAccess {
        std::function<void()> init;         // creates the clipboard object and sets it up
        std::function<PasteAnnouncement()> announcement;  // the peer's last announcement
    };
    static void setClipBoardAccess(ClipBoardAccess access);
    // The progress window lives in the widget library; its factory is registered at start-up,
    // before the first use of the instance. Without one the coordinator runs headless.
    using ProgressViewFactory = std::function<ProgressView*(FileTransfer*)>;
    static void setProgressViewFactory(ProgressViewFactory factory);

    FileTransfer();
    ~FileTransfer() override;

    void init();
    // Null detaches: later sends are dropped. The session engine sets null before it goes.
    void setObserver(MainWindowObserver* observer);

    void setControlStatus(int status) { m_controlStatus = status; }
    int controlStatus() const { return m_controlStatus; }
    void setMode(int mode) { m_mode = mode; }
    int mode() const { return m_mode; }
    void setSyncEnabled(bool enabled) { m_syncEnabled = enabled; }
    bool syncEnabled() const { return m_syncEnabled; }
    void setKeepSyncChoice(bool keep) { m_keepSyncChoice = keep; }
    bool keepSyncChoice() const { return m_keepSyncChoice; }
    void setSessionActive(int active) { m_sessionActive = active; }
    int sessionActive() const { return m_sessionActive; }

    // Any thread.
    void sendToPeer(const QByteArray& bytes, TransferMode mode);
    // File-channel bytes handed to the link and not yet taken by the transport.
    quint64 bufferedAmount();
    // The file channel says its buffered amount changed (its callback, on the GUI thread).
    void bufferedAmountChanged();
    // The connection is down for a moment (false) or back (true): transfers wait meanwhile.
    void setLinkUp(bool up);

    void notifyPeerSender(int subtype);
    void onMessage(QByteArray& message);
    void onPaste(const QString& folder);
    void sendFile(QJsonObject&& job);
    void pauseReceive();
    void resumeReceive();
    FileWorker::Status receiverStatus() const;
    FileWorker::Status senderStatus() const;
    void cancelReceive();
    void cancelAll();
    void cancelSend();
    // The connection to the partner broke: stops both workers like cancelAll, and a paste that
    // was running stays on screen with a message saying it was interrupted, until the user
    // closes the window.
    void interruptAll();

    // A paste ends this long after its last announced byte was written and nothing more was
    // written: the empty files and folders behind the last byte still land, nothing after.
    static constexpr int kPasteQuietMs = 1000;
    // That wait for a base wait: each item behind the last byte takes a round trip to come.
    int pasteQuietMs(int baseMs = kPasteQuietMs) const;
    // A paste short of its announcement ends after this long without a file message from the
    // partner (not counting a pause or a connection down for a moment).
    static constexpr int kPasteStalledMs = 30000;
    // The running paste's announced bytes are written and nothing more came: it is done when
    // every announced item arrived whole, else it failed and the window names what is missing.
    void finishPaste();
    // Receiving side: the running or last paste's announced items that did not arrive.
    QList<MissingItem> missingItems() const { return m_missing; }

    QString pendingPasteFolder() const;
    ProgressView* progressView() const { return m_dialog; }
    // Replaces the progress view (owned); for a window created after the coordinator.
    void setProgressView(ProgressView* view);
    // Desktop notifications; Utils::notify unless replaced.
    void setNotifier(std::function<void(const QString&)> notifier);

    FileSender* fileSender() const { return m_sender; }
    FileReceiver* fileReceiver() const { return m_receiver; }

private Q_SLOTS:
    void onWrited(QString src, QString dst, int size);
    void onResult(int code, QString filepath, qlonglong filesize, qlonglong writed);
    void onNotArrived(QString target, QString reason);
    void noteMissing(const QString& name, const QString& reason);
    void onNotDelivered(QString path);
    void onPasteStalled();

private:
    // Ends receiving without touching the progress window.
    void stopReceiving();
    // The running paste's announced names that never came count as missing.
    void noteUnsentNames();

    std::shared_ptr<FileChannelLink> m_link;
    FileSender* m_sender = nullptr;
    FileReceiver* m_receiver = nullptr;
    ProgressView* m_dialog = nullptr;
    int m_controlStatus = -1;
    int m_mode = 0;
    bool m_syncEnabled = false;
    bool m_keepSyncChoice = false;
    int m_sessionActive = 0;
    std::function<void(const QString&)> m_notify;

    // The running paste, on the receiving side: announced and written bytes (-1: none runs).
    qint64 m_pasteTotal = -1;
    qint64 m_pasteWritten = 0;
    QTimer m_pasteEndTimer;
    QTimer m_pasteStallTimer;
    bool m_interrupted = false;  // the paste shown was cut by a lost connection
    bool m_pasteFailed = false;  // the paste shown ended with items missing
    QList<MissingItem> m_missing;  // receiving side: announced items that did not arrive
    QStringList m_undelivered;   // sending side: items that did not reach the partner
    QTimer m_undeliveredTimer;   // tells the user of them together
    void showMissing();
};
