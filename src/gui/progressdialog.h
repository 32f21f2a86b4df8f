#pragma once

#include <QMap>
#include <QTimer>

#include "businessService/progressview.h"
#include "gui/varxtaskwidget.h"
#include "quor/dabstractdialog.h"

class FileTransfer;
class QLabel;
class QScrollArea;
namespace Quor::Widget {
class DTitlebar;
}

// The receiving side's transfer window: which file goes where, speed, remaining time and
// percentage, pause/resume and stop, and one failure line. One per process, owned by the
// coordinator. GUI thread only.
class ProgressDialog : public Quor::Widget::DAbstractDialog, public ProgressView {
    Q_OBJECT
public:
    // coordinator null means the process-wide one.
    explicit ProgressDialog(FileTransfer* coordinator = nullptr, QWidget* parent = nullptr);
    ~ProgressDialog() override;

    // Makes the coordinator create this window; call at start-up before its first use.
    static void install();

    void resetCounters() override;
    void setTotalSize(qint64 total) override;
    void start() override;
    void updateProgress(const QString& source, const QString& target, int size) override;
    void showMessage(const QString& text) override;
    void showEnd(const QString& text) override;
    void showMissing(const QString& heading, const QList<MissingItem>& items) override;
    void setFirstItem(const QString& source, const QString& target) override;
    void setState(int state) override;
    void cancel() override;
    void noteActivity() override;
    void release() override;

    qint64 totalSize() const { return m_totalSize; }
    qint64 writtenSize() const { return m_writtenSize; }
    VARXTaskWidget* taskWidget() const { return m_taskWidget; }
    QLabel* messageLabel() const { return m_messageLabel; }
    // The end of a paste that did not complete, whole and wrapped; scrolls when long.
    QScrollArea* endArea() const { return m_endArea; }
    QLabel* endLabel() const { return m_endLabel; }

    // The texts of one tick. speed is bytes per millisecond (0 when intervalMs is 0).
    static float speedOf(qint64 intervalBytes, int intervalMs);
    static QString speedText(float speed);
    static QString progressText(qint64 written, qint64 total);
    static int remainSeconds(qint64 total, qint64 written, float speed);
    static QString remainText(int seconds);

    static constexpr int kTickMs = 500;
    static constexpr int kCloseDelayMs = 400;
    // Past this height the end's text scrolls.
    static constexpr int kEndAreaMaxHeight = 320;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private Q_SLOTS:
    void onTimeOut();
    void onButtonClicked(VARXTaskWidget::BUTTON btn);
    void moveToPrimaryCenter();

private:
    void initUI();
    void initConnect();
    void updateTaskWidget(QMap<QString, QString> texts);
    // The texts of a tick at the given speed (bytes per millisecond).
    void showTexts(float speed);
    void showEndText(const QString& text);
    FileTransfer* coordinator() const;

    int m_fixedWidth = 700;
    Quor::Widget::DTitlebar* m_titlebar = nullptr;
    VARXTaskWidget* m_taskWidget = nullptr;
    QLabel* m_messageLabel = nullptr;
    QScrollArea* m_endArea = nullptr;
    QLabel* m_endLabel = nullptr;
    qint64 m_totalSize = 0;
    qint64 m_writtenSize = 0;
    qint64 m_intervalBytes = 0;
    QTimer m_timer;
    QString m_sourcePath;
    QString m_targetPath;
    QString m_firstSource;
    QString m_firstTarget;
    QTimer m_closeTimer;
    FileTransfer* m_coordinator;
};
