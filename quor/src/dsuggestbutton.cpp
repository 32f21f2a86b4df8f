#include "quor/dsuggestbutton.h"

#include "quor/dpalette.h"

#include <QApplication>
#include <QEvent>

namespace Quor::Widget {

namespace {

// Both buttons derive their colours from the application palette; they are recomputed
// whenever it changes (theme switch).
void applySuggestColours(QPushButton *b)
{
    QPalette p = b->palette();
    const QColor highlight = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Button, highlight);
        p.setColor(group, QPalette::ButtonText, Qt::white);
    }
    p.setColor(QPalette::Disabled, QPalette::Button, highlight.lighter(140));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(255, 255, 255, 160));
    b->setPalette(p);
}

void applyWarningColours(QPushButton *b)
{
    QPalette p = b->palette();
    const Gui::DPalette app(QApplication::palette());
    for (auto group : {QPalette::Active, QPalette::Inactive})
        p.setColor(group, QPalette::ButtonText, app.color(group, Gui::DPalette::TextWarning));
    b->setPalette(p);
}

} // namespace

DSuggestButton::DSuggestButton(QWidget *parent) : DSuggestButton(QString(), parent) {}

DSuggestButton::DSuggestButton(const QString &text, QWidget *parent) : QPushButton(text, parent)
{
    applySuggestColours(this);
}

bool DSuggestButton::event(QEvent *e)
{
    if (e->type() == QEvent::ApplicationPaletteChange)
        applySuggestColours(this);
    return QPushButton::event(e);
}

DWarningButton::DWarningButton(QWidget *parent) : DWarningButton(QString(), parent) {}

DWarningButton::DWarningButton(const QString &text, QWidget *parent) : QPushButton(text, parent)
{
    applyWarningColours(this);
}

bool DWarningButton::event(QEvent *e)
{
    if (e->type() == QEvent::ApplicationPaletteChange)
        applyWarningColours(this);
    return QPushButton::event(e);
}

} // namespace Quor::Widget
