#include "connectrecord/model.h"

#include <QDebug>

Model::Model(QObject* parent) : QAbstractItemModel(parent)
{
    qDebug() << "Model created";
}

Model::~Model()
{
    qDebug() << "Model destroyed";
}

QModelIndex Model::index(int row, int column, const QModelIndex&) const
{
    return createIndex(row, column);
}

QModelIndex Model::parent(const QModelIndex&) const
{
    return QModelIndex();
}

int Model::columnCount(const QModelIndex&) const
{
    return int(m_headerList.size());
}

QVariant Model::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section >= 0 && section < m_headerList.size())
        return m_headerList.at(section);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(uint(Qt::AlignLeft | Qt::AlignVCenter));
    return QVariant();
}

void Model::setHeaderList(const QStringList& labels)
{
    m_headerList = labels;
}

QStringList Model::headerList() const
{
    return m_headerList;
}
