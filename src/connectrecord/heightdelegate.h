#pragma once

#include <QColor>
#include <QStyledItemDelegate>

// The row painter of the record lists: fixed row height, alternating row backgrounds with
// curved ends, and the word "Blocked" in red.
class HeightDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    enum DelegateMode { RecordView = 0, BlackView = 1 };
    Q_ENUM(DelegateMode)

    // Where the text of a column without a cell widget starts, from the cell's left edge.
    static constexpr int kTextIndent = 15;

    HeightDelegate(QObject* parent, DelegateMode mode);
    ~HeightDelegate() override;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setRowHeight(int height);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    int m_height = 36;
    QColor m_selectColor;  // invalid: the toolkit's highlight colour
    int m_mode;
};
