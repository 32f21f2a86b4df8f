// The end-user agreement: which text a locale reads, the first-run page's gate and what it
// stores, and the viewer that shows the text again.
#include "common/settings.h"
#include "dbusConnect/loginaccountstatus.h"
#include "gui/agreementtext.h"
#include "gui/useragreementwidget.h"
#include "gui/viewagreenmentwidget.h"
#include "quor/dapplication.h"
#include "quor/diconbutton.h"
#include "quor/dlabel.h"
#include "quor/dtitlebar.h"
#include "quor/dwidgetutil.h"
#include "settingstestutil.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>

using namespace Quor::Widget;

namespace {

QString resourceText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The variant the test's environment asks for (RA_EXPECT_AGREEMENT), checked against the
// system locale so that a locale the process did not pick up fails loudly.
QString expectedPath()
{
    const QString tag = qEnvironmentVariable("RA_EXPECT_AGREEMENT", "CN");
    return QStringLiteral(":/agreement/resource/agreement_%1.txt").arg(tag);
}

// On its indicator: a check box wider than its text ignores clicks beside the text.
void clickCheckBox(QCheckBox* box)
{
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

} // namespace

class AgreementTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void variantByLocale_data();
    void variantByLocale();
    void textsAreCompiledIn();
    void textsAreInTheirLanguage_data();
    void textsAreInTheirLanguage();
    void systemLocalePicksTheText();

    void viewerShowsTextOnceAtTop();
    void viewerWindowCannotBeResized();
    void viewerTitleIsCentred();

    void confirmFollowsCheckBox();
    void pageKeepsItsControlsInside();
    void confirmStoresAcceptanceAndDigest();
    void returnAgreesOnceTicked();
    void cancelQuitsTheApplication();
    void updateNoticeOnlyAfterChange();
    void textsElidedAfterFontChange();
    void screenshots();
};

void AgreementTest::variantByLocale_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("variant");
    QTest::addColumn<QString>("logLine");
    QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << "US" << "Using English agreement";
    QTest::newRow("en_GB") << QLocale(QLocale::English, QLocale::UnitedKingdom) << "US" << "Using English agreement";
    QTest::newRow("ug") << QLocale(QLocale::Uyghur, QLocale::China) << "UH" << "Using Uighur agreement";
    QTest::newRow("bo") << QLocale(QLocale::Tibetan, QLocale::China) << "TT" << "Using Tibetan agreement";
    QTest::newRow("zh_HK") << QLocale(QLocale::Chinese, QLocale::HongKong) << "HK" << "Using Hong Kong Chinese agreement";
    QTest::newRow("zh_TW") << QLocale(QLocale::Chinese, QLocale::Taiwan) << "TW" << "Using Taiwan Chinese agreement";
    QTest::newRow("zh_CN") << QLocale(QLocale::Chinese, QLocale::China) << "CN" << "";
    QTest::newRow("zh_SG") << QLocale(QLocale::Chinese, QLocale::Singapore) << "CN" << "";
    QTest::newRow("fr_FR") << QLocale(QLocale::French, QLocale::France) << "US" << "Using English agreement";
    QTest::newRow("C") << QLocale::c() << "US" << "Using English agreement";
}

void AgreementTest::variantByLocale()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, variant);
    QFETCH(QString, logLine);
    const AgreementText::Variant v = AgreementText::variantFor(locale);
    QCOMPARE(v.path, QStringLiteral(":/agreement/resource/agreement_%1.txt").arg(variant));
    QCOMPARE(v.logLine, logLine);
}

void AgreementTest::textsAreCompiledIn()
{
    QSet<QString> seen;
    for (const char* tag : {"US", "CN", "HK", "TW", "UH", "TT"}) {
        QString text;
        QVERIFY2(AgreementText::read(QStringLiteral(":/agreement/resource/agreement_%1.txt").arg(tag), &text), tag);
        QVERIFY2(text.size() > 300, tag);
        seen.insert(text);
    }
    QCOMPARE(seen.size(), 6);

    QString untouched = "kept";
    QTest::ignoreMessage(QtWarningMsg, "Failed to open agreement file: \":/agreement/resource/agreement_XX.txt\"");
    QVERIFY(!AgreementText::read(":/agreement/resource/agreement_XX.txt", &untouched));
    QCOMPARE(untouched, QString("kept"));
}

