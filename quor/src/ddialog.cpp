#include "quor/ddialog.h"

#include "quor/dsuggestbutton.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace Quor::Widget {

namespace {
constexpr int kIconSize = 48;
constexpr int kButtonHeight = 36;
} // namespace

DDialog::DDialog(QWidget *parent)
    : DAbstractDialog(parent), m_iconLabel(new QLabel(this)), m_titleLabel(new QLabel(this)),
      m_messageLabel(new QLabel(this)), m_contentLayout(new QVBoxLayout), m_buttonLayout(new QHBoxLayout)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(10);

    m_iconLabel->setAlignment(Qt::AlignCenter);
    m_iconLabel->setFixedHeight(kIconSize);
    m_iconLabel->hide();
    QFont titleFont = m_titleLabel->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(15);
    m_titleLabel->setFont(titleFont);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->hide();
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel->hide();

    layout->addWidget(m_iconLabel);
    layout->addWidget(m_titleLabel);
    layout->addWidget(m_messageLabel);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(0);
    layout->addLayout(m_contentLayout);
    layout->addStretch();
    m_buttonLayout->setSpacing(10);
    layout->addLayout(m_buttonLayout);
    setMinimumWidth(380);
}

DDialog::DDialog(const QString &title, const QString &message, QWidget *parent) : DDialog(parent)
{
    setTitle(title);
    setMessage(message);
}

DDialog::~DDialog()
{
    // Children outlive this destructor; their destroyed() must not reach the lists.
    for (QAbstractButton *b : std::as_const(m_buttons))
        b->disconnect(this);
    for (QWidget *w : std::as_const(m_contents))
        w->disconnect(this);
}

void DDialog::setIcon(const QIcon &icon)
{
    m_icon = icon;
    updateHeader();
}

QString DDialog::title() const { return m_titleLabel->text(); }

void DDialog::setTitle(const QString &title)
{
    m_titleLabel->setText(title);
    setWindowTitle(title);
    updateHeader();
}

QString DDialog::message() const { return m_messageLabel->text(); }

void DDialog::setMessage(const QString &message)
{
    m_messageLabel->setText(message);
    updateHeader();
}

void DDialog::setWordWrapTitle(bool wordWrap) { m_titleLabel->setWordWrap(wordWrap); }
void DDialog::setWordWrapMessage(bool wordWrap) { m_messageLabel->setWordWrap(wordWrap); }
void DDialog::setTextFormat(Qt::TextFormat format)
{
    m_titleLabel->setTextFormat(format);
    m_messageLabel->setTextFormat(format);
}

void DDialog::updateHeader()
{
    m_iconLabel->setVisible(!m_icon.isNull());
    if (!m_icon.isNull())
        m_iconLabel->setPixmap(m_icon.pixmap(QSize(kIconSize, kIconSize), devicePixelRatioF()));
    m_titleLabel->setVisible(!m_titleLabel->text().isEmpty());
    m_messageLabel->setVisible(!m_messageLabel->text().isEmpty());
}

int DDialog::getButtonIndexByText(const QString &text) const
{
    for (int i = 0; i < m_buttons.size(); ++i) {
        if (m_buttons.at(i)->text() == text)
            return i;
    }
    return -1;
}

int DDialog::addButton(const QString &text, bool isDefault, ButtonType type)
{
    const int index = buttonCount();
    insertButton(index, text, isDefault, type);
    return index;
}

void DDialog::addButtons(const QStringList &texts) { insertButtons(buttonCount(), texts); }

void DDialog::insertButton(int index, const QString &text, bool isDefault, ButtonType type)
{
    QPushButton *button = nullptr;
    switch (type) {
    case ButtonWarning:
        button = new DWarningButton(text, this);
        break;
    case ButtonRecommend:
        button = new DSuggestButton(text, this);
        break;
    default:
        button = new QPushButton(text, this);
        break;
    }
    insertButton(index, button, isDefault);
}

void DDialog::insertButton(int index, QAbstractButton *button, bool isDefault)
{
    if (!button || m_buttons.contains(button))
        return;
    index = std::clamp(index, 0, buttonCount());
    button->setParent(this);
    button->setMinimumHeight(kButtonHeight);
    button->setSizePolicy(QSizePolicy::Expanding, button->sizePolicy().verticalPolicy());
    auto *push = qobject_cast<QPushButton *>(button);
    if (push) {
        push->setAutoDefault(false);
        push->setDefault(isDefault);
    }
    m_buttons.insert(index, button);
    m_buttonLayout->insertWidget(index, button);
    button->show();
    connect(button, &QAbstractButton::clicked, this, &DDialog::onButtonClicked);
    connect(button, &QObject::destroyed, this, [this](QObject *o) {
        const int i = int(m_buttons.indexOf(static_cast<QAbstractButton *>(o)));
        if (i >= 0)
            m_buttons.removeAt(i);
    });
}

