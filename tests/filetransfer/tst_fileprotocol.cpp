// The file channel's byte format and the coordinator's routing, checked against fixed bytes.
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cmath>
#include <sys/stat.h>
#include <limits>

#include "businessService/filechannellink.h"
#include "businessService/filereceiver.h"
#include "businessService/filesender.h"
#include "businessService/filetransfer.h"
#include "memorychannel.h"
#include "testsupport.h"

namespace {
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

QByteArray answer(bool yes)
{
    return fileMessage(FileInfo, 1, [&](QDataStream& out) { out << qint8(yes ? 1 : 0); });
}

// A sending thread that a busy machine holds up right after each send, so the receiver's answer
// comes before it goes on.
class HeldUpSender : public FileSender {
public:
    using FileSender::FileSender;
    bool trySend(const QByteArray& bytes, TransferMode mode) override
    {
        const bool sent = FileSender::trySend(bytes, mode);
        QThread::msleep(30);
        return sent;
    }
};
}  // namespace

class FileProtocolTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        m_log.install();
        // What the partner's copy announced for every paste here: the names the cases use.
        FileTransfer::setClipBoardAccess({{}, [] {
            return PasteAnnouncement{{"doc.txt", "done.txt", "gone.txt", "a", "x", "sub"}, 1000000, qint64(1) << 40};
        }});
    }
    void cleanupTestCase() { FileTransfer::setClipBoardAccess({}); }
    void goldenMessages();
    void senderStreamsChunks();
    void routing_data();
    void routing();
    void gatedSend();
    void senderAnswerWait();
    void senderBackPressure();
    void answersOvertakingTheSender();
    void receiverOutcomes();
    void traversalRefused_data();
    void traversalRefused();
    void badSizesRefused_data();
    void badSizesRefused();
    void longPathsGetShortNames();

private:
    LogCapture& m_log = LogCapture::instance();
};

void FileProtocolTest::goldenMessages()
{
    FileTransfer ft;
    MemoryChannelEnd end;
    ft.setObserver(&end);
    FileSender* sender = ft.fileSender();
    FileReceiver* receiver = ft.fileReceiver();

    struct Case {
        const char* name;
        std::function<void()> produce;
        QByteArray expected;
    };
    const QString clef = QString::fromUcs4(U"/\U0001D11E");  // outside the BMP: a surrogate pair
    // A source that exists sends its permission bits (all of them: the receiver decides) last,
    // where an older receiver stops reading.
    QTemporaryDir dir;
    const QString setUid = dir.filePath("s");
    QVERIFY(QFile(setUid).open(QIODevice::WriteOnly));
    QCOMPARE(::chmod(QFile::encodeName(setUid).constData(), 04640), 0);
    const QList<Case> cases = {
        {"file info with the source's permission bits",
         [&] {
             sender->sendFileInfo(QJsonObject{{"copyfilepath", setUid}, {"pastefilepath", "/p"},
                                              {"copyfilesize", 5}, {"isdir", false}});
         },
         fileInfoMessage(setUid, "/p", 5, false) + hex("000009A0")},
        {"file info, non-BMP path",
         [&] {
             sender->sendFileInfo(QJsonObject{{"copyfilepath", clef},
                                              {"pastefilepath", "/p"},
                                              {"copyfilesize", 5},
                                              {"isdir", false}});
         },
         hex("00000002 00000002 00000000 00000006 002F D834 DD1E 00000004 002F 0070"
             " 4014000000000000 00")},
        {"file info, directory, missing target is a null string",
         [&] {
             sender->sendFileInfo(QJsonObject{{"copyfilepath", "/d"}, {"isdir", true}});
         },
         hex("00000002 00000002 00000000 00000004 002F 0064 FFFFFFFF 0000000000000000 01")},
        {"result", [&] { sender->sendResult(FileWorker::Finished); },
         hex("00000002 00000004 00000000 00000004")},
        {"sender heartbeat", [&] { sender->sendHeartbeat(); },
         hex("00000002 00000005 00000000")},
        {"accepting answer", [&] { receiver->sendCanReceive(true); },
         hex("00000002 00000002 00000001 01")},
        {"refusing answer", [&] { receiver->sendCanReceive(false); },
         hex("00000002 00000002 00000001 00")},
        {"receiver heartbeat", [&] { receiver->sendHeartbeat(); },
         hex("00000002 00000005 00000001")},
        {"pause or continue", [&] { ft.notifyPeerSender(PauseContinue); },
         hex("00000002 00000006 00000001")},
        {"cancel", [&] { ft.notifyPeerSender(CancelTransfer); },
         hex("00000002 00000007 00000001")},
    };
    for (const Case& c : cases) {
        end.clearSent();
        c.produce();
        const QList<QByteArray> sent = end.sentFileMessages();
        QVERIFY2(sent.size() == 1, c.name);
        QVERIFY2(sent.first() == c.expected,
                 qPrintable(QString("%1: %2").arg(c.name, QString(sent.first().toHex(' ')))));
    }
}

