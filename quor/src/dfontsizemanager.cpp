#include "quor/dfontsizemanager.h"

#include <QWidget>

namespace Quor::Widget {

namespace {
// Pixel sizes at the generic size 14 (T6); other generic sizes shift them all alike.
constexpr int kSizes[DFontSizeManager::NSizeTypes] = {40, 30, 24, 20, 17, 14, 13, 12, 11, 10};
constexpr int kGenericIndex = DFontSizeManager::T6;
} // namespace

DFontSizeManager *DFontSizeManager::instance()
{
    static DFontSizeManager manager;
    return &manager;
}

DFontSizeManager::DFontSizeManager() = default;

int DFontSizeManager::fontPixelSize(SizeType type) const
{
    if (type < T1 || type >= NSizeTypes)
        return m_genericSize;
    return std::max(1, kSizes[type] + m_genericSize - kSizes[kGenericIndex]);
}

void DFontSizeManager::setFontGenericPixelSize(quint16 size)
{
    if (size == m_genericSize || size == 0)
        return;
    m_genericSize = size;
    for (const Binding &b : std::as_const(m_bindings)) {
        if (b.widget)
            apply(b.widget, b.type, b.weight);
    }
    Q_EMIT fontChanged();
}

QFont DFontSizeManager::get(SizeType type, const QFont &base) const
{
    QFont f = base;
    f.setPixelSize(fontPixelSize(type));
    return f;
}

void DFontSizeManager::apply(QWidget *widget, SizeType type, int weight) const
{
    QFont f = get(type, widget->font());
    if (weight >= 0)
        f.setWeight(QFont::Weight(weight));
    widget->setFont(f);
}

void DFontSizeManager::bind(QWidget *widget, SizeType type, int weight)
{
    if (!widget)
        return;
    if (!m_bindings.contains(widget))
        connect(widget, &QObject::destroyed, this, [this, widget] { m_bindings.remove(widget); });
    m_bindings.insert(widget, Binding{widget, type, weight});
    apply(widget, type, weight);
}

void DFontSizeManager::unbind(QWidget *widget)
{
    if (m_bindings.remove(widget))
        disconnect(widget, &QObject::destroyed, this, nullptr);
}

} // namespace Quor::Widget
