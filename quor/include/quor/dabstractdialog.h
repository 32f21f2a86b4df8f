#pragma once

#include <QDialog>

namespace Quor::Widget {

// Base of the toolkit's dialogs: a QDialog that can be centred on a rectangle. Closing it
// rejects it, as QDialog does.
class DAbstractDialog : public QDialog
{
    Q_OBJECT
public:
    explicit DAbstractDialog(QWidget *parent = nullptr, Qt::WindowFlags f = {});

    void moveToCenter();
    void moveToCenterByRect(const QRect &rect);
};

} // namespace Quor::Widget
