#include "common/appinfo.h"
#include "common/installationsettings.h"
#include "connectrecord/dbmanager.h"
#include "foundation/logcapture.h"
#include "service/encryptor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QtTest>

namespace {
const QString kHistory = "connectrecoed";
const QString kBlack = "blacklist";

QString encrypted(const QString& text)
{
    const QByteArray key = InstallationSettings::encryptionKey();
    return QString::fromLatin1(signaling::Encryptor::aesCfb128Encrypt(text.toUtf8(), key, key).toBase64());
}

ConnectionRecord record(const QString& partner, int type, const QString& status)
{
    ConnectionRecord r;
    r.type = type;
    r.method = 1;
    r.mode = 1;
    r.time = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
    r.status = status;
    r.connectTime = "00:01:02";
    r.name = "1234567890";
    r.password = "do-not-store";
    r.connectionID = partner;
    return r;
}

QStringList partners(const QList<ConnectionRecord>& records)
{
    QStringList list;
    for (const ConnectionRecord& r : records)
        list << r.connectionID;
    return list;
}

// A second connection that reads the file the way an outside tool would.
class Inspector
{
public:
    Inspector()
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "inspect");
        db.setDatabaseName(DBManager::dbFilePath());
        db.open();
    }
    ~Inspector() { QSqlDatabase::removeDatabase("inspect"); }
    QStringList column(const QString& sql) const
    {
        QStringList values;
        QSqlQuery query(QSqlDatabase::database("inspect"));
        if (!query.exec(sql))
            return {"error: " + query.lastError().text()};
        while (query.next())
            values << query.value(0).toString();
        return values;
    }
    void exec(const QString& sql) const { QSqlQuery(QSqlDatabase::database("inspect")).exec(sql); }
};
}  // namespace

class TestDBManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void newUserGetsTablesAndPrivateFile();
    void historyIsStoredEncryptedAndReadNewestFirst();
    void plainPartnersOfOlderRowsAreKept();
    void blacklist();
    void valuesAreBoundNotPasted();
    void deletes();
    void closeAndReopen();
    void notADatabase();
    void cannotBeOpened();
};

void TestDBManager::initTestCase()
{
    AppInfo::apply();
    QCOMPARE(InstallationSettings::encryptionKey().size(), 16);
    QVERIFY(!QFileInfo::exists(DBManager::dbFilePath()));
}

void TestDBManager::newUserGetsTablesAndPrivateFile()
{
    DBManager* db = DBManager::instance();
    QVERIFY(db->queryRecord(kHistory, 0, 100, Qt::DescendingOrder).isEmpty());  // not open yet
    QVERIFY(db->init());
    QVERIFY(db->init());  // opening again leaves everything as it is
    QVERIFY(db->queryRecord(kHistory, 0, 100, Qt::DescendingOrder).isEmpty());
    QVERIFY(db->queryBlack(kBlack, Qt::DescendingOrder).isEmpty());

    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/db";
    QCOMPARE(QFileInfo(DBManager::dbFilePath()).absolutePath(), folder);
    QCOMPARE(QFileInfo(folder).permissions() & 0x0777, QFileDevice::Permissions(0x0700));
    QCOMPARE(QFileInfo(DBManager::dbFilePath()).permissions() & 0x0777, QFileDevice::Permissions(0x0600));

    Inspector inspect;
    QCOMPARE(inspect.column("select name from sqlite_master where type='table' order by name"),
             (QStringList{kBlack, kHistory}));
    QCOMPARE(inspect.column("select name from pragma_table_info('connectrecoed')"),
             (QStringList{"id", "time", "connectionID", "type", "method", "name", "password", "status", "mode",
                          "connectTime"}));
    QCOMPARE(inspect.column("select name from pragma_table_info('blacklist')"),
             (QStringList{"id", "connectionID", "interceptTime"}));
}

