#include "desktopcollect/capturedisplay.h"

#include <QDebug>
#include <QString>
#include <QThread>

#include <X11/Xlib.h>

namespace {
constexpr int kOpenTries = 50;
constexpr int kOpenPauseMs = 100;
} // namespace

Display *openCaptureDisplay(const char *user)
{
    const QString name = QString::fromLocal8Bit(qgetenv("DISPLAY"));
    if (name.isEmpty()) {
        qWarning().noquote() << QStringLiteral("No X display for the %1: DISPLAY is not set").arg(QLatin1String(user));
        return nullptr;
    }
    const QString what = QStringLiteral("the X display %1 for the %2").arg(name, QLatin1String(user));
    for (int attempt = 1; attempt <= kOpenTries; ++attempt) {
        if (Display *display = XOpenDisplay(nullptr)) {
            if (attempt > 1)
                qInfo().noquote() << QStringLiteral("Opened %1 at attempt %2").arg(what).arg(attempt);
            return display;
        }
        if (attempt == 1)
            qWarning().noquote() << QStringLiteral("Cannot open %1; trying again for up to %2 s")
                                        .arg(what)
                                        .arg(kOpenTries * kOpenPauseMs / 1000);
        if (attempt < kOpenTries)
            QThread::msleep(kOpenPauseMs);
    }
    qWarning().noquote() << QStringLiteral("Cannot open %1; gave up after %2 attempts").arg(what).arg(kOpenTries);
    return nullptr;
}
