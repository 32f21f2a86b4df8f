#pragma once

#include <QHeaderView>

// The column header of the record lists: 36 px high, curved top corners, 1-px separator and
// bottom lines drawn in the toolkit's frame-border colour.
class HeaderView : public QHeaderView
{
    Q_OBJECT
public:
    HeaderView(Qt::Orientation orientation, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // The width the section's header text needs; -1 without a model.
    int sectionSizeHint(int logicalIndex) const;

Q_SIGNALS:
    void headerViewMouseMove();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    int m_lineWidth = 1;
    int m_reason = Qt::MouseFocusReason;
};