void TestDBManager::historyIsStoredEncryptedAndReadNewestFirst()
{
    DBManager* db = DBManager::instance();
    LogCapture log;
    QVERIFY(db->insert(kHistory, record("192.168.3.40", 0, "Connected")));
    QVERIFY(db->insert(kHistory, record("9876543210", 1, "Rejected")));
    QVERIFY(db->insert(kHistory, record(QString::fromUtf8("Zo\u00eb"), 1, "Blocked")));
    QVERIFY(!log.has("192.168.3.40"));  // the log names the table, never the partner

    Inspector inspect;
    QCOMPARE(inspect.column("select connectionID from connectrecoed order by id"),
             (QStringList{encrypted("192.168.3.40"), encrypted("9876543210"), encrypted(QString::fromUtf8("Zo\u00eb"))}));
    QCOMPARE(inspect.column("select distinct password from connectrecoed"), QStringList{""});

    const QList<ConnectionRecord> newest = db->queryRecord(kHistory, 0, 1, Qt::DescendingOrder);
    QCOMPARE(partners(newest), (QStringList{QString::fromUtf8("Zo\u00eb"), "9876543210", "192.168.3.40"}));
    QCOMPARE(partners(db->queryRecord(kHistory, 0, 100, Qt::AscendingOrder)).first(), QString("192.168.3.40"));
    const ConnectionRecord& last = newest.last();
    QVERIFY(last.id > 0 && newest.first().id > last.id);
    QCOMPARE(last.type, 0);
    QCOMPARE(last.method, 1);
    QCOMPARE(last.mode, 1);
    QCOMPARE(last.time, QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
    QCOMPARE(last.status, QString("Connected"));
    QCOMPARE(last.connectTime, QString("00:01:02"));
    QCOMPARE(last.name, QString("1234567890"));
    QCOMPARE(last.password, QString());
}

void TestDBManager::plainPartnersOfOlderRowsAreKept()
{
    DBManager* db = DBManager::instance();
    QVERIFY(db->deleteAll(kHistory));
    {
        Inspector inspect;
        for (const char* plain : {"1234567890", "10.0.0.7", "fe80::1", "12345abcde"})
            inspect.exec(QString("insert into connectrecoed (connectionID, status) values ('%1', 'Connected')").arg(plain));
    }
    const QStringList read = partners(db->queryRecord(kHistory, 0, 100, Qt::AscendingOrder));
    QCOMPARE(read.size(), 4);
    QCOMPARE(read.mid(0, 3), (QStringList{"1234567890", "10.0.0.7", "fe80::1"}));
    // Ten characters with a letter are not a plain code: they go through decryption.
    QVERIFY(read.at(3) != QString("12345abcde"));
    QVERIFY(db->deleteAll(kHistory));
}

void TestDBManager::blacklist()
{
    DBManager* db = DBManager::instance();
    QVERIFY(db->insert(kBlack, BlackList{-1, "192.168.1.20", 1}));
    QVERIFY(db->insert(kBlack, BlackList{-1, "192.168.1.21", 0}));
    LogCapture log;
    QVERIFY(!db->insert(kBlack, BlackList{-1, "192.168.1.20", 50}));
    QVERIFY2(log.has("Insertion failed, error code is"), qPrintable(log.all()));

    QList<BlackList> entries = db->queryBlack(kBlack, Qt::DescendingOrder);
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.at(0).connectionID, QString("192.168.1.21"));
    QCOMPARE(entries.at(1).connectionID, QString("192.168.1.20"));
    QCOMPARE(entries.at(1).interceptTime, 1);

    QVERIFY(db->update(kBlack, BlackList{-1, "192.168.1.20", 7}));
    QVERIFY(db->update(kBlack, BlackList{-1, "10.9.9.9", 7}));  // not listed: runs, changes nothing
    QVERIFY(db->deleteByIp(kBlack, "10.9.9.9"));
    entries = db->queryBlack(kBlack, Qt::AscendingOrder);
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.at(0).interceptTime, 7);
    QCOMPARE(entries.at(1).interceptTime, 0);

    Inspector inspect;
    QCOMPARE(inspect.column("select connectionID from blacklist order by id"),
             (QStringList{encrypted("192.168.1.20"), encrypted("192.168.1.21")}));

    QVERIFY(db->deleteByIp(kBlack, "192.168.1.20"));
    QCOMPARE(db->queryBlack(kBlack, Qt::DescendingOrder).size(), 1);
}

void TestDBManager::valuesAreBoundNotPasted()
{
    DBManager* db = DBManager::instance();
    const QString hostile = "x'); delete from blacklist; --";
    ConnectionRecord r = record(hostile, 1, "Rejected'); drop table connectrecoed; --");
    r.name = "\" or 1=1 --";
    QVERIFY(db->insert(kHistory, r));
    QVERIFY(db->deleteByIp(kBlack, "' or '1'='1"));
    QCOMPARE(db->queryBlack(kBlack, Qt::DescendingOrder).size(), 1);
    const QList<ConnectionRecord> read = db->queryRecord(kHistory, 0, 100, Qt::DescendingOrder);
    QCOMPARE(read.size(), 1);
    QCOMPARE(read.first().connectionID, hostile);
    QCOMPARE(read.first().status, r.status);
    QCOMPARE(read.first().name, r.name);
}

