#include "common/errortip.h"

#include "quor/dfontsizemanager.h"
#include "quor/dguiapplicationhelper.h"
#include "quor/dpalette.h"
#include "quor/dtooltip.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

using Quor::Gui::DGuiApplicationHelper;
using Quor::Gui::DPalette;
using Quor::Widget::DFontSizeManager;
using Quor::Widget::DToolTip;

ErrorTip::ErrorTip(QWidget *parent)
    : Quor::Widget::DFloatingWidget(parent), m_pContent(new QWidget(this)), m_pLabel(new DToolTip(QString())),
      m_pLayout(new QHBoxLayout(m_pContent))
{
    qDebug() << "Creating ErrorTip";
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setBackgroundRole(QPalette::ToolTipBase);

    m_pLabel->setForegroundRole(DPalette::TextWarning);
    m_pLabel->setWordWrap(true);
    m_pLabel->setAlignment(Qt::AlignJustify);
    DFontSizeManager::instance()->bind(m_pLabel, DFontSizeManager::T8);

    m_pLayout->setContentsMargins(5, 0, 0, 0);
    m_pLayout->addWidget(m_pLabel);
    setWidget(m_pContent);
}

ErrorTip::~ErrorTip()
{
    qDebug() << "Destroying ErrorTip";
    m_pLabel->deleteLater();
    m_pLayout->deleteLater();
}

void ErrorTip::setText(const QString &text, int maxWidth)
{
    qDebug() << "Setting error tip text:" << text;
    m_pLabel->setMaximumWidth(maxWidth);
    if (m_pLabel->text() == text) {
        fitLabelToText();
        return;
    }
    m_pLabel->setText(text);
    m_pLabel->setAccessibleDescription(text);
    fitLabelToText();
}

// A word-wrapped label lays itself out far narrower than it may be, and the justified
// alignment then spreads short lines letter by letter: the label takes the width its text
// needs on one line, up to its maximum, and wraps only beyond that.
void ErrorTip::fitLabelToText()
{
    const int limit = m_pLabel->maximumWidth();
    const QMargins margins = m_pLabel->contentsMargins();
    const int frame = 2 * m_pLabel->margin() + margins.left() + margins.right();
    const int needed = m_pLabel->fontMetrics().horizontalAdvance(m_pLabel->text()) + frame + 1;
    m_pLabel->setMinimumWidth(qMin(needed, limit));
    m_pLabel->adjustSize();
    m_pContent->adjustSize();
}

void ErrorTip::setWmstate(bool rounded)
{
    qDebug() << "Setting window manager state:" << rounded;
    m_bRounded = rounded;
    update();
}

bool ErrorTip::isEmpty() const { return m_pLabel->text().isEmpty(); }

void ErrorTip::clearText()
{
    m_pLabel->clear();
    hide();
}

void ErrorTip::setMaximumTextWidth(int width)
{
    m_pLabel->setMaximumWidth(width);
    fitLabelToText();
    adjustSize();
    update();
}

void ErrorTip::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = DGuiApplicationHelper::instance()->themeType() == DGuiApplicationHelper::DarkType
                      ? QColor("#2A2A2A")
                      : QColor(Qt::white);
    fill.setAlphaF(0.6);
    QColor outline(Qt::black);
    outline.setAlpha(12);
    painter.setPen(outline);
    painter.setBrush(fill);

    const qreal radius = m_bRounded ? 8 : 0;
    const QRectF r(0, 0, width(), height());
    painter.drawRoundedRect(r, radius, radius);
    // The path repeats the rectangle: the fill is laid down twice, which sets the tip's opacity.
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    painter.drawPath(path);

    // The floating widget's own panel is not wanted under this one.
    QWidget::paintEvent(event);
}
