#pragma once

#include <QSortFilterProxyModel>

// The sorting proxy between a record list's model and its view; compares the rows'
// RecordSortRole values with the rule of its list kind.
class SortFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    enum ModelMode { RecordView = 0, BlackView = 1 };
    Q_ENUM(ModelMode)

    SortFilterProxyModel(QObject* parent, ModelMode mode);
    ~SortFilterProxyModel() override;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    int m_mode;
};
