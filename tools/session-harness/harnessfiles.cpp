#include "harnessfiles.h"

#include "harnesswindow.h"

#include "businessService/filereceiver.h"
#include "businessService/filetransfer.h"
#include "businessService/filetransferservice.h"
#include "common/utils.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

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
    FileTransfer::setClipBoardAccess({[] {}, [this] { return m_remoteTotal; }});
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
    for (const QString &path : m_copied)
        total += Utils::dirSize(path);
    HarnessWindow::event(QString("files-offered total=%1").arg(total));
    sendToPeer({{"msg", 11}, {"clipboardtext", m_copied.join('\n')}, {"hadcpfiles", true},
                {"totalsize", double(total)}});
}

void HarnessFiles::onMessage(const QJsonObject &message)
{
    switch (message.value("msg").toInt()) {
    case 11:
        if (!message.value("hadcpfiles").toBool())
            return;
        m_remoteTotal = qint64(message.value("totalsize").toDouble());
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
    m_pasteWritten = -1;
}

// One job per listed entry, folders before their contents; the target keeps the entry's path
// below the copied item's parent folder.
void HarnessFiles::servePaste(const QString &target)
{
    HarnessWindow::event("paste-request folder=" + target);
    int jobs = 0;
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
