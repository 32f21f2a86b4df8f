#include "common/utils.h"
#include "foundation/logcapture.h"

#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace {
void touch(const QString& path, int bytes = 0)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(bytes, 'x'));
}

QStringList relativePaths(const QFileInfoList& list, const QString& root)
{
    QStringList paths;
    for (const QFileInfo& info : list)
        paths << QDir(root).relativeFilePath(info.absoluteFilePath());
    return paths;
}
}  // namespace

class TestUtils : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rename_data();
    void rename();
    void renameGivesUpAfterTen();
    void filesInPathIsPreOrder();
    void filesInPathOfFileAndMissingPath();
    void symbolicLinks();
    void makeDir();
    void spaceEnough();
    void versionFromOutput_data();
    void versionFromOutput();
    void compareVersions_data();
    void compareVersions();
    void supportFromOutput_data();
    void supportFromOutput();
    void fileManagerAskedOnceWithoutWaiting();
    void shortPath_data();
    void shortPath();

private:
    QTemporaryDir m_tmp;
};

void TestUtils::rename_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("nothing there") << QStringList() << "report.pdf" << "report.pdf";
    QTest::newRow("first number") << QStringList{"report.pdf"} << "report.pdf" << "report_1.pdf";
    QTest::newRow("next free number") << QStringList{"report.pdf", "report_1.pdf"} << "report.pdf"
                                      << "report_2.pdf";
    QTest::newRow("no suffix") << QStringList{"notes"} << "notes" << "notes_1";
    QTest::newRow("last suffix only") << QStringList{"a.tar.gz"} << "a.tar.gz" << "a.tar_1.gz";
    QStringList nine{"data.bin"};
    for (int n = 1; n <= 9; ++n)
        nine << QString("data_%1.bin").arg(n);
    QTest::newRow("tenth is free") << nine << "data.bin" << "data_10.bin";
}

void TestUtils::rename()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    for (const QString& name : existing)
        touch(dir.filePath(name));
    QCOMPARE(Utils::rename(dir.filePath(path)), dir.filePath(expected));
    // Nothing was renamed.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), existing.size());
}

void TestUtils::renameGivesUpAfterTen()
{
    QTemporaryDir dir;
    touch(dir.filePath("full.txt"));
    for (int n = 1; n <= 10; ++n)
        touch(dir.filePath(QString("full_%1.txt").arg(n)));
    LogCapture log;
    QCOMPARE(Utils::rename(dir.filePath("full.txt")), QString());
    QVERIFY(log.has("Failed to find available name after 10 attempts", QtWarningMsg));
}

void TestUtils::filesInPathIsPreOrder()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("top/sub"));
    touch(dir.filePath("top/sub/one"), 3);
    touch(dir.filePath("top/sub/.two"), 4);
    const QFileInfoList list = Utils::getFilesInPath(dir.filePath("top"));
    const QStringList paths = relativePaths(list, dir.path());
    QCOMPARE(paths.size(), 4);
    QCOMPARE(paths.mid(0, 2), (QStringList{"top", "top/sub"}));
    QCOMPARE(QSet<QString>(paths.begin() + 2, paths.end()), (QSet<QString>{"top/sub/one", "top/sub/.two"}));
    QCOMPARE(Utils::dirSize(dir.filePath("top")), qint64(7));
}

void TestUtils::filesInPathOfFileAndMissingPath()
{
    QTemporaryDir dir;
    touch(dir.filePath("single"), 5);
    QCOMPARE(relativePaths(Utils::getFilesInPath(dir.filePath("single")), dir.path()), QStringList{"single"});
    QCOMPARE(Utils::dirSize(dir.filePath("single")), qint64(5));
    QCOMPARE(relativePaths(Utils::getFilesInPath(dir.filePath("missing")), dir.path()), QStringList{"missing"});
    QCOMPARE(Utils::dirSize(dir.filePath("missing")), qint64(0));
}

