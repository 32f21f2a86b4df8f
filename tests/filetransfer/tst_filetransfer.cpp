// Two coordinators, each with its workers on their own threads, wired through an in-memory pair
// of channels: the receiving side pastes, the sending side answers with one job per entry.
#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <optional>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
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

// Partial files the receiver writes into before a file is whole.
QStringList partials(const QString& root)
{
    QStringList out;
    QDirIterator it(root, {".partial-*"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    return out;
}

// What a sender sends for one file of these bytes, handed to the receiving side's coordinator.
void sendWholeFile(FileTransfer* to, const QString& source, const QString& target, const QByteArray& bytes)
{
    QByteArray info = fileInfoMessage(source, target, double(bytes.size()), false);
    to->onMessage(info);
    QByteArray data = dataMessage(bytes);
    to->onMessage(data);
    QByteArray done = fileMessage(FileResult, FileMessageHead::kFromSender,
                                  [](QDataStream& out) { out << qint32(FileWorker::Finished); });
    to->onMessage(done);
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
    void slowFarLink_data();
    void slowFarLink();
    void lateAnswerNotTaken();
    void linkStall_data();
    void linkStall();
    void slowAnswersToTinyFile();
    void linkDownHolds();
    void resendsAreNoQueue_data();
    void resendsAreNoQueue();
    void growthPastAnotherQueue();
    void jitterIsNoQueue();
    void noQueueLeftStanding();
    void modifiedSenderRefused_data();
    void modifiedSenderRefused();
    void leftoverPartialsRemoved();
    void stalledPasteEnds();
    void emptyMessagesDoNotHoldTheEnd();
    void permissionsTravel_data();
    void permissionsTravel();

private:
    // What the copying side's clipboard does with a paste request: one job per copied entry.
    void answerPasteRequests(const QStringList& copied);
    qint64 totalOf(const QStringList& copied) const;
    void paste(const QString& folder);
    // Pastes a 20 MB file and a small one; runs the action when the first chunk is written.
    void pasteBigFile(const std::function<void()>& atFirstChunk);
    void copyOneFile(qint64 size, QString& peak);
    // The lowest pace the sender's log gave in the lines that start so ("File pace eased to" is
    // a slower pace too), at most ceiling.
    double lowestPace(double ceiling, const QStringList& prefixes = {QStringLiteral("File pace:"),
                                                                     QStringLiteral("File pace eased to")}) const;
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
    std::optional<PasteAnnouncement> m_announced;  // what a modified sender announces instead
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
    m_copied.clear();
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
    FileTransfer::setClipBoardAccess({{}, [this] {
        if (m_announced)
            return *m_announced;
        PasteAnnouncement announced{{}, 0, totalOf(m_copied)};
        for (const QString& top : std::as_const(m_copied)) {
            announced.names << QFileInfo(top).fileName();
            announced.items += int(preOrder(top).size());
        }
        return announced;
    }});
    m_announced.reset();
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
    QVERIFY(partials(m_paste).isEmpty());
    qint64 chunkBytes = 0;
    for (const QByteArray& m : m_endA->sentFileMessages()) {
        QDataStream in(m);
        if (FileMessageHead::read(in).subtype != FileData)
            continue;
        QByteArray chunk;
        in >> chunk;
        QVERIFY(chunk.size() <= 51200);
        chunkBytes += chunk.size();
    }
    QCOMPARE(chunkBytes, totalOf(m_copied));
    // Every chunk and outcome the receiver took was answered, so the sender could pace itself.
    const QList<QByteArray> sent = m_endA->sentFileMessages();
    QTRY_COMPARE(countSubtype(m_endB->sentFileMessages(), Heartbeat),
                 countSubtype(sent, FileData) + countSubtype(sent, FileResult));
    // Only the GUI thread reached the channels.
    QCOMPARE(m_endA->offThreadSends.load(), 0);
    QCOMPARE(m_endB->offThreadSends.load(), 0);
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
    const qint64 held = m_view.written;
    QTest::qWait(300);
    QCOMPARE(m_view.written, held);  // nothing written while paused
    QVERIFY(held < kBigSize);
    QVERIFY(!QFileInfo::exists(target));  // not under its name before it is whole
    QCOMPARE(partials(m_paste).size(), 1);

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
    // The cut file leaves nothing behind, and the copying side's user learns what did not go.
    QTRY_VERIFY(partials(m_paste).isEmpty());
    QVERIFY(!QFileInfo::exists(m_paste + "/big.bin"));
    QVERIFY(!QFileInfo::exists(m_paste + "/after.txt"));
    QTRY_COMPARE(m_notes.size(), 1);
    QVERIFY2(m_notes.first().startsWith("A: These files did not reach the partner: ")
                 && m_notes.first().contains("big.bin") && m_notes.first().contains("after.txt"),
             qPrintable(m_notes.first()));
    QVERIFY(m_view.messages.isEmpty());
    m_notes.clear();

    // A new paste after the stop starts afresh.
    m_copied = {m_src + "/after.txt"};
    paste(m_paste);
    QCOMPARE(m_b->receiverStatus(), FileWorker::Working);
    QVERIFY(waitIdle(1));
    QCOMPARE(sha256(m_paste + "/after.txt"), sha256(m_src + "/after.txt"));
}

void FileTransferTest::cancelFromSender()
{
    pasteBigFile([this] { m_a->interruptAll(); });  // the copying side's session ends
    QCOMPARE(m_a->senderStatus(), FileWorker::Cancelled);
    QTest::qWait(300);
    // The sender's outcome could not go out; the receiver waits for it.
    QCOMPARE(countSubtype(m_endA->sentFileMessages(), FileResult), 0);
    QCOMPARE(m_b->receiverStatus(), FileWorker::Working);
    QTRY_COMPARE(m_notes.size(), 1);
    QVERIFY2(m_notes.first().contains("big.bin") && m_notes.first().contains("after.txt"),
             qPrintable(m_notes.first()));
    // Then the receiving side's session ends too: nothing under a final name, the missing named.
    m_b->interruptAll();
    QCOMPARE(m_b->receiverStatus(), FileWorker::Cancelled);
    QTRY_VERIFY(partials(m_paste).isEmpty());
    QVERIFY(!QFileInfo::exists(m_paste + "/big.bin"));
    QVERIFY(!QFileInfo::exists(m_paste + "/after.txt"));
    // The file cut midway is named once the receiver has dropped it, beside the one never sent.
    const auto missingNamed = [this] {
        const QString last = m_view.messages.value(m_view.messages.size() - 1);
        return last.startsWith("These files did not arrive: ") && last.contains("big.bin") && last.contains("after.txt");
    };
    QTRY_VERIFY2(missingNamed(), qPrintable(m_view.messages.join(" | ")));
    QCOMPARE(m_view.messages.value(0), QString("The transfer was interrupted"));
    // Both workers rest once their session is over.
    QTRY_VERIFY(!m_a->fileSender()->isRunning() && !m_b->fileReceiver()->isRunning());
}

void FileTransferTest::targetRemovedCancelsAll()
{
    pasteBigFile([this] { m_b->pauseReceive(); });
    QTRY_COMPARE(m_a->senderStatus(), FileWorker::Paused);
    QCOMPARE(partials(m_paste).size(), 1);
    QVERIFY(QFile::remove(partials(m_paste).first()));
    m_b->resumeReceive();
    QTRY_VERIFY(m_notes.contains("big.bin may be removed"));
    QCOMPARE(m_notes.filter(QRegularExpression("^(?!A: )")), QStringList{"big.bin may be removed"});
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
    m_log.clear();
    m_b->setProgressView(nullptr);
    delete m_b;
    m_b = nullptr;
    delete m_a;
    m_a = nullptr;
    // A paused worker that was not woken would outlast its stop wait.
    QVERIFY2(!m_log.contains("did not stop") && !m_log.contains("still running after stop"),
             qPrintable(m_log.lines().join('\n')));
    QTest::qWait(100);
    QCOMPARE(m_endA->sentFileMessages().size(), sent);
}

// Five files, big ones each followed by a small one, then an empty file and an empty folder,
// over slow and far links: every one arrives identical, the paste completes, and the sender
// never has more on its way than its bound.
void FileTransferTest::slowFarLink_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<int>("oneWayMs");
    QTest::newRow("150 kB/s") << 150000.0 << 5;
    QTest::newRow("400 ms round trip, 500 kB/s") << 500000.0 << 200;
}

void FileTransferTest::slowFarLink()
{
    QFETCH(double, rate);
    QFETCH(int, oneWayMs);
    m_endA->setLink(rate, oneWayMs);
    m_endB->setLink(rate, oneWayMs);
    const QList<qint64> sizes{1200000, 60000, 900000, 30000, 300000};
    for (int i = 0; i < sizes.size(); ++i) {
        writeRandom(m_src + QString("/f%1.bin").arg(i), sizes[i]);
        m_copied << m_src + QString("/f%1.bin").arg(i);
    }
    writeFile(m_src + "/zz-empty", {});
    QDir().mkpath(m_src + "/zz-folder");
    m_copied << m_src + "/zz-empty" << m_src + "/zz-folder";
    paste(m_paste);
    QTRY_VERIFY_WITH_TIMEOUT(m_log.contains("Paste complete:"), 120000);
    for (const QString& copied : std::as_const(m_copied)) {
        const QString copy = m_paste + "/" + QFileInfo(copied).fileName();
        QVERIFY2(QFileInfo::exists(copy), qPrintable(copy));
        if (QFileInfo(copied).isFile())
            QCOMPARE(sha256(copy), sha256(copied));
    }
    QVERIFY(m_view.messages.isEmpty());
    QTRY_COMPARE(m_a->senderStatus(), FileWorker::Cancelled);
    const QString peak = m_log.lines().filter("File queue peak:").value(0);
    qInfo().noquote() << peak;
    const quint64 bytes = peak.section(' ', 3, 3).toULongLong();
    QVERIFY2(bytes > 0 && bytes <= FileSender::kMaxQueued, qPrintable(peak));
    QVERIFY(m_notes.isEmpty());
}

// A link that stops for a while mid-paste (a transport recovering from losses, a machine that
// did not run) does not take the sender's pace down with it, nor does a transport that comes back
// from a stop slowly; a link that stays slow is taken as it is.
void FileTransferTest::linkStall_data()
{
    QTest::addColumn<int>("stallMs");  // 0: the link stays slow
    QTest::addColumn<int>("gapMs");    // at most one message lands this often meanwhile
    QTest::addColumn<double>("backRate");  // for a few seconds after it (0: the link's own)
    QTest::newRow("20 s stall") << 20000 << 300 << 0.0;
    QTest::newRow("3 s stop, back at a third") << 3000 << 600000 << 160000.0;
    QTest::newRow("the link stays slow") << 0 << 0 << 0.0;
}

void FileTransferTest::linkStall()
{
    QFETCH(int, stallMs);
    QFETCH(int, gapMs);
    QFETCH(double, backRate);
    constexpr double kRate = 500000;
    constexpr double kSlowRate = 60000;
    m_endA->setLink(kRate, 200);
    m_endB->setLink(kRate, 200);
    const QString file = m_src + "/big.bin";
    writeRandom(file, 6LL * 1000 * 1000);
    m_copied = {file};
    bool slowed = false;
    m_view.onUpdate = [&](int) {
        if (!slowed && m_view.written >= 1500000) {
            slowed = true;
            if (stallMs > 0)
                m_endA->setTrickle(gapMs);
            else
                m_endA->setLink(kSlowRate, 200);
        }
    };
    paste(m_paste);
    QTRY_VERIFY_WITH_TIMEOUT(slowed, 60000);
    m_view.onUpdate = {};
    if (stallMs == 0) {
        // On a loaded machine the answers come late as well as slow, and the pace may go down
        // by either rule.
        QTRY_VERIFY_WITH_TIMEOUT(lowestPace(kRate) < kSlowRate, 90000);
        return;
    }
    QTest::qWait(stallMs);
    if (backRate > 0) {
        m_endA->resendAt(backRate);
        m_endA->setTrickle(0);
        QTest::qWait(6000);
        m_endA->resendAt(kRate);
    }
    m_endA->setTrickle(0);
    QTRY_VERIFY_WITH_TIMEOUT(m_log.contains("Paste complete:"), 120000);
    QCOMPARE(sha256(m_paste + "/big.bin"), sha256(file));
    QVERIFY2(lowestPace(kRate, {QStringLiteral("File pace:")}) >= kRate / 2,
             qPrintable(m_log.lines().filter("File pace").join('\n')));
}

// Copies one file of size random bytes and waits until it arrived identical and the sender is
// done; peak: the sender's line on the most it had on its way.
void FileTransferTest::copyOneFile(qint64 size, QString& peak)
{
    const QString file = m_src + "/big.bin";
    writeRandom(file, size);
    m_copied = {file};
    paste(m_paste);
    QTRY_VERIFY_WITH_TIMEOUT(m_log.contains("Paste complete:"), 120000);
    QCOMPARE(sha256(m_paste + "/big.bin"), sha256(file));
    QTRY_COMPARE(m_a->senderStatus(), FileWorker::Cancelled);
    peak = m_log.lines().filter("File queue peak:").value(0);
}

// On a lossy far link a resent packet holds every later answer back for a round trip: the
// answers come late and then in a burst. Where the transport sees no queue at the link that is no
// reason to slow down; a transport that says nothing leaves the answers' own verdict. Either way
// the copy arrives whole and the sender keeps within its bound.
void FileTransferTest::resendsAreNoQueue_data()
{
    QTest::addColumn<bool>("transportMeasures");
    QTest::newRow("the transport sees no queue") << true;
    QTest::newRow("no measure from the transport") << false;
}

void FileTransferTest::resendsAreNoQueue()
{
    QFETCH(bool, transportMeasures);
    constexpr double kRate = 500000;
    m_endA->setLink(kRate, 200);
    m_endB->setLink(kRate, 200);
    // Every eighth message of some 15 kB: about 1 % of its packets lost.
    m_endA->setResendEvery(8, 400);
    m_endA->reportsNoQueue = transportMeasures;
    QString peak;
    copyOneFile(4LL * 1000 * 1000, peak);
    if (QTest::currentTestFailed())
        return;
    const quint64 peakBytes = peak.section(' ', 3, 3).toULongLong();
    QVERIFY2(peakBytes > 0 && peakBytes <= FileSender::kMaxQueued, qPrintable(peak));
    if (!transportMeasures)
        return;
    QVERIFY2(lowestPace(kRate) >= kRate / 2, qPrintable(m_log.lines().filter("File pace").join('\n')));
}

double FileTransferTest::lowestPace(double ceiling, const QStringList& prefixes) const
{
    double lowest = ceiling;
    for (const QString& prefix : prefixes)
        for (const QString& line : m_log.lines().filter(prefix))
            lowest = std::min(lowest, line.section(prefix, 1).section(' ', 1, 1).toDouble());
    return lowest;
}

// On a path whose packets overtake each other, the round trips spread with no queue at the link:
// the pace does not follow the late answers down. (Taken for a queue, the answers up to 400 ms
// late, as ±100 ms each way spreads them, took the pace to 40-55 kB/s of this 1 MB/s link, and
// the copy had not arrived after 120 s; ±100 ms at 400 ms took a 2.5 MB/s link's to 40-60 kB/s.)
void FileTransferTest::jitterIsNoQueue()
{
    constexpr double kRate = 1000000;
    m_endA->setLink(kRate, 200);
    m_endB->setLink(kRate, 200);
    m_endA->setJitter(200);
    QString peak;
    copyOneFile(8LL * 1000 * 1000, peak);
    if (QTest::currentTestFailed())
        return;
    // The growth still ends at the first late answers, measured over a short span: 0.5-0.75 of
    // the link.
    QVERIFY2(lowestPace(kRate) >= kRate / 4, qPrintable(m_log.lines().filter("File pace").join('\n')));
}

// While the pace still grows, a round trip the transport sees long from the start (jitter,
// another flow's queue) is no queue of this flow's: the window still grows to the link's round
// trip.
void FileTransferTest::growthPastAnotherQueue()
{
    constexpr double kRate = 1000000;
    m_endA->setLink(kRate, 200);
    m_endB->setLink(kRate, 200);
    m_endA->reportsBacklog = true;
    m_endA->reportedExtraMs = 150;
    QString peak;
    copyOneFile(4LL * 1000 * 1000, peak);
    if (QTest::currentTestFailed())
        return;
    const quint64 peakBytes = peak.section(' ', 3, 3).toULongLong();
    // The link's round trip holds 400 kB; the first window, 66 kB.
    QVERIFY2(peakBytes >= 400000 && peakBytes <= FileSender::kMaxQueued, qPrintable(peak));
}

// Once the growing window meets the slowest link, the queue it builds there goes again: what
// waits behind it (a click) waits little more than on a quiet link.
void FileTransferTest::noQueueLeftStanding()
{
    constexpr double kRate = 1000000;
    m_endA->setLink(kRate, 20);
    m_endB->setLink(kRate, 20);
    m_endA->reportsBacklog = true;
    QString peak;
    copyOneFile(8LL * 1000 * 1000, peak);
    if (QTest::currentTestFailed())
        return;
    // The second half of the copy: the growth is long over.
    QList<int> waits = m_endA->backlogs().mid(m_endA->backlogs().size() / 2);
    QVERIFY(!waits.isEmpty());
    std::sort(waits.begin(), waits.end());
    const int median = waits[waits.size() / 2];
    const QString said = QString("a message waited %1 ms for the link (median), %2 ms (90th percentile); %3")
                             .arg(median).arg(waits[waits.size() * 9 / 10]).arg(peak);
    qInfo().noquote() << said;
    // The round trip is 40 ms, a chunk 20 ms of the link. A window held where the growth stopped
    // kept 36 ms standing (39 ms at the 90th percentile).
    QVERIFY2(median <= 20, qPrintable(said));
}

// An answer that comes after its file was given up on is not taken for the next file's.
void FileTransferTest::lateAnswerNotTaken()
{
    writeFile(m_src + "/one.txt", "one");
    writeFile(m_src + "/two.txt", "two");
    m_copied = {m_src + "/one.txt", m_src + "/two.txt"};
    m_endB->holdDelivery = true;  // the receiver's answers do not come
    paste(m_paste);
    QTRY_COMPARE(countSubtype(m_endB->sentFileMessages(), FileInfo), 1);
    QTRY_VERIFY_WITH_TIMEOUT(m_log.contains("Timeout waiting for peer response:"), 10000);
    QTRY_COMPARE(countSubtype(m_endA->sentFileMessages(), FileInfo), 2);
    // The first file's acceptance, late: the second file must wait for its own answer.
    QByteArray accept = fileMessage(FileInfo, FileMessageHead::kFromReceiver,
                                    [](QDataStream& out) { out << qint8(1); });
    m_a->onMessage(accept);
    QTest::qWait(300);
    QCOMPARE(countSubtype(m_endA->sentFileMessages(), FileData), 0);
    QVERIFY(m_log.contains("Dropping an answer for an announcement given up on:"));
    QByteArray refuse = fileMessage(FileInfo, FileMessageHead::kFromReceiver,
                                    [](QDataStream& out) { out << qint8(0); });
    m_a->onMessage(refuse);
    // The copying side's user is told of both (in one notice or two).
    QTRY_VERIFY(m_notes.join('\n').contains("two.txt"));
    QVERIFY(m_notes.join('\n').contains("one.txt"));
    for (const QString& note : std::as_const(m_notes))
        QVERIFY(note.startsWith("A: These files did not reach the partner: "));
    QCOMPARE(countSubtype(m_endA->sentFileMessages(), FileData), 0);
}

// The answers to a tiny first file come slowly (a receiver that did not run for a moment): so few
// bytes tell nothing of the link, and the next file goes at the link's pace, not theirs.
void FileTransferTest::slowAnswersToTinyFile()
{
    writeFile(m_src + "/a-empty", {});
    writeRandom(m_src + "/b.bin", 2LL * 1000 * 1000);
    m_copied = {m_src + "/a-empty", m_src + "/b.bin"};
    m_endB->setLink(200, 1);  // the empty file's chunk and outcome answered 60 ms apart
    paste(m_paste);
    QTRY_VERIFY(countSubtype(m_endB->sentFileMessages(), Heartbeat) >= 2);
    m_endB->setLink(0, 1);
    QTRY_VERIFY2_WITH_TIMEOUT(m_log.contains("Paste complete:"),
                              qPrintable(QString("%1 of %2 bytes written").arg(m_view.written).arg(m_view.total)),
                              60000);
    QCOMPARE(sha256(m_paste + "/b.bin"), sha256(m_src + "/b.bin"));
    QVERIFY(QFileInfo(m_paste + "/a-empty").isFile());
    QVERIFY(m_notes.isEmpty());
}

// A connection down for a moment holds the transfer; it goes on when the connection is back.
void FileTransferTest::linkDownHolds()
{
    pasteBigFile([this] {
        m_a->setLinkUp(false);
        m_b->setLinkUp(false);
    });
    QTest::qWait(500);
    const int sent = m_endA->sentFileMessages().size();
    QTest::qWait(1000);
    QCOMPARE(m_endA->sentFileMessages().size(), sent);
    m_a->setLinkUp(true);
    m_b->setLinkUp(true);
    QVERIFY(waitIdle(2));
    QCOMPARE(sha256(m_paste + "/big.bin"), sha256(m_bigFile));
    QCOMPARE(sha256(m_paste + "/after.txt"), sha256(m_src + "/after.txt"));
    QVERIFY(m_notes.isEmpty());
}

// A modified sender: names outside the items it announced, more items or bytes than it announced,
// bytes past a file's size, names that show as others. Refused with a log line, nothing written
// outside, the paste named as failed with what did not arrive, and nothing written after it.
void FileTransferTest::modifiedSenderRefused_data()
{
    QTest::addColumn<QString>("announced");     // "NAME,NAME|ITEMS|TOTAL" (ITEMS -1: not said)
    QTest::addColumn<QStringList>("existing");  // "d NAME" folder, "f NAME" file, made before
    QTest::addColumn<QStringList>("script");    // "d NAME" folder, "f NAME SIZE BYTES" file
    QTest::addColumn<QStringList>("expected");  // what exists in the paste folder afterwards
    QTest::addColumn<QString>("missing");
    const QString bad = QString(QChar(QChar::ReplacementCharacter));
    QTest::newRow("deep name with no item announced")
        << "|-1|3" << QStringList{} << QStringList{"f .config/autostart/x.desktop 3 3"} << QStringList{} << "x.desktop (refused: not among the copied files)";
    QTest::newRow("deep name beside an announced folder")
        << "photos|2|3" << QStringList{} << QStringList{"d photos", "f .ssh/authorized_keys 3 3"}
        << QStringList{"photos"} << "authorized_keys (refused: not among the copied files)";
    QTest::newRow("under an announced file")
        << "a.txt|2|2" << QStringList{} << QStringList{"f a.txt 1 1", "f a.txt/b 1 1"} << QStringList{"a.txt"} << "b (refused: not among the copied files)";
    QTest::newRow("bytes past the size")
        << "big.txt,next.txt|2|7" << QStringList{} << QStringList{"f big.txt 5 9", "f next.txt 2 2"}
        << QStringList{"next.txt"} << "big.txt (refused: larger than announced)";
    QTest::newRow("inside an announced folder")
        << "tree|2|2" << QStringList{} << QStringList{"d tree", "f tree/sub/x.txt 2 2"}
        << QStringList{"tree", "tree/sub", "tree/sub/x.txt"} << "";
    // The announced folder arrives beside the one already there, never into it.
    QTest::newRow("folder named as one already there")
        << ".ssh|4|5" << QStringList{"d .ssh", "f .ssh/known_hosts"}
        << QStringList{"d .ssh", "d .ssh/keys", "f .ssh/keys/authorized_keys 3 3", "f .ssh/config 2 2"}
        << QStringList{".ssh", ".ssh/known_hosts", "_1.ssh", "_1.ssh/config", "_1.ssh/keys",
                       "_1.ssh/keys/authorized_keys"}
        << "";
    QTest::newRow("another name than announced")
        << "announced.txt|1|3" << QStringList{} << QStringList{"f .xsessionrc 3 3"} << QStringList{}
        << ".xsessionrc (refused: not among the copied files), announced.txt (not sent by the partner)";
            // Folders and empty files bring no bytes: only the count bounds them.
    QTest::newRow("no item count")
        << "tree|-1|0" << QStringList{} << QStringList{"d tree", "d tree/a", "f tree/e 0 0"} << QStringList{}
        << "tree (refused: not among the copied files), a (refused: not among the copied files), e (refused: not among the copied files)";
    QTest::newRow("a folder past a spent count")
        << "tree|2|2" << QStringList{} << QStringList{"d tree", "f tree/a 2 2", "d tree/more"}
        << QStringList{"tree", "tree/a"} << "more (refused: not among the copied files)";
    QTest::newRow("more items than announced")
        << "tree|2|4" << QStringList{} << QStringList{"d tree", "f tree/a 2 2", "f tree/b 2 2"}
        << QStringList{"tree", "tree/a"} << "b (refused: not among the copied files)";
    QTest::newRow("more bytes than announced")
        << "tree|3|3" << QStringList{} << QStringList{"d tree", "f tree/a 2 2", "f tree/b 2 2"}
        << QStringList{"tree", "tree/a"} << "b (refused: larger than announced)";
    QTest::newRow("a total of 0")
        << "e,a.txt|2|0" << QStringList{} << QStringList{"f e 0 0", "f a.txt 3 3"} << QStringList{"e"} << "a.txt (refused: larger than announced)";
    QTest::newRow("nothing announced")
        << "|0|0" << QStringList{} << QStringList{"f a.txt 3 3"} << QStringList{} << "a.txt (refused: not among the copied files)";
    QTest::newRow("names that show as others")
        << "tree|5|4" << QStringList{}
        << QStringList{"d tree", "f tree/new\nline 1 1", "f tree/esc\x1b[31mred 1 1",
                       QString("f tree/photo") + QChar(0x202E) + "gnp.desktop 1 1", "f tree/ok 1 1"}
        << QStringList{"tree", "tree/ok"}
        << "new" + bad + "line (refused: its name has control or direction characters), esc" + bad + "[31mred (refused: its name has control or direction characters), photo" + bad + "gnp.desktop (refused: its name has control or direction characters)";
}

void FileTransferTest::modifiedSenderRefused()
{
    QFETCH(QString, announced);
    QFETCH(QStringList, existing);
    QFETCH(QStringList, script);
    QFETCH(QStringList, expected);
    QFETCH(QString, missing);
    for (const QString& line : existing) {
        if (line.startsWith("d "))
            QVERIFY(QDir().mkpath(m_paste + "/" + line.mid(2)));
        else
            writeFile(m_paste + "/" + line.mid(2), "there before");
    }
    const QStringList parts = announced.split('|');
    m_announced = PasteAnnouncement{parts[0].split(',', Qt::SkipEmptyParts), parts[1].toInt(), parts[2].toLongLong()};
    m_copied = {};
    paste(m_paste);
    const auto sendFile = [this](const QString& name, double size, const QByteArray& bytes) {
        QByteArray info = fileInfoMessage("/elsewhere/" + name, m_paste + "/" + name, size, false);
        m_b->onMessage(info);
        QByteArray data = dataMessage(bytes);
        m_b->onMessage(data);
        QByteArray done = fileMessage(FileResult, FileMessageHead::kFromSender,
                                      [](QDataStream& out) { out << qint32(FileWorker::Finished); });
        m_b->onMessage(done);
    };
    for (const QString& line : script) {
        const QStringList f = line.split(' ');
        if (f[0] == "d") {
            QByteArray info = fileInfoMessage("/elsewhere/" + f[1], m_paste + "/" + f[1], 0, true);
            m_b->onMessage(info);
        } else {
            sendFile(f[1], f[2].toDouble(), QByteArray(f[3].toInt(), 'x'));
        }
    }
    QTRY_COMPARE(m_b->fileReceiver()->queuedJobs(), 0);
    QTest::qWait(200);
    m_b->finishPaste();
    const auto found = [this] {
        QStringList out;
        QDirIterator it(m_paste, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            out << it.next().mid(m_paste.size() + 1);
        out.sort();
        return out;
    };
    QCOMPARE(found(), expected);
    for (const QString& line : existing) {
        QFile before(m_paste + "/" + line.mid(2));
        if (line.startsWith("f ")) {
            QVERIFY(before.open(QIODevice::ReadOnly));
            QCOMPARE(before.readAll(), QByteArray("there before"));
        }
    }
    if (missing.isEmpty()) {
        QVERIFY(m_view.messages.isEmpty());
    } else {
        QCOMPARE(m_view.messages, QStringList{"These files did not arrive: " + missing});
        QVERIFY(m_log.contains("refusing") || m_log.contains("Refusing"));
    }
    // Once the paste is over, nothing more is written.
    sendFile("late.txt", 4, "late");
    QTest::qWait(200);
    QCOMPARE(found(), expected);
}

// A receiver killed mid-paste leaves its partial file; the next paste into that folder removes it
// at any depth, and nothing else: not a file or folder of the user's that only looks like one
// (an older receiver's naming counts only with the mode it made them with), not a link, not one
// a running receiver holds.
void FileTransferTest::leftoverPartialsRemoved()
{
    const QString current = QStringLiteral(".partial-Zq81Lm.velmo-part");
    const QStringList leftovers{".partial-Ab3xQ9", ".partial-000000", current};
    const QStringList nestedLeftovers{"tree/" + current, "tree/sub/.partial-Ab3xQ9", "tree/sub/deeper/" + current};
    const QStringList kept{".partial-abc", "partial-Ab3xQ9", ".partial-Ab3xQ9.txt", ".partial-Linked", ".partial-Hard01",
                           ".partial-Held01", ".partial-MyFile", ".partial-Held02.velmo-part", ".partial-Ab3xQ9.velmo",
                           "sub", "notes.txt", "tree"};
    for (const QString& name : leftovers + nestedLeftovers) {
        writeFile(m_paste + "/" + name, "cut short");
        QVERIFY(QFile::setPermissions(m_paste + "/" + name, QFile::ReadOwner | QFile::WriteOwner));
    }
    for (const char* name : {".partial-abc", "partial-Ab3xQ9", ".partial-Ab3xQ9.txt", ".partial-Held01", "notes.txt",
                             ".partial-MyFile", ".partial-Held02.velmo-part", ".partial-Ab3xQ9.velmo",
                             "tree/sub/.partial-MyFile"})
        writeFile(m_paste + "/" + QString::fromLatin1(name), "the user's");
    QVERIFY(QFile::link(m_paste + "/notes.txt", m_paste + "/.partial-Linked"));
    QVERIFY(QFile::link(m_paste + "/notes.txt", m_paste + "/tree/" + ".partial-Link01.velmo-part"));
    writeFile(m_paste + "/sub/.partial-Hard01", "the user's");
    QCOMPARE(::link(QFile::encodeName(m_paste + "/sub/.partial-Hard01").constData(),
                    QFile::encodeName(m_paste + "/.partial-Hard01").constData()), 0);
    QDir().mkpath(m_paste + "/.partial-Dir001");
    QFile held(m_paste + "/.partial-Held01");
    QVERIFY(held.open(QIODevice::ReadOnly));
    QCOMPARE(::flock(held.handle(), LOCK_EX | LOCK_NB), 0);
    QFile heldCurrent(m_paste + "/.partial-Held02.velmo-part");
    QVERIFY(heldCurrent.open(QIODevice::ReadOnly));
    QCOMPARE(::flock(heldCurrent.handle(), LOCK_EX | LOCK_NB), 0);

    m_copied = {};
    paste(m_paste);
    QStringList left = QDir(m_paste).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    QStringList want = kept + QStringList{".partial-Dir001"};
    left.sort();
    want.sort();
    QCOMPARE(left, want);
    for (const QString& name : nestedLeftovers)
        QVERIFY2(!QFileInfo::exists(m_paste + "/" + name), qPrintable(name));
    QVERIFY(QFileInfo::exists(m_paste + "/tree/sub/.partial-MyFile"));
    QVERIFY(QFileInfo(m_paste + "/tree/" + ".partial-Link01.velmo-part").isSymLink());
    QFile notes(m_paste + "/notes.txt");
    QVERIFY(notes.open(QIODevice::ReadOnly));
    QCOMPARE(notes.readAll(), QByteArray("the user's"));
}

// A partner that stops sending midway: the paste ends after its quiet time, told as interrupted
// with the file cut short and the announced one that never came, and nothing of them stays.
void FileTransferTest::stalledPasteEnds()
{
    m_announced = PasteAnnouncement{{"a.txt", "b.txt"}, 2, 20};
    paste(m_paste);
    QByteArray info = fileInfoMessage("/elsewhere/a.txt", m_paste + "/a.txt", 10, false);
    m_b->onMessage(info);
    QByteArray data = dataMessage("12345");
    m_b->onMessage(data);
    QTRY_COMPARE(partials(m_paste).size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(m_log.contains("Paste stalled"), FileTransfer::kPasteStalledMs + 10000);
    QTRY_COMPARE(m_view.messages.last(), QString("These files did not arrive: b.txt (not sent by the partner), "
                                                 "a.txt (cut off when the transfer ended)"));
    QCOMPARE(m_view.messages.first(), QString("The transfer was interrupted"));
    QTRY_VERIFY(partials(m_paste).isEmpty());
    QVERIFY(QDir(m_paste).isEmpty());
    QVERIFY(!m_log.contains("Paste complete"));
}

// Once the announced bytes are written, what the partner sends that brings nothing (its checks,
// data for no accepted file) does not hold the paste's end back.
void FileTransferTest::emptyMessagesDoNotHoldTheEnd()
{
    m_announced = PasteAnnouncement{{"a.txt", "b.txt"}, 2, 3};
    paste(m_paste);
    sendWholeFile(m_b, "/elsewhere/a.txt", m_paste + "/a.txt", "abc");
    QTimer keepBusy;
    connect(&keepBusy, &QTimer::timeout, this, [this] {
        QByteArray heartbeat = fileMessage(Heartbeat, FileMessageHead::kFromSender);
        m_b->onMessage(heartbeat);
        QByteArray stray = dataMessage("x");
        m_b->onMessage(stray);
    });
    keepBusy.start(100);
    QTRY_VERIFY_WITH_TIMEOUT(m_log.contains("Paste failed:"), 60000);
    QVERIFY(m_log.contains("File data without an accepted file"));
    QCOMPARE(m_view.messages, QStringList{"These files did not arrive: b.txt (not sent by the partner)"});
    QFile arrived(m_paste + "/a.txt");
    QVERIFY(arrived.open(QIODevice::ReadOnly));
    QCOMPARE(arrived.readAll(), QByteArray("abc"));
}

// A pasted file or folder keeps its source's permission bits as far as the umask allows: never
// set-uid, set-gid or sticky, never a write bit the source lacked. A folder keeps its owner's
// bits so the paste can fill it; a sender that does not send the bits gives a private file.
void FileTransferTest::permissionsTravel_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("mask");
    QTest::addColumn<bool>("isDir");
    QTest::addColumn<bool>("olderSender");
    QTest::addColumn<int>("expected");
    QTest::newRow("0644 file") << 0644 << 022 << false << false << 0644;
    QTest::newRow("0755 file") << 0755 << 022 << false << false << 0755;
    QTest::newRow("0600 file") << 0600 << 022 << false << false << 0600;
    QTest::newRow("set-uid 4755 file") << 04755 << 022 << false << false << 0755;
    QTest::newRow("0666 file, umask 022") << 0666 << 022 << false << false << 0644;
    QTest::newRow("0666 file, umask 002") << 0666 << 002 << false << false << 0664;
    QTest::newRow("0664 file, umask 077") << 0664 << 077 << false << false << 0600;
    QTest::newRow("0444 file") << 0444 << 022 << false << false << 0444;
    QTest::newRow("0750 folder") << 0750 << 022 << true << false << 0750;
    QTest::newRow("set-gid 2775 folder") << 02775 << 022 << true << false << 0755;
    QTest::newRow("sticky 1777 folder") << 01777 << 022 << true << false << 0755;
    QTest::newRow("read-only 0555 folder") << 0555 << 022 << true << false << 0755;
    QTest::newRow("older sender, file") << 0644 << 022 << false << true << 0600;
}

void FileTransferTest::permissionsTravel()
{
    QFETCH(int, source);
    QFETCH(int, mask);
    QFETCH(bool, isDir);
    QFETCH(bool, olderSender);
    QFETCH(int, expected);
    const mode_t before = ::umask(mode_t(mask));
    const auto restore = qScopeGuard([before] { ::umask(before); });
    const QString item = m_src + (isDir ? "/folder" : "/file.txt");
    const QString inside = item + "/in.txt";
    if (isDir) {
        writeFile(inside, "inside");
        QCOMPARE(::chmod(QFile::encodeName(inside).constData(), 0640), 0);
    } else {
        writeFile(item, "content");
    }
    QCOMPARE(::chmod(QFile::encodeName(item).constData(), mode_t(source)), 0);
    const QString copy = m_paste + "/" + QFileInfo(item).fileName();
    if (olderSender) {
        m_announced = PasteAnnouncement{{"file.txt"}, 1, 7};
        paste(m_paste);
        sendWholeFile(m_b, item, copy, "content");  // its file information without the bits
    } else {
        m_copied = {item};
        paste(m_paste);
    }
    QTRY_VERIFY_WITH_TIMEOUT(m_log.contains("Paste complete:"), 60000);
    struct stat st {};
    QCOMPARE(::lstat(QFile::encodeName(copy).constData(), &st), 0);
    QCOMPARE(S_ISDIR(st.st_mode), isDir);
    QCOMPARE(QString::number(st.st_mode & 07777, 8), QString::number(expected, 8));
    if (isDir) {
        QCOMPARE(::lstat(QFile::encodeName(copy + "/in.txt").constData(), &st), 0);
        QCOMPARE(QString::number(st.st_mode & 07777, 8), QString::number(0640 & ~mask, 8));
        QCOMPARE(::chmod(QFile::encodeName(item).constData(), 0755), 0);  // so the folder can go
    }
    QVERIFY(m_view.messages.isEmpty());
}

QTEST_GUILESS_MAIN(FileTransferTest)
#include "tst_filetransfer.moc"
