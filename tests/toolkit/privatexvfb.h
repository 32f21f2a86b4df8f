#pragma once

// An X server of a test's own, for tests that change what the whole display sees (root window
// properties), so they cannot disturb tests sharing the common display.

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <unistd.h>

class PrivateXvfb
{
public:
    PrivateXvfb()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        m_process.setProgram(QStringLiteral("Xvfb"));
        m_process.setArguments({QStringLiteral("-displayfd"), QString::number(fds[1]), QStringLiteral("-screen"),
                                QStringLiteral("0"), QStringLiteral("800x600x24"), QStringLiteral("-nolisten"),
                                QStringLiteral("tcp")});
        m_process.setChildProcessModifier([fd = fds[0]] { ::close(fd); });
        m_process.start();
        ::close(fds[1]);
        QByteArray number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (!number.isEmpty())
            m_display = ":" + number;
    }
    ~PrivateXvfb()
    {
        m_process.terminate();
        m_process.waitForFinished(3000);
    }
    PrivateXvfb(const PrivateXvfb &) = delete;
    PrivateXvfb &operator=(const PrivateXvfb &) = delete;

    // Empty when the server did not start.
    QByteArray display() const { return m_display; }

private:
    QProcess m_process;
    QByteArray m_display;
};
