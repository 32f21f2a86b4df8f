// The clipboard hand-over between two coordinators joined by in-memory channels, on the real X
// clipboard of the display: xclip stands in for the other X clients (the file manager that
// copies files or pastes into a marked clipboard, and a reader of what this program offers).
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QScopeGuard>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

#include "businessService/clipboard.h"
#include "businessService/clipboardservice.h"
#include "businessService/filetransfer.h"
#include "common/settings.h"
#include "common/utils.h"
#include "filetransfer/memorychannel.h"
#include "filetransfer/testsupport.h"
#include "gui/querydialog.h"
#include "quor/dapplication.h"
#include "quor/dguiapplicationhelper.h"

namespace {
const QString kMarker = "velmo/remote-copied-files";

// Runs xclip on the display's clipboard. The event loop keeps running meanwhile: when this
// program owns the clipboard, it has to answer xclip's request.
QByteArray xclip(const QStringList& args, const QByteArray& input = {}, bool* ok = nullptr)
{
    QProcess p;
    p.start("xclip", QStringList{"-selection", "clipboard"} + args);
    if (!p.waitForStarted(5000)) {
        if (ok)
            *ok = false;
        return {};
    }
    if (!input.isNull()) {
        p.write(input);
        p.closeWriteChannel();
    }
    QElapsedTimer t;
    t.start();
    while (p.state() != QProcess::NotRunning && t.elapsed() < 5000)
        QTest::qWait(10);
    if (ok)
        *ok = p.state() == QProcess::NotRunning && p.exitCode() == 0;
    return p.readAllStandardOutput();
}

// Another X client takes the clipboard with one entry (xclip stays behind to serve it).
void offerFromOutside(const QString& type, const QByteArray& data)
{
    bool ok = false;
    xclip({"-t", type, "-i"}, data, &ok);
    QVERIFY2(ok, "xclip could not take the clipboard");
}

QStringList targetsSeenOutside()
{
    return QString::fromUtf8(xclip({"-t", "TARGETS", "-o"})).split('\n', Qt::SkipEmptyParts);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// path -> content digest (empty for folders), relative to root.
QMap<QString, QByteArray> treeOf(const QString& root)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QByteArray digest;
        if (it.fileInfo().isFile()) {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                digest = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
        }
        out.insert(QDir(root).relativeFilePath(path), digest);
    }
    return out;
}

void setFlag(const char* key, bool value)
{
    Settings::instance()->setSettings(key, value);
}

// One computer of a session: coordinator, channel end, clipboard hand-over, what it was told.
struct Side {
    FileTransfer ft;
    MemoryChannelEnd end;
    ClipBoard cb{&ft};
    QList<QJsonObject> received;  // data-channel messages that arrived here, in order
    QStringList notices;
    QList<QJsonObject> jobs;      // send jobs, when captured instead of sent
    bool deliver = true;          // hand arriving 11/12/13 to the clipboard, as the engine does

    Side()
    {
        ft.setObserver(&end);
        ft.setNotifier([this](const QString& t) { notices << t; });
        cb.setNotifier([this](const QString& t) { notices << t; });
        end.onDataChannelMessage = [this](const QByteArray& bytes) {
            const QJsonObject message = QJsonDocument::fromJson(bytes).object();
            received << message;
            const int msg = message.value("msg").toInt();
            if (deliver && msg >= 11 && msg <= 13)
                cb.onMessage(message);
        };
    }
    ~Side() { ft.setObserver(nullptr); }
    void captureJobs()
    {
        cb.setJobSink([this](QJsonObject&& job) { jobs << job; });
    }
    void session(int role, int mode = 1)
    {
        ft.setControlStatus(role);
        ft.setMode(mode);
        ft.setSessionActive(1);
    }
    QList<QJsonObject> receivedOf(int msg) const
    {
        QList<QJsonObject> out;
        for (const QJsonObject& m : received)
            if (m.value("msg").toInt() == msg)
                out << m;
        return out;
    }
};

struct Pair {
    Side a;  // copies
    Side b;  // pastes
    Pair()
    {
        a.end.connectTo(&b.end, &b.ft);
        b.end.connectTo(&a.end, &a.ft);
    }
    ~Pair()
    {
        a.ft.cancelAll();
        b.ft.cancelAll();
        QTest::qWait(50);
    }
};

