#pragma once

#include "quor/dpalette.h"

#include <QLabel>

namespace Quor::Widget {

// QLabel that can elide its plain text when painted narrower than the text, and take its
// text colour from one of the toolkit palette's colour types.
class DLabel : public QLabel
{
    Q_OBJECT
public:
    explicit DLabel(QWidget *parent = nullptr, Qt::WindowFlags f = {});
    explicit DLabel(const QString &text, QWidget *parent = nullptr);

    Qt::TextElideMode elideMode() const { return m_elideMode; }
    void setElideMode(Qt::TextElideMode mode);

    using QLabel::setForegroundRole;
    void setForegroundRole(Gui::DPalette::ColorType type);

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *e) override;

private:
    void applyForegroundType();

    Qt::TextElideMode m_elideMode = Qt::ElideNone;
    Gui::DPalette::ColorType m_foregroundType = Gui::DPalette::NoType;
};

// A label in tool-tip style.
class DToolTip : public DLabel
{
    Q_OBJECT
public:
    explicit DToolTip(const QString &text = QString(), bool completionClose = true);
};

} // namespace Quor::Widget
