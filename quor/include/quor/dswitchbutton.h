#pragma once

#include <QAbstractButton>

namespace Quor::Widget {

// An on/off switch. clicked(bool) comes only from the user; setChecked() emits toggled and
// checkedChanged, never clicked.
class DSwitchButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit DSwitchButton(QWidget *parent = nullptr);

    QSize sizeHint() const override;

Q_SIGNALS:
    void checkedChanged(bool checked);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A button drawn as a link.
class DCommandLinkButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit DCommandLinkButton(const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace Quor::Widget