// The sender's part of the conversation with a scripted peer that takes each message and says
// so: chunk sizes (any up to 51200; the first ones before the link is known are kFirstChunk),
// the empty file's null chunk and the closing result.
void FileProtocolTest::senderStreamsChunks()
{
    QTemporaryDir dir;
    struct Case {
        QString name;
        QByteArray content;
    };
    const QList<Case> cases = {
        {"empty", {}},
        {"abc", "abc"},
        {"two-exact", QByteArray(102400, 'x')},
        {"three", QByteArray(102401, 'y')},
    };
    const QByteArray outcome = hex("00000002 00000004 00000000 00000004");
    FileTransfer ft;
    MemoryChannelEnd end;
    end.holdDelivery = true;
    ft.setObserver(&end);
    for (const Case& c : cases) {
        const QString path = dir.filePath(c.name);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(c.content);
        f.close();
        end.clearSent();
        ft.sendFile(QJsonObject{{"copyfilepath", path},
                                {"pastefilepath", "/x/" + c.name},
                                {"copyfilesize", double(c.content.size())},
                                {"isdir", false}});
        QTRY_COMPARE(end.sentFileMessages().size(), 1);
        QByteArray yes = answer(true);
        ft.onMessage(yes);
        int answered = 0;
        QList<QByteArray> sent;
        QElapsedTimer waited;
        waited.start();
        while ((sent.isEmpty() || sent.last() != outcome) && waited.elapsed() < 20000) {
            QTest::qWait(5);
            sent = end.sentFileMessages();
            for (; answered < sent.size() - 1; ++answered) {
                QByteArray taken = fileMessage(Heartbeat, 1);
                ft.onMessage(taken);
            }
        }
        QCOMPARE(sent.last(), outcome);
        qint64 total = 0;
        for (int i = 1; i < sent.size() - 1; ++i) {
            const QByteArray& m = sent.at(i);
            QCOMPARE(m.left(12), hex("00000002 00000003 00000000"));
            QDataStream in(m.mid(12));
            quint32 count = 0;
            in >> count;
            const qint64 size = qint32(count);
            if (c.content.isEmpty()) {
                QCOMPARE(size, -1);  // a null array
                QCOMPARE(sent.size(), 3);
            } else {
                QVERIFY2(size > 0 && size <= 51200, qPrintable(QString::number(size)));
                if (i == 1)
                    QCOMPARE(size, qMin<qint64>(c.content.size(), FileSender::kFirstChunk));
            }
            QCOMPARE(m.size(), 16 + qMax<qint64>(0, size));
            total += qMax<qint64>(0, size);
        }
        QCOMPARE(total, qint64(c.content.size()));
    }
}

