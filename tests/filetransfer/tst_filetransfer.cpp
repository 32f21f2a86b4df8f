// Two coordinators, each with its workers on their own threads, wired through an in-memory pair
// of channels: the receiving side pastes, the sending side answers with one job per entry.
#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <utime.h>

#include "businessService/filereceiver.h"
#include "businessService/filesender.h"
#include "businessService/filetransfer.h"
#include "memorychannel.h"
#include "testsupport.h"

namespace {
QByteArray sha256(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result().toHex();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

void writeRandom(const QString& path, qint64 size)
{
    QVERIFY(writeRandomFile(path, size));
}

// Every entry under root in pre-order, directories before their contents.
QStringList preOrder(const QString& root)
{
    QStringList out{root};
    if (!QFileInfo(root).isDir())
        return out;
    QDir dir(root);
    for (const QFileInfo& e : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                                QDir::Name)) {
        if (e.isDir())
            out += preOrder(e.absoluteFilePath());
        else
            out += e.absoluteFilePath();
    }
    return out;
}

int countSubtype(const QList<QByteArray>& messages, qint32 subtype)
{
    int n = 0;
    for (const QByteArray& m : messages) {
        QDataStream in(m);
        if (FileMessageHead::read(in).subtype == subtype)
            ++n;
    }
    return n;
}
}  // namespace

class FileTransferTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { m_log.install(); }
    void init();
    void cleanup();
    void treeArrivesIdentical();
    void collisionsGetNumbers();
    void pauseAndResume();
    void cancelFromReceiver();
    void cancelFromSender();
    void targetRemovedCancelsAll();
    void sourceModified();
    void pasteWhileBusy();
    void shutdownWhilePaused();
    void shutdownWithSendStuck();

private:
    // What the copying side's clipboard does with a paste request: one job per copied entry.
    void answerPasteRequests(const QStringList& copied);
    qint64 totalOf(const QStringList& copied) const;
    void paste(const QString& folder);
    // Pastes a 20 MB file and a small one; runs the action when the first chunk is written.
    void pasteBigFile(const std::function<void()>& atFirstChunk);
    // Waits until every job queued on the sending side was answered and handled.
    bool waitIdle(int files, int timeoutMs = 60000);

    LogCapture& m_log = LogCapture::instance();
    QTemporaryDir* m_dir = nullptr;
    QString m_src;
    QString m_paste;
    MemoryChannelEnd* m_endA = nullptr;
    MemoryChannelEnd* m_endB = nullptr;
    FileTransfer* m_a = nullptr;  // copying side
    FileTransfer* m_b = nullptr;  // pasting side
    RecordingView m_view;
    QStringList m_notes;
    QStringList m_copied;
    QString m_bigFile;
    static constexpr qint64 kBigSize = 20LL * 1000 * 1000;
};

void FileTransferTest::init()
{
    m_dir = new QTemporaryDir;
    m_src = m_dir->filePath("src");
    m_paste = m_dir->filePath("paste");
    QDir().mkpath(m_src);
    QDir().mkpath(m_paste);
    m_endA = new MemoryChannelEnd;
    m_endB = new MemoryChannelEnd;
    m_a = new FileTransfer;
    m_b = new FileTransfer;
    m_endA->connectTo(m_endB, m_b);
    m_endB->connectTo(m_endA, m_a);
    m_a->setObserver(m_endA);
    m_b->setObserver(m_endB);
    m_view = RecordingView();
    m_b->setProgressView(&m_view);
    m_notes.clear();
    m_b->setNotifier([this](const QString& t) { m_notes.append(t); });
    m_a->setNotifier([this](const QString& t) { m_notes.append("A: " + t); });
    m_endA->onDataChannelMessage = [this](const QByteArray& bytes) {
        const QJsonObject msg = QJsonDocument::fromJson(bytes).object();
        QCOMPARE(msg.value("msg").toInt(), 12);
        const QString pastePath = msg.value("pastepath").toString();
        for (const QString& top : m_copied) {
            const QString base = QFileInfo(top).path();
            for (const QString& entry : preOrder(top)) {
                const QFileInfo info(entry);
                m_a->sendFile(QJsonObject{{"copyfilepath", entry},
                                          {"pastefilepath", pastePath + entry.mid(base.size())},
                                          {"copyfilesize", double(info.isDir() ? 0 : info.size())},
                                          {"isdir", info.isDir()}});
            }
        }
    };
    FileTransfer::setClipBoardAccess({{}, [this] { return totalOf(m_copied); }});
}

