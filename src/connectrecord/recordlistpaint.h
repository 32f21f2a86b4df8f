#pragma once

#include "quor/dpalette.h"

#include <QPalette>

class QStyle;

// What the record lists take from the toolkit while painting; with another application style
// the metrics are 0 and the toolkit's primitives are not drawn.
namespace RecordListPaint {

// The toolkit style when it is the application's style, else null.
const QStyle* toolkitStyle();
// The toolkit style's frame radius, or 0.
int frameRadius();
// The toolkit style's content margin, or 0.
int contentMargin();
// Active while the application has an active window, else Inactive.
QPalette::ColorGroup currentGroup();
Quor::Gui::DPalette palette();

}  // namespace RecordListPaint
