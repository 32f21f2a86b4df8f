#include "gui/progressdialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <utility>

#include "businessService/filetransfer.h"
#include "quor/dtitlebar.h"

using Quor::Widget::DAbstractDialog;
using Quor::Widget::DTitlebar;

ProgressDialog::ProgressDialog(FileTransfer* coordinator, QWidget* parent)
    : DAbstractDialog(nullptr), m_coordinator(coordinator)
{
    Q_UNUSED(parent);  // always a top-level window
    qDebug() << "ProgressDialog initializing";
    initUI();
    initConnect();
    m_timer.setInterval(kTickMs);
    m_closeTimer.setSingleShot(true);
    m_closeTimer.setInterval(kCloseDelayMs);
}

ProgressDialog::~ProgressDialog()
{
    qDebug() << "ProgressDialog destroying";
}

void ProgressDialog::install()
{
    FileTransfer::setProgressViewFactory(
        [](FileTransfer* coordinator) -> ProgressView* { return new ProgressDialog(coordinator); });
}

FileTransfer* ProgressDialog::coordinator() const
{
    return m_coordinator ? m_coordinator : FileTransfer::instance();
}

void ProgressDialog::initUI()
{
    QFont f = font();
    f.setPixelSize(14);
    setFont(f);
    Qt::WindowFlags flags = windowFlags();
    flags &= ~Qt::Dialog;
    flags &= ~Qt::WindowSystemMenuHint;
    // Frameless: its own title bar carries the title, the minimise and close buttons and the
    // drag; the window manager's would be a second one.
    setWindowFlags(flags | Qt::Window | Qt::WindowMinimizeButtonHint | Qt::FramelessWindowHint);
    setFixedWidth(m_fixedWidth);

    m_titlebar = new DTitlebar(this);
    if (m_titlebar->layout())
        m_titlebar->layout()->setContentsMargins(0, 0, 0, 0);
    m_titlebar->setMenuVisible(false);
    // The desktop's file-manager icon; a plain folder where the icon theme lacks it.
    m_titlebar->setIcon(
        QIcon::fromTheme("orlet-file-manager", style()->standardIcon(QStyle::SP_DirIcon)));
    m_titlebar->setStyleSheet("background-color:rgba(0, 0, 0, 0)");
    m_titlebar->setTitle(tr("File Transfer by Remote Assistance"));

    m_taskWidget = new VARXTaskWidget(this);
    m_messageLabel = new QLabel(this);
    m_messageLabel->setTextFormat(Qt::PlainText);  // messages name the partner's files
    m_messageLabel->hide();

    auto* messageRow = new QHBoxLayout;
    messageRow->addStretch(1);
    messageRow->addWidget(m_messageLabel);
    messageRow->addStretch(1);

    m_endLabel = new QLabel;
    m_endLabel->setTextFormat(Qt::PlainText);
    m_endLabel->setWordWrap(true);
    m_endLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_endLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_endLabel->setContentsMargins(20, 10, 20, 10);
    m_endArea = new QScrollArea(this);
    m_endArea->setWidget(m_endLabel);
    m_endArea->setWidgetResizable(true);
    m_endArea->setFrameShape(QFrame::NoFrame);
    m_endArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_endArea->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_titlebar);
    layout->addLayout(messageRow);
    layout->addWidget(m_taskWidget);
    layout->addWidget(m_endArea);
    layout->addStretch(1);
}

void ProgressDialog::initConnect()
{
    connect(&m_timer, &QTimer::timeout, this, &ProgressDialog::onTimeOut);
    connect(&m_closeTimer, &QTimer::timeout, this, [this] {
        if (coordinator()->missingItems().isEmpty())
            qInfo() << "file received success";
        coordinator()->finishPaste();
    });
    connect(m_taskWidget, &VARXTaskWidget::butonClicked, this, &ProgressDialog::onButtonClicked);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        connect(screen, &QScreen::geometryChanged, this, &ProgressDialog::moveToPrimaryCenter);
    connect(qApp, &QGuiApplication::primaryScreenChanged, this,
            &ProgressDialog::moveToPrimaryCenter);
}

void ProgressDialog::resetCounters()
{
    m_totalSize = 0;
    m_writtenSize = 0;
    m_intervalBytes = 0;
}

void ProgressDialog::setTotalSize(qint64 total)
{
    m_totalSize = total;
}

void ProgressDialog::start()
{
    qDebug() << "Starting progress dialog";
    // An end still pending from an earlier paste must not end this one.
    m_closeTimer.stop();
    m_writtenSize = 0;
    m_intervalBytes = 0;
    // Until its first byte, the paste shows what it begins with.
    m_sourcePath = std::exchange(m_firstSource, QString());
    m_targetPath = std::exchange(m_firstTarget, QString());
    m_messageLabel->hide();
    m_endArea->hide();
    m_taskWidget->show();
    // The first frame shows what the first tick will, not blanks until then.
    showTexts(0);
    show();
    moveToPrimaryCenter();
    setState(1);
}

void ProgressDialog::updateProgress(const QString& source, const QString& target, int size)
{
    m_writtenSize += qint64(size);
    m_intervalBytes += qint64(size);
    m_sourcePath = source;
    m_targetPath = target;
}

void ProgressDialog::showMessage(const QString& text)
{
    m_messageLabel->setText(fontMetrics().elidedText(text, Qt::ElideMiddle, width() / 2));
    m_messageLabel->show();
}

void ProgressDialog::setFirstItem(const QString& source, const QString& target)
{
    m_firstSource = source;
    m_firstTarget = target;
}

void ProgressDialog::showEnd(const QString& text)
{
    showEndText(text);
}

