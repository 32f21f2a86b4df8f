#pragma once
// The controller's screen chooser: laid over the whole controller window, one button per remote
// screen (at most four), the screen being shown marked. GUI thread only.

#include <QList>
#include <QWidget>

class screenBtWidget;

class screenSelectWidget : public QWidget
{
    Q_OBJECT
public:
    explicit screenSelectWidget(QWidget* parent = nullptr);

    // Before each showing: the remote computer has `count` screens; the stored screen request
    // is marked.
    void InitScreenIndex(int count);
    int currentIndex() const { return m_iCurrentIndex; }

Q_SIGNALS:
    // The user picked a screen other than the current one; it is stored as the screen request.
    void selectScreen(int iScreenIndex);

protected:
    // A press beside the buttons dismisses the chooser without a choice.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private Q_SLOTS:
    void onScreenButtonClicked();

private:
    QList<screenBtWidget*> m_buttons;
    int m_iCurrentIndex = -1;
};