// Runs action once the sync question is on screen (it runs modally inside the clipboard's slot).
void whenQuestionShown(QueryDialog* dialog, std::function<void()> action)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, dialog, action] {
        if (!dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        action();
    });
    timer->start();
}

// A local copy of files made in this program: the clipboard signals at once.
void copyLocally(const QList<QUrl>& urls, const QString& text = {})
{
    auto* mime = new QMimeData;
    mime->setUrls(urls);
    if (!text.isEmpty())
        mime->setText(text);
    QGuiApplication::clipboard()->setMimeData(mime);
}
}  // namespace

class ClipBoardTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void announcementOfCopiedTree();
    void localCopyGate_data();
    void localCopyGate();
    void announcementMarksClipboard();
    void pasteIntoMarkedFolderTransfersTree();
    void servePasteRequest_data();
    void servePasteRequest();
    void pastePermissions_data();
    void pastePermissions();
    void controllerAsksBeforePaste_data();
    void controllerAsksBeforePaste();
    void permissionMessages();
    void syncQuestionChoices();
    void syncQuestionCloseAndRepeat();
    void syncQuestionScreenshot();
    void snapshotSlot();
    void versionGate();
    void engineAdapter();

private:
    LogCapture& m_log = LogCapture::instance();
    QTemporaryDir m_tmp;
};

void ClipBoardTest::initTestCase()
{
    m_log.install();
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs the display fixture");
    if (QStandardPaths::findExecutable("xclip").isEmpty())
        QFAIL("xclip is missing: run scripts/install-deps.sh");
    Settings::instance()->doInitialSetup();
    QVERIFY(m_tmp.isValid());
    // Asked at the first use; the hand-over follows the answer, which these tests need in first.
    QTRY_VERIFY_WITH_TIMEOUT(Utils::fileManagerSupport() != Utils::FileManagerSupport::Pending, 30000);
}

void ClipBoardTest::init()
{
    m_log.clear();
    setFlag("SafeMode/allowSendFile", true);
    setFlag("SafeMode/allowAcceptFile", true);
}

void ClipBoardTest::cleanupTestCase()
{
    // Leave the shared display's clipboard to nobody: take it back from xclip, then exit.
    QGuiApplication::clipboard()->setMimeData(new QMimeData);
}

// A folder tree and a file copied in the file manager (another X client) are announced with the
// sum of all file sizes, their names and the count of their entries; a copy with text carries the
// text along.
void ClipBoardTest::announcementOfCopiedTree()
{
    if (!Utils::supportsFileTransfer())
        QSKIP("old file manager");
    const QString root = m_tmp.filePath("announce");
    writeFile(root + "/docs/a.txt", QByteArray(1000, 'a'));
    writeFile(root + "/docs/sub/b.bin", QByteArray(2345, 'b'));
    QDir().mkpath(root + "/docs/empty");
    writeFile(root + "/single name.txt", QByteArray(17, 'c'));
    const QList<QUrl> urls{QUrl::fromLocalFile(root + "/docs"), QUrl::fromLocalFile(root + "/single name.txt")};

    Pair p;
    p.a.session(0);
    p.a.cb.init();
    QByteArray uriList;
    for (const QUrl& u : urls)
        uriList += u.toEncoded() + "\r\n";
    offerFromOutside("text/uri-list", uriList);
    QTRY_COMPARE_WITH_TIMEOUT(p.b.received.size(), 1, 5000);
    // With only a URL list on offer, the clipboard's plain text is that list, one per line.
    const QString asText = "file://" + root + "/docs\nfile://" + root + "/single name.txt\n";
    QCOMPARE(p.b.received.first(), (QJsonObject{{"msg", 11},
                                                 {"clipboardtext", asText},
                                                 {"hadcpfiles", true},
                                                 {"totalsize", 1000 + 2345 + 17},
                                                 {"cpfilenames", QJsonArray{"docs", "single name.txt"}},
                                                 {"filecount", 6}}));

    copyLocally({urls.first()}, "two words");
    QTRY_COMPARE_WITH_TIMEOUT(p.b.received.size(), 2, 5000);
    QCOMPARE(p.b.received.last(), (QJsonObject{{"msg", 11},
                                                {"clipboardtext", "two words"},
                                                {"hadcpfiles", true},
                                                {"totalsize", 1000 + 2345},
                                                {"cpfilenames", QJsonArray{"docs"}},
                                                {"filecount", 5}}));
}