void ProgressDialog::showMissing(const QString& heading, const QList<MissingItem>& items)
{
    QStringList lines{heading};
    for (const MissingItem& item : items)
        lines << tr("%1: %2").arg(item.name, item.reason);
    showEndText(lines.join(QLatin1Char('\n')));
}

void ProgressDialog::showEndText(const QString& text)
{
    m_timer.stop();
    m_closeTimer.stop();
    m_taskWidget->hide();
    m_messageLabel->hide();
    m_endLabel->setText(text);
    // As high as the text, up to the cap; past it the text scrolls.
    const int scrollBar = m_endArea->verticalScrollBar()->sizeHint().width();
    const int textHeight = m_endLabel->heightForWidth(m_fixedWidth - scrollBar);
    m_endArea->setFixedHeight(qMin(textHeight, kEndAreaMaxHeight));
    m_endArea->verticalScrollBar()->setValue(0);
    m_endArea->show();
    adjustSize();
}

void ProgressDialog::setState(int state)
{
    if (state == 2)
        m_timer.stop();
    else
        m_timer.start();
    m_taskWidget->onStateChanged(state);
}

void ProgressDialog::cancel()
{
    qDebug() << "Cancelling progress dialog";
    hide();
    m_timer.stop();
    // A close still pending from this transfer must not end the next one.
    m_closeTimer.stop();
    resetCounters();
}

void ProgressDialog::noteActivity()
{
    if (m_closeTimer.isActive())
        m_closeTimer.start(coordinator()->pasteQuietMs(kCloseDelayMs));
}

void ProgressDialog::release()
{
    deleteLater();
}

float ProgressDialog::speedOf(qint64 intervalBytes, int intervalMs)
{
    if (intervalMs == 0)
        return 0;
    return float(double(intervalBytes) / double(intervalMs));
}

QString ProgressDialog::speedText(float speed)
{
    // Without a unit a still transfer read as a lone "0".
    QString text = "0B/s";
    if (speed != 0) {
        // The largest unit whose value exceeds 0.1 wins.
        if (speed * 1000 > 0.1)
            text = QString::number(speed * 1000, 'f', 1) + "B/s";
        if (speed > 0.1)
            text = QString::number(speed, 'f', 1) + "KB/s";
        if (speed * 0.001 > 0.1)
            text = QString::number(speed * 0.001, 'f', 1) + "MB/s";
    }
    return text;
}

QString ProgressDialog::progressText(qint64 written, qint64 total)
{
    if (total == 0)
        return "100";
    const qint64 percent = qint64(double(written) / double(total) * 100);
    return percent > 100 ? QString("100") : QString::number(percent);
}

int ProgressDialog::remainSeconds(qint64 total, qint64 written, float speed)
{
    if (speed == 0)
        return 0;
    return int(double(float(total - written) / speed) * 0.001);
}

QString ProgressDialog::remainText(int seconds)
{
    QString text;
    if (qAbs(seconds) >= 3600) {
        text += QString::number(seconds / 3600) + "h";
        seconds %= 3600;
    }
    if (qAbs(seconds) >= 60) {
        text += QString::number(seconds / 60) + "m";
        seconds %= 60;
    }
    return text + QString::number(seconds) + "s";
}

void ProgressDialog::onTimeOut()
{
    showTexts(speedOf(m_intervalBytes, m_timer.interval()));
    // Each empty file or folder behind the last byte takes a round trip to come.
    if (m_writtenSize == m_totalSize && !m_closeTimer.isActive())
        m_closeTimer.start(coordinator()->pasteQuietMs(kCloseDelayMs));
    m_intervalBytes = 0;
}

void ProgressDialog::showTexts(float speed)
{
    updateTaskWidget({{"src", tr("Copying %1").arg(m_sourcePath)},
                      {"dst", tr("to %1").arg(m_targetPath)},
                      {"speed", speedText(speed)},
                      {"remain", remainText(remainSeconds(m_totalSize, m_writtenSize, speed))},
                      {"progress", progressText(m_writtenSize, m_totalSize)}});
}

void ProgressDialog::updateTaskWidget(QMap<QString, QString> texts)
{
    if (texts.contains("src") && texts.contains("dst"))
        m_taskWidget->setMsgText(texts.value("src"), texts.value("dst"));
    if (texts.contains("speed") && texts.contains("remain"))
        m_taskWidget->setSpeedText(texts.value("speed"), texts.value("remain"));
    if (texts.contains("progress")) {
        bool ok = false;
        const int value = texts.value("progress").toInt(&ok, 10);
        m_taskWidget->setProgressValue(ok ? value : 0);
    }
    m_taskWidget->update();
}

void ProgressDialog::onButtonClicked(VARXTaskWidget::BUTTON btn)
{
    if (btn == VARXTaskWidget::StopButton) {
        hide();
        qDebug() << "Stop button clicked, cancelling transfer";
        coordinator()->cancelReceive();
    } else if (btn == VARXTaskWidget::PauseButton) {
        qInfo() << "pause clicked";
        const FileWorker::Status status = coordinator()->receiverStatus();
        if (status == FileWorker::Paused) {
            qDebug() << "Resuming file transfer";
            coordinator()->resumeReceive();
        } else if (status == FileWorker::Working) {
            qDebug() << "Pausing file transfer";
            coordinator()->pauseReceive();
        }
    }
}

void ProgressDialog::closeEvent(QCloseEvent* event)
{
    DAbstractDialog::closeEvent(event);
    coordinator()->cancelReceive();
}

void ProgressDialog::reject()
{
    coordinator()->cancelAll();
    DAbstractDialog::reject();
}

void ProgressDialog::moveToPrimaryCenter()
{
    if (QScreen* screen = QGuiApplication::primaryScreen())
        moveToCenterByRect(screen->geometry());
}
