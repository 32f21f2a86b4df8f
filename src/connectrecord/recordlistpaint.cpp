#include "connectrecord/recordlistpaint.h"

#include "quor/dguiapplicationhelper.h"
#include "quor/dstyle.h"

#include <QApplication>

namespace RecordListPaint {

const QStyle* toolkitStyle()
{
    return qobject_cast<const Quor::Widget::DStyle*>(QApplication::style());
}

int frameRadius()
{
    const QStyle* style = toolkitStyle();
    return style ? style->pixelMetric(QStyle::PixelMetric(Quor::Widget::DStyle::PM_FrameRadius)) : 0;
}

int contentMargin()
{
    const QStyle* style = toolkitStyle();
    return style ? style->pixelMetric(QStyle::PixelMetric(Quor::Widget::DStyle::PM_ContentsMargins)) : 0;
}

QPalette::ColorGroup currentGroup()
{
    return QApplication::activeWindow() ? QPalette::Active : QPalette::Inactive;
}

Quor::Gui::DPalette palette()
{
    return Quor::Gui::DGuiApplicationHelper::instance()->applicationPalette();
}

}  // namespace RecordListPaint
