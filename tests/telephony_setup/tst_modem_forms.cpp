/*
 * Loads the device chooser and the devices setup dialog from a device table filled before each
 * test, and compares their lists, captions and answers with fixed texts. Helpers flatten a list or
 * a box into strings, so that one comparison covers content and order together. Cases that run a
 * dialog with exec() first register what to do to it, because exec() does not return until the
 * dialog closes. The edition, the table and the stored default have to be in place before a form
 * is loaded.
 */
#include "device_table.h"
#include "support/fixture.h"

#include "core/app_state.h"
#include "core/port_record.h"
#include "core/settings.h"
#include "telephony_setup/device_list.h"
#include "telephony_setup/modem_select_form.h"
#include "telephony_setup/modem_setup_form.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>

namespace {

// Compared letter by letter with the first entry of the default device box, so a new wording in
// the form has to be repeated here and in the expected rows.
const QString kNoDevice = QStringLiteral("Use No Tapi Device");

// The tests keep their expected values in locals also named headings and rows, which hide these
// helpers; that is why they are called with a leading "::".
QStringList headings(const QTreeWidget *list)
{
    QStringList texts;
    for (int column = 0; column < list->columnCount(); ++column)
        texts.append(list->headerItem()->text(column));
    return texts;
}

// Each row as its texts joined by "|", with its key in front.
QStringList rows(const QTreeWidget *list)
{
    QStringList texts;
    for (int position = 0; position < list->topLevelItemCount(); ++position) {
        const QTreeWidgetItem *row = list->topLevelItem(position);
        // The key is not a column, so it is put in front to check which device a row stands for
        // besides what it shows. An empty cell leaves two bars together: Board B without a port
        // gives "m3|Board B||Yes".
        QStringList cells { DeviceList::rowKey(row) };
        for (int column = 0; column < list->columnCount(); ++column)
            cells.append(row->text(column));
        texts.append(cells.join(u'|'));
    }
    return texts;
}

QStringList comboEntries(const QComboBox *box)
{
    QStringList entries;
    for (int index = 0; index < box->count(); ++index)
        entries.append(box->itemText(index));
    return entries;
}

// The index is set before the load, because the tests expect the row that goes with it to be
// current as soon as LoadTapiDevices() returns.
std::unique_ptr<ModemSelectForm> loadedChooser(qint32 selected)
{
    auto chooser = std::make_unique<ModemSelectForm>();
    chooser->SelectedPortIndex = selected;
    chooser->LoadTapiDevices();
    return chooser;
}

// As a user does it: the first click selects the row, the second opens it.
void doubleClickRow(QTreeWidget *list, int position)
{
    // visualItemRect() answers in the viewport's coordinates, so the clicks must go to the
    // viewport and not to the list itself.
    const QPoint point = list->visualItemRect(list->topLevelItem(position)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, point);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, point);
}

void selectRow(QTreeWidget *list, int position)
{
    // Changing the current item in code emits the list's change signals just as a click does, so
    // the form can follow the row without a mouse.
    list->setCurrentItem(list->topLevelItem(position));
}

} // namespace

