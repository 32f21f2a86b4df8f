#include "connectrecord/dbmanager.h"

#include "common/installationsettings.h"
#include "common/privatefiles.h"
#include "common/utils.h"
#include "service/encryptor.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>

namespace {

const QString kHistoryTable = QStringLiteral("connectrecoed");

QString orderWord(Qt::SortOrder order)
{
    return order == Qt::DescendingOrder ? QStringLiteral("desc") : QStringLiteral("asc");
}

// Base64 of the deterministic ciphertext; empty when the text is empty or encryption failed.
QString encryptPartner(const QString& text)
{
    if (text.isEmpty())
        return QString();
    const QByteArray key = InstallationSettings::encryptionKey();
    return QString::fromLatin1(signaling::Encryptor::aesCfb128Encrypt(text.toUtf8(), key, key).toBase64());
}

QString decryptPartner(const QString& stored)
{
    const QByteArray key = InstallationSettings::encryptionKey();
    const QByteArray plain =
        signaling::Encryptor::aesCfb128Decrypt(QByteArray::fromBase64(stored.toLatin1()), key, key);
    return QString::fromUtf8(plain);
}

// History rows written by older versions may hold a plain code or address.
bool isPlainPartner(const QString& stored)
{
    static const QRegularExpression tenDigits(QStringLiteral("^[0-9]{10}$"));
    if (tenDigits.match(stored).hasMatch())
        return true;
    QHostAddress address;
    if (!address.setAddress(stored))
        return false;
    if (address.protocol() == QAbstractSocket::IPv6Protocol)
        return true;
    return address.protocol() == QAbstractSocket::IPv4Protocol && stored.count(QLatin1Char('.')) == 3;
}

bool isTableName(const QString& table)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return identifier.match(table).hasMatch();
}

}  // namespace

DBManager* DBManager::instance()
{
    static DBManager manager;
    return &manager;
}

DBManager::DBManager()
{
    qRegisterMetaType<ConnectionRecord>("ConnectionRecord");
    qRegisterMetaType<BlackList>("BlackList");
    // Qt's registry of connections must outlive this object: touching it now makes it older, so it
    // is destroyed after us. The connection itself is closed when the application object goes,
    // while the SQL driver is still usable.
    QSqlDatabase::contains();
    qAddPostRoutine([] { DBManager::instance()->closeDB(); });
}

DBManager::~DBManager()
{
    closeDB();
}

QString DBManager::dbFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/db/";
}

QString DBManager::dbFilePath()
{
    return QString("%1/%2").arg(dbFolder(), "record.db");
}

bool DBManager::init()
{
    if (!openDB())
        return unusable(m_db.lastError().text());
    if (isCorrupt()) {
        // A new history must not be written over the old one: the user may still recover it.
        closeDB();
        const QString kept = Utils::keepAside(dbFilePath());
        if (kept.isEmpty())
            return unusable(QStringLiteral("the file is damaged and cannot be moved aside"));
        Utils::tellOnce(QDir::cleanPath(dbFilePath()) + QStringLiteral(":damaged"),
                        QCoreApplication::translate("QObject",
                                                    "The connection history %1 cannot be read; it was kept as %2 "
                                                    "in the same folder and a new history was begun.")
                            .arg(Utils::shortPath(dbFilePath()), QFileInfo(kept).fileName()));
        if (!openDB())
            return unusable(m_db.lastError().text());
    }
    if (!createTable(kHistoryTable) || !createTable(QStringLiteral("blacklist")))
        return unusable(QStringLiteral("its tables cannot be made"));
    // A read-only file or folder opens for reading only, and every record would then be lost. A
    // delete of no row needs write access and leaves the file as it is.
    QSqlQuery probe(m_db);
    if (!probe.exec(QStringLiteral("delete from %1 where 0").arg(kHistoryTable)))
        return unusable(probe.lastError().text());
    return true;
}

bool DBManager::isCorrupt() const
{
    QSqlQuery query(m_db);
    if (query.exec(QStringLiteral("select count(*) from sqlite_master")))
        return false;
    const QString code = query.lastError().nativeErrorCode();
    // SQLITE_CORRUPT, SQLITE_NOTADB
    return code == QLatin1String("11") || code == QLatin1String("26");
}

