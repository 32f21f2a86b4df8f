#pragma once

#include <QModelIndexList>
#include <QTreeView>

class QPushButton;
class HeaderView;

namespace Quor::Widget {
class DIconButton;
class DLabel;
}

// The list view of the record lists: the empty-list tip, the row cell widgets whose buttons
// show on hover, and the arrow keys acting like a click. Its cell widgets are IndexWidgets in
// column 1 (blacklist) or column 3 (history). GUI thread only.
class RemoteView : public QTreeView
{
    Q_OBJECT
public:
    enum ViewMode { RecordView = 0, BlackView = 1 };
    Q_ENUM(ViewMode)

    RemoteView(QWidget* parent, ViewMode mode);

    void setTipVisible(bool visible);
    void setHeaderVisible(bool visible);
    void refreshGeometries();
    QModelIndexList getSelectedIndexes() const;
    // The row of every selected index in column 0, in selection order.
    QList<int> selectedRows() const;
    int firstRowHeight();
    int cellColumn() const;

    // Exactly one row is selected: the current row keeps its buttons when the others are hidden.
    // Written by the pages.
    bool m_singleSelection = false;

public Q_SLOTS:
    // Every row but a single selected current one back to its normal text, buttons hidden.
    void hideAllIcon();

Q_SIGNALS:
    void addbuttonclicked();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString cellText(QWidget* cell, bool hovered) const;
    void applyTipColour();

    Quor::Widget::DLabel* m_tipLabel;
    HeaderView* m_header;
    Quor::Widget::DIconButton* m_tipIcon;
    QPushButton* m_addButton;
    int m_mode;
    int m_rowCount = 0;
};
