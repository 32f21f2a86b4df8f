#pragma once

#include "quor/dpalette.h"

#include <QObject>
#include <QStringList>

class QLocalServer;
class QLockFile;

namespace Quor::Gui {

// Process-wide theme and single-instance helper. GUI thread only; create the application
// object first.
class DGuiApplicationHelper : public QObject
{
    Q_OBJECT
public:
    enum ColorType { UnknownType = 0, LightType = 1, DarkType = 2 };
    Q_ENUM(ColorType)
    enum SingleScope { UserScope, WorldScope };
    Q_ENUM(SingleScope)

    static DGuiApplicationHelper *instance();

    // The theme the widgets follow: the palette type when one is set, otherwise the
    // system's (QUOR_SYSTEM_THEME=dark|light, light when unset).
    ColorType themeType() const;
    ColorType paletteType() const { return m_paletteType; }
    // UnknownType follows the system theme.
    void setPaletteType(ColorType type);

    DPalette applicationPalette() const;
    static DPalette standardPalette(ColorType type);

    // Light or dark, judged by the colour's lightness.
    static ColorType toColorType(const QColor &color);
    static ColorType toColorType(const QPalette &palette);
    // Shifts each given component by the given percentage (-100..100) of its range.
    static QColor adjustColor(const QColor &base, qint8 hueFloat, qint8 saturationFloat,
                              qint8 lightnessFloat, qint8 redFloat, qint8 greenFloat,
                              qint8 blueFloat, qint8 alphaFloat);

    // How long a second instance waits to hand its arguments to the first (ms); negative
    // means the default of 3000 ms.
    static void setSingleInstanceInterval(int interval);
    // Claims the instance lock for `key`. false when another process holds it; that process
    // then receives newProcessInstance with this process's ID and arguments.
    bool setSingleInstance(const QString &key, SingleScope scope = UserScope);

Q_SIGNALS:
    void themeTypeChanged(Quor::Gui::DGuiApplicationHelper::ColorType themeType);
    void paletteTypeChanged(Quor::Gui::DGuiApplicationHelper::ColorType paletteType);
    void newProcessInstance(qint64 pid, const QStringList &arguments);

private:
    DGuiApplicationHelper();
    ~DGuiApplicationHelper() override;
    void applyTheme(ColorType previous);
    void readInstanceMessage();

    ColorType m_paletteType = UnknownType;
    QLockFile *m_instanceLock = nullptr;
    QLocalServer *m_instanceServer = nullptr;
};

} // namespace Quor::Gui
