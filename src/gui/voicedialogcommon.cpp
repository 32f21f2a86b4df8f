#include "gui/voicedialogcommon.h"

#include <QDebug>
#include <QKeyEvent>
#include <QTimer>

#include "quor/ddialog.h"

namespace voicedialog {

void stopCountdown(QTimer& timer)
{
    if (timer.isActive()) {
        timer.stop();
        qDebug() << "Countdown timer stopped";
    }
}

void countdownTick(Quor::Widget::DDialog* dialog, QTimer& timer, quint16& countdown, bool& timeout, int button,
                   const QString& format)
{
    if (countdown == 0) {
        timeout = true;
        qDebug() << "Countdown reached zero, closing dialog";
        stopCountdown(timer);
        dialog->close();
        return;
    }
    dialog->setButtonText(button, format.arg(countdown));
    --countdown;
}

void handleKey(Quor::Widget::DDialog* dialog, QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        dialog->close();
}

} // namespace voicedialog