void TestUtils::symbolicLinks()
{
    QTemporaryDir dir;
    QDir root(dir.path());
    QVERIFY(root.mkpath("copied/inner"));
    QVERIFY(root.mkpath("outside"));
    touch(dir.filePath("copied/inner/real"), 10);
    touch(dir.filePath("outside/secret"), 1000);
    QVERIFY(QFile::link(dir.filePath("copied"), dir.filePath("copied/inner/loop")));        // folder loop
    QVERIFY(QFile::link(dir.filePath("outside"), dir.filePath("copied/outdir")));           // folder outside
    QVERIFY(QFile::link(dir.filePath("outside/secret"), dir.filePath("copied/leak")));      // file outside
    QVERIFY(QFile::link(dir.filePath("copied/inner/real"), dir.filePath("copied/alias")));  // file inside
    QVERIFY(QFile::link(dir.filePath("nowhere"), dir.filePath("copied/dangling")));

    const QStringList paths = relativePaths(Utils::getFilesInPath(dir.filePath("copied")), dir.path());
    QCOMPARE(QSet<QString>(paths.begin(), paths.end()),
             (QSet<QString>{"copied", "copied/inner", "copied/inner/real", "copied/alias"}));
    QCOMPARE(paths.size(), 4);
    QCOMPARE(Utils::dirSize(dir.filePath("copied")), qint64(20));
}

void TestUtils::makeDir()
{
    QTemporaryDir dir;
    const QString deep = dir.filePath("a/b/c");
    QVERIFY(Utils::makeDir(deep));
    QVERIFY(QFileInfo(deep).isDir());
    QVERIFY(Utils::makeDir(deep));  // exists already
    QVERIFY(Utils::makeDir(dir.filePath("a/b/d/")));
    QVERIFY(QFileInfo(dir.filePath("a/b/d")).isDir());
    touch(dir.filePath("file"));
    QVERIFY(!Utils::makeDir(dir.filePath("file/sub")));
    QVERIFY(!Utils::makeDir(dir.filePath("file")));
}

void TestUtils::spaceEnough()
{
    const QString home = QDir::homePath();
    const qint64 available = QStorageInfo(home).bytesAvailable();
    QVERIFY(available > 0);
    QVERIFY(Utils::spaceEnough(home, 0));
    QVERIFY(!Utils::spaceEnough(home, available * 4 + 1));
    QVERIFY(Utils::spaceEnough("/srv/share=nas/folder", available * 4 + 1));

    // Shares mounted through the desktop's virtual file system report no free space.
    const QString smb = "/run/user/1000/gvfs/smb-share:server=files.example,share=public/docs";
    QVERIFY(Utils::isSmbPath(smb));
    QVERIFY(Utils::isSmbPath("/run/user/1000/gvfs/smb-share%3Aserver%3Dfiles%2Cshare%3Dpub/x"));
    QVERIFY(!Utils::isSmbPath("/home/user/smb-share:server=a,share=b"));
    LogCapture log;
    QVERIFY(Utils::spaceEnough(smb, 1));
    QVERIFY(log.has("SMB path, assuming enough space"));
    log.clear();
    QVERIFY(!Utils::spaceEnough(m_tmp.filePath("missing/dir"), 1));
    QVERIFY(log.has("Insufficient disk space. Available:", QtWarningMsg));
}

void TestUtils::versionFromOutput_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("version");
    QTest::newRow("installed 6.0.40") << "orlet-file-manager:\n  Installed: 6.0.40-1\n" << "6.0";
    QTest::newRow("two-digit major") << "  Installed: 10.1.2\n" << "10.1";
    QTest::newRow("two-digit minor") << "  Installed: 5.10.3\n" << "5.10";
    QTest::newRow("no dot") << "Installed: (none)\n" << "";
    QTest::newRow("dot first") << ".5" << "";
    QTest::newRow("dot without digits") << "N: Unable to locate package." << "";
    QTest::newRow("empty") << "" << "";
}

void TestUtils::versionFromOutput()
{
    QFETCH(QString, output);
    QFETCH(QString, version);
    QCOMPARE(Utils::versionFromPolicyOutput(output), version);
}

void TestUtils::compareVersions_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("result");
    QTest::newRow("equal") << "5.6" << "5.6" << 0;
    QTest::newRow("newer major") << "6.0" << "5.6" << 1;
    QTest::newRow("older minor") << "5.5" << "5.6" << -1;
    QTest::newRow("two-digit minor") << "5.10" << "5.6" << 1;
    QTest::newRow("two-digit major") << "10.1" << "5.6" << 1;
    QTest::newRow("unknown") << "0.0" << "5.6" << -1;
}

void TestUtils::compareVersions()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, result);
    QCOMPARE(Utils::compareVersions(a, b), result);
}

