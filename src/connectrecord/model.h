#pragma once

#include <QAbstractItemModel>
#include <QStringList>

// Flat table model base of the record lists: holds the column headers; rows and data come from
// the subclasses. GUI thread only.
class Model : public QAbstractItemModel
{
    Q_OBJECT
public:
    explicit Model(QObject* parent = nullptr);
    ~Model() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Replaces the labels without telling the views; for the subclass constructors.
    void setHeaderList(const QStringList& labels);
    QStringList headerList() const;

private:
    QStringList m_headerList;
};
