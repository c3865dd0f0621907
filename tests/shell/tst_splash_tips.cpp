// The splash's timing from the auto-run delay, the About box, and the tip of the day.

#include "core/app_state.h"
#include "core/cp1252.h"
#include "core/routines.h"
#include "core/settings.h"
#include "core/timer.h"
#include "shell/frm_splash.h"
#include "shell/frm_tip.h"
#include "support/fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

// Fires Timer1 until the splash closes; returns the number of ticks it took.
int ticksUntilClosed(frmSplash &splash)
{
    // The loop tests isVisible(), so without show() first it would end at once with a count of 0.
    splash.show();
    int ticks = 0;
    // The bound of 5000 ends the loop for a splash that never closes. It lies well above 2001, the
    // largest count a row expects, so a wrong count still shows up as a failed comparison.
    while (splash.isVisible() && ticks < 5000) {
        // Firing the timer by hand runs one tick at once, so a long delay costs no real time.
        splash.Timer1->fire();
        ++ticks;
    }
    return ticks;
}

// Writes the bytes as they are, so a test chooses its own line ends and 8-bit characters. The name
// is read from gTipsFile at the call, so the edition must already be selected.
void writeTips(const ProgramFolderFixture &fixture, const QByteArray &bytes)
{
    fixture.writeFile(gTipsFile, bytes);
}

} // namespace

// Finds the tip by searching the application's top-level windows, because the splash opens it and
// hands no pointer to the test. Hidden tips are passed over, and null means that no tip is on
// screen.
frmTip *openTip()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *tip = qobject_cast<frmTip *>(window); tip && tip->isVisible())
            return tip;
    }
    return nullptr;
}

