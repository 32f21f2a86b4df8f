#include "gui/screenbtwidget.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

namespace {
constexpr int kIconWidth = 170;
constexpr int kIconHeight = 180;
} // namespace

screenBtWidget::screenBtWidget(QWidget* parent, int index)
    : Quor::Widget::DIconButton(parent)
    , m_iIndex(index)
{
    setIcon(QIcon::fromTheme("zim_computer"));
    setIconSize(QSize(kIconWidth, kIconHeight));
    setFlat(true);

    m_pSelectMark = new Quor::Widget::DIconButton(this);
    m_pSelectMark->setIcon(QIcon::fromTheme("zim_select"));
    m_pSelectMark->setIconSize(QSize(24, 24));
    m_pSelectMark->setFlat(true);
    m_pSelectMark->hide();
    m_pSelectMark->setStyleSheet("background-color: rgb(255, 255, 0);");

    // The band and the label lie over the picture; the mark sits near the band's right end.
    auto* band = new QWidget(this);
    band->setFixedSize(kIconWidth, 70);
    auto* bandLayout = new QHBoxLayout(band);
    bandLayout->addStretch();
    bandLayout->addWidget(m_pSelectMark);
    bandLayout->addSpacing(20);

    auto* label = new QLabel(tr("Screen %1").arg(index + 1), this);
    QFont font = label->font();
    font.setWeight(QFont::Bold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::ButtonText, Qt::black);
    label->setPalette(palette);
    label->setForegroundRole(QPalette::ButtonText);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(band);
    layout->addWidget(label, 0, Qt::AlignCenter);
    layout->addStretch();
    setFixedSize(kIconWidth, kIconHeight);
}

void screenBtWidget::setSelected(bool selected)
{
    m_pSelectMark->setVisible(selected);
}

bool screenBtWidget::isSelected() const
{
    return !m_pSelectMark->isHidden();
}
