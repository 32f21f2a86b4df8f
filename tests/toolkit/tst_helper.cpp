#include "toolkitmain.h"

#include "quor/dguiapplicationhelper.h"
#include "quor/dlogmanager.h"

#include <QSignalSpy>
#include <QtTest>

using Quor::Gui::DGuiApplicationHelper;
using Quor::Gui::DPalette;

class TestHelper : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { DGuiApplicationHelper::instance()->setPaletteType(DGuiApplicationHelper::UnknownType); }

    void themeFollowsPaletteType()
    {
        auto *helper = DGuiApplicationHelper::instance();
        QCOMPARE(helper->themeType(), DGuiApplicationHelper::LightType);
        QCOMPARE(DGuiApplicationHelper::toColorType(QApplication::palette()), DGuiApplicationHelper::LightType);
        QSignalSpy spy(helper, &DGuiApplicationHelper::themeTypeChanged);

        helper->setPaletteType(DGuiApplicationHelper::DarkType);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).value<DGuiApplicationHelper::ColorType>(), DGuiApplicationHelper::DarkType);
        QCOMPARE(helper->themeType(), DGuiApplicationHelper::DarkType);
        QCOMPARE(DGuiApplicationHelper::toColorType(QApplication::palette()), DGuiApplicationHelper::DarkType);
        QCOMPARE(DGuiApplicationHelper::toColorType(helper->applicationPalette()), DGuiApplicationHelper::DarkType);

        // Setting the same type again changes nothing.
        helper->setPaletteType(DGuiApplicationHelper::DarkType);
        QCOMPARE(spy.count(), 1);

        // Back to following the system, which is light here.
        helper->setPaletteType(DGuiApplicationHelper::UnknownType);
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1).at(0).value<DGuiApplicationHelper::ColorType>(), DGuiApplicationHelper::LightType);

        // Light palette type while the system is light: no change of theme.
        helper->setPaletteType(DGuiApplicationHelper::LightType);
        QCOMPARE(spy.count(), 2);
    }

    void systemThemeDark()
    {
        qputenv("QUOR_SYSTEM_THEME", "dark");
        auto *helper = DGuiApplicationHelper::instance();
        QCOMPARE(helper->themeType(), DGuiApplicationHelper::DarkType);
        helper->setPaletteType(DGuiApplicationHelper::LightType);
        QCOMPARE(helper->themeType(), DGuiApplicationHelper::LightType);
        qunsetenv("QUOR_SYSTEM_THEME");
    }

    void paletteColourTypes()
    {
        for (auto type : {DGuiApplicationHelper::LightType, DGuiApplicationHelper::DarkType}) {
            const DPalette p = DGuiApplicationHelper::standardPalette(type);
            QCOMPARE(DGuiApplicationHelper::toColorType(p), type);
            // The text colour must stand out against the window in both themes.
            QVERIFY(qAbs(p.color(QPalette::WindowText).lightness() - p.color(QPalette::Window).lightness()) > 100);
            QVERIFY(p.color(DPalette::Active, DPalette::TextTips).isValid());
            QVERIFY(p.color(DPalette::Active, DPalette::TextWarning).isValid());
            QVERIFY(p.color(DPalette::Active, DPalette::ItemBackground).isValid());
            QVERIFY(p.color(DPalette::Active, DPalette::FrameBorder).isValid());
        }
        DPalette p;
        p.setColor(DPalette::Active, DPalette::ItemBackground, Qt::red);
        QCOMPARE(p.color(DPalette::Active, DPalette::ItemBackground), QColor(Qt::red));
        QCOMPARE(DPalette(p).color(DPalette::Active, DPalette::ItemBackground), QColor(Qt::red));
        QVERIFY(!p.color(DPalette::Active, DPalette::NoType).isValid());
    }

    // Without a path of its own the log goes to the user's cache directory of the application.
    void defaultLogFile()
    {
        QCoreApplication::setOrganizationName("nimbra");
        QCoreApplication::setApplicationName("quor-test");
        QCOMPARE(Quor::Core::DLogManager::getlogFilePath(),
                 qEnvironmentVariable("XDG_CACHE_HOME") + "/nimbra/quor-test/quor-test.log");
        Quor::Core::DLogManager::setlogFilePath("/tmp/elsewhere.log");
        QCOMPARE(Quor::Core::DLogManager::getlogFilePath(), QString("/tmp/elsewhere.log"));
    }

    void colourHelpers_data()
    {
        QTest::addColumn<QColor>("base");
        QTest::addColumn<int>("shift");
        QTest::addColumn<QColor>("expected");
        // 20 % of 255 is 51 per component, clamped to the range.
        QTest::newRow("up") << QColor(100, 100, 100) << 20 << QColor(151, 151, 151);
        QTest::newRow("down") << QColor(100, 100, 100) << -20 << QColor(49, 49, 49);
        QTest::newRow("clamped high") << QColor(250, 10, 128) << 20 << QColor(255, 61, 179);
        QTest::newRow("clamped low") << QColor(250, 10, 128) << -20 << QColor(199, 0, 77);
    }
    void colourHelpers()
    {
        QFETCH(QColor, base);
        QFETCH(int, shift);
        QFETCH(QColor, expected);
        const qint8 s = qint8(shift);
        QCOMPARE(DGuiApplicationHelper::adjustColor(base, 0, 0, 0, s, s, s, 0), expected);
        QCOMPARE(DGuiApplicationHelper::toColorType(QColor(Qt::black)), DGuiApplicationHelper::DarkType);
        QCOMPARE(DGuiApplicationHelper::toColorType(QColor(Qt::white)), DGuiApplicationHelper::LightType);
        QCOMPARE(DGuiApplicationHelper::toColorType(QColor()), DGuiApplicationHelper::UnknownType);
    }
};

QUOR_TEST_MAIN(TestHelper)
#include "tst_helper.moc"