void FileProtocolTest::routing_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("warning");
    QTest::newRow("only the type reaches the receiver") << hex("00000002")
                                                        << "Unknown file transfer subtype: 0";
    QTest::newRow("subtype -1") << hex("00000002 FFFFFFFF 00000000") << "Invalid message format";
    QTest::newRow("type 3") << hex("00000003 00000002 00000000") << "Invalid message format";
    QTest::newRow("peer role 2") << hex("00000002 00000005 00000002") << "Unknown peer type: 2";
    QTest::newRow("sender: unknown subtype") << hex("00000002 00000009 00000001")
                                             << "Unknown message subtype: 9";
}

void FileProtocolTest::routing()
{
    QFETCH(QByteArray, message);
    QFETCH(QString, warning);
    FileTransfer ft;
    MemoryChannelEnd end;
    ft.setObserver(&end);
    QTemporaryDir paste;
    ft.onPaste(paste.path());  // the receiver hears its peer only for a paste it asked for
    m_log.clear();
    ft.onMessage(message);
    QTRY_VERIFY2(m_log.contains(warning), qPrintable(m_log.lines().join('\n')));
    QVERIFY(end.sentFileMessages().isEmpty());

    // The receiver checks the role again when it is handed a message directly.
    m_log.clear();
    ft.fileReceiver()->onMessage(answer(true));
    QVERIFY(m_log.contains("Invalid file transfer message type: 2 subtype: 2 peer: 1"));
    QCOMPARE(ft.fileReceiver()->queuedJobs(), 0);
}

void FileProtocolTest::gatedSend()
{
    auto link = std::make_shared<FileChannelLink>();
    MemoryChannelEnd end;
    end.holdDelivery = true;
    link->setContext(&end);
    link->setObserver(&end);
    FileSender worker(link);
    QVERIFY(worker.trySend("stopped", TransferMode::FileChannel));
    QTRY_COMPARE(end.sentFileMessages().size(), 1);

    worker.setStatus(FileWorker::Paused);
    std::atomic<int> outcome{-1};
    QThread* t = QThread::create([&] { outcome = worker.trySend("paused", TransferMode::FileChannel); });
    t->start();
    QTest::qWait(100);
    QCOMPARE(outcome.load(), -1);  // still blocked
    worker.setStatus(FileWorker::Working);
    QVERIFY(t->wait(2000));
    QCOMPARE(outcome.load(), 1);
    QTRY_COMPARE(end.sentFileMessages().size(), 2);

    worker.setStatus(FileWorker::Paused);
    outcome = -1;
    QThread* t2 = QThread::create([&] { outcome = worker.trySend("cancel", TransferMode::FileChannel); });
    t2->start();
    QTest::qWait(50);
    worker.setStatus(FileWorker::Cancelled);
    QVERIFY(t2->wait(2000));
    QCOMPARE(outcome.load(), 0);
    QVERIFY(!worker.trySend("cancelled", TransferMode::FileChannel));
    QCOMPARE(end.sentFileMessages().size(), 2);
    delete t;
    delete t2;
}

// Pause and continue during the answer wait do not end it; the answer still starts the file. A
// cancel ends the wait at once.
void FileProtocolTest::senderAnswerWait()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("f");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("hello");
    f.close();
    const QJsonObject job{{"copyfilepath", path}, {"pastefilepath", "/x/f"}, {"copyfilesize", 5}};
    FileTransfer ft;
    MemoryChannelEnd end;
    end.holdDelivery = true;
    ft.setObserver(&end);

    ft.sendFile(QJsonObject(job));
    QTRY_COMPARE(end.sentFileMessages().size(), 1);
    QByteArray toggle = fileMessage(PauseContinue, 1);
    ft.onMessage(toggle);
    QCOMPARE(ft.senderStatus(), FileWorker::Paused);
    ft.onMessage(toggle);
    QCOMPARE(ft.senderStatus(), FileWorker::Working);
    QTest::qWait(100);
    QByteArray yes = answer(true);
    ft.onMessage(yes);
    QTRY_COMPARE(end.sentFileMessages().size(), 3);  // info, one chunk, result

    end.clearSent();
    ft.sendFile(QJsonObject(job));
    QTRY_COMPARE(end.sentFileMessages().size(), 1);
    QElapsedTimer timer;
    timer.start();
    QByteArray cancel = fileMessage(CancelTransfer, 1);
    ft.onMessage(cancel);
    QCOMPARE(ft.senderStatus(), FileWorker::Cancelled);
    QTRY_VERIFY(m_log.contains("Received cancel request"));
    QTest::qWait(200);
    ft.onMessage(yes);  // too late: the file was skipped
    QTest::qWait(200);
    QCOMPARE(end.sentFileMessages().size(), 1);
    QVERIFY(timer.elapsed() < FileSender::kAnswerWaitMs);
}

