#pragma once

#include "quor/dabstractdialog.h"

#include <QIcon>
#include <QList>

class QAbstractButton;
class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace Quor::Widget {

// A message dialog: icon, title, message, content widgets and a row of buttons addressed by
// index (0 is the leftmost).
//
// exec() returns the index of the clicked button; closing the dialog without a button
// (window close, Esc, close(), hide()) ends it with -1, never with a button's index.
// accept() and reject() still end it with 1 and 0. A click closes the dialog unless
// setOnButtonClickedClose(false).
class DDialog : public DAbstractDialog
{
    Q_OBJECT
public:
    enum ButtonType { ButtonNormal, ButtonWarning, ButtonRecommend };
    Q_ENUM(ButtonType)

    explicit DDialog(QWidget *parent = nullptr);
    DDialog(const QString &title, const QString &message, QWidget *parent = nullptr);
    ~DDialog() override;

    QIcon icon() const { return m_icon; }
    void setIcon(const QIcon &icon);
    QString title() const;
    void setTitle(const QString &title);
    QString message() const;
    void setMessage(const QString &message);
    void setWordWrapTitle(bool wordWrap);
    void setWordWrapMessage(bool wordWrap);
    void setTextFormat(Qt::TextFormat format);

    int buttonCount() const { return int(m_buttons.size()); }
    QList<QAbstractButton *> getButtons() const { return m_buttons; }
    QAbstractButton *getButton(int index) const { return m_buttons.value(index); }
    int getButtonIndexByText(const QString &text) const;

    int addButton(const QString &text, bool isDefault = false, ButtonType type = ButtonNormal);
    void addButtons(const QStringList &texts);
    void insertButton(int index, const QString &text, bool isDefault = false, ButtonType type = ButtonNormal);
    // The dialog takes ownership of `button`.
    void insertButton(int index, QAbstractButton *button, bool isDefault = false);
    void insertButtons(int index, const QStringList &texts);
    void removeButton(int index);
    void removeButton(QAbstractButton *button);
    void removeButtonByText(const QString &text);
    // Removes and deletes every button.
    void clearButtons();
    void setButtonText(int index, const QString &text);
    void setButtonIcon(int index, const QIcon &icon);
    void setDefaultButton(int index);

    int contentCount() const { return int(m_contents.size()); }
    QWidget *getContent(int index) const { return m_contents.value(index); }
    void addContent(QWidget *widget, Qt::Alignment alignment = {});
    void insertContent(int index, QWidget *widget, Qt::Alignment alignment = {});
    void removeContent(QWidget *widget, bool isDelete = true);
    void clearContents(bool isDelete = true);
    void addSpacing(int spacing);
    void setContentLayoutContentsMargins(const QMargins &margins);

    bool onButtonClickedClose() const { return m_closeOnClick; }
    void setOnButtonClickedClose(bool close) { m_closeOnClick = close; }

    int exec() override;
    void done(int r) override;

Q_SIGNALS:
    void buttonClicked(int index, const QString &text);
    // The dialog was closed by the window system, Esc or close().
    void closed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *e) override;

private:
    void onButtonClicked();
    void updateHeader();

    QIcon m_icon;
    QLabel *m_iconLabel;
    QLabel *m_titleLabel;
    QLabel *m_messageLabel;
    QVBoxLayout *m_contentLayout;
    QHBoxLayout *m_buttonLayout;
    QList<QAbstractButton *> m_buttons;
    QList<QWidget *> m_contents;
    bool m_closeOnClick = true;
    bool *m_doneInExec = nullptr; // set while exec() runs: whether done() ended it
};

} // namespace Quor::Widget