bool DBManager::unusable(const QString& error) const
{
    Utils::tellOnce(QDir::cleanPath(dbFilePath()), QCoreApplication::translate("QObject",
                                                              "The connection history %1 cannot be opened or "
                                                              "written (%2), so connections are not recorded. "
                                                              "Check that the file and its folder exist and can "
                                                              "be written.")
                                      .arg(Utils::shortPath(dbFilePath()), error));
    return false;
}

bool DBManager::openDB()
{
    if (m_db.isOpen())
        return true;
    if (m_db.isValid()) {
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
    }
    // Owner-only: the file holds partner codes and addresses.
    PrivateFiles::makeDir(dbFolder());
    PrivateFiles::makeFile(dbFilePath());
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    m_db.setDatabaseName(dbFilePath());
    if (!m_db.open()) {
        qCritical() << "DBManager::openDB - failed to open database:" << m_db.lastError().text();
        return false;
    }
    return true;
}

void DBManager::closeDB()
{
    if (!m_db.isValid())
        return;
    if (m_db.isOpen())
        m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
}

bool DBManager::isTableReady(const QString& table) const
{
    return m_db.isOpen() && m_db.tables(QSql::Tables).contains(table);
}

bool DBManager::createTable(const QString& table)
{
    if (isTableReady(table))
        return true;
    if (!isTableName(table)) {
        qCritical() << "DBManager::createTable - failed to create table" << table << "error:"
                    << "not a table name";
        return false;
    }
    const QString statement =
        table == kHistoryTable
            ? QStringLiteral("create table %1(id integer primary key,time varchar,connectionID varchar,type int,"
                             "method int,name varchar,password varchar,status varchar,mode int,connectTime varchar)")
            : QStringLiteral("create table %1(id integer primary key,connectionID varchar UNIQUE,interceptTime int)");
    QSqlQuery query(m_db);
    if (!query.exec(statement.arg(table))) {
        qCritical() << "DBManager::createTable - failed to create table" << table << "error:"
                    << query.lastError().text();
        return false;
    }
    return true;
}

bool DBManager::insert(const QString& table, const ConnectionRecord& record)
{
    if (m_db.isOpen() && !QFileInfo::exists(dbFilePath())) {
        // Its folder was removed under the open connection: writes would go nowhere.
        qWarning() << "DBManager::insert - the database file is gone, making it anew";
        closeDB();
        Utils::tellOnce(QDir::cleanPath(dbFilePath()) + QStringLiteral(":gone"),
                        QCoreApplication::translate("QObject",
                                                    "The connection history %1 was removed while the program ran; "
                                                    "a new history was begun.")
                            .arg(Utils::shortPath(dbFilePath())));
    }
    if (!isTableReady(table)) {
        qWarning() << "DBManager::insert - database not ready, reinitializing";
        init();
    }
    const QString partner = encryptPartner(record.connectionID);
    if (partner.isEmpty() && !record.connectionID.isEmpty()) {
        qCritical() << "DBManager::insert - failed to insert record into" << table << "error:"
                    << "the partner could not be encrypted";
        return false;
    }
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("insert into %1 (connectionID, time, type, method, name, password, status, mode, "
                                 "connectTime) VALUES (:connectionID, :time, :type, :method, :name, :password, "
                                 ":status, :mode, :connectTime)")
                      .arg(table));
    query.bindValue(":connectionID", partner);
    query.bindValue(":time", record.time);
    query.bindValue(":type", record.type);
    query.bindValue(":method", record.method);
    query.bindValue(":name", record.name);
    query.bindValue(":password", QString(""));
    query.bindValue(":status", record.status);
    query.bindValue(":mode", record.mode);
    query.bindValue(":connectTime", record.connectTime);
    if (!query.exec()) {
        qCritical() << "DBManager::insert - failed to insert record into" << table << "error:"
                    << query.lastError().text();
        return unusable(query.lastError().text());
    }
    qDebug() << "DBManager::insert - inserted record into" << table;
    return true;
}

