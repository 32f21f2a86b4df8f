#pragma once
// One remote screen in the screen chooser: a computer picture labelled "Screen N" with a mark
// for the screen being shown. GUI thread only.

#include "quor/diconbutton.h"

class screenBtWidget : public Quor::Widget::DIconButton
{
    Q_OBJECT
public:
    // index: the remote screen, 0 to 3.
    screenBtWidget(QWidget* parent, int index);

    int index() const { return m_iIndex; }
    void setSelected(bool selected);
    bool isSelected() const;

private:
    const int m_iIndex;
    Quor::Widget::DIconButton* m_pSelectMark = nullptr;
};
