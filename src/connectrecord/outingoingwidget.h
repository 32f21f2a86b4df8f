#pragma once

#include <QIcon>
#include <QList>
#include <QWidget>

class QHBoxLayout;

// The direction cell of a history row: one icon button, incoming or outgoing.
class OutInGoingWidget : public QWidget
{
    Q_OBJECT
public:
    explicit OutInGoingWidget(QWidget* parent = nullptr);

    QHBoxLayout* buttonLayout() const { return m_buttonLayout; }
    // With fewer icons than buttons nothing changes.
    void setButtonIcons(const QList<QIcon>& icons);

private:
    QHBoxLayout* m_buttonLayout;
    QHBoxLayout* m_mainLayout;
};