void FileTransferTest::cleanup()
{
    if (m_b)
        m_b->setProgressView(nullptr);
    delete m_a;
    delete m_b;
    m_a = m_b = nullptr;
    delete m_endA;
    delete m_endB;
    delete m_dir;
    FileTransfer::setClipBoardAccess({});
}

qint64 FileTransferTest::totalOf(const QStringList& copied) const
{
    qint64 total = 0;
    for (const QString& top : copied)
        for (const QString& e : preOrder(top))
            if (QFileInfo(e).isFile())
                total += QFileInfo(e).size();
    return total;
}

void FileTransferTest::paste(const QString& folder)
{
    m_endA->clearSent();
    m_log.clear();
    m_b->onPaste(folder);
}

bool FileTransferTest::waitIdle(int files, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        QTest::qWait(20);
        // The receiver logs every outcome it handled; directories have none.
        if (m_log.count("Received result info") >= files && m_a->fileSender()->queuedJobs() == 0
            && m_b->fileReceiver()->queuedJobs() == 0) {
            QTest::qWait(50);  // its queued signals reach this thread
            return true;
        }
    }
    return false;
}

void FileTransferTest::treeArrivesIdentical()
{
    const QString tree = m_src + "/tree";
    const qint64 big = 50LL * 1000 * 1000;
    writeRandom(tree + "/big.bin", big);
    writeFile(tree + "/empty.txt", {});
    QDir().mkpath(tree + "/emptydir");
    writeFile(tree + QString::fromUtf8("/sub/ñandú ünï \xF0\x9D\x84\x9E.txt"), "non-ascii name");
    writeFile(tree + "/sub/deeper/small.dat", QByteArray(1234, 's'));
    m_copied = {tree};

    paste(m_paste);
    QCOMPARE(m_b->receiverStatus(), FileWorker::Working);
    QCOMPARE(m_view.starts, 1);
    QCOMPARE(m_view.total, totalOf(m_copied));
    QVERIFY(waitIdle(4, 120000));

    const QStringList entries = preOrder(tree);
    QCOMPARE(entries.size(), 8);
    for (const QString& e : entries) {
        const QString copy = m_paste + e.mid(m_src.size());
        QVERIFY2(QFileInfo(copy).exists(), qPrintable(copy));
        QCOMPARE(QFileInfo(copy).isDir(), QFileInfo(e).isDir());
        if (QFileInfo(e).isFile())
            QCOMPARE(sha256(copy), sha256(e));
    }
    QCOMPARE(preOrder(m_paste + "/tree").size(), 8);  // nothing else arrived
    QCOMPARE(m_view.written, totalOf(m_copied));
    QCOMPARE(countSubtype(m_endA->sentFileMessages(), FileData),
             int((big + 51199) / 51200) + 1 /* empty */ + 1 + 1);
    QVERIFY(m_view.messages.isEmpty());

    // The window's close after the last byte; the peer's sender takes the next job afresh.
    m_b->cancelReceive();
    QCOMPARE(m_b->receiverStatus(), FileWorker::Cancelled);
    QTRY_COMPARE(m_a->senderStatus(), FileWorker::Cancelled);
    QVERIFY(m_b->pendingPasteFolder().isEmpty());
}

void FileTransferTest::collisionsGetNumbers()
{
    writeFile(m_src + "/report.pdf", "report");
    writeFile(m_src + "/notes", "notes");
    m_copied = {m_src + "/report.pdf", m_src + "/notes"};
    for (int round = 0; round < 3; ++round) {
        paste(m_paste);
        QVERIFY(waitIdle(2));
        m_b->cancelReceive();
    }
    QCOMPARE(QDir(m_paste).entryList(QDir::Files, QDir::Name),
             (QStringList{"notes", "notes_1", "notes_2", "report.pdf", "report_1.pdf",
                          "report_2.pdf"}));
    for (const char* name : {"report.pdf", "report_1.pdf", "report_2.pdf"})
        QCOMPARE(sha256(m_paste + "/" + QString::fromLatin1(name)), sha256(m_src + "/report.pdf"));
}

