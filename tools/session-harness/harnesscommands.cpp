#include "harnesscommands.h"

#include <QSocketNotifier>

#include <unistd.h>

CommandReader::CommandReader(QObject *parent) : QObject(parent)
{
    m_pNotifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, &CommandReader::readAvailable);
}

void CommandReader::readAvailable()
{
    char chunk[4096];
    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (n <= 0) {
        m_pNotifier->setEnabled(false);
        Q_EMIT finished();
        return;
    }
    m_buffer.append(chunk, int(n));
    qsizetype end;
    while ((end = m_buffer.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_buffer.left(end)).trimmed();
        m_buffer.remove(0, end + 1);
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const qsizetype space = line.indexOf(' ');
        Q_EMIT command(space < 0 ? line : line.left(space), space < 0 ? QString() : line.mid(space + 1).trimmed());
    }
}