void TestDBManager::deletes()
{
    DBManager* db = DBManager::instance();
    QVERIFY(db->insert(kHistory, record("10.0.0.1", 0, "Connected")));
    QVERIFY(db->insert(kHistory, record("10.0.0.2", 0, "Connected")));
    QList<ConnectionRecord> read = db->queryRecord(kHistory, 0, 100, Qt::DescendingOrder);
    QCOMPARE(read.size(), 3);
    QVERIFY(db->deleteById(kHistory, read.at(1).id));
    QVERIFY(db->deleteById(kHistory, 99999));  // no such row: the statement still runs
    QCOMPARE(partners(db->queryRecord(kHistory, 0, 100, Qt::DescendingOrder)).size(), 2);
    LogCapture log;
    QVERIFY(db->deleteAll(kHistory));
    QVERIFY(log.has("Delete all record successfully!"));
    QVERIFY(db->queryRecord(kHistory, 0, 100, Qt::DescendingOrder).isEmpty());
}

void TestDBManager::closeAndReopen()
{
    DBManager* db = DBManager::instance();
    db->closeDB();
    db->closeDB();
    LogCapture log;
    QVERIFY(db->queryRecord(kHistory, 0, 100, Qt::DescendingOrder).isEmpty());
    QVERIFY(!db->deleteAll(kHistory));
    QVERIFY(log.has("Failed to open database or the connectrecoed is not exists."));
    QVERIFY(!db->deleteById(kHistory, 1));
    QVERIFY(log.has("DBManager::deleteById - database not ready or table", QtCriticalMsg));
    QVERIFY(!db->deleteByIp(kBlack, "192.168.1.21"));

    QVERIFY(db->insert(kHistory, record("10.0.0.3", 0, "Canceled")));  // reopens
    QVERIFY(log.has("DBManager::insert - database not ready, reinitializing", QtWarningMsg));
    QCOMPARE(partners(db->queryRecord(kHistory, 0, 100, Qt::DescendingOrder)), QStringList{"10.0.0.3"});
    QCOMPARE(db->queryBlack(kBlack, Qt::DescendingOrder).size(), 1);  // earlier rows untouched
    db->closeDB();
}

void TestDBManager::notADatabase()
{
    DBManager* db = DBManager::instance();
    QByteArray garbage(4096, '\0');
    for (char& c : garbage)
        c = char(QRandomGenerator::global()->bounded(256));
    garbage.replace(0, 16, "not sqlite data!");
    {
        QFile file(DBManager::dbFilePath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(garbage);
    }
    LogCapture log;
    // The user's file is kept aside as it was; a new history begins in its place.
    QVERIFY(db->init());
    const QString kept = DBManager::dbFilePath() + ".corrupt";
    // Named as the user reads it: the home folder as ~, the kept file beside it by its name.
    const QString shown = "~" + QDir::cleanPath(DBManager::dbFilePath()).mid(QDir::homePath().size());
    QVERIFY2(log.has("The connection history " + shown +
                         " cannot be read; it was kept as record.db.corrupt in the same folder",
                     QtWarningMsg),
             qPrintable(log.all()));
    QVERIFY(db->insert(kHistory, record("10.0.0.4", 0, "Connected")));
    QCOMPARE(db->queryRecord(kHistory, 0, 100, Qt::DescendingOrder).size(), 1);
    QVERIFY(db->deleteAll(kHistory));
    db->closeDB();

    QFile file(kept);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), garbage);
    file.remove();
}

void TestDBManager::cannotBeOpened()
{
    DBManager* db = DBManager::instance();
    QVERIFY(QFile::remove(DBManager::dbFilePath()));
    QVERIFY(QDir().mkdir(DBManager::dbFilePath()));
    LogCapture log;
    QVERIFY(!db->openDB());
    QVERIFY(log.has("DBManager::openDB - failed to open database:", QtCriticalMsg));
    QVERIFY(!db->init());
    QVERIFY(!db->insert(kHistory, record("10.0.0.5", 0, "Connected")));
    QVERIFY(db->queryRecord(kHistory, 0, 100, Qt::DescendingOrder).isEmpty());
    db->closeDB();

    QVERIFY(QDir().rmdir(DBManager::dbFilePath()));
    QVERIFY(db->init());  // a usable file again
    QVERIFY(db->insert(kHistory, record("10.0.0.6", 0, "Connected")));
}

QTEST_GUILESS_MAIN(TestDBManager)
#include "tst_dbmanager.moc"
