// The folder chooser, the remote-folder dialog, the date picker and the firewall advice.

#include "core/app_state.h"
#include "core/routines.h"
#include "core/settings.h"
#include "shell/frm_date_picker.h"
#include "shell/frm_firewall.h"
#include "shell/remote_form.h"
#include "shell/select_directory_form.h"
#include "support/fixture.h"
#include "widgets/file_dialog.h"
#include "widgets/message_box.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

// Drives four small windows through their real buttons and keys, then checks what they leave
// behind: global folders, stored settings, recorded messages or an opened address. Each test makes
// its own ProgramFolderFixture before it builds a window, so paths and settings belong to that
// test. Hooks for message boxes, file dialogs and the URL opener supply answers or record calls,
// so nothing waits for a person. Tests with a _data twin run once per row of it.
class TestUnopenedWindows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // gSelectedDirectory carries the value both ways: it is set before the form is built, which
    // picks its starting folder from it, and read back after the form is left.
    void folderChooserReturnsTheFolderWithASeparatorOrNothing()
    {
        ProgramFolderFixture fixture;
        // The default subfolder brings uservox into being as its parent, and uservox is the folder
        // the second form must fall back to.
        QDir().mkpath(fixture.path(QStringLiteral("uservox/default")));
        QDir().mkpath(fixture.path(QStringLiteral("scripts")));

        gSelectedDirectory = fixture.path(QStringLiteral("scripts"));
        SelectDirectoryForm chosen;
        QCOMPARE(chosen.dir1Path(), fixture.path(QStringLiteral("scripts")));
        chosen.OkButton->click();
        QCOMPARE(gSelectedDirectory, fixture.path(QStringLiteral("scripts/")));

        // This folder is never created, so the second form cannot start in it.
        gSelectedDirectory = fixture.path(QStringLiteral("no such folder"));
        SelectDirectoryForm fallback;
        QCOMPARE(fallback.dir1Path(), fixture.path(QStringLiteral("uservox")));
        // Shown first, so that being invisible after Escape proves that the key closed it.
        fallback.show();
        QTest::keyClick(&fallback, Qt::Key_Escape);
        QVERIFY(!fallback.isVisible());
        // Leaving without Ok empties the global; the unusable path set above must not survive as
        // if it were a choice.
        QCOMPARE(gSelectedDirectory, QString());
    }

    // Both spellings must end in the same stored folder, so a typed separator is neither doubled
    // nor saved.
    void remoteFolderNeedsItsDatabase_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("without separator") << "station";
        QTest::newRow("with separator") << "station/";
    }

    // The same form is tried twice, first with the bare folder and then with voice.mdb in it, so a
    // refusal must leave it open and usable.
    void remoteFolderNeedsItsDatabase()
    {
        QFETCH(QString, typed);
        ProgramFolderFixture fixture;
        const QString folder = fixture.path(QStringLiteral("station"));
        QDir().mkpath(folder);
        Remoteform remote;
        QCOMPARE(remote.Text1->text(), QString());
        remote.show();
        remote.Text1->setText(fixture.path(typed));
        remote.OkButton->click();
        QVERIFY(remote.isVisible());
        QCOMPARE(remote.Text1->text(), fixture.path(typed));
        // The whole list is compared, so a second message fails the test just as a missing one
        // does.
        QCOMPARE(Msg::Hook::shownTexts(),
            QStringList { QStringLiteral("The directory you specified is incorrect. Could not find database file.") });
        QCOMPARE(gProgramDir, fixture.programDir());

        // Two bytes are enough, since the form is expected to look for the file's presence and not
        // its content.
        fixture.writeFile(QStringLiteral("station/voice.mdb"), "db");
        remote.OkButton->click();
        QVERIFY(!remote.isVisible());
        // The global ends in a separator while the setting does not: typing "station/" gives
        // ".../station/" here and ".../station" in the settings.
        QCOMPARE(gProgramDir, folder + u'/');
        QCOMPARE(Settings::read(QStringLiteral("Directories"), QStringLiteral("workstationdir"), QString()), folder);

        Remoteform again;
        QCOMPARE(again.Text1->text(), folder);
    }

    void remoteFolderBrowsesForTheDatabase()
    {
        ProgramFolderFixture fixture;
        Remoteform remote;
        // One answer is queued for two clicks, so the second click finds none and counts as
        // cancelled. The far folder is not created on disk.
        FileDialog::Hook::setNextFile(fixture.path(QStringLiteral("far/voice.mdb")));
        remote.BrowseButton->click();
        QCOMPARE(remote.Text1->text(), fixture.path(QStringLiteral("far")));
        remote.BrowseButton->click(); // cancelled
        QCOMPARE(remote.Text1->text(), fixture.path(QStringLiteral("far")));
        // value(0) gives an empty request if none was recorded, so the comparisons fail instead of
        // reading past the list.
        const FileDialog::OpenRequest asked = FileDialog::Hook::requests().value(0);
        QCOMPARE(asked.title, QStringLiteral("find directory "));
        QCOMPARE(asked.filter, QStringLiteral("database file|voice.mdb"));
        QCOMPARE(asked.initialDir, fixture.programDir());
    }

    void datePickerReportsCancelUnlessOk_data()
    {
        QTest::addColumn<int>("way");
        QTest::addColumn<int>("cancel");
        QTest::newRow("Ok") << 0 << int(kFalse);
        QTest::newRow("Cancel") << 1 << int(kTrue);
        QTest::newRow("close box") << 2 << int(kTrue);
    }

    // The picked date stays readable whichever way the window closes, so a caller has to look at
    // cancel and not at the date.
    void datePickerReportsCancelUnlessOk()
    {
        QFETCH(int, way);
        QFETCH(int, cancel);
        ProgramFolderFixture fixture;
        frmDatePicker picker;
        // The flag starts true, and only the Ok row expects it to change.
        QCOMPARE(picker.cancel, kTrue);
        picker.CaptionLabel->setText(QStringLiteral("Which day?"));
        picker.MonthView1->setSelectedDate(QDate(2026, 12, 24));
        // exec() blocks in its own event loop, so the click is queued beforehand and runs once
        // that loop turns.
        QTimer::singleShot(0, &picker, [&picker, way] {
            if (way == 0)
                picker.OkButton->click();
            else if (way == 1)
                picker.CancelButton->click();
            else
                picker.close();
        });
        picker.exec();
        QCOMPARE(int(picker.cancel), cancel);
        QCOMPARE(picker.MonthView1->selectedDate(), QDate(2026, 12, 24));
    }

    void firewallAdviceNamesTheProductAndOpensItsHelpPage_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("page");
        QTest::newRow("video phone") << 6 << "Parlomax Video Phone"
                                     << "help/ombrelip/videophonefirewalls.htm";
        QTest::newRow("IP phone") << 7 << "Parlomax IP Phone"
                                  << "help/ombrelip/ipphonefirewalls.htm";
    }

    void firewallAdviceNamesTheProductAndOpensItsHelpPage()
    {
        QFETCH(int, edition);
        QFETCH(QString, product);
        QFETCH(QString, page);
        ProgramFolderFixture fixture(edition);
        fixture.writeFile(page, "<html></html>");
        QStringList opened;
        // Records the address in a local list in place of opening it.
        setUrlOpener([&opened](const QString &url) { opened.append(url); });
        auto firewall = std::make_unique<frmFirewall>();
        QVERIFY(firewall->TopLabel->text().startsWith(QStringLiteral("Thank you for using ") + product
            + QStringLiteral(".\nIn order to be able to use ") + product + QStringLiteral(" properly")));
        firewall->HelpButton->click();
        QCOMPARE(opened, QStringList { QUrl::fromLocalFile(fixture.path(page)).toString() });
        firewall->DontShowCheck->setChecked(true);
        // Destroying the window before the read lets the setting be stored either at the click or
        // on closing.
        firewall.reset();
        QCOMPARE(Settings::read(QStringLiteral("ipdialer"), QStringLiteral("dontshowfirewall"), QString()),
            QStringLiteral("1"));
    }

    // The network button stands only where the desktop has a network settings tool.
    void firewallNetworkButtonNeedsADesktopTool()
    {
        ProgramFolderFixture fixture(7);
        const QByteArray savedPath = qgetenv("PATH");
        const QString bin = fixture.path(QStringLiteral("bin"));
        QDir().mkpath(bin);
        // With an empty folder as the whole PATH, tools installed on the machine that runs the
        // test cannot be found.
        qputenv("PATH", bin.toUtf8());
        {
            frmFirewall none;
            // isHidden() tells whether the button itself was hidden; isVisible() would be false in
            // both halves, because neither window is shown.
            QVERIFY(none.NetworkButton->isHidden());
            QCOMPARE(frmFirewall::networkSettingsTool().program, QString());
        }
        fixture.writeFile(QStringLiteral("bin/nm-connection-editor"), "#!/bin/sh\n");
        // A lookup for programs passes over files without execute permission, so writing the file
        // is not enough.
        QFile::setPermissions(
            bin + QStringLiteral("/nm-connection-editor"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        {
            frmFirewall tool;
            QVERIFY(!tool.NetworkButton->isHidden());
            QCOMPARE(frmFirewall::networkSettingsTool().program, bin + QStringLiteral("/nm-connection-editor"));
        }
        qputenv("PATH", savedPath);
        // The default given is empty, so "0" shows that a window closed with the box unchecked
        // still stores its answer.
        QCOMPARE(Settings::read(QStringLiteral("ipdialer"), QStringLiteral("dontshowfirewall"), QString()),
            QStringLiteral("0"));
    }
};

// Supplies main() with a QApplication, which widgets need; the moc include below is there because
// the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestUnopenedWindows)
#include "tst_unopened_windows.moc"
