#include "businessService/filetransfer.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>

#include "businessService/filechannellink.h"
#include "businessService/filereceiver.h"
#include "businessService/filesender.h"
#include "businessService/progressview.h"
#include "common/utils.h"

ProgressView::~ProgressView() = default;

void ProgressView::showMissing(const QString& heading, const QList<MissingItem>& items)
{
    QStringList named;
    for (const MissingItem& item : items)
        named << QStringLiteral("%1 (%2)").arg(item.name, item.reason);
    showEnd(heading + QLatin1Char(' ') + named.join(QStringLiteral(", ")));
}

namespace {
FileTransfer::ClipBoardAccess& clipBoardAccess()
{
    static FileTransfer::ClipBoardAccess access;
    return access;
}

FileTransfer::ProgressViewFactory& progressViewFactory()
{
    static FileTransfer::ProgressViewFactory factory;
    return factory;
}

// Leaves a worker whose thread would not stop alive rather than destroy a running thread; it
// only reaches the shared link, which outlives the coordinator.
template <typename Worker>
void releaseWorker(Worker*& worker)
{
    if (!worker)
        return;
    if (worker->stopThread())
        delete worker;
    else
        qCritical() << "File worker thread still running after stop, leaving it detached";
    worker = nullptr;
}
}  // namespace

void FileTransfer::setClipBoardAccess(ClipBoardAccess access)
{
    clipBoardAccess() = std::move(access);
}

void FileTransfer::setProgressViewFactory(ProgressViewFactory factory)
{
    progressViewFactory() = std::move(factory);
}

FileTransfer::FileTransfer()
    : m_link(std::make_shared<FileChannelLink>()),
      m_sender(new FileSender(m_link)),
      m_receiver(new FileReceiver(m_link)),
      m_notify([](const QString& text) { Utils::notify(text); })
{
    if (progressViewFactory())
        m_dialog = progressViewFactory()(this);
    qDebug() << "FileTransfer constructor";
    m_link->setContext(this);
    connect(m_receiver, &FileReceiver::writed, this, &FileTransfer::onWrited);
    connect(m_receiver, &FileReceiver::result, this, &FileTransfer::onResult);
    connect(m_receiver, &FileReceiver::notArrived, this, &FileTransfer::onNotArrived);
    connect(m_sender, &FileSender::notDelivered, this, &FileTransfer::onNotDelivered);
    // Nothing more is to come: what still comes in the quiet time is refused and named.
    connect(m_receiver, &FileReceiver::announcedItemsHandled, this, [this] {
        if (m_pasteTotal >= 0)
            m_pasteEndTimer.start(pasteQuietMs());
    });
    m_pasteStallTimer.setSingleShot(true);
    m_pasteStallTimer.setInterval(kPasteStalledMs);
    connect(&m_pasteStallTimer, &QTimer::timeout, this, &FileTransfer::onPasteStalled);
    m_pasteEndTimer.setSingleShot(true);
    m_pasteEndTimer.setInterval(kPasteQuietMs);
    // As the progress window's close after the last byte does: later announcements are refused.
    connect(&m_pasteEndTimer, &QTimer::timeout, this, &FileTransfer::finishPaste);
    m_undeliveredTimer.setSingleShot(true);
    m_undeliveredTimer.setInterval(300);
    connect(&m_undeliveredTimer, &QTimer::timeout, this, [this] {
        if (m_undelivered.isEmpty())
            return;
        qWarning() << "Files that did not reach the partner:" << m_undelivered.size();
        m_notify(tr("These files did not reach the partner: %1").arg(m_undelivered.join(", ")));
        m_undelivered.clear();
    });
}

int FileTransfer::pasteQuietMs(int baseMs) const
{
    return baseMs + 3 * m_receiver->roundTripMs();
}

void FileTransfer::noteUnsentNames()
{
    for (const QString& name : m_link->namesNotTaken())
        noteMissing(FileReceiver::shownName(name), tr("not sent by the partner"));
}

