#pragma once

#include "connectrecord/blacklist.h"
#include "connectrecord/model.h"

#include <QList>

// Rows of the blacklist: the address (column 0) and the number of refused attempts (column 1,
// shown by its cell widget). Also the program's live answer whether an address is blocked.
class BlackItemModel : public Model
{
    Q_OBJECT
public:
    explicit BlackItemModel(QObject* parent = nullptr);
    ~BlackItemModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

    void insertBlackItem(int row, const BlackList& entry);
    // An IPv4 address in its plain dotted form, the one a peer's address arrives in: each part
    // without leading zeros ("01.2.3.4" is 1.2.3.4). Anything else comes back unchanged.
    static QString canonicalAddress(const QString& ip);
    // The listed count of the address; -1 when it is not listed.
    int getBlackTimes(const QString& ip) const;
    // Removes every row of the address from the list; the table is not touched.
    void removeBlackItem(const QString& ip);
    bool containsAddress(const QString& ip) const;
    bool isEmpty() const;
    bool FindItem(const QString& text, QModelIndex& index);
    void setBlackList(const QList<BlackList>& entries);
    void prependBlackList(const QList<BlackList>& entries);

private:
    // Row's address and `ip` name the same address, in whatever form each was written.
    bool sameAddress(int row, const QString& ip) const;
    QList<BlackList> m_entries;
};
