#pragma once

#include "connectrecord/blacklist.h"
#include "connectrecord/connectionrecord.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

// The records database "record.db" (tables "connectrecoed" and "blacklist") under the
// application-local data directory. Partner codes and addresses are stored encrypted (Base64 of
// the deterministic CFB-128 ciphertext), so rows are found by comparing ciphertexts. Every value
// is bound, never pasted into SQL. GUI thread only (the connection belongs to the thread that
// opened it); failures are logged and reported by the result.
class DBManager
{
public:
    static DBManager* instance();

    bool init();
    bool openDB();
    void closeDB();
    bool createTable(const QString& table);

    bool insert(const QString& table, const ConnectionRecord& record);
    bool insert(const QString& table, const BlackList& entry);
    bool update(const QString& table, const BlackList& entry);
    bool deleteById(const QString& table, const int& id);
    bool deleteAll(const QString& table);
    bool deleteByIp(const QString& table, const QString& ip);

    // Every row, by id; the two integers do not limit the result.
    QList<ConnectionRecord> queryRecord(const QString& table, int from, int count, Qt::SortOrder order);
    QList<BlackList> queryBlack(const QString& table, Qt::SortOrder order);

    // Folder and file of the database.
    static QString dbFolder();
    static QString dbFilePath();

    DBManager(const DBManager&) = delete;
    DBManager& operator=(const DBManager&) = delete;

private:
    DBManager();
    ~DBManager();

    bool isTableReady(const QString& table) const;
    // The file is there but is no database (or a damaged one).
    bool isCorrupt() const;
    // Tells the user once that records cannot be kept; false.
    bool unusable(const QString& error) const;

    QSqlDatabase m_db;
};