void TestUtils::supportFromOutput_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("support");
    const int yes = int(Utils::FileManagerSupport::Supported);
    const int old = int(Utils::FileManagerSupport::TooOld);
    const int none = int(Utils::FileManagerSupport::NotInstalled);
    QTest::newRow("6.0.40") << "orlet-file-manager:\n  Installed: 6.0.40-1\n" << yes;
    QTest::newRow("5.6 exactly") << "  Installed: 5.6.0\n" << yes;
    QTest::newRow("5.10 is newer than 5.6") << "  Installed: 5.10.3\n" << yes;
    QTest::newRow("5.5") << "  Installed: 5.5.9-1\n" << old;
    // Debian's apt prints nothing for a package it does not know.
    QTest::newRow("unknown package") << "" << none;
    QTest::newRow("no version") << "Installed: (none)\n" << none;
}

void TestUtils::supportFromOutput()
{
    QFETCH(QString, output);
    QFETCH(int, support);
    QCOMPARE(int(Utils::supportFromPolicyOutput(output)), support);
}

// The stand-in apt on PATH answers late: nobody waits for it, it runs once, and whoever asked to
// hear of the answer hears of it on the GUI thread.
void TestUtils::fileManagerAskedOnceWithoutWaiting()
{
    const QString calls = m_tmp.filePath("apt-calls");
    qputenv("FAKE_APT_CALLS", calls.toLocal8Bit());
    qputenv("FAKE_APT_DELAY", "1");
    qputenv("FAKE_APT_FILE_MANAGER_VERSION", "5.10.2-1");
    LogCapture log;
    QCOMPARE(Utils::fileManagerSupport(), Utils::FileManagerSupport::Pending);
    QVERIFY(!Utils::supportsFileTransfer());
    QCOMPARE(Utils::fileManagerVersion(), QString("0.0"));

    int heard = 0;
    bool onGuiThread = false;
    Utils::whenFileManagerKnown(this, [&] {
        ++heard;
        onGuiThread = QThread::currentThread() == thread();
    });
    auto* gone = new QObject;
    Utils::whenFileManagerKnown(gone, [] { QFAIL("called for an object that is gone"); });
    delete gone;

    QTRY_COMPARE_WITH_TIMEOUT(heard, 1, 30000);
    QVERIFY(onGuiThread);
    QCOMPARE(Utils::fileManagerSupport(), Utils::FileManagerSupport::Supported);
    QCOMPARE(Utils::fileManagerVersion(), QString("5.10"));
    QVERIFY(log.has("File manager version: \"5.10\"", QtInfoMsg));

    // Kept for the run: a later call neither asks again nor waits.
    qputenv("FAKE_APT_FILE_MANAGER_VERSION", "none");
    Utils::askFileManager();
    QVERIFY(Utils::supportsFileTransfer());
    int late = 0;
    Utils::whenFileManagerKnown(this, [&] { ++late; });
    QCOMPARE(late, 1);
    QTest::qWait(200);
    QFile record(calls);
    QVERIFY(record.open(QIODevice::ReadOnly));
    QCOMPARE(record.readAll().count('\n'), 1);
    qunsetenv("FAKE_APT_CALLS");
    qunsetenv("FAKE_APT_DELAY");
    qunsetenv("FAKE_APT_FILE_MANAGER_VERSION");
}

void TestUtils::shortPath_data()
{
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("shown");
    QTest::newRow("under home") << "/home/ann" << "/home/ann/.local/share/x/remote.ini"
                                << "~/.local/share/x/remote.ini";
    QTest::newRow("uncleaned") << "/home/ann/" << "/home/ann//.local/./share/../share/db/" << "~/.local/share/db";
    QTest::newRow("home itself") << "/home/ann" << "/home/ann" << "~";
    QTest::newRow("a sibling sharing its start") << "/home/ann" << "/home/anna/remote.ini" << "/home/anna/remote.ini";
    QTest::newRow("outside") << "/home/ann" << "/var/lib/remote.ini" << "/var/lib/remote.ini";
    QTest::newRow("home is the root") << "/" << "/etc/remote.ini" << "/etc/remote.ini";
}

void TestUtils::shortPath()
{
    QFETCH(QString, home);
    QFETCH(QString, path);
    QFETCH(QString, shown);
    const QByteArray saved = qgetenv("HOME");
    qputenv("HOME", home.toLocal8Bit());
    const QString got = Utils::shortPath(path);
    qputenv("HOME", saved);
    QCOMPARE(got, shown);
}

QTEST_GUILESS_MAIN(TestUtils)
#include "tst_utils.moc"
