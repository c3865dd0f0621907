// The advanced fax strings of a device: shown from the device table, stored for the next
// start, put into the table for lines that take the device afterwards; opened from the
// device setup as from the fax setup.

#include "support/fixture.h"
#include "support/main_window.h"

#include "core/app_state.h"
#include "core/port_record.h"
#include "core/settings.h"
#include "fax/setup/fax_setup_advanced.h"
#include "line_window/line_window.h"
#include "shell/main_form.h"
#include "telephony/port_table.h"
#include "telephony_setup/device_list.h"
#include "telephony_setup/modem_setup_form.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>

namespace {

const QString kModem2 = QStringLiteral("Simulated Voice Modem 2");
const QString kUnset = QStringLiteral("<unset>");

int rowOf(const QString &addressName)
{
    for (int row = 1; row <= gPortTable.count(); ++row) {
        if (gPortTable[row].AddressName == addressName)
            return row;
    }
    return 0;
}

std::unique_ptr<FaxSetupAdvanced> openFor(int row)
{
    auto dialog = std::make_unique<FaxSetupAdvanced>();
    dialog->ShowStrings(gPortTable[row].PortIndex);
    return dialog;
}

QString storedInit(const QString &device)
{
    return Settings::read(QStringLiteral("FaxInitString"), device, kUnset);
}

QString storedReset(const QString &device)
{
    return Settings::read(QStringLiteral("FaxResetString"), device, kUnset);
}

// A new script window, which takes the default device as the operator's File > New does.
ScriptFrm *newScriptOn(MainForm *main, const QString &device)
{
    Settings::write(QStringLiteral("settings"), QStringLiteral("defaultdevice"), device);
    main->CMenuFileNew_Click();
    return ScriptFrm::openWindows().last();
}

} // namespace

