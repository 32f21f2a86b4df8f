#include "toolkit/toolkitmain.h"

#include "gui/introductionwidget.h"
#include "quor/dfontsizemanager.h"
#include "quor/dlabel.h"
#include "shell/shelltest.h"

using Quor::Widget::DFontSizeManager;
using Quor::Widget::DLabel;

namespace {

const QString kDescription = "Remote Assistance is a wonderful remote connection tool for remote access and remote "
                             "computer support.";
const QString kTitle = "Remote Assistance ";

DLabel *labelOfSize(QWidget *panel, const QSize &size)
{
    for (DLabel *label : panel->findChildren<DLabel *>()) {
        if (label->size() == size)
            return label;
    }
    return nullptr;
}
DLabel *description(QWidget *panel) { return labelOfSize(panel, QSize(274, 116)); }
DLabel *title(QWidget *panel) { return labelOfSize(panel, QSize(274, 55)); }

} // namespace

class TestIntroductionWidget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        DFontSizeManager::instance()->setFontGenericPixelSize(14);
    }

    void cutStringMakesLinesOfN_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("expected");
        const QString hundred = QString("0123456789").repeated(10);
        QTest::newRow("100 by 50: empty last line") << hundred << 50
                                                    << hundred.left(50) + "\n" + hundred.mid(50) + "\n\n";
        QTest::newRow("103 by 51") << hundred + "abc" << 51
                                   << hundred.left(51) + "\n" + hundred.mid(51, 49) + "ab\nc\n";
        QTest::newRow("shorter than a line") << QString("short") << 50 << QString("short\n");
        QTest::newRow("empty") << QString() << 50 << QString("\n");
    }
    void cutStringMakesLinesOfN()
    {
        QFETCH(QString, text);
        QFETCH(int, n);
        QFETCH(QString, expected);
        QCOMPARE(IntroductionWidget::cutString(text, n), expected);
    }

    // px is the description's pixel size; width 0 means the whole text and no tool tip.
    void textsFitTheLanguage_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("px");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("perLine");
        QTest::addColumn<bool>("titleFitted");
        QTest::newRow("English 18 px") << int(QLocale::English) << 18 << 0 << 0 << false;
        QTest::newRow("English 19 px") << int(QLocale::English) << 19 << 900 << 51 << false;
        QTest::newRow("Tibetan 13 px") << int(QLocale::Tibetan) << 13 << 0 << 0 << true;
        QTest::newRow("Tibetan 15 px") << int(QLocale::Tibetan) << 15 << 950 << 50 << true;
        QTest::newRow("Tibetan 16 px") << int(QLocale::Tibetan) << 16 << 650 << 50 << true;
        QTest::newRow("Uyghur 16 px") << int(QLocale::Uyghur) << 16 << 0 << 0 << true;
        QTest::newRow("Uyghur 17 px") << int(QLocale::Uyghur) << 17 << 880 << 50 << true;
        QTest::newRow("German 40 px") << int(QLocale::German) << 40 << 0 << 0 << false;
    }
    void textsFitTheLanguage()
    {
        QFETCH(int, language);
        QFETCH(int, px);
        QFETCH(int, width);
        QFETCH(int, perLine);
        QFETCH(bool, titleFitted);
        QLocale::setDefault(QLocale(QLocale::Language(language)));
        // The description follows the toolkit's base size.
        DFontSizeManager::instance()->setFontGenericPixelSize(quint16(px));
        IntroductionWidget panel;
        panel.reShowText();
        DLabel *text = description(&panel);
        QVERIFY(text);
        QCOMPARE(text->font().pixelSize(), px);
        const QFontMetrics fm(text->font());
        if (width > 0) {
            QCOMPARE(text->text(), fm.elidedText(kDescription, Qt::ElideRight, width));
            // Untranslated, the text is too short for the wider limits to cut it.
            if (fm.horizontalAdvance(kDescription) > width)
                QVERIFY(text->text().endsWith(QChar(0x2026)));
            QCOMPARE(text->toolTip(), IntroductionWidget::cutString(kDescription, perLine));
        } else {
            QCOMPARE(text->text(), kDescription);
            QVERIFY(text->toolTip().isEmpty());
        }
        QCOMPARE(title(&panel)->text(), titleFitted ? fm.elidedText(kTitle, Qt::ElideRight, 180) : kTitle);
        QCOMPARE(title(&panel)->toolTip(), titleFitted ? kTitle : QString());
        const Qt::Alignment align = language == QLocale::English ? Qt::AlignHCenter : Qt::AlignJustify;
        QCOMPARE(text->alignment(), align);
    }

    // A longer run of font changes ends in one refit, 100 ms after the last.
    void fontChangesRefitOnce()
    {
        QLocale::setDefault(QLocale(QLocale::English));
        IntroductionWidget panel;
        shelltest::LogCapture log;
        for (int size : {20, 21, 22}) {
            QFont font = panel.font();
            font.setPixelSize(size);
            panel.setFont(font);
        }
        QCOMPARE(log.count("Font changed, refreshing text"), 3);
        QTRY_COMPARE(log.count("Timer triggered text refresh"), 1);
        QTest::qWait(400);
        QCOMPARE(log.count("Timer triggered text refresh"), 1);
        QCOMPARE(log.count("Refreshing text display"), 1);
    }

    void panelPicture()
    {
        QLocale::setDefault(QLocale(QLocale::English));
        IntroductionWidget panel;
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        shelltest::saveArtifact(shelltest::grabWidget(&panel), "introductionwidget");
        QVERIFY(panel.width() >= 354 + 64);
    }
};

QUOR_TEST_MAIN(TestIntroductionWidget)
#include "tst_introductionwidget.moc"
