#pragma once

#include <QLocale>
#include <QString>

#include "quor/dguiapplicationhelper.h"

class QWidget;
namespace Quor::Widget {
class DLabel;
}

// The end-user agreement texts compiled into the program, one per language variant. GUI thread.
namespace AgreementText {

// The text whose digest is stored on acceptance, whichever variant was shown.
inline constexpr char kDigestSource[] = ":/agreement/resource/agreement_CN.txt";

struct Variant {
    QString path;     // resource path
    QString logLine;  // what the first-run page logs for the choice; empty for the fallback
};

// Uyghur and Tibetan in any territory, Chinese of Hong Kong and of Taiwan, the Simplified
// Chinese text for Chinese elsewhere, and the English text for everything else (the C locale too).
Variant variantFor(const QLocale& locale);

// Reads the whole resource as UTF-8 text. false, with a warning naming the path, when it cannot
// be opened.
bool read(const QString& path, QString* text);

// The bold, centred, word-wrapped title of the agreement windows, `width` pixels wide.
Quor::Widget::DLabel* makeTitle(const QString& text, int width, QWidget* parent);

} // namespace AgreementText

// Colour of the secondary texts of the settings and agreement pages for a theme type.
QColor secondaryTextColor(Quor::Gui::DGuiApplicationHelper::ColorType themeType);
// Puts `color` into the widget's palette as its text colour for all colour groups.
void setPaletteTextColor(QWidget* widget, const QColor& color);
