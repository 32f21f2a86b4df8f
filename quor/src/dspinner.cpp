#include "quor/dspinner.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QtMath>

namespace Quor::Widget {

namespace {
constexpr int kDots = 12;
} // namespace

DSpinner::DSpinner(QWidget *parent) : QWidget(parent), m_timer(new QTimer(this))
{
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % kDots;
        update();
    });
}

bool DSpinner::isPlaying() const { return m_timer->isActive(); }
void DSpinner::start() { m_timer->start(); }
void DSpinner::stop() { m_timer->stop(); }

void DSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    const qreal dot = side / 8;
    painter.translate(width() / 2.0, height() / 2.0);
    QColor color = palette().color(QPalette::Highlight);
    for (int i = 0; i < kDots; ++i) {
        // The dot at the current step is the darkest, the ones behind it fade.
        const int age = (m_step - i + kDots) % kDots;
        color.setAlphaF(1.0 - age / qreal(kDots));
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        const qreal angle = 2 * M_PI * i / kDots;
        const QPointF c(qSin(angle) * (side / 2 - dot), -qCos(angle) * (side / 2 - dot));
        painter.drawEllipse(c, dot / 2 + 0.5, dot / 2 + 0.5);
    }
}

DWaterProgress::DWaterProgress(QWidget *parent) : QWidget(parent), m_timer(new QTimer(this))
{
    m_timer->setInterval(60);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_phase = (m_phase + 6) % 360;
        update();
    });
}

void DWaterProgress::setValue(int value)
{
    value = std::clamp(value, 0, 100);
    if (value == m_value)
        return;
    m_value = value;
    update();
    Q_EMIT valueChanged();
}

void DWaterProgress::setTextVisible(bool visible)
{
    m_textVisible = visible;
    update();
}

void DWaterProgress::start() { m_timer->start(); }
void DWaterProgress::stop() { m_timer->stop(); }

void DWaterProgress::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height()) - 2;
    const QRectF circle((width() - side) / 2, (height() - side) / 2, side, side);
    QPainterPath clip;
    clip.addEllipse(circle);

    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Highlight).lighter(170));
    painter.drawPath(clip);

    // The water surface: a sine wave at the fill level, moving while started.
    const qreal level = circle.bottom() - circle.height() * m_value / 100.0;
    QPainterPath water;
    water.moveTo(circle.left(), circle.bottom());
    for (qreal x = circle.left(); x <= circle.right() + 1; x += 1) {
        const qreal a = qDegreesToRadians((x - circle.left()) / circle.width() * 360 + m_phase);
        water.lineTo(x, level + qSin(a) * side / 30);
    }
    water.lineTo(circle.right(), circle.bottom());
    water.closeSubpath();
    painter.setBrush(palette().color(QPalette::Highlight));
    painter.drawPath(water.intersected(clip));

    if (m_textVisible) {
        QFont f = font();
        f.setPixelSize(std::max(8, int(side / 4)));
        f.setBold(true);
        painter.setFont(f);
        painter.setPen(Qt::white);
        painter.drawText(circle, Qt::AlignCenter, QString::number(m_value) + QLatin1Char('%'));
    }
}

} // namespace Quor::Widget
