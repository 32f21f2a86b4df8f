#include "connectrecord/sortfilterproxymodel.h"

#include "connectrecord/recordlist.h"

#include <QDebug>

SortFilterProxyModel::SortFilterProxyModel(QObject* parent, ModelMode mode)
    : QSortFilterProxyModel(parent), m_mode(mode)
{
    qDebug() << "SortFilterProxyModel created with mode:" << int(mode);
    setSortRole(RecordSortRole);
}

SortFilterProxyModel::~SortFilterProxyModel()
{
    qDebug() << "SortFilterProxyModel destroyed";
}

bool SortFilterProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    qDebug() << "SortFilterProxyModel::lessThan - comparing items";
    const QVariant l = sourceModel()->data(left, RecordSortRole);
    const QVariant r = sourceModel()->data(right, RecordSortRole);
    auto compareText = [&] {
        const QString a = l.toString();
        const QString b = r.toString();
        qDebug() << "SortFilterProxyModel::lessThan - comparing strings:" << a << "vs" << b;
        return QString::compare(a, b, Qt::CaseSensitive) < 0;
    };
    if (m_mode == BlackView) {
        // The blocked counts compare as numbers, the addresses as text.
        if (left.column() == 1 && right.column() == 1 && l.canConvert<int>()) {
            qDebug() << "SortFilterProxyModel::lessThan - comparing integers:" << l.toInt() << "vs" << r.toInt();
            return l.toInt() < r.toInt();
        }
        if (left.column() == 0 && right.column() == 0 && l.canConvert<QString>())
            return compareText();
    } else if (l.canConvert<QString>()) {
        return compareText();
    }
    qDebug() << "SortFilterProxyModel::lessThan - falling back to default comparison";
    return QSortFilterProxyModel::lessThan(left, right);
}
