// What the main window does with the devices: Setup > Devices (the default device, a fax
// modem's strings), Setup > Caller ID and Setup > Fax, the fax strings a new line takes,
// Receive a Fax without a default device, and the offer to start a fax line after a fax was
// queued.

#include "../fax/setup/running_lines.h"
#include "../telephony_setup/device_table.h"
#include "support/fixture.h"
#include "support/main_window.h"

#include "core/app_state.h"
#include "core/schema.h"
#include "core/settings.h"
#include "fax/printing/printer_device.h"
#include "fax/setup/check_fax_device.h"
#include "fax/setup/fax_setup_advanced.h"
#include "fax/setup/fax_setup_form.h"
#include "line/line_control.h"
#include "line_window/line_window.h"
#include "shell/main_form.h"
#include "telephony_setup/modem_select_form.h"
#include "telephony_setup/modem_setup_form.h"
#include "widgets/forms.h"
#include "widgets/message_box.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>

namespace {

// Looked up by its display name in gPortTable, in the setup list and in the settings, so it has to
// match the simulated device's name exactly.
const QString kModem2 = QStringLiteral("Simulated Voice Modem 2");

// A new script window, which takes the default device as the operator's File > New does.
ScriptFrm *newScriptOn(MainForm *main, const QString &device)
{
    Settings::write(QStringLiteral("settings"), QStringLiteral("defaultdevice"), device);
    main->CMenuFileNew_Click();
    // Relies on openWindows() listing the newest window last.
    return ScriptFrm::openWindows().last();
}

} // namespace