// Each text is written in its own language, not left in English: nearly all of its letters are
// of the language's script.
void AgreementTest::textsAreInTheirLanguage_data()
{
    QTest::addColumn<QString>("variant");
    QTest::addColumn<int>("script");
    QTest::newRow("US") << "US" << int(QChar::Script_Latin);
    QTest::newRow("CN") << "CN" << int(QChar::Script_Han);
    QTest::newRow("HK") << "HK" << int(QChar::Script_Han);
    QTest::newRow("TW") << "TW" << int(QChar::Script_Han);
    QTest::newRow("UH") << "UH" << int(QChar::Script_Arabic);
    QTest::newRow("TT") << "TT" << int(QChar::Script_Tibetan);
}

void AgreementTest::textsAreInTheirLanguage()
{
    QFETCH(QString, variant);
    QFETCH(int, script);
    const QString text = resourceText(QStringLiteral(":/agreement/resource/agreement_%1.txt").arg(variant));
    int letters = 0, ofScript = 0;
    for (QChar c : text) {
        if (!c.isLetter())
            continue;
        ++letters;
        ofScript += c.script() == QChar::Script(script);
    }
    QVERIFY(letters > 300);
    QVERIFY2(ofScript >= letters * 9 / 10, qPrintable(QString("%1 of %2 letters").arg(ofScript).arg(letters)));
}

void AgreementTest::systemLocalePicksTheText()
{
    QCOMPARE(AgreementText::variantFor(QLocale::system()).path, expectedPath());
}

void AgreementTest::viewerShowsTextOnceAtTop()
{
    DMainWindow mainWindow;
    ViewAgreenMentWidget viewer(&mainWindow);
    QVERIFY(!viewer.isVisible());
    const QString expected = resourceText(expectedPath());
    QVERIFY(!expected.isEmpty());
    QCOMPARE(viewer.agreementText()->toPlainText(), expected);
    QVERIFY(viewer.agreementText()->isReadOnly());
    QCOMPARE(viewer.agreementText()->contextMenuPolicy(), Qt::NoContextMenu);

    for (int opening = 0; opening < 2; ++opening) {
        // What the main window does at every opening.
        moveToCenter(&viewer);
        viewer.initArgeenLanguage();
        viewer.show();
        viewer.raise();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        QCOMPARE(viewer.agreementText()->toPlainText(), expected);
        QScrollBar* bar = viewer.agreementText()->verticalScrollBar();
        QVERIFY2(bar->maximum() > 0, "the text should be longer than the view");
        QTRY_COMPARE(bar->value(), 0);
        QTest::qWait(200);  // and it stays there once the text is laid out
        QCOMPARE(bar->value(), 0);
        bar->setValue(bar->maximum());

        QVERIFY(viewer.close() == false);  // the close is ignored: the window survives
        QVERIFY(!viewer.isVisible());
        QVERIFY(viewer.agreementText()->toPlainText().isEmpty());
    }
}

void AgreementTest::viewerWindowCannotBeResized()
{
    DMainWindow mainWindow;
    ViewAgreenMentWidget viewer(&mainWindow);
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    QCOMPARE(viewer.minimumSize(), QSize(682, 532));
    QCOMPARE(viewer.maximumSize(), QSize(682, 532));
    QCOMPARE(viewer.windowModality(), Qt::ApplicationModal);
    QVERIFY(!(viewer.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    for (QToolButton* b : viewer.titlebar()->findChildren<QToolButton*>()) {
        if (b->accessibleName() == "minimizeButton" || b->accessibleName() == "maximizeButton")
            QVERIFY2(!b->isVisible(), qPrintable(b->accessibleName()));
        if (b->accessibleName() == "closeButton")
            QVERIFY(b->isVisible());
    }
    auto* title = viewer.findChild<DLabel*>();
    QVERIFY(title);
    QCOMPARE(title->text(), QString("End User License Agreement for Remote Assistance Software"));
    viewer.close();
}

// The viewer's title stands in the middle of the window: its drawn text is as far from the left
// edge as from the right one.
void AgreementTest::viewerTitleIsCentred()
{
    DMainWindow mainWindow;
    ViewAgreenMentWidget viewer(&mainWindow);
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    auto* title = viewer.findChild<DLabel*>();
    const QRect box(title->mapTo(&viewer, QPoint(0, 0)), title->size());
    QVERIFY2(viewer.rect().contains(box), qPrintable(QString("title at %1,%2 %3 wide").arg(box.x()).arg(box.y()).arg(box.width())));

    QTest::qWait(100);
    const QImage image = viewer.grab().toImage();
    const QColor back = image.pixelColor(2, box.center().y());
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = box.top(); y <= box.bottom(); ++y) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.lightness() - back.lightness()) > 80) {
                first = first < 0 ? x : first;
                last = x;
                break;
            }
        }
    }
    QVERIFY(first >= 0);
    const int leftGap = first, rightGap = image.width() - 1 - last;
    QVERIFY2(qAbs(leftGap - rightGap) <= 3, qPrintable(QString("left %1 px, right %2 px").arg(leftGap).arg(rightGap)));
    viewer.close();
}