// Each test builds its own ProgramFolderFixture before the first form, since the forms take their
// texts and switches from the settings and edition in force when they are constructed.
class TestSplashTips : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows fix how the stored delay becomes ticks: seconds are doubled, rounded and added to
    // the 3 basic ticks. The result has a floor of 1 and, for a number too large to hold, a
    // ceiling of 2001.
    void splashWaitsTheAutoRunDelayOnlyWhenLinesAreActivated_data()
    {
        QTest::addColumn<QString>("activate");
        QTest::addColumn<QString>("delay");
        QTest::addColumn<int>("barMaximum");
        QTest::addColumn<int>("ticks");
        // Ticks of 500 ms: 3 ticks are 1.5 s; a delay of 3 s adds 6 more.
        QTest::newRow("no activation") << "0"
                                       << "3" << 3 << 3;
        QTest::newRow("activation, no delay") << "1"
                                              << "0" << 3 << 3;
        QTest::newRow("activation, 3 s") << "1"
                                         << "3" << 9 << 9;
        // 1.25 s is 2.5 ticks, which rounds to the even 2 and gives 3 + 2 = 5. Rounding halves up
        // would give 6.
        QTest::newRow("half ticks to even") << "1"
                                            << "1.25" << 5 << 5;
        // The leading number counts and the letters are dropped: 2 s is 4 ticks, and 3 + 4 = 7.
        QTest::newRow("delay text with trailing letters") << "1"
                                                          << "2 sec" << 7 << 7;
        // A stored text the dialog could not have written must not stop the start.
        QTest::newRow("delay beyond any number") << "1"
                                                 << "1e999" << 2001 << 2001;
        // Doubling gives -10 ticks and a sum of -7, which is raised to 1 so that the first tick
        // closes the splash.
        QTest::newRow("negative delay") << "1"
                                        << "-5" << 1 << 1;
    }

    void splashWaitsTheAutoRunDelayOnlyWhenLinesAreActivated()
    {
        QFETCH(QString, activate);
        QFETCH(QString, delay);
        QFETCH(int, barMaximum);
        QFETCH(int, ticks);
        ProgramFolderFixture fixture;
        Settings::write(QStringLiteral("startup"), QStringLiteral("autorundelayactivate"), activate);
        Settings::write(QStringLiteral("startup"), QStringLiteral("autorundelay"), delay);
        // With tips off, closing the splash leaves no tip window open behind the row.
        Settings::write(QStringLiteral("Options"), QStringLiteral("ShowTips"), QStringLiteral("0"));

        frmSplash splash;
        QCOMPARE(splash.Timer1->Interval(), 500);
        // The constructor only prepares the timer and the bar. Nothing counts down until the timer
        // is enabled, as the test does below.
        QCOMPARE(splash.Timer1->Enabled(), false);
        QCOMPARE(splash.DelayBar->maximum(), barMaximum);
        QCOMPARE(splash.DelayBar->value(), 0);
        splash.Timer1->setEnabled(true);
        QCOMPARE(ticksUntilClosed(splash), ticks);
        // The bar starts at 0 and the closing tick does not advance it, so it stops one short of
        // the maximum: with 3 ticks it ends at 2.
        QCOMPARE(splash.DelayBar->value(), barMaximum - 1);
        QCOMPARE(splash.result(), int(QDialog::Accepted));
    }

    void closingTheSplashBringsUpTheTipOfTheDayUnlessTurnedOff_data()
    {
        QTest::addColumn<QString>("showTips");
        QTest::addColumn<bool>("tipShown");
        QTest::newRow("tips on") << "1" << true;
        QTest::newRow("tips off") << "0" << false;
    }

    void closingTheSplashBringsUpTheTipOfTheDayUnlessTurnedOff()
    {
        QFETCH(QString, showTips);
        QFETCH(bool, tipShown);
        ProgramFolderFixture fixture;
        Settings::write(QStringLiteral("Options"), QStringLiteral("ShowTips"), showTips);
        writeTips(fixture, "Press F1 for help.\r\n");

        frmSplash splash;
        splash.Timer1->setEnabled(true);
        // The click is queued for the event loop that exec() starts, as a click sent before it
        // would reach a splash not yet on screen. Passing the splash as context drops the call if
        // the splash is destroyed first.
        QTimer::singleShot(
            0, &splash, [&splash] { QTest::mouseClick(splash.Frame1, Qt::LeftButton, {}, QPoint(5, 5)); });
        splash.exec();
        QVERIFY(!splash.isVisible());
        // The splash has returned to the start-up while the tip still waits for its reader.
        frmTip *tip = openTip();
        QCOMPARE(tip != nullptr, tipShown);
        if (tipShown) {
            QCOMPARE(tip->lblTipText->text(), QStringLiteral("Press F1 for help."));
            // Application modal blocks input to the other windows while the tip is open, although
            // exec() of the splash has already returned.
            QCOMPARE(tip->windowModality(), Qt::ApplicationModal);
            // The tip deletes itself some time after it is closed. The guarded pointer turns null
            // at that moment, where a plain one would dangle.
            QPointer<frmTip> watched = tip;
            tip->cmdOK->click();
            QTRY_VERIFY(watched.isNull());
            // The check box was left as it was, so closing writes back the same choice of 1.
            QCOMPARE(
                Settings::read(QStringLiteral("Options"), QStringLiteral("ShowTips"), QString()), QStringLiteral("1"));
        }
    }

    void versionLineCountsLinesAndUsersByEdition_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("version");
        QTest::newRow("1 workstation") << 1 << "Version 1.0.0";
        // The word follows the number, with "Lines" for 4 and "Line" for 1.
        QTest::newRow("2 boards") << 2 << "Version 1.0.0, 4 Lines";
        QTest::newRow("5 fax") << 5 << "Version 1.0.0, 1 Line";
        // Editions 6 and 7 have one line each in the edition table, yet their version text leaves
        // the count out, so it cannot be derived from the number of lines alone.
        QTest::newRow("6 video phone") << 6 << "Version 1.0.0";
        QTest::newRow("7 IP phone") << 7 << "Version 1.0.0";
        QTest::newRow("9 fax server") << 9 << "Version 1.0.0, 1 Line, 25 users";
        QTest::newRow("11 answerphone") << 11 << "Version 1.0.0, 1 Line";
    }

    void versionLineCountsLinesAndUsersByEdition()
    {
        QFETCH(int, edition);
        QFETCH(QString, version);
        ProgramFolderFixture fixture(edition);
        frmSplash splash;
        QCOMPARE(splash.lblVersion->text(), version);
    }

    void splashShowsNameModelAndNotice()
    {
        ProgramFolderFixture fixture(3);
        frmSplash splash;
        // Shown with one ampersand: the label has no buddy, so "&" marks no access key.
        QCOMPARE(splash.lblProductName->text(), QStringLiteral("Voice & Fax"));
        QVERIFY(!splash.lblProductName->buddy());
        // A label without a buddy draws each ampersand as it stands, so this text comes out one
        // character wider. The font is copied to make the two width hints comparable.
        QLabel doubled(QStringLiteral("Voice && Fax"));
        doubled.setFont(splash.lblProductName->font());
        QVERIFY(splash.lblProductName->sizeHint().width() < doubled.sizeHint().width());
        QCOMPARE(splash.ProgramModel->text(), QStringLiteral(" (+ECID)"));
        QVERIFY(splash.AboutText->isReadOnly());
        QVERIFY(splash.AboutText->toPlainText().endsWith(u'\n'));
        // The splash was never shown, so isVisible() would be false for every child and prove
        // nothing. isHidden() is true only for widgets hidden on their own account. The casts give
        // the list one common pointer type.
        for (QWidget *hidden : { static_cast<QWidget *>(splash.OkButton), static_cast<QWidget *>(splash.HelpButton),
                 static_cast<QWidget *>(splash.WebButton), static_cast<QWidget *>(splash.mEnableDebug) })
            QVERIFY(hidden->isHidden());
        QCOMPARE(splash.OpenWeb, kFalse);

        // The second fixture switches to edition 4 while the first is still alive, so only a
        // splash constructed after it shows the modem text.
        ProgramFolderFixture modemEdition(4);
        frmSplash modem;
        QCOMPARE(modem.ProgramModel->text(), QStringLiteral("For Voice/Fax Modems"));
    }

    void aboutBoxOkStoresTheDebugSwitchAndAFrameClickDoesNot()
    {
        ProgramFolderFixture fixture;
        // The stored setting and the running switch both start as on, so a change to either one
        // would be noticed.
        Settings::write(QStringLiteral("settings"), QStringLiteral("debuglines"), QStringLiteral("1"));
        gDebugOn = 1;

        frmSplash byClick;
        byClick.setupMainAboutBox();
        byClick.show();
        // The box is cleared but left by a click on the frame, which has to discard the change in
        // the settings as well as in gDebugOn.
        byClick.mEnableDebug->setChecked(false);
        QTest::mouseClick(byClick.Frame1, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(!byClick.isVisible());
        QCOMPARE(
            Settings::read(QStringLiteral("settings"), QStringLiteral("debuglines"), QString()), QStringLiteral("1"));
        QCOMPARE(int(gDebugOn), 1);

        frmSplash about;
        about.setupMainAboutBox();
        QVERIFY(about.DelayBar->isHidden());
        QVERIFY(about.Label1->isHidden());
        QCOMPARE(about.OkButton->text(), QStringLiteral("Ok"));
        // The new box reads the switch afresh and is checked again, which confirms that the first
        // box kept nothing.
        QVERIFY(about.mEnableDebug->isChecked());
        about.show();
        about.mEnableDebug->setChecked(false);
        about.OkButton->click();
        QVERIFY(!about.isVisible());
        QCOMPARE(
            Settings::read(QStringLiteral("settings"), QStringLiteral("debuglines"), QString()), QStringLiteral("0"));
        QCOMPARE(int(gDebugOn), 0);
        // The About box never brings up the tip of the day.
        QCOMPARE(Settings::read(QStringLiteral("Options"), QStringLiteral("ShowTips"), QStringLiteral("unset")),
            QStringLiteral("unset"));
    }

    void dialerAboutBoxOpensHelpAtTheEditionsPageAndReportsTheWebChoice_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("ipLine");
        QTest::newRow("video phone") << 6 << "help/ombrelip/ipzodeduvuvar.htm" << true;
        QTest::newRow("IP phone") << 7 << "help/ombrelip/ipdialer.htm" << true;
        QTest::newRow("fax") << 5 << "help/fax/index.htm" << false;
    }

    void dialerAboutBoxOpensHelpAtTheEditionsPageAndReportsTheWebChoice()
    {
        QFETCH(int, edition);
        QFETCH(QString, page);
        QFETCH(bool, ipLine);
        ProgramFolderFixture fixture(edition);
        // The page is created first, so that the help button finds a file at the place it should
        // open.
        fixture.writeFile(page, "<html></html>");
        Settings::write(QStringLiteral("ipdialer"), QStringLiteral("lastlocalip"), QStringLiteral("192.168.1.20"));
        QStringList opened;
        // Collecting the addresses keeps the test from starting a browser and shows how often the
        // opener was called.
        setUrlOpener([&opened](const QString &url) { opened.append(url); });

        frmSplash help;
        help.setupDialerAboutBox();
        QVERIFY(help.WebButton->isDefault());
        QCOMPARE(help.Label1->isHidden(), !ipLine);
        if (ipLine)
            QCOMPARE(help.Label1->text(), QStringLiteral("IP Address of this computer: 192.168.1.20"));
        help.show();
        help.HelpButton->click();
        QVERIFY(!help.isVisible());
        // Comparing the whole list also catches a second opening or a different page.
        QCOMPARE(opened, QStringList { QUrl::fromLocalFile(fixture.path(page)).toString() });
        QCOMPARE(help.OpenWeb, kFalse);

        frmSplash web;
        web.setupDialerAboutBox();
        web.show();
        web.WebButton->click();
        QVERIFY(!web.isVisible());
        // The web button itself only sets OpenWeb and closes the box, leaving the choice to be
        // read afterwards.
        QCOMPARE(web.OpenWeb, kTrue);
    }

    void tipsAreTheFilesNonBlankLinesTakenUnchanged()
    {
        ProgramFolderFixture fixture;
        // The byte E9 is an accented e in Windows-1252, so the text must be decoded from that code
        // page. Lines of nothing but spaces are dropped, while the spaces around a real tip stay.
        writeTips(fixture, "\r\n   \r\n  Indented tip \xe9t\xe9 \r\n\r\n");
        frmTip tip;
        QCOMPARE(tip.lblTipText->text(), QStringLiteral("  Indented tip \u00e9t\u00e9 "));
        // With a single tip there is nothing else to choose, so the text stays the same.
        tip.cmdNextTip->click();
        QCOMPARE(tip.lblTipText->text(), QStringLiteral("  Indented tip \u00e9t\u00e9 "));
    }

    void nextTipShowsOneOfTheTips()
    {
        ProgramFolderFixture fixture;
        writeTips(fixture, "First\nSecond\nThird\n");
        frmTip tip;
        // The set collects 200 displayed texts, starting with the constructor's own tip. Comparing
        // it with exactly three entries also rules out an empty or foreign text.
        QSet<QString> seen;
        for (int i = 0; i < 200; ++i) {
            seen.insert(tip.lblTipText->text());
            tip.cmdNextTip->click();
        }
        QCOMPARE(seen, (QSet<QString> { QStringLiteral("First"), QStringLiteral("Second"), QStringLiteral("Third") }));
    }

    void aTipsFileOfBlankLinesShowsNoTip()
    {
        ProgramFolderFixture fixture;
        writeTips(fixture, "  \r\n\r\n ");
        frmTip tip;
        // Success means that the file could be read, even if it held no tip, so callers must allow
        // for an empty list.
        QCOMPARE(tip.LoadTips(gProgramDir + gTipsFile), kTrue);
        QCOMPARE(tip.lblTipText->text(), QString());
        tip.cmdNextTip->click();
        QCOMPARE(tip.lblTipText->text(), QString());
    }

    void aMissingTipsFileIsNamedInTheTip_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("text");
        // The sentence carries the tips file name of the edition, without its folder.
        QTest::newRow("boards, file missing") << 2 << "That the ombreldialogic.tip file was not found? ";
        QTest::newRow("voice and fax, no tips file") << 3 << "That the  file was not found? ";
    }

    void aMissingTipsFileIsNamedInTheTip()
    {
        QFETCH(int, edition);
        QFETCH(QString, text);
        ProgramFolderFixture fixture(edition);
        frmTip tip;
        QCOMPARE(tip.lblTipText->text(), text);
        QCOMPARE(tip.LoadTips(QString()), kFalse);
    }

    void closingTheTipStoresShowTipsAtStartup()
    {
        ProgramFolderFixture fixture;
        // Held by pointer so that the test can destroy the tip before it looks at the settings.
        auto tip = std::make_unique<frmTip>();
        QVERIFY(tip->chkLoadTipsAtStartup->isChecked());
        tip->chkLoadTipsAtStartup->click();
        // A click on the box alone stores nothing yet. The value is written only when the tip
        // closes.
        QCOMPARE(Settings::read(QStringLiteral("Options"), QStringLiteral("ShowTips"), QStringLiteral("unset")),
            QStringLiteral("unset"));
        tip->show();
        tip->cmdOK->click();
        QVERIFY(!tip->isVisible());
        tip.reset();
        QCOMPARE(Settings::read(QStringLiteral("Options"), QStringLiteral("ShowTips"), QString()), QStringLiteral("0"));

        // A newly constructed tip takes its check box from the stored 0.
        frmTip again;
        QVERIFY(!again.chkLoadTipsAtStartup->isChecked());
    }
};

QTEST_MAIN(TestSplashTips)
#include "tst_splash_tips.moc"
