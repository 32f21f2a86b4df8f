#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;

// Reads commands from stdin, one a line ("verb rest of the line"), so a test can drive the
// harness step by step through a pipe. GUI thread; stdin is read when it has data.
class CommandReader : public QObject
{
    Q_OBJECT
public:
    explicit CommandReader(QObject *parent = nullptr);

Q_SIGNALS:
    void command(QString verb, QString argument);
    void finished();

private:
    void readAvailable();

    QSocketNotifier *m_pNotifier = nullptr;
    QByteArray m_buffer;
};
