#include "gui/introductionwidget.h"

#include "quor/dfontsizemanager.h"
#include "quor/diconbutton.h"
#include "quor/dlabel.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>

using Quor::Widget::DFontSizeManager;
using Quor::Widget::DIconButton;
using Quor::Widget::DLabel;

namespace {
constexpr int kRefitDelayMs = 100;
} // namespace

IntroductionWidget::IntroductionWidget(QWidget *parent)
    : Quor::Widget::DFrame(parent),
      m_strIntroduction(tr("Remote Assistance is a wonderful remote connection tool for remote access and remote "
                           "computer support."))
{
    qDebug() << "IntroductionWidget initializing";
    init();
    reShowText();
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] {
        qDebug() << "Timer triggered text refresh";
        reShowText();
    });
}

IntroductionWidget::~IntroductionWidget() { qDebug() << "IntroductionWidget destroying"; }

void IntroductionWidget::init()
{
    qDebug() << "Initializing introduction widget UI";
    setMouseTracking(true);

    auto *picture = new DIconButton(this);
    picture->setFlat(true);
    picture->setIcon(QIcon::fromTheme(QStringLiteral("zim_main")));
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    picture->setFocusPolicy(Qt::NoFocus);
    picture->setFixedSize(354, 260);
    picture->setIconSize(QSize(354, 260));

    m_pTitleLabel = new DLabel(tr("Remote Assistance "), this);
    m_pTitleLabel->setFixedSize(274, 55);
    DFontSizeManager::instance()->bind(m_pTitleLabel, DFontSizeManager::T5, QFont::DemiBold);
    m_pTitleLabel->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);

    m_pTextLabel = new DLabel(this);
    m_pTextLabel->setFixedSize(274, 116);
    new QHBoxLayout(m_pTextLabel);
    m_pTextLabel->setText(m_strIntroduction);
    DFontSizeManager::instance()->bind(m_pTextLabel, DFontSizeManager::T6);
    m_pTextLabel->setWordWrap(true);
    m_pTextLabel->setAlignment(QLocale().language() == QLocale::English ? Qt::AlignHCenter : Qt::AlignJustify);

    auto *layout = new QVBoxLayout(this);
    layout->addSpacing(40);
    layout->addWidget(picture, 0, Qt::AlignHCenter);
    layout->addSpacing(10);
    layout->addWidget(m_pTitleLabel, 0, Qt::AlignHCenter);
    layout->addSpacing(10);
    layout->addWidget(m_pTextLabel, 0, Qt::AlignHCenter);
    layout->addSpacing(10);
    layout->setContentsMargins(32, 0, 32, 0);
    layout->setSpacing(0);
}

void IntroductionWidget::reShowText()
{
    qDebug() << "Refreshing text display";
    const QFont font = m_pTextLabel->font();
    const int px = font.pixelSize();
    const QFontMetrics fm(font);
    // Elides the description to `width` with its lines cut at `perLine` in the tool tip, or
    // shows it whole (width 0).
    const auto fitDescription = [&](int width, int perLine) {
        if (width > 0) {
            m_pTextLabel->setText(fm.elidedText(m_strIntroduction, Qt::ElideRight, width));
            m_pTextLabel->setToolTip(cutString(m_strIntroduction, perLine));
        } else {
            m_pTextLabel->setText(m_strIntroduction);
            m_pTextLabel->setToolTip(QString());
        }
    };
    const auto fitTitle = [&] {
        const QString title = tr("Remote Assistance ");
        m_pTitleLabel->setText(fm.elidedText(title, Qt::ElideRight, 180));
        m_pTitleLabel->setToolTip(title);
    };

    switch (QLocale().language()) {
    case QLocale::Tibetan:
        fitTitle();
        fitDescription(px >= 16 ? 650 : px >= 14 ? 950 : 0, 50);
        break;
    case QLocale::Uyghur:
        fitTitle();
        fitDescription(px > 16 ? 880 : 0, 50);
        break;
    case QLocale::English:
        fitDescription(px > 18 ? 900 : 0, 51);
        break;
    default:
        m_pTextLabel->setToolTip(QString());
        break;
    }
    if (m_refreshTimer.isActive())
        m_refreshTimer.stop();
}

QString IntroductionWidget::cutString(const QString &text, int n)
{
    qDebug() << "Cutting string, length:" << text.length() << "max per line:" << n;
    if (n <= 0)
        return text;
    QString result;
    for (qsizetype i = 0; i <= text.length() / n; ++i)
        result += text.mid(n * i, n) + QLatin1Char('\n');
    return result;
}

void IntroductionWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        qDebug() << "Font changed, refreshing text";
        if (m_refreshTimer.isActive())
            m_refreshTimer.stop();
        m_refreshTimer.start(kRefitDelayMs);
    }
    Quor::Widget::DFrame::changeEvent(event);
}