class TestFaxSetupAdvanced : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_folder = std::make_unique<ProgramFolderFixture>(4);
        m_main = loadMainWindow();
        m_row = rowOf(kModem2);
        QVERIFY(m_row > 1);
        QCOMPARE(gPortTable[m_row].HasFax, kTrue);
    }
    void cleanup()
    {
        ModemSetupForm::setAdvancedOptions(nullptr);
        unloadMainWindows();
        m_folder.reset();
    }

    void showsTheDeviceTableStringsUnderTheDeviceName()
    {
        auto dialog = openFor(m_row);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Advanced Settings for Simulated Voice Modem 2"));
        QCOMPARE(dialog->ResetString->text(), QStringLiteral("AT"));
        QCOMPARE(dialog->InitString->text(), QStringLiteral("ATV1&C1&D2"));
        QVERIFY(dialog->OkButton->isEnabled());
        QVERIFY(dialog->OkButton->isDefault());
        QCOMPARE(dialog->FaxInitFrame->title(), QStringLiteral("Initialization strings when sending/receiving faxes"));
        // The reset string is the upper row.
        QVERIFY(dialog->ResetString->geometry().top() < dialog->InitString->geometry().top());
        QCOMPARE(dialog->ResetString->accessibleName(), QStringLiteral("ResetString"));
        QCOMPARE(dialog->size(), QSize(5115 / 15, 1815 / 15));
        QVERIFY(dialog->windowFlags().testFlag(Qt::Tool));
    }

    // Cleared strings are stored empty, not trimmed and not replaced by the defaults: a line
    // that takes the device afterwards gets them and so does the next start. A line that took
    // its device before keeps its copy.
    void okStoresTheStringsAsTypedForLaterLinesAndTheNextStart()
    {
        ScriptFrm *before = newScriptOn(m_main, kModem2);
        QCOMPARE(before->script().LineDevice.FaxInitString, QStringLiteral("ATV1&C1&D2"));

        auto dialog = openFor(m_row);
        dialog->ResetString->clear();
        dialog->InitString->clear();
        QTest::mouseClick(dialog->OkButton, Qt::LeftButton);
        QVERIFY(dialog->isHidden());
        QCOMPARE(storedReset(kModem2), QString());
        QCOMPARE(storedInit(kModem2), QString());
        QCOMPARE(gPortTable[m_row].FaxResetString, QString());
        QCOMPARE(gPortTable[m_row].FaxInitString, QString());

        ScriptFrm *after = newScriptOn(m_main, kModem2);
        QCOMPARE(after->script().LineDevice.AddressName, kModem2);
        QCOMPARE(after->script().LineDevice.FaxInitString, QString());
        QCOMPARE(after->script().LineDevice.FaxResetString, QString());
        QCOMPARE(before->script().LineDevice.FaxInitString, QStringLiteral("ATV1&C1&D2"));
        QCOMPARE(before->script().LineDevice.FaxResetString, QStringLiteral("AT"));

        dialog = openFor(m_row);
        dialog->ResetString->setText(QStringLiteral(" AT&F "));
        dialog->InitString->setText(QStringLiteral("ATE0&C1"));
        QTest::mouseClick(dialog->OkButton, Qt::LeftButton);
        QCOMPARE(storedReset(kModem2), QStringLiteral(" AT&F "));

        BuildPortTable();
        QCOMPARE(gPortTable[m_row].FaxResetString, QStringLiteral(" AT&F "));
        QCOMPARE(gPortTable[m_row].FaxInitString, QStringLiteral("ATE0&C1"));
    }

    void cancelStoresNothing()
    {
        auto dialog = openFor(m_row);
        dialog->ResetString->setText(QStringLiteral("ATZ"));
        dialog->InitString->clear();
        QTest::mouseClick(dialog->Command1, Qt::LeftButton);
        QVERIFY(dialog->isHidden());
        QCOMPARE(storedReset(kModem2), kUnset);
        QCOMPARE(storedInit(kModem2), kUnset);
        QCOMPARE(gPortTable[m_row].FaxResetString, QStringLiteral("AT"));
        QCOMPARE(gPortTable[m_row].FaxInitString, QStringLiteral("ATV1&C1&D2"));
    }

    // The settings store escapes the slash, so the name stays one key of the section.
    void aDeviceNameWithASlashRoundTrips()
    {
        const QString name = QStringLiteral("Fax/Modem 3");
        gPortTable[m_row].AddressName = name;
        auto dialog = openFor(m_row);
        dialog->InitString->setText(QStringLiteral("ATX3"));
        QTest::mouseClick(dialog->OkButton, Qt::LeftButton);
        QCOMPARE(storedInit(name), QStringLiteral("ATX3"));
        QCOMPARE(storedReset(name), QStringLiteral("AT"));
        QCOMPARE(Settings::readSection(QStringLiteral("faxinitstring")).size(), 1);
        QCOMPARE(Settings::read(QStringLiteral("FaxInitString"), QStringLiteral("Fax"), kUnset), kUnset);
    }

    void aPositionOutsideTheTableEditsNothing_data()
    {
        QTest::addColumn<int>("portIndex");
        QTest::newRow("before the table") << -1;
        QTest::newRow("past the table") << 99;
    }
    void aPositionOutsideTheTableEditsNothing()
    {
        QFETCH(int, portIndex);
        auto dialog = std::make_unique<FaxSetupAdvanced>();
        dialog->ShowStrings(portIndex);
        QCOMPARE(dialog->ResetString->text(), QString());
        QCOMPARE(dialog->InitString->text(), QString());
        QVERIFY(!dialog->OkButton->isEnabled());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Advanced Settings"));
    }

    // Setup > Devices, the modem's row, Advanced: the dialog the main window's load
    // registered shows the same strings for the same device.
    void theDeviceSetupOpensTheSameStrings()
    {
        gPortTable[m_row].FaxInitString = QStringLiteral("ATS0=0");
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
            onNextModalDialog([&seen](QDialog *inner) {
                auto *advanced = qobject_cast<FaxSetupAdvanced *>(inner);
                if (advanced)
                    seen << advanced->windowTitle() << advanced->ResetString->text() << advanced->InitString->text();
                inner->hide();
            });
            QTest::mouseClick(setup->AdvancedButton, Qt::LeftButton);
            setup->hide();
        });
        m_main->findChild<QAction *>(QStringLiteral("mSetupModem"))->trigger();
        QCOMPARE(seen,
            QStringList({ QStringLiteral("Advanced Settings for Simulated Voice Modem 2"), QStringLiteral("AT"),
                QStringLiteral("ATS0=0") }));
    }

private:
    std::unique_ptr<ProgramFolderFixture> m_folder;
    MainForm *m_main = nullptr;
    int m_row = 0;
};

QTEST_MAIN(TestFaxSetupAdvanced)
#include "tst_fax_setup_advanced.moc"
