#pragma once

#include "quor/ddialog.h"

class QPushButton;
class QVBoxLayout;
namespace Quor::Widget {
class DLabel;
}

// A fixed-size notice: warning icon, one message and one button that hides it. Made once and
// shown again for every notice. GUI thread only.
class TipWidget : public Quor::Widget::DDialog
{
    Q_OBJECT
public:
    explicit TipWidget(QWidget *parent = nullptr);
    ~TipWidget() override;

    void setTipData(const QString &text);
    void setCloseWord(const QString &text);

public Q_SLOTS:
    void closeWidget();

private:
    void initUI();

    QVBoxLayout *m_pLayout = nullptr;
    Quor::Widget::DLabel *m_pLabel = nullptr;
    QPushButton *m_pCloseButton = nullptr;
};
