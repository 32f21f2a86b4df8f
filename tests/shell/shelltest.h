#pragma once

// Helpers shared by the shell widget tests: pictures for a person to look at, and the debug
// log lines the widgets write.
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
