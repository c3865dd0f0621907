// What the main window opens for the dialer's side buttons: the About box with the computer's
// address and the web site, the edition's setup, and the main window brought back.

#include "core/app_state.h"
#include "core/end_process.h"
#include "core/routines.h"
#include "core/settings.h"
#include "dialer/dialer_form.h"
#include "fax/setup/fax_setup_form.h"
#include "shell/frm_setup_answer_phone.h"
#include "shell/frm_splash.h"
#include "shell/main_form.h"
#include "support/fixture.h"
#include "support/main_window.h"
#include "widgets/forms.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

// Clicks the dialer's side buttons with the main window loaded and checks which window opens or
// comes back. A modal dialog holds up the click that opened it, so a test registers its handler
// through onNextModalDialog() before clicking, and the handler must close the dialog for the click
// to return. Results are copied into locals and compared afterwards.
class TestMainWindowDialerCalls : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup()
    {
        unloadMainWindows();
        // The opener installed by the About box test captures a local list by reference, so it
        // must not stay installed once that test is over.
        setUrlOpener(nullptr);
        setEndProcessHook(nullptr);
    }

    // The About box shows the address outside editions 1 and 5; Go To Web opens the site.
    void theDialersAboutBox_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<bool>("web");
        QTest::addColumn<QString>("label");
        QTest::newRow("2 Ok") << 2 << false << "IP Address of this computer: 10.1.2.3";
        QTest::newRow("2 web") << 2 << true << "IP Address of this computer: 10.1.2.3";
        QTest::newRow("5 web") << 5 << true << "";
    }
    void theDialersAboutBox()
    {
        QFETCH(int, edition);
        QFETCH(bool, web);
        QFETCH(QString, label);
        ProgramFolderFixture fixture(edition);
        // Source of the address that the edition 2 rows expect in the label.
        Settings::write(QStringLiteral("ipdialer"), QStringLiteral("lastlocalip"), QStringLiteral("10.1.2.3"));
        loadMainWindow();
        // Assigned after the load, so that nothing the load does to this global can replace the
        // test's address.
        gWebAddress = QStringLiteral("https://www.example.com/");
        QStringList opened;
        setUrlOpener([&opened](const QString &url) { opened.append(url); });
        // A starting value that matches no row. If the dialog never opened, an empty string would
        // wrongly satisfy the edition 5 row.
        QString shownLabel = QStringLiteral("not shown");
        onNextModalDialog([&](QDialog *dialog) {
            auto *splash = qobject_cast<frmSplash *>(dialog);
            QVERIFY(splash);
            // A hidden label is recorded as a null string, which compares equal to the empty text
            // of the edition 5 row.
            shownLabel = splash->Label1->isHidden() ? QString() : splash->Label1->text();
            QVERIFY(!splash->WebButton->isHidden());
            (web ? splash->WebButton : splash->OkButton)->click();
        });
        form<DialerForm>()->HelpButton->click();
        QCOMPARE(shownLabel, label);
        QCOMPARE(opened, web ? QStringList { "https://www.example.com/" } : QStringList());
    }

    void theEditionsSetup_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("window");
        QTest::newRow("11 answer phone") << 11 << "frmSetupAnswerPhone";
        QTest::newRow("5 fax") << 5 << "FaxSetupForm";
    }
    void theEditionsSetup()
    {
        QFETCH(int, edition);
        QFETCH(QString, window);
        ProgramFolderFixture fixture(edition);
        // The answerphone's line starts once the main window has loaded; without a device here
        // it would end the program.
        setEndProcessHook([] {});
        loadMainWindow();
        QString opened;
        onNextModalDialog([&opened](QDialog *dialog) {
            // The meta object names the dialog's actual class, so one handler serves both rows. If
            // no dialog opens, the name stays empty and the comparison fails.
            opened = QString::fromLatin1(dialog->metaObject()->className());
            dialog->reject();
        });
        form<DialerForm>()->ModemButton->click();
        QCOMPARE(opened, window);
    }

    void theMainButtonRestoresTheMainWindow()
    {
        ProgramFolderFixture fixture;
        MainForm *main = loadMainWindow();
        main->showMinimized();
        // The window system may apply the minimized state later. Without this wait the check after
        // the click could pass on a window that had never been minimized.
        QTRY_VERIFY(main->isMinimized());
        form<DialerForm>()->MainButton->click();
        QTRY_VERIFY(!main->isMinimized());
        QVERIFY(main->isVisible());
    }
};

QTEST_MAIN(TestMainWindowDialerCalls)
#include "tst_main_window_dialer_calls.moc"