void ClipBoardTest::localCopyGate_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("active");
    QTest::addColumn<bool>("files");
    QTest::addColumn<bool>("announced");
    QTest::newRow("controlled side, control mode") << 0 << 1 << 1 << true << true;
    QTest::newRow("view mode") << 0 << 0 << 1 << true << false;
    QTest::newRow("no session") << 0 << 1 << 0 << true << false;
    QTest::newRow("text only") << 0 << 1 << 1 << false << false;
    QTest::newRow("no role yet") << -1 << 1 << 1 << true << false;
}

void ClipBoardTest::localCopyGate()
{
    QFETCH(int, role);
    QFETCH(int, mode);
    QFETCH(int, active);
    QFETCH(bool, files);
    QFETCH(bool, announced);
    Pair p;
    p.a.ft.setControlStatus(role);
    p.a.ft.setMode(mode);
    p.a.ft.setSessionActive(active);
    p.a.cb.init();
    if (files) {
        copyLocally({QUrl::fromLocalFile(m_tmp.path())});
    } else {
        QGuiApplication::clipboard()->setText("just text");
    }
    QTest::qWait(150);
    QCOMPARE(p.b.receivedOf(11).size(), announced ? 1 : 0);
    QVERIFY(!p.a.cb.queryDialog()->isVisible());
}

// The peer's announcement puts the marker on the real clipboard (an outside reader sees it); one
// without files empties the clipboard and keeps the total; the withdrawal leaves the empty entry.
// None of the program's own writes is taken for a paste.
void ClipBoardTest::announcementMarksClipboard()
{
    Pair p;
    p.b.session(0);
    p.b.cb.init();
    // The partner's clipboard text is never logged, only how long it is.
    p.b.cb.onMessage({{"msg", 11}, {"clipboardtext", "Zq7partnerText"}, {"hadcpfiles", true}, {"totalsize", 1234.9}});
    QCOMPARE(p.b.cb.totalSize(), qint64(1234));
    QVERIFY(m_log.contains("text of 14 characters"));
    QVERIFY(!m_log.contains("Zq7partnerText"));
    QVERIFY(targetsSeenOutside().contains(kMarker));
    QCOMPARE(xclip({"-t", kMarker, "-o"}), kMarker.toUtf8());

    // Impossible sizes from the peer leave the total alone; the marker still goes up.
    for (const double bad : {-5.0, 1e30}) {
        p.b.cb.onMessage({{"msg", 11}, {"hadcpfiles", true}, {"totalsize", bad}});
        QCOMPARE(p.b.cb.totalSize(), qint64(1234));
    }

    p.b.cb.onMessage({{"msg", 11}, {"clipboardtext", ""}, {"hadcpfiles", false}, {"totalsize", 99}});
    QCOMPARE(p.b.cb.totalSize(), qint64(1234));
    QVERIFY(!targetsSeenOutside().contains(kMarker));

    p.b.cb.clearRemoteFiles();
    const QStringList targets = targetsSeenOutside();
    QVERIFY2(targets.contains("x-special/gnome-copied-files"), qPrintable(targets.join(' ')));
    QVERIFY(!targets.contains(kMarker));
    bool ok = false;
    QCOMPARE(xclip({"-t", "x-special/gnome-copied-files", "-o"}, {}, &ok), QByteArray());
    QVERIFY(ok);

    QTest::qWait(100);
    QVERIFY2(p.b.notices.isEmpty(), qPrintable(p.b.notices.join('|')));
    QVERIFY(p.b.receivedOf(11).isEmpty() && p.a.received.isEmpty());
}

