// The advanced fax strings of a device: shown from the device table, stored for the next
// start and put into the table.

#include "support/fixture.h"

#include "core/app_state.h"
#include "core/port_record.h"
#include "core/settings.h"
#include "fax/setup/fax_setup_advanced.h"
#include "telephony/port_table.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

// Drives the dialog for a device's fax strings against the device table that BuildPortTable fills
// for edition 4. Before each test init finds the row of the second simulated modem; openFor then
// opens a dialog on that row, and the test clicks a button and looks at both the live table row
// and the stored settings. Stored values are read with a marker as the default, so a key never
// written can be told from one stored empty. The table is global, so cleanup empties it along with
// the folder.
const QString kModem2 = QStringLiteral("Simulated Voice Modem 2");
const QString kUnset = QStringLiteral("<unset>");

// Rows count from 1 up to and including count(), which leaves 0 free to mean not found. The name
// must match exactly, case included.
int rowOf(const QString &addressName)
{
    for (int row = 1; row <= gPortTable.count(); ++row) {
        if (gPortTable[row].AddressName == addressName)
            return row;
    }
    return 0;
}

// ShowStrings wants the device's PortIndex, not its row number, so the row is translated here. The
// row must exist.
std::unique_ptr<FaxSetupAdvanced> openFor(int row)
{
    auto dialog = std::make_unique<FaxSetupAdvanced>();
    dialog->ShowStrings(gPortTable[row].PortIndex);
    return dialog;
}

// The section is named after the kind of string and the key is the device name, so each device has
// its own entry in either section.
QString storedInit(const QString &device)
{
    return Settings::read(QStringLiteral("FaxInitString"), device, kUnset);
}

QString storedReset(const QString &device)
{
    return Settings::read(QStringLiteral("FaxResetString"), device, kUnset);
}

} // namespace

class TestFaxSetupAdvanced : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_folder = std::make_unique<ProgramFolderFixture>(4);
        BuildPortTable();
        m_row = rowOf(kModem2);
        // More than 1 rules out both the not-found answer 0 and the first row of the table.
        QVERIFY(m_row > 1);
        QCOMPARE(gPortTable[m_row].HasFax, kTrue);
    }
    void cleanup()
    {
        gPortTable.clear();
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
        // The sizes are twips at 15 to the pixel: 5115 / 15 = 341 wide and 1815 / 15 = 121 high.
        QCOMPARE(dialog->size(), QSize(5115 / 15, 1815 / 15));
        QVERIFY(dialog->windowFlags().testFlag(Qt::Tool));
    }

    // Cleared strings are stored empty, not trimmed and not replaced by the defaults, and the
    // next start reads them.
    void okStoresTheStringsAsTypedForTheNextStart()
    {
        auto dialog = openFor(m_row);
        dialog->ResetString->clear();
        dialog->InitString->clear();
        QTest::mouseClick(dialog->OkButton, Qt::LeftButton);
        QVERIFY(dialog->isHidden());
        // QString() equals an empty text, so this passes only for a key that was stored empty; a
        // missing key would come back as the marker.
        QCOMPARE(storedReset(kModem2), QString());
        QCOMPARE(storedInit(kModem2), QString());
        QCOMPARE(gPortTable[m_row].FaxResetString, QString());
        QCOMPARE(gPortTable[m_row].FaxInitString, QString());

        dialog = openFor(m_row);
        dialog->ResetString->setText(QStringLiteral(" AT&F "));
        dialog->InitString->setText(QStringLiteral("ATE0&C1"));
        QTest::mouseClick(dialog->OkButton, Qt::LeftButton);
        QCOMPARE(storedReset(kModem2), QStringLiteral(" AT&F "));

        // Building the table again plays the next start, with the strings coming from the
        // settings. Using m_row afterwards relies on the devices being listed in the same order.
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
        // Getting the marker back shows that no key was written, not even an empty one for the
        // cleared field.
        QCOMPARE(storedReset(kModem2), kUnset);
        QCOMPARE(storedInit(kModem2), kUnset);
        QCOMPARE(gPortTable[m_row].FaxResetString, QStringLiteral("AT"));
        QCOMPARE(gPortTable[m_row].FaxInitString, QStringLiteral("ATV1&C1&D2"));
    }

    // The settings store escapes the slash, so the name stays one key of the section.
    void aDeviceNameWithASlashRoundTrips()
    {
        const QString name = QStringLiteral("Fax/Modem 3");
        // Only the table row gets the new name; the dialog opened afterwards has to store under
        // it.
        gPortTable[m_row].AddressName = name;
        auto dialog = openFor(m_row);
        dialog->InitString->setText(QStringLiteral("ATX3"));
        QTest::mouseClick(dialog->OkButton, Qt::LeftButton);
        QCOMPARE(storedInit(name), QStringLiteral("ATX3"));
        // The reset string was not edited, yet it is stored: Ok writes both fields whether they
        // changed or not.
        QCOMPARE(storedReset(name), QStringLiteral("AT"));
        // The lower-case section name finds the same entry, so section names are matched without
        // regard to case. One entry here and none under "Fax" show that the name was not cut at
        // the slash.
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
        // openFor would need an existing row to take a PortIndex from, so the position is handed
        // straight to ShowStrings.
        auto dialog = std::make_unique<FaxSetupAdvanced>();
        dialog->ShowStrings(portIndex);
        QCOMPARE(dialog->ResetString->text(), QString());
        QCOMPARE(dialog->InitString->text(), QString());
        // There is no row to put strings into, so Ok must not be available.
        QVERIFY(!dialog->OkButton->isEnabled());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Advanced Settings"));
    }

private:
    std::unique_ptr<ProgramFolderFixture> m_folder;
    int m_row = 0;
};

QTEST_MAIN(TestFaxSetupAdvanced)
#include "tst_fax_setup_advanced.moc"
