#include "connectrecord/blackitemmodel.h"

#include "connectrecord/recordlist.h"

#include <QDebug>

BlackItemModel::BlackItemModel(QObject* parent) : Model(parent)
{
    qDebug() << "BlackItemModel constructor";
    setHeaderList({tr("IP address"), tr("Blocked Times")});
}

BlackItemModel::~BlackItemModel()
{
    qDebug() << "BlackItemModel destructor";
}

int BlackItemModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant BlackItemModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(uint(Qt::AlignLeft | Qt::AlignVCenter));
    const BlackList& entry = m_entries.at(index.row());
    if (role == Qt::DisplayRole && index.column() == 0)
        return entry.connectionID;
    if (role == RecordSortRole) {
        if (index.column() == 0)
            return entry.connectionID;
        if (index.column() == 1)
            return entry.interceptTime;
    }
    return QVariant();
}

bool BlackItemModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    qDebug() << "BlackItemModel::setData - row:" << index.row() << "column:" << index.column() << "role:" << role;
    if (!index.isValid() || index.row() >= m_entries.size()) {
        qWarning() << "BlackItemModel::setData - invalid index";
        return false;
    }
    if (role != Qt::EditRole) {
        qDebug() << "BlackItemModel::setData - role not handled";
        return false;
    }
    BlackList& entry = m_entries[index.row()];
    if (index.column() == 0)
        entry.connectionID = value.toString();
    else if (index.column() == 1)
        entry.interceptTime = value.toInt();
    else
        return true;
    Q_EMIT dataChanged(index, index);
    return true;
}

bool BlackItemModel::insertRows(int row, int count, const QModelIndex& parent)
{
    if (row < 0 || row > m_entries.size() || count < 1)
        return false;
    beginInsertRows(parent, row, row + count - 1);
    for (int i = 0; i < count; ++i)
        m_entries.insert(row + i, BlackList{0, QString(), 0});
    endInsertRows();
    return true;
}

bool BlackItemModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (row < 0 || count < 1 || row + count > m_entries.size())
        return false;
    beginRemoveRows(parent, row, row + count - 1);
    for (int i = row + count - 1; i >= row; --i)
        m_entries.removeAt(i);
    endRemoveRows();
    return true;
}

void BlackItemModel::insertBlackItem(int row, const BlackList& entry)
{
    if (row < 0 || !insertRows(row, 1))
        return;
    setData(index(row, 0), entry.connectionID, Qt::EditRole);
    setData(index(row, 1), entry.interceptTime, Qt::EditRole);
}

QString BlackItemModel::canonicalAddress(const QString& ip)
{
    const QStringList parts = ip.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return ip;
    QStringList plain;
    for (const QString& part : parts) {
        bool ok = false;
        const uint value = part.toUInt(&ok, 10);
        if (!ok || part.isEmpty() || part.size() > 3 || value > 255 || part.contains(QLatin1Char('+')))
            return ip;
        plain << QString::number(value);
    }
    return plain.join(QLatin1Char('.'));
}

bool BlackItemModel::sameAddress(int row, const QString& ip) const
{
    return canonicalAddress(data(index(row, 0), RecordSortRole).toString()) == canonicalAddress(ip);
}

int BlackItemModel::getBlackTimes(const QString& ip) const
{
    for (int row = 0; row < rowCount(); ++row) {
        if (sameAddress(row, ip))
            return data(index(row, 1), RecordSortRole).toInt();
    }
    return -1;
}

void BlackItemModel::removeBlackItem(const QString& ip)
{
    if (ip.isEmpty())
        return;
    for (int row = rowCount() - 1; row >= 0; --row) {
        if (sameAddress(row, ip))
            removeRows(row, 1);
    }
}

bool BlackItemModel::containsAddress(const QString& ip) const
{
    for (int row = 0; row < rowCount(); ++row) {
        if (sameAddress(row, ip))
            return true;
    }
    return false;
}

bool BlackItemModel::isEmpty() const
{
    return rowCount() <= 0;
}

bool BlackItemModel::FindItem(const QString& text, QModelIndex& found)
{
    if (text.isEmpty())
        return false;
    for (int row = rowCount() - 1; row >= 0; --row) {
        if (data(index(row, 0), Qt::DisplayRole).toString() == text) {
            found = index(row, 0);
            qInfo() << "BlackItemModel::FindItem - found at row" << row;
            return true;
        }
    }
    return false;
}

void BlackItemModel::setBlackList(const QList<BlackList>& entries)
{
    beginResetModel();
    m_entries = entries;
    endResetModel();
}

void BlackItemModel::prependBlackList(const QList<BlackList>& entries)
{
    beginResetModel();
    m_entries = entries + m_entries;
    endResetModel();
}
