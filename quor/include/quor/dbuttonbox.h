#pragma once

#include <QButtonGroup>
#include <QToolButton>
#include <QWidget>

class QHBoxLayout;

namespace Quor::Widget {

// One segment of a button box: text and/or icon.
class DButtonBoxButton : public QToolButton
{
    Q_OBJECT
public:
    explicit DButtonBoxButton(const QString &text, QWidget *parent = nullptr);
    DButtonBoxButton(const QIcon &icon, const QString &text = QString(), QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A row of joined buttons; with checkable buttons exactly one is checked at a time.
class DButtonBox : public QWidget
{
    Q_OBJECT
public:
    explicit DButtonBox(QWidget *parent = nullptr);

    QList<QAbstractButton *> buttonList() const { return m_group->buttons(); }
    void setButtonList(const QList<DButtonBoxButton *> &list, bool checkable);
    QAbstractButton *checkedButton() const { return m_group->checkedButton(); }
    QAbstractButton *button(int id) const { return m_group->button(id); }
    void setId(QAbstractButton *button, int id) { m_group->setId(button, id); }
    int id(QAbstractButton *button) const { return m_group->id(button); }
    int checkedId() const { return m_group->checkedId(); }

Q_SIGNALS:
    void buttonClicked(QAbstractButton *button);
    void buttonPressed(QAbstractButton *button);
    void buttonReleased(QAbstractButton *button);
    void buttonToggled(QAbstractButton *button, bool checked);

private:
    QHBoxLayout *m_layout;
    QButtonGroup *m_group;
};

} // namespace Quor::Widget
