#pragma once

class QWidget;

namespace Quor::Widget {

// Centres a top-level widget on the available area of the screen it is on (the primary
// screen when it has none yet).
void moveToCenter(QWidget *w);

} // namespace Quor::Widget
