#include "gui/agreementtext.h"

#include "quor/dfontsizemanager.h"
#include "quor/dlabel.h"

#include <QDebug>
#include <QFile>

namespace AgreementText {

Variant variantFor(const QLocale& locale)
{
    switch (locale.language()) {
    case QLocale::English:
        return {QStringLiteral(":/agreement/resource/agreement_US.txt"), QStringLiteral("Using English agreement")};
    case QLocale::Uyghur:
        return {QStringLiteral(":/agreement/resource/agreement_UH.txt"), QStringLiteral("Using Uighur agreement")};
    case QLocale::Tibetan:
        return {QStringLiteral(":/agreement/resource/agreement_TT.txt"), QStringLiteral("Using Tibetan agreement")};
    case QLocale::Chinese:
        if (locale.territory() == QLocale::HongKong)
            return {QStringLiteral(":/agreement/resource/agreement_HK.txt"),
                    QStringLiteral("Using Hong Kong Chinese agreement")};
        if (locale.territory() == QLocale::Taiwan)
            return {QStringLiteral(":/agreement/resource/agreement_TW.txt"),
                    QStringLiteral("Using Taiwan Chinese agreement")};
        return {QString::fromLatin1(kDigestSource), QString()};
    default:
        break;
    }
    // The C locale of servers and containers, and every language without a text of its own.
    return {QStringLiteral(":/agreement/resource/agreement_US.txt"), QStringLiteral("Using English agreement")};
}

bool read(const QString& path, QString* text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "Failed to open agreement file:" << path;
        return false;
    }
    *text = QString::fromUtf8(file.readAll());
    file.close();
    return true;
}

Quor::Widget::DLabel* makeTitle(const QString& text, int width, QWidget* parent)
{
    using Quor::Widget::DFontSizeManager;
    auto* title = new Quor::Widget::DLabel(parent);
    title->setWordWrap(true);
    title->setText(text);
    title->setToolTip(text);
    title->setFixedWidth(width);
    DFontSizeManager::instance()->bind(title, DFontSizeManager::T5, QFont::DemiBold);
    title->setAlignment(Qt::AlignCenter);
    title->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Maximum);
    return title;
}

} // namespace AgreementText

QColor secondaryTextColor(Quor::Gui::DGuiApplicationHelper::ColorType themeType)
{
    return themeType == Quor::Gui::DGuiApplicationHelper::DarkType ? QColor("#6D7C88") : QColor("#526A7F");
}

void setPaletteTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setBrush(QPalette::All, QPalette::Text, color);
    widget->setPalette(palette);
}