void DDialog::insertButtons(int index, const QStringList &texts)
{
    for (const QString &text : texts)
        insertButton(index++, text);
}

void DDialog::removeButton(int index)
{
    QAbstractButton *button = getButton(index);
    if (!button)
        return;
    m_buttons.removeAt(index);
    m_buttonLayout->removeWidget(button);
    button->disconnect(this);
    button->hide();
    // Deferred: the button may be the sender of the click being handled.
    button->deleteLater();
}

void DDialog::removeButton(QAbstractButton *button) { removeButton(int(m_buttons.indexOf(button))); }

void DDialog::removeButtonByText(const QString &text) { removeButton(getButtonIndexByText(text)); }

void DDialog::clearButtons()
{
    while (!m_buttons.isEmpty())
        removeButton(buttonCount() - 1);
}

void DDialog::setButtonText(int index, const QString &text)
{
    if (QAbstractButton *button = getButton(index))
        button->setText(text);
}

void DDialog::setButtonIcon(int index, const QIcon &icon)
{
    if (QAbstractButton *button = getButton(index))
        button->setIcon(icon);
}

void DDialog::setDefaultButton(int index)
{
    for (int i = 0; i < m_buttons.size(); ++i) {
        if (auto *push = qobject_cast<QPushButton *>(m_buttons.at(i)))
            push->setDefault(i == index);
    }
}

void DDialog::addContent(QWidget *widget, Qt::Alignment alignment)
{
    insertContent(contentCount(), widget, alignment);
}

void DDialog::insertContent(int index, QWidget *widget, Qt::Alignment alignment)
{
    if (!widget || m_contents.contains(widget))
        return;
    index = std::clamp(index, 0, contentCount());
    // Layout positions also count spacings, so find the widget that will follow this one.
    int layoutIndex = m_contentLayout->count();
    if (index < contentCount())
        layoutIndex = m_contentLayout->indexOf(m_contents.at(index));
    m_contents.insert(index, widget);
    m_contentLayout->insertWidget(layoutIndex, widget, 0, alignment);
    widget->show();
    connect(widget, &QObject::destroyed, this, [this](QObject *o) {
        m_contents.removeAll(static_cast<QWidget *>(o));
    });
}

void DDialog::removeContent(QWidget *widget, bool isDelete)
{
    if (!m_contents.removeAll(widget))
        return;
    m_contentLayout->removeWidget(widget);
    widget->disconnect(this);
    widget->hide();
    if (isDelete)
        widget->deleteLater();
}

void DDialog::clearContents(bool isDelete)
{
    while (!m_contents.isEmpty())
        removeContent(m_contents.last(), isDelete);
    // Spacings added between the contents go with them.
    while (QLayoutItem *item = m_contentLayout->takeAt(0))
        delete item;
}

void DDialog::addSpacing(int spacing) { m_contentLayout->addSpacing(spacing); }

void DDialog::setContentLayoutContentsMargins(const QMargins &margins) { m_contentLayout->setContentsMargins(margins); }

void DDialog::onButtonClicked()
{
    auto *button = qobject_cast<QAbstractButton *>(sender());
    const int index = int(m_buttons.indexOf(button));
    if (index < 0)
        return;
    QPointer<DDialog> self(this);
    Q_EMIT buttonClicked(index, button->text());
    if (self && m_closeOnClick)
        done(index);
}

int DDialog::exec()
{
    bool doneCalled = false;
    bool *outer = m_doneInExec;
    m_doneInExec = &doneCalled;
    QPointer<DDialog> self(this);
    const int result = DAbstractDialog::exec();
    if (self)
        m_doneInExec = outer;
    // Hidden by other means than done(): no button was chosen.
    return doneCalled ? result : -1;
}

void DDialog::done(int r)
{
    if (m_doneInExec)
        *m_doneInExec = true;
    DAbstractDialog::done(r);
}

void DDialog::keyPressEvent(QKeyEvent *event)
{
    // QDialog would reject() (0, the first button's index): close without a button instead.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        event->accept();
        return;
    }
    DAbstractDialog::keyPressEvent(event);
}

void DDialog::closeEvent(QCloseEvent *event)
{
    if (isVisible())
        done(-1);
    event->accept();
    Q_EMIT closed();
}

bool DDialog::event(QEvent *e)
{
    if (e->type() == QEvent::ApplicationPaletteChange)
        updateHeader(); // the icon follows the theme
    return DAbstractDialog::event(e);
}

void DDialog::showEvent(QShowEvent *event)
{
    updateHeader();
    DAbstractDialog::showEvent(event);
}

} // namespace Quor::Widget
