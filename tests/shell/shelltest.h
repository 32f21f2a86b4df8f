#pragma once

// Helpers shared by the shell widget tests: a display of their own, pictures for a person to
// look at, and the debug log lines the widgets write.
#include "quor/dapplication.h"
#include "toolkit/privatexvfb.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMutex>
#include <QScreen>
#include <QStringList>
#include <QWidget>
#include <QtTest>

namespace shelltest {

// <build>/test-artifacts/shell/<name>.png
inline QString saveArtifact(const QImage &image, const QString &name)
{
    const QString dir = qEnvironmentVariable("RA_BUILD_DIR", QDir::tempPath()) + "/test-artifacts/shell";
    QDir().mkpath(dir);
    const QString path = dir + "/" + name + ".png";
    image.save(path);
    return path;
}

// What is on the X screen inside `rect` (global coordinates): windows of their own, such as
// popups, show up here where QWidget::grab would miss them.
inline QImage grabScreen(const QRect &rect)
{
    QTest::qWait(100);
    QApplication::processEvents();
    return QGuiApplication::primaryScreen()->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height()).toImage();
}

inline QImage grabWidget(QWidget *widget)
{
    QTest::qWait(50);
    QApplication::processEvents();
    return widget->grab().toImage();
}

// Collects the log lines written while it lives, and passes them on to the previous handler.
class LogCapture
{
public:
    LogCapture()
    {
        s_self = this;
        m_previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_self = nullptr;
    }
    int count(const QString &needle) const
    {
        QMutexLocker lock(&m_mutex);
        return int(m_lines.filter(needle).size());
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (s_self) {
            QMutexLocker lock(&s_self->m_mutex);
            s_self->m_lines << message;
            if (s_self->m_previous)
                s_self->m_previous(type, context, message);
        }
    }
    inline static LogCapture *s_self = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_lines;
};

} // namespace shelltest

// A test main on an X server of the test's own, for tests whose popups grab the pointer and
// keyboard or that move the pointer: on the shared display they would take other tests' input.
#define SHELL_PRIVATE_DISPLAY_TEST_MAIN(TestObject)                                                \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        PrivateXvfb xvfb;                                                                          \
        if (xvfb.display().isEmpty()) {                                                            \
            qCritical("could not start a private Xvfb");                                           \
            return 1;                                                                              \
        }                                                                                          \
        qputenv("DISPLAY", xvfb.display());                                                        \
        qputenv("QT_QPA_PLATFORM", "xcb");                                                         \
        int status;                                                                                \
        {                                                                                          \
            Quor::Widget::DApplication app(argc, argv);                                            \
            app.setAttribute(Qt::AA_Use96Dpi, true);                                               \
            TestObject test;                                                                       \
            QTEST_SET_MAIN_SOURCE_PATH                                                             \
            status = QTest::qExec(&test, argc, argv);                                              \
        }                                                                                          \
        return status;                                                                             \
    }