// The controlled side copies a tree; the controller's file manager pastes into a folder with a
// space in its name by writing its URL under the marker type; the controller asks, sends the
// paste request through its coordinator, and the tree arrives. A marker that still holds the
// program's own text is a paste into a relative path, refused.
void ClipBoardTest::pasteIntoMarkedFolderTransfersTree()
{
    const QString src = m_tmp.filePath("e2e/src");
    writeFile(src + "/docs/a.txt", QByteArray(70000, 'a'));
    writeFile(src + "/docs/deep/b.txt", "bee");
    QDir().mkpath(src + "/docs/empty");
    const QString dst = m_tmp.filePath("e2e/in box");
    QVERIFY(QDir().mkpath(dst));

    Pair p;
    // The pasting coordinator reads what its clipboard was announced, as the program's does.
    FileTransfer::setClipBoardAccess({{}, [&p] { return p.b.cb.announcement(); }});
    const auto unset = qScopeGuard([] { FileTransfer::setClipBoardAccess({}); });
    p.a.session(0);
    p.b.session(1);
    p.b.cb.init();
    p.a.cb.waylandcopy({QUrl::fromLocalFile(src + "/docs")});
    QTRY_VERIFY_WITH_TIMEOUT(p.b.cb.totalSize() == 70003, 5000);

    offerFromOutside(kMarker, QUrl::fromLocalFile(dst).toEncoded());
    QTRY_COMPARE_WITH_TIMEOUT(p.a.receivedOf(12).size(), 1, 5000);
    QCOMPARE(p.a.receivedOf(13).size(), 1);  // the query came first
    QCOMPARE(p.a.receivedOf(12).first(), (QJsonObject{{"msg", 12}, {"pastepath", dst}}));
    QCOMPARE(p.b.ft.pendingPasteFolder(), dst);
    QTRY_COMPARE_WITH_TIMEOUT(treeOf(dst + "/docs"), treeOf(src + "/docs"), 15000);
    QVERIFY(p.b.notices.isEmpty());

    p.b.ft.cancelReceive();
    offerFromOutside(kMarker, kMarker.toUtf8());
    QTRY_COMPARE_WITH_TIMEOUT(p.b.notices, QStringList{"Permission denied to transfer " + kMarker}, 5000);
    QCOMPARE(p.a.receivedOf(12).size(), 1);
}

void ClipBoardTest::servePasteRequest_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("allowSend");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("laterSession");  // the request comes in the session after the copy's
    QTest::addColumn<bool>("served");
    QTest::newRow("controlled side, sending allowed") << 0 << true << 1 << false << true;
    QTest::newRow("controlled side, sending off") << 0 << false << 1 << false << false;
    QTest::newRow("controller ignores its own switch") << 1 << false << 1 << false << true;
    QTest::newRow("controlled side in View") << 0 << true << 0 << false << false;
    QTest::newRow("controller in View") << 1 << true << 0 << false << false;
    QTest::newRow("controlled side, copy of an earlier session") << 0 << true << 1 << true << false;
    QTest::newRow("controller, copy of an earlier session") << 1 << true << 1 << true << false;
}

