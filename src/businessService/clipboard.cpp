#include "businessService/clipboard.h"

#include <QClipboard>
#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include "businessService/filetransfer.h"
#include "common/settings.h"
#include "common/utils.h"
#include "gui/querydialog.h"

namespace {
const char kMarkerType[] = "velmo/remote-copied-files";
const char kWithdrawType[] = "x-special/gnome-copied-files";
constexpr int kQueryTimeoutMs = 1000;
constexpr int kHelperDelayMs = 1000;
// The largest double below 2^63: a total at or above it does not fit a qint64.
constexpr double kMaxTotalSize = 9223372036854774784.0;

// The folder a paste into the marked clipboard names; empty when no paste is pending.
QString markerPath(const QByteArray& data)
{
    return QUrl(QString::fromUtf8(data), QUrl::TolerantMode).path(QUrl::FullyDecoded);
}

bool settingFlag(const char* key)
{
    return Settings::instance()->value(QLatin1String(key)).toBool();
}

}  // namespace

ClipBoard::ClipBoard(FileTransfer* coordinator)
    : m_query(new QueryDialog(nullptr, coordinator)),
      m_coordinator(coordinator),
      m_notify([](const QString& text) { Utils::notify(text); })
{
    qDebug() << "ClipBoard constructor";
}

ClipBoard::~ClipBoard()
{
    qDebug() << "ClipBoard destructor";
    // After the application object is gone the window system is too; leave both to the exit.
    if (QCoreApplication::instance()) {
        delete m_query;
        delete m_helper;
    }
}

void ClipBoard::install()
{
    FileTransfer::setClipBoardAccess({[] { ClipBoard::instance()->init(); },
                                      [] { return ClipBoard::instance()->announcement(); }});
}

FileTransfer* ClipBoard::coordinator() const
{
    return m_coordinator ? m_coordinator : FileTransfer::instance();
}

void ClipBoard::setNotifier(std::function<void(const QString&)> notifier)
{
    m_notify = std::move(notifier);
}

void ClipBoard::setJobSink(std::function<void(QJsonObject&&)> sink)
{
    m_jobSink = std::move(sink);
}

void ClipBoard::init()
{
    qDebug() << "ClipBoard init";
    clearRemoteFiles();
    setWatching(true);
}

void ClipBoard::setWatching(bool on)
{
    if (on == m_watching)
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (on)
        connect(clipboard, &QClipboard::dataChanged, this, &ClipBoard::onClipBoardDataChanged);
    else
        disconnect(clipboard, &QClipboard::dataChanged, this, &ClipBoard::onClipBoardDataChanged);
    m_watching = on;
}

void ClipBoard::sendToPeer(const QJsonObject& message)
{
    coordinator()->sendToPeer(QJsonDocument(message).toJson(QJsonDocument::Indented),
                              TransferMode::DataChannel);
}

void ClipBoard::onMessage(const QJsonObject& message)
{
    const int msg = message.value("msg").toInt(0);
    switch (msg) {
    case 12:
        onPasteClick(message);
        break;
    case 13:
        onSwitchMessage(message);
        break;
    case 11:
        onClipboardMessage(message);
        break;
    default:
        qWarning() << "Unknown message type received:" << msg;
        break;
    }
}

void ClipBoard::onClipBoardDataChanged()
{
    if (!Utils::supportsFileTransfer()) {
        qWarning() << "Current system does not support file transfer";
        return;
    }
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data)
        return;
    const QString pastePath = markerPath(data->data(kMarkerType));
    const bool hasImage = data->hasImage();
    const bool hasUrls = data->hasUrls();
    if (!pastePath.isEmpty() && !hasImage) {
        if (qEnvironmentVariable("XDG_SESSION_TYPE").contains("wayland"))
            QGuiApplication::clipboard()->setMimeData(new QMimeData, QClipboard::Clipboard);
        paste(pastePath);
        return;
    }
    if (!hasUrls)
        return;
    handleLocalCopy([this] { copy(); });
}

void ClipBoard::handleLocalCopy(const std::function<void()>& announce)
{
    FileTransfer* ft = coordinator();
    if (ft->mode() != 1 || ft->sessionActive() == 0)
        return;
    switch (ft->controlStatus()) {
    case 0:
        announce();
        return;
    case 1:
        break;
    default:
        return;
    }
    // The question runs modally: a change while it is on screen must neither ask again nor
    // announce on the strength of an earlier answer.
    if (ft->keepSyncChoice() || m_query->isVisible()) {
        if (ft->syncEnabled() && !m_query->isVisible())
            announce();
        return;
    }
    const int result = m_query->exec();
    qDebug() << "Sync question answered:" << result;
    if (result != 0 && result != 1)
        return;
    ft->setKeepSyncChoice(m_query->isKeepChecked());
    if (result == 1)
        announce();
}

void ClipBoard::copy()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    m_copiedUrls = data ? data->urls() : QList<QUrl>();
    sendToPeer(packClipboardMessage());
}