void AgreementTest::confirmFollowsCheckBox()
{
    QWidget home;
    UserAgreementWidget page(&home);
    home.resize(400, 520);
    home.show();
    QVERIFY(QTest::qWaitForWindowExposed(&home));
    QCOMPARE(page.agreementText()->toPlainText(), resourceText(expectedPath()));
    QVERIFY(!page.confirmButton()->isEnabled());
    clickCheckBox(page.readCheckBox());
    QVERIFY(page.readCheckBox()->isChecked());
    QVERIFY(page.confirmButton()->isEnabled());
    clickCheckBox(page.readCheckBox());
    QVERIFY(!page.confirmButton()->isEnabled());
    // A disabled Confirm accepts nothing.
    QSignalSpy hidden(&page, &UserAgreementWidget::hideAgreement);
    QTest::mouseClick(page.confirmButton(), Qt::LeftButton);
    QCOMPARE(hidden.count(), 0);
}

// At the page's smallest size every control lies inside it; Confirm, last in its row, showed
// cut off at the right edge.
void AgreementTest::pageKeepsItsControlsInside()
{
    LoginAccountStatus::instance().setAgreementUpdate(true);  // with the notice row too
    QWidget home;
    auto* page = new UserAgreementWidget(&home);
    home.resize(page->minimumSize());
    home.show();
    QVERIFY(QTest::qWaitForWindowExposed(&home));
    LoginAccountStatus::instance().setAgreementUpdate(false);
    QCOMPARE(page->size(), QSize(389, 490));
    QList<QWidget*> controls{page->agreementText(), page->readCheckBox(), page->cancelButton(),
                             page->confirmButton(), page->updateNotice(), page->noticeIcon()};
    for (DLabel* label : page->findChildren<DLabel*>())
        controls << label;
    for (QWidget* w : controls) {
        const QRect box(w->mapTo(page, QPoint(0, 0)), w->size());
        QVERIFY2(page->rect().contains(box), qPrintable(QString("%1 at %2,%3 %4x%5")
                                                            .arg(w->metaObject()->className())
                                                            .arg(box.x()).arg(box.y())
                                                            .arg(box.width()).arg(box.height())));
    }
}

void AgreementTest::confirmStoresAcceptanceAndDigest()
{
    Settings* settings = Settings::instance();
    settings->doInitialSetup();
    QCOMPARE(settings->value("ConnectionMode/agreement").toString(), QString("false"));

    QWidget home;
    UserAgreementWidget page(&home);
    home.show();
    QVERIFY(QTest::qWaitForWindowExposed(&home));
    QSignalSpy hidden(&page, &UserAgreementWidget::hideAgreement);
    clickCheckBox(page.readCheckBox());
    QTest::mouseClick(page.confirmButton(), Qt::LeftButton);
    QCOMPARE(hidden.count(), 1);

    // The digest is always the one of the Simplified Chinese text, whichever text was shown.
    QFile cn(AgreementText::kDigestSource);
    QVERIFY(cn.open(QIODevice::ReadOnly));
    const QByteArray digest = QCryptographicHash::hash(cn.readAll(), QCryptographicHash::Md5).toBase64();
    QCOMPARE(settings->value("ConnectionMode/agreement").toString(), QString("true"));
    QCOMPARE(settings->value("ConnectionMode/agreementDate").toByteArray(), digest);

    // And it reaches the file, where the next start reads it.
    QSettings file(settings->filePath(), QSettings::IniFormat);
    QCOMPARE(file.value("ConnectionMode/agreement").toString(), QString("true"));
    QCOMPARE(file.value("ConnectionMode/agreementDate").toByteArray(), digest);
}