// One job per entry: a folder before its contents, an empty folder exactly one job, a missing
// path one empty file job; targets keep the path below the copied item's parent, also for a
// folder right under the root.
void ClipBoardTest::servePasteRequest()
{
    QFETCH(int, role);
    QFETCH(bool, allowSend);
    QFETCH(int, mode);
    QFETCH(bool, laterSession);
    QFETCH(bool, served);
    const QString base = m_tmp.filePath("serve");
    writeFile(base + "/docs/x.txt", "12345");
    writeFile(base + "/docs/sub/y.txt", "1");
    QDir().mkpath(base + "/lonely");
    const QString top = "/ra-clip-" + QString::number(QCoreApplication::applicationPid());
    if (!QDir().mkpath(top))
        QSKIP("cannot make a folder under /");
    writeFile(top + "/x", "xyz");
    const QString missing = base + "/gone.txt";

    Pair p;
    p.a.session(role, laterSession ? 1 : mode);
    p.a.captureJobs();
    setFlag("SafeMode/allowSendFile", allowSend);
    p.a.cb.waylandcopy({QUrl::fromLocalFile(base + "/docs"), QUrl::fromLocalFile(base + "/lonely"),
                        QUrl::fromLocalFile(top), QUrl::fromLocalFile(missing)});
    if (laterSession) {
        // What the engine does when a session ends, then the next session begins.
        p.a.ft.setSessionActive(0);
        p.a.cb.clearRemoteFiles();
        p.a.session(role, mode);
    }
    p.a.cb.onMessage({{"msg", 12}, {"pastepath", "/tmp/in"}});
    QDir(top).removeRecursively();
    if (!served) {
        QVERIFY(p.a.jobs.isEmpty());
        return;
    }

    QStringList order;
    QMap<QString, QJsonObject> byTarget;
    for (const QJsonObject& job : std::as_const(p.a.jobs)) {
        order << job.value("pastefilepath").toString();
        byTarget.insert(order.last(), job);
    }
    const QStringList expected{"/tmp/in/docs", "/tmp/in/docs/x.txt", "/tmp/in/docs/sub",
                               "/tmp/in/docs/sub/y.txt", "/tmp/in/lonely", "/tmp/in" + top,
                               "/tmp/in" + top + "/x", "/tmp/in/gone.txt"};
    QCOMPARE(QSet<QString>(order.begin(), order.end()), QSet<QString>(expected.begin(), expected.end()));
    QCOMPARE(order.size(), expected.size());
    for (const QString& folder : QStringList{"/tmp/in/docs", "/tmp/in/docs/sub", "/tmp/in" + top})
        for (int i = 0; i < order.size(); ++i)
            if (order[i].startsWith(folder + "/"))
                QVERIFY2(order.indexOf(folder) < i, qPrintable(order[i]));

    QCOMPARE(byTarget["/tmp/in/docs/x.txt"],
             (QJsonObject{{"copyfilepath", base + "/docs/x.txt"}, {"copyfilesize", 5},
                          {"pastefilepath", "/tmp/in/docs/x.txt"}, {"isdir", false}}));
    QCOMPARE(byTarget["/tmp/in/lonely"].value("isdir").toBool(), true);
    QCOMPARE(byTarget["/tmp/in/lonely"].value("copyfilesize").toDouble(),
             double(QFileInfo(base + "/lonely").size()));
    QCOMPARE(byTarget["/tmp/in" + top + "/x"].value("copyfilepath").toString(), top + "/x");
    QCOMPARE(byTarget["/tmp/in/gone.txt"],
             (QJsonObject{{"copyfilepath", missing}, {"copyfilesize", 0},
                          {"pastefilepath", "/tmp/in/gone.txt"}, {"isdir", false}}));

    // A request that names no folder queues nothing.
    p.a.jobs.clear();
    p.a.cb.onMessage({{"msg", 12}});
    QVERIFY(p.a.jobs.isEmpty());
}

void ClipBoardTest::pastePermissions_data()
{
    QTest::addColumn<QString>("folder");  // "ok" a writable folder, else a missing one
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("remoteFiles");
    QTest::addColumn<bool>("allowAccept");
    QTest::addColumn<QString>("notice");  // empty: none
    QTest::addColumn<bool>("requested");
    const QString view = "It is in the view mode, and you cannot paste files into it";
    const QString noReceive =
        "The controlled device does not allow receiving files from others, please enable the settings first";
    QTest::newRow("missing folder, even in view mode") << "missing" << 0 << 0 << true << true << "denied" << false;
    QTest::newRow("view mode") << "ok" << 0 << 0 << true << true << view << false;
    QTest::newRow("nothing announced") << "ok" << 0 << 1 << false << true << "" << false;
    QTest::newRow("controlled side, receiving off") << "ok" << 0 << 1 << true << false << noReceive << false;
    QTest::newRow("controlled side, receiving on") << "ok" << 0 << 1 << true << true << "" << true;
    QTest::newRow("no role: no check") << "ok" << -1 << 1 << true << false << "" << true;
}

void ClipBoardTest::pastePermissions()
{
    QFETCH(QString, folder);
    QFETCH(int, role);
    QFETCH(int, mode);
    QFETCH(bool, remoteFiles);
    QFETCH(bool, allowAccept);
    QFETCH(QString, notice);
    QFETCH(bool, requested);
    const QString path = folder == "ok" ? m_tmp.path() : m_tmp.filePath("not-here");
    if (notice == "denied")
        notice = "Permission denied to transfer " + path;

    Pair p;
    p.b.session(role, mode);
    p.b.cb.setRemoteFilesAvailable(remoteFiles);
    setFlag("SafeMode/allowAcceptFile", allowAccept);
    p.b.cb.paste(path);
    QTest::qWait(100);
    QCOMPARE(p.b.notices, notice.isEmpty() ? QStringList() : QStringList{notice});
    QCOMPARE(p.a.receivedOf(12).size(), requested ? 1 : 0);
    QVERIFY(p.a.receivedOf(13).isEmpty());
    if (!remoteFiles)
        QVERIFY(m_log.contains("No files copied to paste"));
}