// Qt Test runs init() and cleanup() around every data row, not once per function, so each row
// starts with its own fixture.
class TestModemForms : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_folder = std::make_unique<ProgramFolderFixture>(2);
        fillDeviceTable();
    }
    void cleanup()
    {
        // One test installs a handler that refers to a local list. A failed check returns from the
        // test early, but cleanup() still runs, so the handler is dropped here and cannot outlive
        // that list.
        ModemSetupForm::setAdvancedOptions(nullptr);
        // Ends the old fixture now. Left to the assignment in init(), the new one would be built
        // while the old one still existed.
        m_folder.reset();
    }

    // --- the device chooser -------------------------------------------------------

    void chooserListsTheDevicesThatCanRunScripts_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QStringList>("headings");
        QTest::addColumn<QStringList>("rows");
        // The rows jump from m0 to m2: the chooser leaves out the refused device m1 but does offer
        // "no device" as a row. The two editions list the same devices and differ in the Fax
        // column alone.
        QTest::newRow("without fax") << 2 << QStringList { "DeviceName", "Port", "Voice" }
                                     << QStringList { "m0|Use No Tapi Device||No", "m2|Voice Modem|COM3|Yes",
                                            "m3|Board B||Yes", "m4|Data Modem||No" };
        QTest::newRow("with fax") << 3 << QStringList { "DeviceName", "Port", "Voice", "Fax" }
                                  << QStringList { "m0|Use No Tapi Device||No|No", "m2|Voice Modem|COM3|Yes|Yes",
                                         "m3|Board B||Yes|No", "m4|Data Modem||No|Yes" };
    }
    void chooserListsTheDevicesThatCanRunScripts()
    {
        QFETCH(int, edition);
        QFETCH(QStringList, headings);
        QFETCH(QStringList, rows);
        applyEdition(edition);
        auto chooser = loadedChooser(0);
        QCOMPARE(chooser->windowTitle(), QStringLiteral("Select a TAPI Device for this script"));
        QCOMPARE(chooser->Label1->text(), QStringLiteral("Available TAPI devices"));
        QCOMPARE(::headings(chooser->ModemList), headings);
        QCOMPARE(::rows(chooser->ModemList), rows);
        // The answer is -1 before anything is pressed, so a chooser that is never confirmed counts
        // as cancelled.
        QCOMPARE(chooser->cancel, qint16(-1));
    }

    void chooserPreselectsTheCurrentDevice_data()
    {
        QTest::addColumn<qint32>("current");
        QTest::addColumn<QString>("selectedKey");
        QTest::newRow("listed") << 3 << "m3";
        QTest::newRow("none") << 0 << "m0";
        // Device 1 is in the table but has no row here, and 99 is not in the table at all; both
        // fall back to the row for no device.
        QTest::newRow("refused") << 1 << "m0";
        QTest::newRow("gone") << 99 << "m0";
    }
    void chooserPreselectsTheCurrentDevice()
    {
        QFETCH(qint32, current);
        QFETCH(QString, selectedKey);
        auto chooser = loadedChooser(current);
        QCOMPARE(DeviceList::rowKey(chooser->ModemList->currentItem()), selectedKey);
    }

    // The chooser starts on device 3 and each case moves to device 4 before closing. Confirming
    // must answer 0 and 4; dismissing must keep -1 and 3 although the current row has moved.
    void chooserAnswersByHowItIsClosed_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<qint16>("cancel");
        QTest::addColumn<qint32>("selected");
        QTest::newRow("ok") << "ok" << qint16(0) << 4;
        QTest::newRow("enter") << "enter" << qint16(0) << 4;
        QTest::newRow("double-click") << "double-click" << qint16(0) << 4;
        QTest::newRow("cancel") << "cancel" << qint16(-1) << 3;
        QTest::newRow("escape") << "escape" << qint16(-1) << 3;
    }
    void chooserAnswersByHowItIsClosed()
    {
        QFETCH(QString, how);
        QFETCH(qint16, cancel);
        QFETCH(qint32, selected);
        auto chooser = loadedChooser(3);
        onNextModalDialog([how](QDialog *dialog) {
            auto *shown = qobject_cast<ModemSelectForm *>(dialog);
            QTreeWidget *list = shown->ModemList;
            // Positions are not port indexes: the rows are m0, m2, m3 and m4, so position 3 is
            // device 4.
            selectRow(list, 3); // Data Modem
            if (how == u"ok")
                shown->Okbutton->click();
            else if (how == u"enter")
                QTest::keyClick(shown, Qt::Key_Return);
            else if (how == u"double-click")
                doubleClickRow(list, 3);
            else if (how == u"cancel")
                shown->Command1->click();
            else
                QTest::keyClick(shown, Qt::Key_Escape);
        });
        chooser->exec();
        QVERIFY(chooser->isHidden());
        QCOMPARE(chooser->cancel, cancel);
        QCOMPARE(chooser->SelectedPortIndex, selected);
    }

    void chooserWithNoDevicesOffersNoDevice()
    {
        gPortTable.clear();
        gPortTable.append(noDeviceRow());
        auto chooser = loadedChooser(0);
        QCOMPARE(::rows(chooser->ModemList), QStringList { "m0|Use No Tapi Device||No" });
        QVERIFY(chooser->ModemList->currentItem());
        // A stale index that Ok must overwrite with the 0 of the only row; without it the last
        // check would pass even if Ok stored nothing.
        chooser->SelectedPortIndex = 7;
        chooser->Okbutton->click();
        QCOMPARE(chooser->cancel, qint16(0));
        QCOMPARE(chooser->SelectedPortIndex, 0);
    }

    // --- the devices setup dialog ---------------------------------------------------

    void setupListsTheSupportedDevices_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QStringList>("headings");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<bool>("advancedShown");
        // Unlike the chooser, this list has no m0 row. The bar at the end of each row is the empty
        // Comments cell.
        QTest::newRow("without fax") << 2 << QStringList { "Device Name", "Port", "Voice", "Comments" }
                                     << QStringList { "m2|Voice Modem|COM3|Yes|", "m3|Board B||Yes|",
                                            "m4|Data Modem||No|" }
                                     << false;
        QTest::newRow("with fax") << 3 << QStringList { "Device Name", "Port", "Voice", "Fax", "Comments" }
                                  << QStringList { "m2|Voice Modem|COM3|Yes|Yes|", "m3|Board B||Yes|No|",
                                         "m4|Data Modem||No|Yes|" }
                                  << true;
    }
    void setupListsTheSupportedDevices()
    {
        QFETCH(int, edition);
        QFETCH(QStringList, headings);
        QFETCH(QStringList, rows);
        QFETCH(bool, advancedShown);
        applyEdition(edition);
        // Stored before the form is made, because the constructor already fills the box and picks
        // its entry.
        Settings::write(QStringLiteral("settings"), QStringLiteral("defaultdevice"), QStringLiteral("Board B"));
        ModemSetupForm setup;
        // isVisible() is false for every child of a window that is not shown, so without this the
        // "without fax" row would prove nothing and the other would fail.
        setup.show();
        QCOMPARE(setup.windowTitle(), QStringLiteral("Tapi Devices Setup"));
        QCOMPARE(setup.Label1->text(), QStringLiteral("Supported Tapi Devices in your system"));
        QCOMPARE(::headings(setup.ModemList), headings);
        QCOMPARE(::rows(setup.ModemList), rows);
        QCOMPARE(setup.LabelAdvanced->isVisible(), advancedShown);
        QCOMPARE(setup.AdvancedButton->isVisible(), advancedShown);
        // The inner parentheses keep the commas between the braces from splitting the macro's
        // arguments.
        QCOMPARE(
            comboEntries(setup.DefaultDevice), (QStringList { kNoDevice, "Voice Modem", "Board B", "Data Modem" }));
        QCOMPARE(setup.DefaultDevice->currentText(), QStringLiteral("Board B"));
    }

    // Ok stores what the box shows. A stored name that matches no supported device, even one
    // differing only in case such as "board b", shows as no device and is replaced by that text;
    // Cancel leaves the stored name as it was.
    void setupStoresTheDefaultDeviceOnOkOnly_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("afterwards");
        QTest::newRow("gone device, ok") << "Lost Modem" << true << "Use No Tapi Device";
        QTest::newRow("other case, ok") << "board b" << true << "Use No Tapi Device";
        QTest::newRow("refused device, ok") << "Old Modem" << true << "Use No Tapi Device";
        QTest::newRow("known device, ok") << "Data Modem" << true << "Data Modem";
        QTest::newRow("gone device, cancel") << "Lost Modem" << false << "Lost Modem";
    }
    void setupStoresTheDefaultDeviceOnOkOnly()
    {
        QFETCH(QString, stored);
        QFETCH(bool, ok);
        QFETCH(QString, afterwards);
        Settings::write(QStringLiteral("settings"), QStringLiteral("defaultdevice"), stored);
        ModemSetupForm setup;
        onNextModalDialog([ok](QDialog *dialog) {
            auto *shown = qobject_cast<ModemSetupForm *>(dialog);
            (ok ? shown->Okbutton : shown->Command1)->click();
        });
        setup.exec();
        // The default is an empty string, so a setting that had vanished would not pass for any
        // expected name.
        QCOMPARE(Settings::read(QStringLiteral("settings"), QStringLiteral("defaultdevice"), QString()), afterwards);
    }

    void setupShowsAllDevicesWithTheirReasons()
    {
        applyEdition(3);
        ModemSetupForm setup;
        setup.mShowAllDevices->click();
        QCOMPARE(setup.Label1->text(), QStringLiteral("All Tapi Devices in your System"));
        // Supported devices first, in table order; the refused one after them with its reason.
        QCOMPARE(::rows(setup.ModemList),
            (QStringList { "m2|Voice Modem|COM3|Yes|Yes|", "m3|Board B||Yes|No|", "m4|Data Modem||No|Yes|",
                "m1|Old Modem||No|No|Driver not supported. Install updated driver." }));
        // Showing all devices changes the list but not the choice: no device plus the three
        // supported ones, without Old Modem.
        QCOMPARE(comboEntries(setup.DefaultDevice).size(), 4);
    }

    void setupOpensAdvancedOptionsOfFaxDevicesOnly()
    {
        applyEdition(3);
        QList<int> shownFor;
        ModemSetupForm::setAdvancedOptions([&shownFor](int portIndex) { shownFor.append(portIndex); });
        ModemSetupForm setup;
        setup.show();
        // The first row is selected at load.
        QCOMPARE(setup.LabelAdvanced->text(), QStringLiteral("Advanced Options for Voice Modem"));
        QVERIFY(setup.AdvancedButton->isEnabled());

        // Board B has "No" under Fax: the label still takes its name, but both label and button
        // are disabled.
        selectRow(setup.ModemList, 1);
        QCOMPARE(setup.LabelAdvanced->text(), QStringLiteral("Advanced Options for Board B"));
        QVERIFY(!setup.LabelAdvanced->isEnabled());
        QVERIFY(!setup.AdvancedButton->isEnabled());

        selectRow(setup.ModemList, 2);
        QVERIFY(setup.AdvancedButton->isEnabled());
        setup.AdvancedButton->click();
        // The handler gets the port index, 4, and not the row's position, 2, and one click calls
        // it once.
        QCOMPARE(shownFor, QList<int> { 4 });
    }

    // With only the no-device row in the table the list is empty, so no row can be current: the
    // label drops the device name and the options are disabled. The default box still has its one
    // entry.
    void setupWithNoDevicesOffersNoDevice()
    {
        applyEdition(3);
        gPortTable.clear();
        gPortTable.append(noDeviceRow());
        ModemSetupForm setup;
        QCOMPARE(setup.ModemList->topLevelItemCount(), 0);
        QVERIFY(!setup.AdvancedButton->isEnabled());
        QVERIFY(!setup.LabelAdvanced->isEnabled());
        QCOMPARE(setup.LabelAdvanced->text(), QStringLiteral("Advanced Options"));
        QCOMPARE(comboEntries(setup.DefaultDevice), QStringList { kNoDevice });
    }

private:
    std::unique_ptr<ProgramFolderFixture> m_folder;
};

// Widgets need a QApplication, which this macro creates before it runs the tests.
QTEST_MAIN(TestModemForms)
#include "tst_modem_forms.moc"