void ClipBoard::waylandcopy(QList<QUrl> urls)
{
    m_copiedUrls = std::move(urls);
    sendToPeer(packClipboardMessage());
}

QJsonObject ClipBoard::packClipboardMessage()
{
    double total = 0;
    QJsonArray names;
    qsizetype items = 0;
    for (const QUrl& url : std::as_const(m_copiedUrls)) {
        const QString path = url.path(QUrl::FullyDecoded);
        total += double(Utils::dirSize(path));
        names.append(QFileInfo(path).fileName());
        // As many as a paste request of them gives send jobs.
        items += Utils::getFilesInPath(path).size();
    }
    const QString text = QGuiApplication::clipboard()->text(QClipboard::Clipboard);
    qDebug() << "Announcing copied files:" << m_copiedUrls.size() << "items:" << items << "total size:" << total;
    // The names and the count tell the partner what a paste may write; a partner that does not
    // know them ignores them.
    return QJsonObject{{"msg", 11},
                       {"clipboardtext", text},
                       {"hadcpfiles", !m_copiedUrls.isEmpty()},
                       {"totalsize", total},
                       {"cpfilenames", names},
                       {"filecount", double(items)}};
}

void ClipBoard::onClipboardMessage(const QJsonObject& message)
{
    if (!Utils::supportsFileTransfer()) {
        qWarning() << "Received copy message but current system doesn't support file transfer";
        return;
    }
    // The program's own change is neither a copy nor a paste.
    const bool watched = m_watching;
    setWatching(false);
    const QString text = message.value("clipboardtext").toString();
    const bool hadFiles = message.value("hadcpfiles").toBool(false);
    const double total = message.value("totalsize").toDouble(0);
    qInfo() << "Copy message: text of" << text.size() << "characters, hadcpfiles" << hadFiles << "totalsize" << total;

    auto* mime = new QMimeData;
    if (hadFiles) {
        m_remoteFiles = true;
        mime->setData(kMarkerType, QByteArray(kMarkerType));
        if (total >= 0 && total < kMaxTotalSize)
            m_totalSize = qint64(total);
        else
            qWarning() << "Copy message with an impossible total size, keeping" << m_totalSize << ":" << total;
        // Without names nothing is announced that a paste may write.
        m_announcedNames.clear();
        for (const QJsonValue& name : message.value("cpfilenames").toArray())
            if (name.isString())
                m_announcedNames << name.toString();
        // Without a count (or one that is not a whole number of items) nothing of it may be
        // pasted, as without names.
        m_announcedItems = message.value("filecount").toInt(-1);
        if (m_announcedItems < 0) {
            qWarning() << "Copy message without an item count: nothing of it may be pasted";
            m_announcedItems = 0;
        }
        qInfo() << "Copy message announces" << m_announcedNames.size() << "name(s)," << m_announcedItems << "item(s)";
    }
    QGuiApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);
    setWatching(watched);
}

void ClipBoard::paste(const QString& path)
{
    FileTransfer* ft = coordinator();
    const QFileInfo info(path);
    QString notice;
    if (!info.isWritable() || !info.isReadable()) {
        notice = tr("Permission denied to transfer %1").arg(path);
        qWarning() << "Permission denied for paste path:" << path;
    } else if (ft->mode() == 0) {
        notice = tr("It is in the view mode, and you cannot paste files into it");
        qWarning() << "Cannot paste in view mode";
    } else if (!m_remoteFiles) {
        qWarning() << "No files copied to paste";
        return;
    } else if (ft->controlStatus() == 1) {
        sendToPeer(packSwitchMessage(1));
        // The answer arrives through the data channel, which the engine's pump delivers while
        // this loop runs on the GUI thread.
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        bool canSend = true;
        const QMetaObject::Connection answer =
            connect(this, &ClipBoard::peerCanSendReceive, &loop, [&](bool send, bool) {
                canSend = send;
                loop.quit();
            });
        connect(&timer, &QTimer::timeout, &loop, [&] {
            qInfo() << "Getting the switch state timed out";
            loop.quit();
        });
        timer.start(kQueryTimeoutMs);
        loop.exec();
        disconnect(answer);
        if (!canSend)
            notice = tr("The controlled device does not allow sending files to others, please enable the settings first");
    } else if (ft->controlStatus() == 0) {
        if (!settingFlag("SafeMode/allowAcceptFile"))
            notice = tr("The controlled device does not allow receiving files from others, please enable the settings first");
    }
    if (!notice.isEmpty()) {
        m_notify(notice);
        return;
    }
    ft->onPaste(path);
}

QJsonObject ClipBoard::packSwitchMessage(int kind)
{
    if (kind == 1)
        return QJsonObject{{"msg", 13}, {"query", true}, {"answer", false}};
    return QJsonObject{{"msg", 13},
                       {"query", false},
                       {"answer", true},
                       {"cansend", settingFlag("SafeMode/allowSendFile")},
                       {"canreceive", settingFlag("SafeMode/allowAcceptFile")}};
}

