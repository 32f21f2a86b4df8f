#pragma once

#include <QWidget>

class QTimer;

namespace Quor::Widget {

// A busy indicator: a ring of dots that turns while started.
class DSpinner : public QWidget
{
    Q_OBJECT
public:
    explicit DSpinner(QWidget *parent = nullptr);

    bool isPlaying() const;
    void start();
    void stop();

    QSize sizeHint() const override { return QSize(32, 32); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer *m_timer;
    int m_step = 0;
};

// A round progress indicator filled like a glass of water, with the percentage inside.
class DWaterProgress : public QWidget
{
    Q_OBJECT
public:
    explicit DWaterProgress(QWidget *parent = nullptr);

    int value() const { return m_value; }
    void setValue(int value);
    void setTextVisible(bool visible);
    void start();
    void stop();

    QSize sizeHint() const override { return QSize(64, 64); }

Q_SIGNALS:
    void valueChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer *m_timer;
    int m_value = 0;
    int m_phase = 0;
    bool m_textVisible = true;
};

} // namespace Quor::Widget