void FileTransferTest::pasteBigFile(const std::function<void()>& atFirstChunk)
{
    m_bigFile = m_src + "/big.bin";
    writeRandom(m_bigFile, kBigSize);
    writeFile(m_src + "/after.txt", "after");
    m_copied = {m_bigFile, m_src + "/after.txt"};
    bool done = false;
    m_view.onUpdate = [&, atFirstChunk](int size) {
        if (!done && size > 0) {
            done = true;
            atFirstChunk();
        }
    };
    paste(m_paste);
    QTRY_VERIFY(done);
    m_view.onUpdate = {};
}

void FileTransferTest::pauseAndResume()
{
    pasteBigFile([this] { m_b->pauseReceive(); });
    const QString target = m_paste + "/big.bin";
    QCOMPARE(m_b->receiverStatus(), FileWorker::Paused);
    QCOMPARE(m_view.state, 2);
    QTRY_COMPARE(m_a->senderStatus(), FileWorker::Paused);
    QTest::qWait(300);
    const qint64 held = QFileInfo(target).size();
    QTest::qWait(300);
    QCOMPARE(QFileInfo(target).size(), held);  // nothing written while paused
    QVERIFY(held < kBigSize);

    m_b->resumeReceive();
    QCOMPARE(m_b->receiverStatus(), FileWorker::Working);
    QCOMPARE(m_view.state, 1);
    QTRY_COMPARE(m_a->senderStatus(), FileWorker::Working);
    QVERIFY(waitIdle(2));
    QCOMPARE(sha256(target), sha256(m_bigFile));
    QCOMPARE(sha256(m_paste + "/after.txt"), sha256(m_src + "/after.txt"));
    QVERIFY(m_view.messages.isEmpty());
}

void FileTransferTest::cancelFromReceiver()
{
    pasteBigFile([this] { m_b->cancelReceive(); });  // the window's stop button
    QCOMPARE(m_view.cancels, 1);
    QCOMPARE(m_b->receiverStatus(), FileWorker::Cancelled);
    QTRY_COMPARE(m_a->senderStatus(), FileWorker::Cancelled);
    QTRY_COMPARE(m_a->fileSender()->queuedJobs(), 0);
    QTest::qWait(300);
    QVERIFY(QFileInfo(m_paste + "/big.bin").size() < kBigSize);
    QVERIFY(!QFileInfo::exists(m_paste + "/after.txt"));
    QVERIFY(m_view.messages.isEmpty());

    // A new paste after the stop starts afresh.
    m_copied = {m_src + "/after.txt"};
    paste(m_paste);
    QCOMPARE(m_b->receiverStatus(), FileWorker::Working);
    QVERIFY(waitIdle(1));
    QCOMPARE(sha256(m_paste + "/after.txt"), sha256(m_src + "/after.txt"));
}

void FileTransferTest::cancelFromSender()
{
    pasteBigFile([this] { m_a->cancelAll(); });  // the copying side's session ends
    QCOMPARE(m_a->senderStatus(), FileWorker::Cancelled);
    QTest::qWait(300);
    const qint64 partial = QFileInfo(m_paste + "/big.bin").size();
    QVERIFY(partial < kBigSize);
    // The sender's outcome could not go out; the receiver keeps what it has and says nothing.
    QCOMPARE(countSubtype(m_endA->sentFileMessages(), FileResult), 0);
    QCOMPARE(m_b->receiverStatus(), FileWorker::Working);
    QVERIFY(m_view.messages.isEmpty());
    QVERIFY(m_notes.isEmpty());
    m_b->cancelAll();
    QCOMPARE(m_b->receiverStatus(), FileWorker::Cancelled);
    QCOMPARE(QFileInfo(m_paste + "/big.bin").size(), partial);
    QVERIFY(!QFileInfo::exists(m_paste + "/after.txt"));
}