// The sender keeps no more than its window of bytes the receiver has not taken: it waits for
// the receiver's word however long that takes, and goes on as soon as it comes.
void FileProtocolTest::senderBackPressure()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("f");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(40 * 51200, 'b'));
    f.close();
    FileTransfer ft;
    MemoryChannelEnd end;
    end.holdDelivery = true;
    ft.setObserver(&end);
    ft.sendFile(QJsonObject{{"copyfilepath", path}, {"pastefilepath", "/x/f"}, {"copyfilesize", 40 * 51200}});
    QTRY_COMPARE(end.sentFileMessages().size(), 1);
    QByteArray yes = answer(true);
    ft.onMessage(yes);
    QTRY_VERIFY(end.sentFileMessages().size() > 1);
    QTest::qWait(1500);  // longer than any give-up would be
    auto unanswered = [&] {
        qint64 bytes = 0;
        for (const QByteArray& m : end.sentFileMessages().mid(1))
            bytes += m.size();
        return bytes;
    };
    const int before = end.sentFileMessages().size();
    QVERIFY2(unanswered() <= qint64(FileSender::kFirstWindow), qPrintable(QString::number(unanswered())));
    QVERIFY(before < 41);
    QByteArray taken = fileMessage(Heartbeat, 1);
    ft.onMessage(taken);
    QTRY_VERIFY(end.sentFileMessages().size() > before);
    QTest::qWait(200);
    QVERIFY(ft.fileSender()->peakUnanswered() <= FileSender::kMaxQueued);
}

// Answers that reach the GUI thread before the sending thread has gone on still count: every
// chunk and the outcome answered at once, the file is delivered and nothing is reported missing.
void FileProtocolTest::answersOvertakingTheSender()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("f");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(3 * FileSender::kFirstChunk, 'c'));
    f.close();
    QObject gui;
    MemoryChannelEnd end;
    end.holdDelivery = true;
    auto link = std::make_shared<FileChannelLink>();
    link->setContext(&gui);
    link->setObserver(&end);
    HeldUpSender sender(link);
    QStringList delivered, missing;
    connect(&sender, &FileSender::delivered, &gui, [&](const QString& p) { delivered << p; });
    connect(&sender, &FileSender::notDelivered, &gui, [&](const QString& p) { missing << p; },
            Qt::DirectConnection);
    sender.setStatus(FileWorker::Working);
    sender.addJob(QVariant(QJsonObject{{"copyfilepath", path}, {"pastefilepath", "/x/f"},
                                       {"copyfilesize", 3 * FileSender::kFirstChunk}}));
    QTRY_COMPARE(end.sentFileMessages().size(), 1);
    sender.onMessage(answer(true));
    const QByteArray outcome = hex("00000002 00000004 00000000 00000004");
    int answered = 1;
    QElapsedTimer waited;
    waited.start();
    QList<QByteArray> sent;
    while ((sent.isEmpty() || sent.last() != outcome) && waited.elapsed() < 20000) {
        QTest::qWait(1);
        sent = end.sentFileMessages();
        for (; answered < sent.size(); ++answered)
            sender.onMessage(fileMessage(Heartbeat, 1));
    }
    QCOMPARE(sent.last(), outcome);
    QTRY_COMPARE(delivered, QStringList{path});
    sender.setStatus(FileWorker::Cancelled);
    QCoreApplication::processEvents();
    QCOMPARE(missing, QStringList{});
}