void FileTransfer::noteMissing(const QString& name, const QString& reason)
{
    for (const MissingItem& item : std::as_const(m_missing))
        if (item.name == name)
            return;
    m_missing.append({name, reason});
}

void FileTransfer::finishPaste()
{
    noteUnsentNames();
    if (m_missing.isEmpty()) {
        if (m_pasteTotal >= 0)
            qInfo() << "Paste complete:" << m_pasteWritten << "bytes written";
        cancelReceive();
        return;
    }
    if (m_pasteFailed || m_interrupted)
        return;  // said already
    qWarning() << "Paste failed:" << m_missing.size() << "item(s) did not arrive";
    stopReceiving();
    m_pasteFailed = true;
    showMissing();
}

void FileTransfer::onPasteStalled()
{
    if (m_pasteTotal < 0)
        return;
    if (m_receiver->status() == FileWorker::Paused || !m_link->linkUp()) {
        m_pasteStallTimer.start();
        return;
    }
    qWarning() << "Paste stalled: nothing came from the partner for" << kPasteStalledMs / 1000 << "s";
    // As a lost connection: a file cut midway is named once the receiver has dropped it.
    noteUnsentNames();
    stopReceiving();
    m_interrupted = true;
    if (m_dialog)
        m_dialog->showMessage(tr("The transfer was interrupted"));
    showMissing();
}

void FileTransfer::showMissing()
{
    if (m_dialog && !m_missing.isEmpty())
        m_dialog->showMissing(tr("These files did not arrive:"), m_missing);
}

void FileTransfer::onNotArrived(QString target, QString reason)
{
    noteMissing(FileReceiver::shownName(QFileInfo(target).fileName()), reason);
    // Named at once when the paste has already ended; else when it ends.
    if (m_interrupted || m_pasteFailed)
        showMissing();
}

void FileTransfer::onNotDelivered(QString path)
{
    const QString name = QFileInfo(path).fileName();
    if (!m_undelivered.contains(name))
        m_undelivered << name;
    m_undeliveredTimer.start();
}

FileTransfer::~FileTransfer()
{
    qDebug() << "FileTransfer destructor";
    if (m_dialog) {
        qDebug() << "Cleaning up progress dialog";
        m_dialog->cancel();
        m_dialog->release();
        m_dialog = nullptr;
    }
    // No worker send may reach an observer that is going away, nor a signal this object.
    disconnect(m_sender, nullptr, this, nullptr);
    disconnect(m_receiver, nullptr, this, nullptr);
    m_link->setObserver(nullptr);
    m_link->setContext(nullptr);
    releaseWorker(m_receiver);
    releaseWorker(m_sender);
}

void FileTransfer::init()
{
    if (clipBoardAccess().init)
        clipBoardAccess().init();
    else
        qWarning() << "No clipboard hand-over registered";
    if (m_dialog)
        m_dialog->resetCounters();
}

void FileTransfer::setObserver(MainWindowObserver* observer)
{
    m_link->setObserver(observer);
}

void FileTransfer::setProgressView(ProgressView* view)
{
    if (m_dialog == view)
        return;
    if (m_dialog) {
        m_dialog->cancel();
        m_dialog->release();
    }
    m_dialog = view;
}

void FileTransfer::setNotifier(std::function<void(const QString&)> notifier)
{
    m_notify = std::move(notifier);
}

void FileTransfer::sendToPeer(const QByteArray& bytes, TransferMode mode)
{
    qDebug() << "Sending data to peer, size:" << bytes.size() << "mode:" << int(mode);
    m_link->send(bytes, mode);
    qDebug() << "Data sent successfully";
}

quint64 FileTransfer::bufferedAmount()
{
    return m_link->queuedBytes();
}

void FileTransfer::bufferedAmountChanged()
{
    m_link->bufferedAmountChanged();
}

void FileTransfer::setLinkUp(bool up)
{
    m_link->setLinkUp(up);
}