void FileTransferTest::targetRemovedCancelsAll()
{
    pasteBigFile([this] { m_b->pauseReceive(); });
    QTRY_COMPARE(m_a->senderStatus(), FileWorker::Paused);
    QVERIFY(QFile::remove(m_paste + "/big.bin"));
    m_b->resumeReceive();
    QTRY_COMPARE(m_notes, QStringList{"big.bin may be removed"});
    QCOMPARE(m_b->receiverStatus(), FileWorker::Cancelled);
    QTRY_COMPARE(m_a->senderStatus(), FileWorker::Cancelled);
    QVERIFY(m_view.cancels >= 1);
    QVERIFY(!m_view.running);
    QVERIFY(m_view.messages.isEmpty());
    QTest::qWait(300);
    QVERIFY(!QFileInfo::exists(m_paste + "/big.bin"));
    QVERIFY(!QFileInfo::exists(m_paste + "/after.txt"));
}

void FileTransferTest::sourceModified()
{
    pasteBigFile([this] { m_b->pauseReceive(); });
    QTRY_COMPARE(m_a->senderStatus(), FileWorker::Paused);
    {
        QFile f(m_bigFile);
        QVERIFY(f.open(QIODevice::Append));
        f.write("more");
    }
    struct utimbuf later {time(nullptr) + 100, time(nullptr) + 100};
    QCOMPARE(utime(QFile::encodeName(m_bigFile).constData(), &later), 0);
    m_b->resumeReceive();
    QVERIFY(waitIdle(2));
    QCOMPARE(m_view.messages, QStringList{"big.bin may be modified"});
    QCOMPARE(sha256(m_paste + "/after.txt"), sha256(m_src + "/after.txt"));  // the rest goes on
    QVERIFY(m_view.written < m_view.total);
}

void FileTransferTest::pasteWhileBusy()
{
    writeFile(m_src + "/a.txt", "a");
    m_copied = {m_src + "/a.txt"};
    paste(m_paste);
    QVERIFY(waitIdle(1));
    m_endA->clearSent();
    int requests = 0;
    m_endA->onDataChannelMessage = [&](const QByteArray&) { ++requests; };
    m_b->onPaste(m_paste);  // still Working: the window has not closed yet
    m_b->pauseReceive();
    m_b->onPaste(m_paste);
    QTest::qWait(100);
    QCOMPARE(requests, 0);
    QCOMPARE(m_notes, (QStringList{"Transferring other files, please wait...",
                                   "Transferring other files, please wait..."}));
    m_b->onPaste(m_dir->filePath("src/a.txt"));  // not a folder: nothing at all
    QCOMPARE(m_notes.size(), 2);
    QVERIFY(m_log.contains("Paste path is not a directory:"));
    m_b->cancelReceive();
    m_b->onPaste(m_paste);
    QTRY_COMPARE(requests, 1);
}

// Both workers blocked by a pause (the sender in its send, the receiver before a write): the
// coordinators go at once, and nothing more is sent.
void FileTransferTest::shutdownWhilePaused()
{
    pasteBigFile([this] { m_b->pauseReceive(); });
    QTRY_COMPARE(m_a->senderStatus(), FileWorker::Paused);
    QTest::qWait(100);
    const int sent = m_endA->sentFileMessages().size();
    QElapsedTimer t;
    t.start();
    m_b->setProgressView(nullptr);
    delete m_b;
    m_b = nullptr;
    delete m_a;
    m_a = nullptr;
    QVERIFY2(t.elapsed() < 1000, qPrintable(QString::number(t.elapsed())));
    QTest::qWait(100);
    QCOMPARE(m_endA->sentFileMessages().size(), sent);
}

// A worker stuck inside the engine's send when its coordinator goes is left running, not
// destroyed; once the send returns it ends without sending again.
void FileTransferTest::shutdownWithSendStuck()
{
    writeFile(m_src + "/a.txt", "a");
    m_copied = {m_src + "/a.txt"};
    m_endA->setBlockWorkerSends(true);
    paste(m_paste);
    QTRY_COMPARE(m_endA->blockedSends(), 1);  // the file information
    QPointer<FileSender> sender = m_a->fileSender();
    delete m_a;
    m_a = nullptr;
    QVERIFY(sender);
    QVERIFY(sender->isRunning());
    QVERIFY(m_log.contains("File worker thread still running after stop"));
    m_endA->setBlockWorkerSends(false);
    QTRY_VERIFY(!sender->isRunning());
    QTest::qWait(100);
    QCOMPARE(m_endA->sentFileMessages().size(), 1);
    delete sender.data();
}

QTEST_GUILESS_MAIN(FileTransferTest)
#include "tst_filetransfer.moc"