// What the receiver reports for the sender's outcomes, and that chunks after an outcome never
// touch the finished file.
void FileProtocolTest::receiverOutcomes()
{
    QTemporaryDir paste;
    FileTransfer ft;
    MemoryChannelEnd end;
    ft.setObserver(&end);
    FileReceiver* receiver = ft.fileReceiver();
    QList<QVariantList> results;
    connect(receiver, &FileReceiver::result, this,
            [&](int code, QString path, qlonglong size, qlonglong written) {
                results.append({code, path, size, written});
            });
    ft.onPaste(paste.path());
    const QString target = paste.filePath("doc.txt");
    QByteArray info = fileInfoMessage("/src/doc.txt", target, 10, false);
    ft.onMessage(info);
    QByteArray chunk = dataMessage("12345");
    ft.onMessage(chunk);
    QByteArray cut = fileMessage(FileResult, 0);  // no code: reads 0
    ft.onMessage(cut);
    QTRY_COMPARE(results.size(), 1);
    QCOMPARE(results.first(), (QVariantList{0, "/src/doc.txt", 10LL, 5LL}));
    QByteArray late = dataMessage("ZZZZZ");
    ft.onMessage(late);
    QTRY_VERIFY(m_log.contains("File data without an accepted file"));
    // Cut short: nothing of it stays, under its name or another.
    QCOMPARE(QDir(paste.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), {});

    QByteArray info2 = fileInfoMessage("/src/done.txt", paste.filePath("done.txt"), 2, false);
    ft.onMessage(info2);
    QByteArray two = dataMessage("ab");
    ft.onMessage(two);
    QByteArray finished = fileMessage(FileResult, 0, [](QDataStream& o) { o << qint32(4); });
    ft.onMessage(finished);
    // A stray outcome after the file arrived whole changes nothing.
    QByteArray removed = fileMessage(FileResult, 0, [](QDataStream& o) { o << qint32(1); });
    ft.onMessage(removed);
    QTRY_COMPARE(receiver->queuedJobs(), 0);
    QTest::qWait(100);
    QCOMPARE(results.size(), 1);
    QFile f(paste.filePath("done.txt"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("ab"));

    QByteArray info3 = fileInfoMessage("/src/gone.txt", paste.filePath("gone.txt"), 4, false);
    ft.onMessage(info3);
    QByteArray half = dataMessage("ab");
    ft.onMessage(half);
    ft.onMessage(removed);
    QTRY_COMPARE(results.size(), 2);
    QCOMPARE(results.last(), (QVariantList{1, "/src/gone.txt", 4LL, 2LL}));
    QCOMPARE(QDir(paste.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"done.txt"});
}

void FileProtocolTest::traversalRefused_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("isDir");
    QTest::newRow("parent") << "<paste>/../x" << false;
    QTest::newRow("elsewhere") << "/etc/ra-filetransfer-test-x" << false;
    QTest::newRow("prefix, not a component") << "<paste>x/y" << false;
    QTest::newRow("up and out") << "<paste>/sub/../../x" << false;
    QTest::newRow("link pointing out") << "<paste>/out/x" << false;
    QTest::newRow("directory through link") << "<paste>/out/newdir" << true;
    QTest::newRow("dangling link at the name") << "<paste>/dangling" << false;
    QTest::newRow("dangling link as directory") << "<paste>/dangling" << true;
    QTest::newRow("relative") << "x" << false;
    QTest::newRow("the paste folder itself") << "<paste>" << false;
}