// Each test builds a program folder for the edition it needs and keeps it in m_folder; cleanup()
// takes everything down again, so that no line, registered dialog or printer device reaches the
// next test.
class TestDeviceCommands : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup()
    {
        // Lines go first, because a window with an active line refuses to close.
        // Connect_Disconnect() is a toggle: called on an idle line it would start it, hence the
        // test for isActive().
        for (ScriptFrm *window : ScriptFrm::openWindows()) {
            if (window->lineControl().isActive())
                window->Connect_Disconnect();
        }
        // This registration and the printer device are static and would outlive the windows, so
        // both are taken back by hand.
        ModemSetupForm::setAdvancedOptions(nullptr);
        Fax::setPrinterDevice(nullptr);
        unloadMainWindows();
        // Last, so that the program folder is still there while the windows unload.
        m_folder.reset();
    }

    void setupIsTheMainWindowsDevicesCommand()
    {
        m_folder = std::make_unique<ProgramFolderFixture>(2);
        fillDeviceTable();
        QVERIFY(createMissingDatabases());
        MainForm *main = form<MainForm>();
        bool opened = false;
        // Installed before the trigger, because the command runs its dialog modally and comes back
        // only once the handler has closed it.
        onNextModalDialog([&opened](QDialog *dialog) {
            auto *setup = qobject_cast<ModemSetupForm *>(dialog);
            opened = setup != nullptr;
            if (setup)
                setup->DefaultDevice->setCurrentIndex(2);
            dialog->findChild<QPushButton *>(QStringLiteral("Okbutton"))->click();
        });
        main->mSetupModem->trigger();
        QVERIFY(opened);
        // The choice was made by position, the setting holds the name: entry 2 of the list has to
        // be stored as "Board B".
        QCOMPARE(Settings::read(QStringLiteral("settings"), QStringLiteral("defaultdevice"), QString()),
            QStringLiteral("Board B"));
    }

    // Setup > Devices, the modem's row, Advanced: the dialog the main window's load
    // registered shows the same strings for the same device.
    void theDeviceSetupOpensTheFaxStringsOfTheModem()
    {
        m_folder = std::make_unique<ProgramFolderFixture>(4);
        MainForm *main = loadMainWindow();
        // Rows of gPortTable count from 1, so count() itself is the last valid row.
        for (int row = 1; row <= gPortTable.count(); ++row) {
            // Differs from the "ATV1&C1&D2" this device starts with, so finding it in the dialog
            // proves that the strings come from the device's row.
            if (gPortTable[row].AddressName == kModem2)
                gPortTable[row].FaxInitString = QStringLiteral("ATS0=0");
        }
        QStringList seen;
        onNextModalDialog([&seen](QDialog *dialog) {
            auto *setup = qobject_cast<ModemSetupForm *>(dialog);
            QVERIFY(setup);
            QTreeWidgetItem *modem = nullptr;
            for (int position = 0; position < setup->ModemList->topLevelItemCount(); ++position) {
                if (setup->ModemList->topLevelItem(position)->text(0) == kModem2)
                    modem = setup->ModemList->topLevelItem(position);
            }
            QVERIFY(modem);
            setup->ModemList->setCurrentItem(modem);
            QVERIFY(setup->AdvancedButton->isEnabled());
            // The second handler is set from inside the first, just before the click that opens
            // the inner dialog. The click returns when the inner dialog is hidden, and only then
            // is the outer one hidden.
            onNextModalDialog([&seen](QDialog *inner) {
                auto *advanced = qobject_cast<FaxSetupAdvanced *>(inner);
                if (advanced)
                    seen << advanced->windowTitle() << advanced->ResetString->text() << advanced->InitString->text();
                inner->hide();
            });
            QTest::mouseClick(setup->AdvancedButton, Qt::LeftButton);
            setup->hide();
        });
        main->mSetupModem->trigger();
        // The reset string was left alone and keeps its "AT"; the init string is the one set
        // above. If the inner dialog had not opened, the list would be empty and the comparison
        // would fail.
        QCOMPARE(seen,
            QStringList({ QStringLiteral("Advanced Settings for Simulated Voice Modem 2"), QStringLiteral("AT"),
                QStringLiteral("ATS0=0") }));
    }

    // A line copies its device's fax strings when it is made: a line made after they were
    // cleared gets them empty, one made before keeps its copy.
    void aNewLineTakesTheFaxStringsOfItsDevice()
    {
        m_folder = std::make_unique<ProgramFolderFixture>(4);
        MainForm *main = loadMainWindow();
        // This window takes its copy of the strings now, before they are cleared.
        ScriptFrm *before = newScriptOn(main, kModem2);
        QCOMPARE(before->script().LineDevice.FaxInitString, QStringLiteral("ATV1&C1&D2"));

        FaxSetupAdvanced dialog;
        // The dialog is opened on the row the first line refers to by its PortIndex, so the edit
        // hits the very device both lines use.
        dialog.ShowStrings(before->script().LineDevice.PortIndex);
        dialog.ResetString->clear();
        dialog.InitString->clear();
        QTest::mouseClick(dialog.OkButton, Qt::LeftButton);

        ScriptFrm *after = newScriptOn(main, kModem2);
        // Checked before the strings: a line that ended up on no device could have empty strings
        // too, and the test would pass for the wrong reason.
        QCOMPARE(after->script().LineDevice.AddressName, kModem2);
        QCOMPARE(after->script().LineDevice.FaxInitString, QString());
        QCOMPARE(after->script().LineDevice.FaxResetString, QString());
        // The older line has the same device but its own copy, so clearing the device's strings
        // must leave it with both old values.
        QCOMPARE(before->script().LineDevice.FaxInitString, QStringLiteral("ATV1&C1&D2"));
        QCOMPARE(before->script().LineDevice.FaxResetString, QStringLiteral("AT"));
    }

    void callerIdMenuOpensTheSourceDialog()
    {
        m_folder = std::make_unique<ProgramFolderFixture>(2);
        MainForm *main = form<MainForm>();
        QString opened;
        // Any dialog is accepted here and told apart by its title; hiding it ends the modal loop
        // so that trigger() returns.
        onNextModalDialog([&](QDialog *shown) {
            opened = shown->windowTitle();
            shown->hide();
        });
        main->mCallerID->trigger();
        QCOMPARE(opened, QStringLiteral("Caller ID Setup"));
    }

    void setupFaxOpensTheFaxSetupModally()
    {
        m_folder = std::make_unique<ProgramFolderFixture>(4);
        // In place before the main window loads and the fax setup opens, so that both find the
        // recording device; cleanup() removes it.
        Fax::setPrinterDevice(std::make_unique<Fax::RecordingPrinterDevice>(QStringList()));
        MainForm *main = loadMainWindow();
        bool shown = false;
        onNextModalDialog([&shown](QDialog *dialog) {
            auto *setup = qobject_cast<FaxSetupForm *>(dialog);
            shown = setup != nullptr;
            // An unexpected dialog is hidden too, so the test fails on "shown" instead of hanging
            // in the modal loop.
            if (!setup)
                return dialog->hide();
            QTest::mouseClick(setup->Command1, Qt::LeftButton);
        });
        main->mSetupFax->trigger();
        QVERIFY(shown);
    }

    void receiveAFaxWithoutDefaultDeviceAsksForOne_data()
    {
        QTest::addColumn<bool>("chosen");
        QTest::newRow("chosen") << true;
        QTest::newRow("cancelled") << false;
    }
    void receiveAFaxWithoutDefaultDeviceAsksForOne()
    {
        QFETCH(bool, chosen);
        m_folder = std::make_unique<ProgramFolderFixture>(2);
        fillDeviceTable();
        // The folder was made for edition 2; the switch to 3 comes before the main window is made,
        // so the window is built under the edition being tested.
        applyEdition(3);
        QVERIFY(createMissingDatabases());
        MainForm *main = form<MainForm>();
        QString caption;
        onNextModalDialog([&caption, chosen](QDialog *dialog) {
            auto *chooser = qobject_cast<ModemSelectForm *>(dialog);
            caption = chooser->windowTitle();
            // The row is selected in both cases, so the cancelled run also shows that selecting
            // alone stores no default device and opens no line.
            chooser->ModemList->setCurrentItem(chooser->ModemList->topLevelItem(1));
            (chosen ? chooser->Okbutton : chooser->Command1)->click();
        });
        // Answers the question whether to start listening now. With No the command would stop
        // there and open no line.
        Msg::Hook::setNextAnswer(Msg::Yes);
        main->mReceiveFax_Click();

        QCOMPARE(caption, QStringLiteral("Select a device to receive a fax"));
        QCOMPARE(Settings::read(QStringLiteral("settings"), QStringLiteral("defaultdevice"), QString()),
            chosen ? QStringLiteral("Voice Modem") : QString());
        QCOMPARE(ScriptFrm::openWindows().size(), chosen ? 1 : 0);
        // The command is disabled once a fax line was started and stays available after a cancel,
        // so that the operator can try again.
        QCOMPARE(main->receiveFaxEnabled(), !chosen);
    }

    // Edition 4 with its fax device idle and a line on another device: the check after a fax
    // was queued asks. Yes opens and activates a fax line on the device; No changes nothing.
    void offersToStartTheFaxLine_data()
    {
        // Carried as an int and cast back to Msg::Answer in the test.
        QTest::addColumn<int>("answer");
        QTest::newRow("yes") << int(Msg::Yes);
        QTest::newRow("no") << int(Msg::No);
    }
    void offersToStartTheFaxLine()
    {
        QFETCH(int, answer);
        m_folder = std::make_unique<ProgramFolderFixture>(4);
        loadMainWindow();
        Settings::write(QStringLiteral("settings"), QStringLiteral("faxdevice"), kModem2);
        addRunningLine(QStringLiteral("Simulated Voice Modem 1"));
        // Taken after the running line was added, so that the difference counts just the window
        // opened by the check.
        const int windowsBefore = ScriptFrm::openWindows().size();

        Msg::Hook::setEnabled(true);
        // The answer is set beforehand because CheckFaxDevice() waits for it: the question has
        // been asked and answered by the time the call returns.
        Msg::Hook::setNextAnswer(Msg::Answer(answer));
        CheckFaxDevice();
        QCOMPARE(Msg::Hook::shownTexts(),
            QStringList { QStringLiteral("The fax will not be send until your device is listening for incoming "
                                         "calls. Do you want to do this now?") });
        QCOMPARE(Msg::Hook::shown().first().buttons, Msg::YesNo);

        // After No the line on the first modem must be untouched as well, neither stopped nor
        // joined by another.
        if (answer == Msg::No) {
            QCOMPARE(ScriptFrm::openWindows().size(), windowsBefore);
            QCOMPARE(runningLines(), QStringList { QStringLiteral("Simulated Voice Modem 1") });
            return;
        }
        QCOMPARE(ScriptFrm::openWindows().size(), windowsBefore + 1);
        ScriptFrm *line = ScriptFrm::openWindows().last();
        QVERIFY(line->Tag().startsWith(QStringLiteral("Index ")));
        // Activation goes on in the event loop after CheckFaxDevice() has returned, so both checks
        // poll for up to 30 seconds instead of testing once.
        QTRY_VERIFY_WITH_TIMEOUT(line->lineControl().isActive(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(
            runningLines(), QStringList({ QStringLiteral("Simulated Voice Modem 1"), kModem2 }), 30000);
    }

private:
    // Replaced by each test and emptied in cleanup(), after the windows that use the folder.
    std::unique_ptr<ProgramFolderFixture> m_folder;
};

QTEST_MAIN(TestDeviceCommands)
#include "tst_device_commands.moc"