void FileTransfer::notifyPeerSender(int subtype)
{
    qDebug() << "Notifying peer sender with subtype:" << subtype;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(kFileStreamVersion);
    m_receiver->packageHead(out, subtype);
    sendToPeer(bytes, TransferMode::FileChannel);
    qDebug() << "Peer notification sent";
}

void FileTransfer::onMessage(QByteArray& message)
{
    qDebug() << "Received file transfer message, size:" << message.size();
    QDataStream in(message);
    const FileMessageHead head = FileMessageHead::read(in);
    qDebug() << "Message type:" << head.type << "subtype:" << head.subtype << "peer:" << head.peer;
    if (!head.valid()) {
        qWarning() << "Invalid message format";
        return;
    }
    if (head.peer == FileMessageHead::kFromReceiver) {
        qDebug() << "Routing message to sender";
        m_sender->onMessage(QByteArray(message));
    } else if (head.peer == FileMessageHead::kFromSender) {
        qDebug() << "Routing message to receiver";
        m_receiver->onMessage(QByteArray(message));
        if (m_pasteStallTimer.isActive())
            m_pasteStallTimer.start();
        if (m_dialog)
            m_dialog->noteActivity();
    } else {
        qWarning() << "Unknown peer type:" << head.peer;
    }
    qDebug() << "Message processing completed";
}

void FileTransfer::onPaste(const QString& folder)
{
    qDebug() << "Handling paste operation for path:" << folder;
    if (!QFileInfo(folder).isDir()) {
        qWarning() << "Paste path is not a directory:" << folder;
        return;
    }
    const QJsonObject request{{"msg", 12}, {"pastepath", folder}};
    const QByteArray bytes = QJsonDocument(request).toJson(QJsonDocument::Indented);
    const PasteAnnouncement announced =
        clipBoardAccess().announcement ? clipBoardAccess().announcement() : PasteAnnouncement{{}, 0, 0};
    const qint64 total = announced.bytes;
    qDebug() << "Prepared paste message, size:" << total;
    const FileWorker::Status status = m_receiver->status();
    if (status == FileWorker::Paused || status == FileWorker::Working) {
        qInfo() << (status == FileWorker::Paused ? "Receiver paused, notifying user"
                                                 : "Receiver busy, notifying user");
        m_notify(tr("Transferring other files, please wait..."));
        return;
    }
    qDebug() << "Starting new file transfer";
    m_interrupted = false;
    m_pasteFailed = false;
    m_missing.clear();
    m_pasteTotal = total;
    m_pasteWritten = 0;
    FileReceiver::removeLeftoverPartials(folder);
    m_link->setPasteFolder(folder, announced);
    sendToPeer(bytes, TransferMode::DataChannel);
    m_pasteStallTimer.start();
    // No bytes to wait for: what is announced is empty files and folders, which come at once.
    if (total == 0)
        m_pasteEndTimer.start(pasteQuietMs());
    m_receiver->setStatus(FileWorker::Working);
    if (m_dialog) {
        m_dialog->setTotalSize(total);
        if (!announced.names.isEmpty()) {
            const QString first = announced.names.first();
            m_dialog->setFirstItem(first, QDir(folder).filePath(first));
        }
        m_dialog->start();
    }
    qInfo() << "New file transfer started";
}

void FileTransfer::sendFile(QJsonObject&& job)
{
    qDebug() << "Preparing to send file";
    if (m_sender->status() != FileWorker::Working) {
        qDebug() << "Setting sender status to Working";
        m_sender->setStatus(FileWorker::Working);
    }
    m_sender->addJob(QVariant(std::move(job)));
    qDebug() << "File job added successfully";
}

void FileTransfer::pauseReceive()
{
    notifyPeerSender(PauseContinue);
    m_receiver->setStatus(FileWorker::Paused);
    if (m_dialog)
        m_dialog->setState(2);
}

