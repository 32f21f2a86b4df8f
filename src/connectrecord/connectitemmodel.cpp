#include "connectrecord/connectitemmodel.h"

#include "connectrecord/recordlist.h"

#include <QDebug>

ConnectItemModel::ConnectItemModel(QObject* parent) : Model(parent)
{
    qDebug() << "ConnectItemModel constructor";
    setHeaderList({tr("IP/Nickname"), tr("Status"), tr("Duration"), tr("Time")});
}

ConnectItemModel::~ConnectItemModel()
{
    qDebug() << "ConnectItemModel destructor";
}

int ConnectItemModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_records.size());
}

QVariant ConnectItemModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.row() >= m_records.size())
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(uint(Qt::AlignLeft | Qt::AlignVCenter));
    if (role != Qt::DisplayRole && role != RecordSortRole)
        return QVariant();
    const ConnectionRecord& record = m_records.at(index.row());
    switch (index.column()) {
    case 0:
        return record.connectionID;
    case 1:
        return record.status;
    case 2:
        return record.connectTime;
    case 3:
        return role == RecordSortRole ? QVariant(record.time) : QVariant(QString());
    default:
        return QVariant();
    }
}

bool ConnectItemModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    qDebug() << "ConnectItemModel::setData - row:" << index.row() << "column:" << index.column() << "role:" << role;
    if (index.row() < 0 || index.column() < 0 || !index.model() || index.row() >= m_records.size()) {
        qWarning() << "ConnectItemModel::setData - invalid index";
        return false;
    }
    if (role != Qt::EditRole) {
        qDebug() << "ConnectItemModel::setData - role not handled";
        return false;
    }
    ConnectionRecord& record = m_records[index.row()];
    switch (index.column()) {
    case 0:
        record.connectionID = value.toString();
        break;
    case 1:
        record.status = value.toString();
        break;
    case 2:
        record.connectTime = value.toString();
        break;
    case 3:
        record.time = value.toDateTime();
        break;
    default:
        return true;
    }
    Q_EMIT dataChanged(index, index);
    return true;
}

bool ConnectItemModel::insertRows(int row, int count, const QModelIndex& parent)
{
    if (row < 0 || row > m_records.size() || count < 1)
        return false;
    beginInsertRows(parent, row, row + count - 1);
    for (int i = 0; i < count; ++i)
        m_records.insert(row + i, ConnectionRecord());
    endInsertRows();
    return true;
}

bool ConnectItemModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (row < 0 || row > m_records.size() - 1 || count < 1 || row + count > m_records.size())
        return false;
    beginRemoveRows(parent, row, row + count - 1);
    for (int i = row + count - 1; i >= row; --i)
        m_records.removeAt(i);
    endRemoveRows();
    return true;
}

void ConnectItemModel::insertRecord(int row, const ConnectionRecord& record)
{
    if (!insertRows(row, 1))
        return;
    setData(index(row, 0), record.connectionID, Qt::EditRole);
    setData(index(row, 1), record.status, Qt::EditRole);
    setData(index(row, 2), record.connectTime, Qt::EditRole);
    setData(index(row, 3), record.time, Qt::EditRole);
}

bool ConnectItemModel::isEmpty() const
{
    return rowCount() < 1;
}

void ConnectItemModel::setRecords(const QList<ConnectionRecord>& records)
{
    beginResetModel();
    m_records = records;
    endResetModel();
}

void ConnectItemModel::prependRecords(QList<ConnectionRecord> records)
{
    records.append(m_records);
    beginResetModel();
    m_records = records;
    endResetModel();
}

void ConnectItemModel::removeByConnectionId(const QString& text)
{
    if (text.isEmpty())
        return;
    for (int row = rowCount() - 1; row >= 0; --row) {
        if (data(index(row, 0), RecordSortRole).toString() == text)
            removeRows(row, 1);
    }
}

bool ConnectItemModel::FindItem(const QString& text, QModelIndex& found)
{
    if (text.isEmpty())
        return false;
    for (int row = rowCount() - 1; row >= 0; --row) {
        if (data(index(row, 0), Qt::DisplayRole).toString() == text) {
            found = index(row, 0);
            return true;
        }
    }
    return false;
}
