#pragma once

#include <QIcon>
#include <QList>
#include <QPalette>
#include <QWidget>

class QHBoxLayout;

namespace Quor::Widget {
class DLabel;
}

// The cell widget of a record row: a text followed by a row of small buttons that the view
// shows while the row is hovered. The pages add the buttons and keep the row's record in the
// dynamic property "record" (history) or "black" (blacklist). GUI thread only.
class IndexWidget : public QWidget
{
    Q_OBJECT
public:
    explicit IndexWidget(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;
    void setButtonsVisible(bool visible);
    // With fewer icons than buttons nothing changes; surplus icons are ignored.
    void setButtonIcons(const QList<QIcon>& icons);
    QHBoxLayout* buttonLayout() const { return m_buttonLayout; }
    // The label's text colour: this role of the application palette.
    void setTextColorRole(int role);
    int textColorRole() const { return m_textColorRole; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void applyTextColor(QPalette::ColorGroup group);

    Quor::Widget::DLabel* m_label;
    int m_textColorRole = QPalette::Text;
    QHBoxLayout* m_buttonLayout;
    QHBoxLayout* m_mainLayout;
};