void FileTransfer::resumeReceive()
{
    m_receiver->setStatus(FileWorker::Working);
    if (m_dialog)
        m_dialog->setState(1);
    notifyPeerSender(PauseContinue);
}

FileWorker::Status FileTransfer::receiverStatus() const
{
    return m_receiver->status();
}

FileWorker::Status FileTransfer::senderStatus() const
{
    return m_sender->status();
}

void FileTransfer::cancelReceive()
{
    m_interrupted = false;
    m_pasteFailed = false;
    if (m_dialog)
        m_dialog->cancel();
    stopReceiving();
}

void FileTransfer::stopReceiving()
{
    notifyPeerSender(CancelTransfer);
    m_receiver->setStatus(FileWorker::Cancelled);
    m_link->setPasteFolder(QString());
    m_pasteEndTimer.stop();
    m_pasteStallTimer.stop();
    m_pasteTotal = -1;
}

void FileTransfer::cancelSend()
{
    m_sender->setStatus(FileWorker::Cancelled);
}

void FileTransfer::cancelAll()
{
    m_link->setLinkUp(true);  // a next session starts with its own link
    // An interrupted or failed paste keeps its window and message until the user closes it.
    if (m_interrupted || m_pasteFailed)
        stopReceiving();
    else
        cancelReceive();
    cancelSend();
}

void FileTransfer::interruptAll()
{
    m_link->setLinkUp(true);
    const FileWorker::Status status = m_receiver->status();
    const bool receiving = m_pasteTotal >= 0 || status == FileWorker::Working || status == FileWorker::Paused;
    noteUnsentNames();
    stopReceiving();
    cancelSend();
    if (!receiving)
        return;
    qWarning() << "File transfer interrupted: the connection to the partner was lost";
    m_interrupted = true;
    if (m_dialog)
        m_dialog->showEnd(tr("The transfer was interrupted"));
    showMissing();
}

QString FileTransfer::pendingPasteFolder() const
{
    return m_link->pasteFolder();
}

void FileTransfer::onWrited(QString src, QString dst, int size)
{
    // A paste of nothing but empty files and folders has no last byte: its end runs from its start.
    if (m_pasteTotal > 0)
        m_pasteWritten += size;
    // Only what is written holds the end back, never messages that are refused or bring nothing.
    if (m_pasteEndTimer.isActive() || (m_pasteTotal > 0 && m_pasteWritten >= m_pasteTotal))
        m_pasteEndTimer.start(pasteQuietMs());
    if (m_pasteStallTimer.isActive())
        m_pasteStallTimer.start();
    if (m_dialog) {
        m_dialog->updateProgress(src, dst, size);
        m_dialog->noteActivity();
    }
}

void FileTransfer::onResult(int code, QString filepath, qlonglong filesize, qlonglong writed)
{
    Q_UNUSED(filesize);
    Q_UNUSED(writed);
    const QString name = QFileInfo(filepath).fileName();
    QString text;
    switch (code) {
    case FileWorker::FileModified:
        text = tr("%1 may be modified").arg(name);
        break;
    case FileWorker::FileRemoved:
        text = tr("%1 may be removed").arg(name);
        break;
    case FileWorker::OpenFailed:
        text = tr("Failed to open %1").arg(name);
        break;
    case FileWorker::SendFailed:
        text = tr("Failed to send %1").arg(name);
        break;
    case FileWorker::RenameFailed:
        text = tr("%1 has been renamed more than 10 times, and cannot be transferred any longer")
                   .arg(name);
        break;
    case FileWorker::NoSpace:
        text = tr("Not enough disk space");
        break;
    case FileWorker::TargetRemoved:
        m_notify(tr("%1 may be removed").arg(name));
        cancelAll();
        return;
    default:
        return;
    }
    if (QObject::sender() && m_dialog) {
        m_dialog->updateProgress(m_receiver->srcPath(), m_receiver->dstPath(), -1);
        m_dialog->showMessage(text);
    }
}