// As a dialog's default button: Return agrees from the ticked box, and does nothing before it is
// ticked. The key goes where the window system sends it: to the window's focus widget.
void AgreementTest::returnAgreesOnceTicked()
{
    QWidget home;
    UserAgreementWidget page(&home);
    home.resize(400, 520);
    home.show();
    QVERIFY(QTest::qWaitForWindowExposed(&home));
    QSignalSpy hidden(&page, &UserAgreementWidget::hideAgreement);
    page.readCheckBox()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(home.windowHandle(), Qt::Key_Return);
    QCOMPARE(hidden.count(), 0);
    QTest::keyClick(home.windowHandle(), Qt::Key_Space);
    QVERIFY(page.readCheckBox()->isChecked());
    QCOMPARE(home.focusWidget(), page.readCheckBox());
    QTest::keyClick(home.windowHandle(), Qt::Key_Return);
    QCOMPARE(hidden.count(), 1);
    // On the focused Agree button itself too.
    page.confirmButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(home.windowHandle(), Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(hidden.count(), 2);
}

void AgreementTest::cancelQuitsTheApplication()
{
    UserAgreementWidget page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QTimer::singleShot(0, &page, [&] { QTest::mouseClick(page.cancelButton(), Qt::LeftButton); });
    QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(2); });  // safety net
    QCOMPARE(QCoreApplication::exec(), 0);
}

void AgreementTest::updateNoticeOnlyAfterChange()
{
    for (bool updated : {false, true}) {
        LoginAccountStatus::instance().setAgreementUpdate(updated);
        QWidget home;
        UserAgreementWidget page(&home);
        home.show();
        QVERIFY(QTest::qWaitForWindowExposed(&home));
        QCOMPARE(page.updateNotice()->isVisible(), updated);
        QCOMPARE(page.noticeIcon()->isVisible(), updated);
        QCOMPARE(page.updateNotice()->width(), 349);
    }
    LoginAccountStatus::instance().setAgreementUpdate(false);
}

void AgreementTest::textsElidedAfterFontChange()
{
    QWidget home;
    UserAgreementWidget page(&home);
    home.show();
    QVERIFY(QTest::qWaitForWindowExposed(&home));
    QCOMPARE(page.readCheckBox()->text(), QString("Read and Agree"));
    QVERIFY(page.readCheckBox()->toolTip().isEmpty());
    QCOMPARE(page.confirmButton()->text(), QString("Confirm"));

    QFont big = page.font();
    big.setPixelSize(40);
    page.setFont(big);
    QTRY_VERIFY(page.readCheckBox()->text() != "Read and Agree");
    const QString elided = page.readCheckBox()->text();
    QVERIFY2(elided.endsWith(QChar(0x2026)), qPrintable(elided));
    QVERIFY(page.readCheckBox()->fontMetrics().horizontalAdvance(elided) <= 170);
    QCOMPARE(page.readCheckBox()->toolTip(), QString("Read and Agree"));
    QCOMPARE(page.confirmButton()->toolTip(), QString("Confirm"));
    QCOMPARE(page.cancelButton()->toolTip(), QString("Cancel"));

    // Back to a small font: whole texts, no tool tips.
    big.setPixelSize(10);
    page.setFont(big);
    QTRY_COMPARE(page.readCheckBox()->text(), QString("Read and Agree"));
    QVERIFY(page.readCheckBox()->toolTip().isEmpty());
    QVERIFY(page.confirmButton()->toolTip().isEmpty());
}

// What a first-time user sees, in the light and the dark theme, and the page of a returning
// user after the text changed.
void AgreementTest::screenshots()
{
    using Helper = Quor::Gui::DGuiApplicationHelper;
    // Named after the run's locale: two locales may show the same text.
    const QString tag = qEnvironmentVariable("RA_AGREEMENT_RUN", qEnvironmentVariable("RA_EXPECT_AGREEMENT", "CN"));
    const auto pagePicture = [](const QString& name) {
        QWidget home;
        home.setAutoFillBackground(true);
        auto* page = new UserAgreementWidget(&home);
        home.resize(page->minimumSize());
        home.show();
        QVERIFY(QTest::qWaitForWindowExposed(&home));
        VERIFY_SCREENSHOT(&home, name);
    };
    for (const auto theme : {Helper::LightType, Helper::DarkType}) {
        Helper::instance()->setPaletteType(theme);
        const QString look = theme == Helper::DarkType ? "dark" : "light";
        pagePicture("agreement-page-" + tag + "-" + look);

        DMainWindow mainWindow;
        ViewAgreenMentWidget viewer(&mainWindow);
        viewer.initArgeenLanguage();
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        VERIFY_SCREENSHOT(&viewer, "agreement-viewer-" + tag + "-" + look);
        viewer.close();
    }
    Helper::instance()->setPaletteType(Helper::UnknownType);

    LoginAccountStatus::instance().setAgreementUpdate(true);
    pagePicture("agreement-page-updated-" + tag);
    LoginAccountStatus::instance().setAgreementUpdate(false);
}

int main(int argc, char** argv)
{
    DApplication app(argc, argv);  // the toolkit's style and theme icons
    AgreementTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_agreement.moc"
