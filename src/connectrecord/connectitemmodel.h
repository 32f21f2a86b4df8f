#pragma once

#include "connectrecord/connectionrecord.h"
#include "connectrecord/model.h"

#include <QList>

// Rows of the connection history: partner, status, duration and time (columns 0 to 3); the
// time column has no text of its own, its cell widget shows it.
class ConnectItemModel : public Model
{
    Q_OBJECT
public:
    explicit ConnectItemModel(QObject* parent = nullptr);
    ~ConnectItemModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

    void insertRecord(int row, const ConnectionRecord& record);
    bool isEmpty() const;
    void setRecords(const QList<ConnectionRecord>& records);
    void prependRecords(QList<ConnectionRecord> records);
    void removeByConnectionId(const QString& text);
    bool FindItem(const QString& text, QModelIndex& index);

private:
    QList<ConnectionRecord> m_records;
};
