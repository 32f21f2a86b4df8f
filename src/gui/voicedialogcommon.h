#pragma once

#include <QtGlobal>

class QKeyEvent;
class QString;
class QTimer;
namespace Quor::Widget {
class DDialog;
}

// What the two voice dialogs share: the countdown on one of their buttons and the Esc key.
namespace voicedialog {

void stopCountdown(QTimer& timer);

// One tick: at 0 marks the time out, stops the timer and closes the dialog; otherwise shows the
// count on the button (`format` holds %1 for it) and counts down by one.
void countdownTick(Quor::Widget::DDialog* dialog, QTimer& timer, quint16& countdown, bool& timeout, int button,
                   const QString& format);

// Esc closes the dialog; the caller then hands every key, Esc included, to the dialog base.
void handleKey(Quor::Widget::DDialog* dialog, QKeyEvent* event);

} // namespace voicedialog