void ClipBoardTest::controllerAsksBeforePaste_data()
{
    QTest::addColumn<int>("peer");  // 1 sending allowed, 0 sending off, -1 never answers
    QTest::newRow("peer lets files go") << 1;
    QTest::newRow("peer keeps its files") << 0;
    QTest::newRow("peer silent") << -1;
}

// The controller's query is answered by the controlled side's own settings; without an answer
// the paste goes on after the 1000 ms wait.
void ClipBoardTest::controllerAsksBeforePaste()
{
    QFETCH(int, peer);
    Pair p;
    p.a.session(0);
    p.b.session(1);
    p.b.cb.setRemoteFilesAvailable(true);
    p.a.deliver = peer >= 0;
    setFlag("SafeMode/allowSendFile", peer == 1);
    QElapsedTimer t;
    t.start();
    p.b.cb.paste(m_tmp.path());
    const qint64 waited = t.elapsed();
    QTest::qWait(100);
    QCOMPARE(p.a.receivedOf(13), (QList<QJsonObject>{{{"msg", 13}, {"query", true}, {"answer", false}}}));
    if (peer == 0) {
        QCOMPARE(p.b.notices, QStringList{"The controlled device does not allow sending files to others, "
                                          "please enable the settings first"});
        QVERIFY(p.a.receivedOf(12).isEmpty());
        return;
    }
    QVERIFY(p.b.notices.isEmpty());
    QCOMPARE(p.a.receivedOf(12).size(), 1);
    QCOMPARE(m_log.contains("Getting the switch state timed out"), peer < 0);
    if (peer < 0)
        QVERIFY2(waited >= 950 && waited < 5000, qPrintable(QString::number(waited)));
    else
        QVERIFY2(waited < 950, qPrintable(QString::number(waited)));
}

// Queries are answered with this computer's two switches as they stand; an answer is reported
// through the signal; anything else gets neither.
void ClipBoardTest::permissionMessages()
{
    Pair p;
    QSignalSpy answers(&p.a.cb, &ClipBoard::peerCanSendReceive);
    struct Case {
        bool send, accept;
    };
    for (const Case c : {Case{false, true}, Case{true, false}, Case{true, true}}) {
        setFlag("SafeMode/allowSendFile", c.send);
        setFlag("SafeMode/allowAcceptFile", c.accept);
        p.b.received.clear();
        p.a.cb.onMessage({{"msg", 13}, {"query", true}, {"answer", false}});
        QTRY_COMPARE_WITH_TIMEOUT(p.b.received.size(), 1, 10000);
        QCOMPARE(p.b.received.first(), (QJsonObject{{"msg", 13}, {"query", false}, {"answer", true},
                                                     {"cansend", c.send}, {"canreceive", c.accept}}));
    }
    QCOMPARE(answers.size(), 0);

    p.b.received.clear();
    p.a.cb.onMessage({{"msg", 13}, {"query", true}, {"answer", true}});
    p.a.cb.onMessage({{"msg", 13}, {"query", false}, {"answer", false}});
    p.a.cb.onMessage({{"msg", 13}});
    p.a.cb.onMessage({{"msg", 14}});
    QTest::qWait(100);
    QVERIFY(p.b.received.isEmpty());
    QCOMPARE(answers.size(), 0);
    QVERIFY(m_log.contains("Unknown message type received: 14"));

    p.a.cb.onMessage({{"msg", 13}, {"query", false}, {"answer", true}, {"cansend", true}});
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers.first(), (QList<QVariant>{true, false}));
}