void ClipBoard::onSwitchMessage(const QJsonObject& message)
{
    const bool query = message.value("query").toBool(false);
    const bool answer = message.value("answer").toBool(false);
    if (query && !answer) {
        sendToPeer(packSwitchMessage(0));
    } else if (!query && answer) {
        Q_EMIT peerCanSendReceive(message.value("cansend").toBool(false),
                                  message.value("canreceive").toBool(false));
    } else {
        qWarning() << "Permission message that is neither query nor answer ignored";
    }
}

QJsonObject ClipBoard::packFileJob(const QString& copyPath, const QString& pastePath)
{
    const QFileInfo info(copyPath);
    return QJsonObject{{"copyfilepath", copyPath},
                       {"copyfilesize", double(info.size())},
                       {"pastefilepath", pastePath},
                       {"isdir", info.isDir()}};
}

void ClipBoard::onPasteClick(const QJsonObject& message)
{
    FileTransfer* ft = coordinator();
    // Files go only to the partner that was offered them, while it may work on this desktop;
    // the list is emptied when a session ends, so an earlier session's copy is never served.
    if (ft->sessionActive() == 0 || ft->mode() != 1) {
        qWarning() << "Paste request refused: the session is not in Control mode";
        return;
    }
    if (m_copiedUrls.isEmpty()) {
        qWarning() << "Paste request refused: nothing was copied in this session";
        return;
    }
    // The permissions are the controlled computer's: the controller serves every request.
    if (ft->controlStatus() == 0 && !settingFlag("SafeMode/allowSendFile")) {
        qWarning() << "Paste request refused: sending files is not allowed";
        return;
    }
    const QString target = message.value("pastepath").toString();
    if (target.isEmpty()) {
        qWarning() << "Paste request without a target folder ignored";
        return;
    }
    const QDir targetDir(target);
    int jobs = 0;
    for (const QUrl& url : std::as_const(m_copiedUrls)) {
        const QString copied = url.path(QUrl::FullyDecoded);
        const QDir parent = QFileInfo(copied).absoluteDir();
        for (const QFileInfo& entry : Utils::getFilesInPath(copied)) {
            const QString copyPath = entry.absoluteFilePath();
            QJsonObject job = packFileJob(copyPath, targetDir.filePath(parent.relativeFilePath(copyPath)));
            if (m_jobSink)
                m_jobSink(std::move(job));
            else
                ft->sendFile(std::move(job));
            ++jobs;
        }
    }
    qDebug() << "Paste request into" << target << "queued" << jobs << "jobs";
}

void ClipBoard::clearRemoteFiles()
{
    m_copiedUrls.clear();
    if (!m_remoteFiles)
        return;
    m_remoteFiles = false;
    // Whatever the user copied since the announcement is theirs: only the program's own entry
    // (the marker, or the emptied clipboard of an announcement without files) is withdrawn.
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* current = clipboard->ownsClipboard() ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
    if (!current || !(current->hasFormat(kMarkerType) || current->formats().isEmpty())) {
        qInfo() << "The clipboard holds a later copy; the partner's files are not withdrawn from it";
        return;
    }
    const bool watched = m_watching;
    setWatching(false);
    auto* mime = new QMimeData;
    mime->setData(kWithdrawType, QByteArray());
    clipboard->setMimeData(mime, QClipboard::Clipboard);
    setWatching(watched);
}

void ClipBoard::onClipBoardDataChanged_dbus(QByteArray data)
{
    if (!Utils::supportsFileTransfer()) {
        qWarning() << "current system not support filetransfer";
        return;
    }
    QDataStream in(data);
    // The desktop's clipboard loader writes its snapshots with stream version 17.
    in.setVersion(QDataStream::Qt_5_6);
    QMap<QString, QByteArray> formats;
    qint32 kind = 0;
    QList<QUrl> urls;
    in >> formats >> kind >> urls;
    if (in.status() != QDataStream::Ok) {
        qWarning() << "Unreadable clipboard snapshot ignored";
        return;
    }
    if (kind == 1 && formats.contains(kMarkerType)) {
        paste(QUrl(QString::fromUtf8(formats.value(kMarkerType)), QUrl::TolerantMode).toLocalFile());
        QTimer::singleShot(kHelperDelayMs, this, [this] { startHelperProcess(true); });
    } else if (kind == 3) {
        handleLocalCopy([this, urls] { waylandcopy(urls); });
    }
}

void ClipBoard::startHelperProcess(bool withMarker)
{
    if (!m_helper)
        m_helper = new QProcess;
    const QString program = QStandardPaths::findExecutable("velmo-remote-assistance");
    if (program.isEmpty()) {
        qWarning() << "Clipboard helper program not found on the search path";
        return;
    }
    m_helper->setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    m_helper->start(program, {"wayland", withMarker ? "1" : "0"}, QIODevice::ReadWrite);
}
