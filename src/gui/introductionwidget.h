#pragma once

#include "quor/dframe.h"

#include <QTimer>

namespace Quor::Widget {
class DLabel;
}

// The left panel of the home page and of the controlled side's page: picture, title and a
// short description. For languages whose text runs long the texts are elided to fit their
// fixed labels, and refitted 100 ms after the panel's font changes. GUI thread only.
class IntroductionWidget : public Quor::Widget::DFrame
{
    Q_OBJECT
public:
    explicit IntroductionWidget(QWidget *parent = nullptr);
    ~IntroductionWidget() override;

    void reShowText();
    // The text in lines of n characters, each ending in "\n" (the last one may be empty).
    static QString cutString(const QString &text, int n);

protected:
    void changeEvent(QEvent *event) override;

private:
    void init();

    Quor::Widget::DLabel *m_pTextLabel = nullptr;
    QString m_strIntroduction;
    Quor::Widget::DLabel *m_pTitleLabel = nullptr;
    QTimer m_refreshTimer;
};