// Controller copies in control mode: the question decides, and its keep box makes the answer
// hold until the session's end clears it.
void ClipBoardTest::syncQuestionChoices()
{
    Pair p;
    p.a.session(1);
    p.a.cb.init();
    QueryDialog* q = p.a.cb.queryDialog();
    const QList<QUrl> urls{QUrl::fromLocalFile(m_tmp.path())};
    int asked = 0;
    auto answer = [&](bool keep, bool sync) {
        whenQuestionShown(q, [&, keep, sync] {
            ++asked;
            QVERIFY(!q->keepBox()->isChecked());
            QCOMPARE(q->focusWidget(), static_cast<QWidget*>(q->syncButton()));
            if (keep)
                q->keepBox()->click();
            QTest::mouseClick(sync ? q->syncButton() : q->noSyncButton(), Qt::LeftButton);
        });
        copyLocally(urls);
        QTest::qWait(100);
    };

    answer(true, true);  // Sync, kept
    QCOMPARE(asked, 1);
    QCOMPARE(p.b.receivedOf(11).size(), 1);
    QVERIFY(p.a.ft.syncEnabled() && p.a.ft.keepSyncChoice());
    copyLocally(urls);  // no question, announced
    QTest::qWait(100);
    QCOMPARE(asked, 1);
    QCOMPARE(p.b.receivedOf(11).size(), 2);

    // The session ends and a new one begins: asked again.
    p.a.ft.setKeepSyncChoice(false);
    p.a.ft.setSyncEnabled(false);
    answer(false, true);  // Sync, not kept
    QCOMPARE(asked, 2);
    QCOMPARE(p.b.receivedOf(11).size(), 3);
    QVERIFY(p.a.ft.syncEnabled() && !p.a.ft.keepSyncChoice());

    answer(true, false);  // No Sync, kept: later copies stay here without a question
    QCOMPARE(asked, 3);
    QCOMPARE(p.b.receivedOf(11).size(), 3);
    QVERIFY(!p.a.ft.syncEnabled() && p.a.ft.keepSyncChoice());
    copyLocally(urls);
    QTest::qWait(100);
    QCOMPARE(asked, 3);
    QCOMPARE(p.b.receivedOf(11).size(), 3);
}

// Closing the question without a button changes nothing; a copy while it is open neither asks
// again nor announces; the keep box is cleared at every show.
void ClipBoardTest::syncQuestionCloseAndRepeat()
{
    Pair p;
    p.a.session(1);
    p.a.cb.init();
    QueryDialog* q = p.a.cb.queryDialog();
    const QList<QUrl> urls{QUrl::fromLocalFile(m_tmp.path())};
    p.a.ft.setSyncEnabled(true);

    int shown = 0;
    whenQuestionShown(q, [&] {
        ++shown;
        q->keepBox()->click();
        copyLocally(urls);  // a second change while the question is up
        QTest::qWait(50);
        QTest::keyClick(q, Qt::Key_Escape);
    });
    copyLocally(urls);
    QTest::qWait(100);
    QCOMPARE(shown, 1);
    QVERIFY(!q->isVisible());
    QVERIFY(p.b.receivedOf(11).isEmpty());
    QVERIFY(p.a.ft.syncEnabled());
    QVERIFY(!p.a.ft.keepSyncChoice());

    whenQuestionShown(q, [&] {
        ++shown;
        QVERIFY(!q->isKeepChecked());
        q->close();
    });
    copyLocally(urls);
    QTest::qWait(100);
    QCOMPARE(shown, 2);
    QVERIFY(p.b.receivedOf(11).isEmpty());
}

// The question in the light and the dark theme. "Sync" and "No Sync" are drawn at one size: the
// ink of the two words is equally tall.
void ClipBoardTest::syncQuestionScreenshot()
{
    using Helper = Quor::Gui::DGuiApplicationHelper;
    for (const auto theme : {Helper::LightType, Helper::DarkType}) {
        Helper::instance()->setPaletteType(theme);
        QCoreApplication::processEvents();
        QueryDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::qWait(100);
        const QImage shot = dialog.grab().toImage();
        const QString dir = qEnvironmentVariable("RA_BUILD_DIR", QDir::tempPath()) + "/test-artifacts";
        QDir().mkpath(dir);
        QVERIFY(shot.save(dir + (theme == Helper::DarkType ? "/querydialog-dark.png" : "/querydialog-light.png")));
        QVERIFY(shot.width() >= 2 * 170);

        // Rows of a button holding its text: far from the button's panel colour.
        const auto textHeight = [&](QPushButton* button) {
            const QRect box(button->mapTo(&dialog, QPoint(0, 0)), button->size());
            const QColor panel = shot.pixelColor(box.left() + 6, box.center().y());
            int first = -1, last = -1;
            for (int y = box.top() + 3; y <= box.bottom() - 3; ++y)
                for (int x = box.left() + 10; x <= box.right() - 10; ++x) {
                    const QColor c = shot.pixelColor(x, y);
                    if (std::abs(c.lightness() - panel.lightness()) > 60) {
                        first = first < 0 ? y : first;
                        last = y;
                        break;
                    }
                }
            return first < 0 ? 0 : last - first + 1;
        };
        QPushButton* noSync = nullptr;
        for (QPushButton* b : dialog.findChildren<QPushButton*>())
            if (b->text() == "No Sync")
                noSync = b;
        QVERIFY(noSync);
        const int sync = textHeight(dialog.syncButton()), other = textHeight(noSync);
        QVERIFY2(sync > 0 && std::abs(sync - other) <= 1, qPrintable(QString("Sync %1 px, No Sync %2 px").arg(sync).arg(other)));
        dialog.close();
    }
    Helper::instance()->setPaletteType(Helper::UnknownType);
}

