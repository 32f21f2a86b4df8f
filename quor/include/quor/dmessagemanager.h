#pragma once

#include <QIcon>
#include <QMargins>
#include <QObject>

class QWidget;

namespace Quor::Widget {

class DFloatingMessage;

// Shows floating messages inside a window, stacked above its bottom edge (inside the content
// margins given for that window). GUI thread only.
class DMessageManager : public QObject
{
    Q_OBJECT
public:
    static DMessageManager *instance();

    // The window takes ownership of the message.
    void sendMessage(QWidget *par, DFloatingMessage *floMsg);
    // A transient message with the icon and text.
    void sendMessage(QWidget *par, const QIcon &icon, const QString &message);
    // The spelling is the toolkit's.
    bool setContentMargens(QWidget *par, const QMargins &margins);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    DMessageManager() = default;
    void placeContainer(QWidget *par);
};

} // namespace Quor::Widget