bool DBManager::insert(const QString& table, const BlackList& entry)
{
    if (!isTableReady(table))
        init();
    const QString partner = encryptPartner(entry.connectionID);
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("insert into %1 (connectionID, interceptTime)VALUES (:connectionID, :interceptTime)")
                      .arg(table));
    query.bindValue(":connectionID", partner);
    query.bindValue(":interceptTime", entry.interceptTime);
    if (partner.isEmpty() || !query.exec()) {
        qWarning() << "Insertion failed, error code is" << int(query.lastError().type());
        return false;
    }
    return true;
}

bool DBManager::update(const QString& table, const BlackList& entry)
{
    if (!isTableReady(table))
        init();
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("update %1 set interceptTime = :interceptTime where connectionID = :connectionID")
                      .arg(table));
    query.bindValue(":interceptTime", entry.interceptTime);
    query.bindValue(":connectionID", encryptPartner(entry.connectionID));
    if (!query.exec()) {
        qWarning() << "update failed, error code is" << int(query.lastError().type());
        return false;
    }
    return true;
}

bool DBManager::deleteById(const QString& table, const int& id)
{
    if (!isTableReady(table)) {
        qCritical() << "DBManager::deleteById - database not ready or table" << table << "does not exist";
        return false;
    }
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("delete from %1 where id = :id").arg(table));
    query.bindValue(":id", id);
    if (!query.exec()) {
        qCritical() << "DBManager::deleteById - failed to delete record from" << table << "error:"
                    << query.lastError().text();
        return false;
    }
    qDebug() << "DBManager::deleteById - deleted record from" << table;
    return true;
}

bool DBManager::deleteAll(const QString& table)
{
    if (!isTableReady(table)) {
        qWarning() << QString("Failed to open database or the %1 is not exists.").arg(table);
        return false;
    }
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("delete from %1").arg(table))) {
        qWarning() << "Failed to deleteall record !";
        return false;
    }
    qDebug() << "Delete all record successfully!";
    return true;
}

bool DBManager::deleteByIp(const QString& table, const QString& ip)
{
    if (!isTableReady(table)) {
        qWarning() << QString("Failed to open database or the %1 is not exists.").arg(table);
        return false;
    }
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("delete from %1 where connectionID = :connectionID").arg(table));
    query.bindValue(":connectionID", encryptPartner(ip));
    if (!query.exec()) {
        qWarning() << "Failed to delete record!";
        return false;
    }
    qDebug() << "Delete record successfully!";
    return true;
}

QList<ConnectionRecord> DBManager::queryRecord(const QString& table, int from, int count, Qt::SortOrder order)
{
    Q_UNUSED(from)
    Q_UNUSED(count)
    QList<ConnectionRecord> records;
    if (!isTableReady(table))
        return records;
    QSqlQuery query(m_db);
    const QString statement = QStringLiteral("select id,time,connectionId,type,method,name,password,status,mode,"
                                             "connectTime from %1 order by id %2")
                                  .arg(table, orderWord(order));
    if (!query.exec(statement)) {
        qWarning() << "DBManager::queryRecord" << false << query.lastError().text();
        return records;
    }
    if (query.record().isEmpty())
        return records;
    while (query.next()) {
        ConnectionRecord record;
        record.id = query.value(0).toInt();
        record.time = query.value(1).toDateTime();
        const QString partner = query.value(2).toString();
        record.connectionID = isPlainPartner(partner) ? partner : decryptPartner(partner);
        record.type = query.value(3).toInt();
        record.method = query.value(4).toInt();
        record.name = query.value(5).toString();
        record.password = query.value(6).toString();
        record.status = query.value(7).toString();
        record.mode = query.value(8).toInt();
        record.connectTime = query.value(9).toString();
        records.append(record);
    }
    return records;
}

QList<BlackList> DBManager::queryBlack(const QString& table, Qt::SortOrder order)
{
    QList<BlackList> entries;
    if (!isTableReady(table))
        return entries;
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("select id,connectionId,interceptTime from %1 order by id %2")
                        .arg(table, orderWord(order)))) {
        qWarning() << "DBManager::queryBlack" << false << query.lastError().text();
        return entries;
    }
    while (query.next()) {
        BlackList entry;
        entry.id = query.value(0).toInt();
        entry.connectionID = decryptPartner(query.value(1).toString());
        entry.interceptTime = query.value(2).toInt();
        entries.append(entry);
    }
    return entries;
}