// The unconnected snapshot slot: a copy snapshot, written as the desktop's clipboard loader
// writes it (stream version 17), is announced with its own URLs; a broken one is dropped with a
// log line.
void ClipBoardTest::snapshotSlot()
{
    Pair p;
    p.a.session(0);
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(17);
    writeFile(m_tmp.filePath("snap/f.txt"), "1234567");
    out << QMap<QString, QByteArray>{{"text/plain", "x"}} << qint32(3)
        << QList<QUrl>{QUrl::fromLocalFile(m_tmp.filePath("snap/f.txt"))};
    QVERIFY(QMetaObject::invokeMethod(&p.a.cb, "onClipBoardDataChanged_dbus", Q_ARG(QByteArray, bytes)));
    QTRY_COMPARE_WITH_TIMEOUT(p.b.receivedOf(11).size(), 1, 10000);
    QCOMPARE(p.b.receivedOf(11).first().value("totalsize").toDouble(), 7.0);

    QVERIFY(QMetaObject::invokeMethod(&p.a.cb, "onClipBoardDataChanged_dbus", Q_ARG(QByteArray, QByteArray("\x01"))));
    QVERIFY(m_log.contains("Unreadable clipboard snapshot ignored"));
}

// Run on its own with a file manager below 5.6: copies are not announced, announcements do not
// touch the clipboard.
void ClipBoardTest::versionGate()
{
    if (Utils::supportsFileTransfer())
        QSKIP("runs with an old file manager only (clipboard_versiongate)");
    Pair p;
    p.a.session(0);
    p.a.cb.init();
    copyLocally({QUrl::fromLocalFile(m_tmp.path())});
    QTest::qWait(100);
    QVERIFY(p.b.received.isEmpty());
    QVERIFY(m_log.contains("Current system does not support file transfer"));

    QGuiApplication::clipboard()->setText("untouched");
    p.b.cb.onMessage({{"msg", 11}, {"hadcpfiles", true}, {"totalsize", 5}});
    QCOMPARE(p.b.cb.totalSize(), qint64(0));
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("untouched"));
    QVERIFY(m_log.contains("Received copy message but current system doesn't support file transfer"));
}

// The engine reaches the process-wide clipboard through the registered adapter, and the
// coordinator reads its total size.
void ClipBoardTest::engineAdapter()
{
    MemoryChannelEnd here, there;
    QList<QJsonObject> got;
    there.onDataChannelMessage = [&](const QByteArray& b) { got << QJsonDocument::fromJson(b).object(); };
    here.connectTo(&there, nullptr);
    FileTransfer::instance()->setObserver(&here);
    ClipBoardServiceAdapter::registerWithEngine();
    QVERIFY(SessionServices::clipBoard());
    SessionServices::clipBoard()->onMessage({{"msg", 13}, {"query", true}, {"answer", false}});
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, 10000);
    QCOMPARE(got.first().value("answer").toBool(), true);
    SessionServices::clipBoard()->onMessage({{"msg", 11}, {"hadcpfiles", true}, {"totalsize", 42}});
    QCOMPARE(ClipBoard::instance()->totalSize(), qint64(42));
    FileTransfer::instance()->setObserver(nullptr);
}

int main(int argc, char** argv)
{
    Quor::Widget::DApplication app(argc, argv);  // the toolkit's style and theme icons
    ClipBoardTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_clipboard.moc"
