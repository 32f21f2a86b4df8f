#include "harnessfiles.h"

#include "harnesswindow.h"

#include "businessService/filereceiver.h"
#include "businessService/filetransfer.h"
#include "businessService/filetransferservice.h"
#include "businessService/progressview.h"
#include "common/utils.h"

#include <QDataStream>
#include <algorithm>
#include <functional>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The progress window of a paste, as lines: what the user would see change.
class PrintingProgressView : public ProgressView
{
public:
    void resetCounters() override {}
    void setTotalSize(qint64) override {}
    void start() override { HarnessWindow::event("progress-shown"); }
    void updateProgress(const QString &, const QString &, int) override {}
    void showMessage(const QString &text) override { HarnessWindow::event("progress-message " + text); }
    void setState(int) override {}
    void cancel() override { HarnessWindow::event("progress-closed"); }
};

void sendToPeer(const QJsonObject &message)
{
    FileTransfer::instance()->sendToPeer(QJsonDocument(message).toJson(QJsonDocument::Indented),
                                         TransferMode::DataChannel);
}

} // namespace

HarnessFiles::HarnessFiles(const QStringList &copied, const QString &pasteFolder, QObject *parent)
    : QObject(parent)
{
    for (const QString &path : copied)
        m_copied << QFileInfo(path).absoluteFilePath();
    if (!pasteFolder.isEmpty())
        m_pasteFolder = QFileInfo(pasteFolder).absoluteFilePath();
}

void HarnessFiles::install()
{
    FileTransfer::setClipBoardAccess({[] {}, [this] { return m_remoteAnnouncement; }});
    FileTransfer::instance()->setProgressView(new PrintingProgressView);
    FileTransfer::instance()->setNotifier([](const QString &text) { HarnessWindow::event("notification " + text); });
    FileTransferServiceAdapter::registerWithEngine();
    SessionServices::setClipBoard(this);
    connect(FileTransfer::instance()->fileReceiver(), &FileReceiver::result, this,
            [](int code, const QString &path, qlonglong size, qlonglong written) {
                HarnessWindow::event(QString("file-result code=%1 size=%2 written=%3 path=%4")
                                         .arg(code).arg(size).arg(written).arg(path));
            });
    // The receiver reports only failures; a paste is complete once the announced bytes are written.
    connect(FileTransfer::instance()->fileReceiver(), &FileReceiver::writed, this,
            [this](const QString &, const QString &, int size) {
                if (m_pasteWritten < 0)
                    return;
                m_pasteWritten += size;
                if (m_pasteWritten >= m_remoteTotal) {
                    HarnessWindow::event(QString("paste-complete bytes=%1").arg(m_pasteWritten));
                    m_pasteWritten = -1;
                }
            });
}

void HarnessFiles::announce()
{
    if (m_copied.isEmpty())
        return;
    qint64 total = 0;
    QStringList names;
    qsizetype items = m_badNames.size();
    for (const QString &path : m_copied) {
        total += Utils::dirSize(path);
        names << QFileInfo(path).fileName();
        items += Utils::getFilesInPath(path).size();
    }
    if (m_lie.namesSet)
        names = m_lie.names;
    if (m_lie.items >= 0)
        items = m_lie.items;
    if (m_lie.total >= 0)
        total = m_lie.total;
    HarnessWindow::event(QString("files-offered total=%1 items=%2").arg(total).arg(items));
    QJsonObject message{{"msg", 11}, {"clipboardtext", m_copied.join('\n')}, {"hadcpfiles", true},
                        {"totalsize", double(total)}, {"cpfilenames", QJsonArray::fromStringList(names)},
                        {"filecount", double(items)}};
    if (m_lie.itemsLeftOut)
        message.remove("filecount");
    sendToPeer(message);
}

void HarnessFiles::onMessage(const QJsonObject &message)
{
    switch (message.value("msg").toInt()) {
    case 11:
        if (!message.value("hadcpfiles").toBool())
            return;
        m_remoteTotal = qint64(message.value("totalsize").toDouble());
        m_remoteAnnouncement = {{}, message.value("filecount").isDouble() ? message.value("filecount").toInt() : -1,
                                m_remoteTotal};
        for (const QJsonValue &name : message.value("cpfilenames").toArray())
            m_remoteAnnouncement.names << name.toString();
        HarnessWindow::event(QString("files-announced total=%1").arg(m_remoteTotal));
        if (!m_pasteFolder.isEmpty()) {
            HarnessWindow::event("paste folder=" + m_pasteFolder);
            m_pasteWritten = 0;
            FileTransfer::instance()->onPaste(m_pasteFolder);
        }
        return;
    case 12:
        servePaste(message.value("pastepath").toString());
        return;
    case 13:
        // The controller's permission query: this side lets files go both ways.
        if (message.value("query").toBool())
            sendToPeer({{"msg", 13}, {"query", false}, {"answer", true}, {"cansend", true},
                        {"canreceive", true}});
        return;
    default:
        return;
    }
}

void HarnessFiles::clearRemoteFiles()
{
    m_remoteTotal = 0;
    m_remoteAnnouncement = {{}, 0, 0};
    m_pasteWritten = -1;
}

// One job per listed entry, folders before their contents; the target keeps the entry's path
// below the copied item's parent folder.
void HarnessFiles::servePaste(const QString &target)
{
    HarnessWindow::event("paste-request folder=" + target);
    int jobs = 0;
    if (!m_badNames.isEmpty() && !m_copied.isEmpty()) {
        const QFileInfoList entries = Utils::getFilesInPath(m_copied.first());
        const auto file = std::find_if(entries.begin(), entries.end(), [](const QFileInfo &e) { return e.isFile(); });
        for (const QString &bad : std::as_const(m_badNames)) {
            if (file == entries.end())
                break;
            const QString name = QFileInfo(m_copied.first()).fileName() + "/" + bad;
            FileTransfer::instance()->sendFile(QJsonObject{{"copyfilepath", file->absoluteFilePath()},
                                                           {"copyfilesize", double(file->size())},
                                                           {"pastefilepath", QDir(target).filePath(name)},
                                                           {"isdir", false}});
            ++jobs;
        }
    }
    for (const QString &copied : m_copied) {
        const QDir parent = QFileInfo(copied).absoluteDir();
        for (const QFileInfo &entry : Utils::getFilesInPath(copied)) {
            const QString path = entry.absoluteFilePath();
            FileTransfer::instance()->sendFile(
                QJsonObject{{"copyfilepath", path},
                            {"copyfilesize", double(entry.size())},
                            {"pastefilepath", QDir(target).filePath(parent.relativeFilePath(path))},
                            {"isdir", entry.isDir()}});
            ++jobs;
        }
    }
    HarnessWindow::event(QString("send-jobs n=%1").arg(jobs));
}

QList<QByteArray> HarnessFiles::forgedFile(const QString &target, const QByteArray &content)
{
    auto message = [](int subtype, const std::function<void(QDataStream &)> &body) {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(kFileStreamVersion);
        out << qint32(FileMessageHead::kFileType) << qint32(subtype) << qint32(FileMessageHead::kFromSender);
        body(out);
        return bytes;
    };
    return {message(FileInfo, [&](QDataStream &out) {
                out << QString("/forged/by/the/partner") << target << double(content.size()) << qint8(0);
            }),
            message(FileData, [&](QDataStream &out) { out << content; }),
            message(FileResult, [](QDataStream &out) { out << qint32(FileWorker::Finished); })};
}