void FileProtocolTest::traversalRefused()
{
    QFETCH(QString, target);
    QFETCH(bool, isDir);
    QTemporaryDir root;
    const QString paste = root.filePath("paste");
    const QString outside = root.filePath("outside");
    QVERIFY(QDir().mkpath(paste + "/sub") && QDir().mkpath(outside));
    QVERIFY(QFile::link(outside, paste + "/out"));
    QVERIFY(QFile::link(outside + "/created", paste + "/dangling"));
    target.replace("<paste>", paste);

    FileTransfer ft;
    MemoryChannelEnd end;
    end.holdDelivery = true;
    ft.setObserver(&end);
    ft.onPaste(paste);
    end.clearSent();
    QByteArray info = fileInfoMessage("/src/x", target, 4, isDir);
    ft.onMessage(info);
    QByteArray chunk = dataMessage("evil");
    ft.onMessage(chunk);
    QTRY_COMPARE(end.sentFileMessages().size(), 2);  // the refusal, and the chunk taken
    QCOMPARE(end.sentFileMessages().first(), answer(false));
    QCOMPARE(end.sentFileMessages().last(), fileMessage(Heartbeat, 1));
    QTRY_COMPARE(ft.fileReceiver()->queuedJobs(), 0);
    QTest::qWait(50);

    QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), {});
    QCOMPARE(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             (QStringList{"outside", "paste"}));
    QCOMPARE(QDir(paste).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
             (QStringList{"dangling", "out", "sub"}));
    QVERIFY(QDir(paste + "/sub").isEmpty());
    QVERIFY(!QFileInfo::exists("/etc/ra-filetransfer-test-x"));
}

void FileProtocolTest::badSizesRefused_data()
{
    QTest::addColumn<double>("size");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << false;
    QTest::newRow("inf") << std::numeric_limits<double>::infinity() << false;
    QTest::newRow("-inf") << -std::numeric_limits<double>::infinity() << false;
    QTest::newRow("-1") << -1.0 << false;
    QTest::newRow("1e300") << 1e300 << false;
    QTest::newRow("2^63") << std::ldexp(1.0, 63) << false;
    QTest::newRow("0") << 0.0 << true;
    QTest::newRow("5") << 5.0 << true;
}

void FileProtocolTest::badSizesRefused()
{
    QFETCH(double, size);
    QFETCH(bool, accepted);
    QTemporaryDir paste;
    FileTransfer ft;
    MemoryChannelEnd end;
    end.holdDelivery = true;
    ft.setObserver(&end);
    ft.onPaste(paste.path());
    end.clearSent();
    QByteArray info = fileInfoMessage("/src/a", paste.filePath("a"), size, false);
    ft.onMessage(info);
    QTRY_COMPARE(end.sentFileMessages().size(), 1);
    QCOMPARE(end.sentFileMessages().first(), answer(accepted));
    QVERIFY(QDir(paste.path()).isEmpty());
}

// A target whose whole path would pass 250 characters gets a shortened free name, its suffix
// kept, and later ones still find theirs.
void FileProtocolTest::longPathsGetShortNames()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QString(60, 'd'));
    QVERIFY(QDir().mkpath(folder));
    const QString wanted = folder + "/" + QString(230, 'n') + ".txt";
    QStringList names;
    for (int i = 0; i < 3; ++i) {
        const QString name = FileReceiver::freeName(wanted);
        QVERIFY2(!name.isEmpty() && name.size() <= FileReceiver::kMaxNameLength, qPrintable(name));
        QVERIFY(name.startsWith(folder + "/nnn") && name.endsWith(".txt"));
        QVERIFY(!names.contains(name));
        names << name;
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // A short name is left as it is.
    QCOMPARE(FileReceiver::freeName(folder + "/short.txt"), folder + "/short.txt");
    // No room at all for a name: none.
    QCOMPARE(FileReceiver::freeName(dir.filePath(QString(300, 'x')) + "/a.txt"), QString());
}

QTEST_GUILESS_MAIN(FileProtocolTest)
#include "tst_fileprotocol.moc"
