/*
 * Drives the two caller ID setup dialogs through their widgets and compares the settings they
 * leave behind. The first dialog chooses between internal and external caller ID, and its Setup
 * button opens the second, which holds the switchboard's port and one extension per telephone
 * line. Tests write settings and fill gPortTable before they construct a dialog, because its
 * widgets are checked against those values straight after construction. Message and input boxes
 * are answered and recorded through Msg::Hook, so an answer has to be queued before the click that
 * asks for it.
 */
#include "core/app_state.h"
#include "core/port_record.h"
#include "core/settings.h"
#include "support/fixture.h"
#include "telephony_setup/frm_setup_caller_id.h"
#include "telephony_setup/frm_setup_caller_id_dk280.h"
#include "widgets/message_box.h"

#include <QComboBox>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

const QString kSettings = QStringLiteral("settings");

using SettingsRows = QList<QPair<QString, QString>>;

// Returns the whole section, so a comparison also catches keys that a dialog should not have
// written. Sorting by key makes the result independent of the order in which the section is read.
SettingsRows storedSettings()
{
    SettingsRows rows = Settings::readSection(kSettings);
    std::sort(rows.begin(), rows.end());
    return rows;
}

void addDevice(qint16 portIndex, const QString &name)
{
    PortRecord row;
    row.PortIndex = portIndex;
    row.AddressName = name;
    gPortTable.append(row);
}

// The device table of a machine with three lines; their PortIndex values have a gap.
void threeLines()
{
    // The table is global and outlives a test, so it is emptied first. The "no device" row comes
    // first and must not show up in the extension list.
    gPortTable.clear();
    gPortTable.append(noDeviceRow());
    addDevice(1, QStringLiteral("Line A"));
    addDevice(2, QStringLiteral("Line B"));
    addDevice(5, QStringLiteral("Line C"));
}

// Joins the two columns of a row with a bar, so a line without an extension reads "Line B|".
QStringList listRows(const QTreeWidget *list)
{
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        rows << list->topLevelItem(i)->text(0) + u'|' + list->topLevelItem(i)->text(1);
    return rows;
}

} // namespace

class TestCallerIdSetup : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramFolderFixture> m_fixture;

private Q_SLOTS:
    // A new fixture for each test and data row: the tests count on finding no stored settings and
    // no recorded messages at the start.
    void init() { m_fixture = std::make_unique<ProgramFolderFixture>(2); }
    void cleanup() { m_fixture.reset(); }

    void sourceDialogShowsStoredChoice_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("external");
        // Empty columns leave their key unwritten, so this row checks the default, which is
        // internal.
        QTest::newRow("nothing stored") << ""
                                        << "" << false;
        QTest::newRow("internal") << "internal"
                                  << "0" << false;
        QTest::newRow("external") << "external"
                                  << "0" << true;
        // The source list has one entry, so a stored index of 3 must fall back to row 0.
        QTest::newRow("external, index past the list") << "external"
                                                       << "3" << true;
    }
    void sourceDialogShowsStoredChoice()
    {
        QFETCH(QString, type);
        QFETCH(QString, source);
        QFETCH(bool, external);
        if (!type.isEmpty())
            Settings::write(kSettings, QStringLiteral("calleridtype"), type);
        if (!source.isEmpty())
            Settings::write(kSettings, QStringLiteral("externalsource"), source);
        frmSetupCallerID dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Caller ID Setup"));
        QCOMPARE(dialog.lstSources->count(), 1);
        QCOMPARE(dialog.lstSources->item(0)->text(), QStringLiteral("Toshiba DK280 Switchboard Serial Output"));
        QCOMPARE(dialog.lstSources->currentRow(), 0);
        QCOMPARE(dialog.optExternal->isChecked(), external);
        QCOMPARE(dialog.optInternal->isChecked(), !external);
        // The casts give the list a single element type; without them the three widget classes
        // could not be deduced to one.
        for (QWidget *control : { static_cast<QWidget *>(dialog.fraExternal), static_cast<QWidget *>(dialog.lstSources),
                 static_cast<QWidget *>(dialog.cmdSetup) })
            QCOMPARE(control->isEnabled(), external);
        // Choosing the other option switches the frame, the list and Setup over.
        (external ? dialog.optInternal : dialog.optExternal)->click();
        // The click chose the option that was not stored, so the enabled state must now be the
        // reverse of the one checked above.
        QCOMPARE(dialog.lstSources->isEnabled(), !external);
        QCOMPARE(dialog.cmdSetup->isEnabled(), !external);
    }

    void sourceDialogOkStoresTheChoice_data()
    {
        QTest::addColumn<bool>("chooseExternal");
        QTest::addColumn<SettingsRows>("stored");
        // Both rows start with a stored source of 5. OK with internal leaves that 5 alone, while
        // external overwrites it with the list's current row, 0.
        QTest::newRow("internal keeps the source")
            << false
            << SettingsRows { { QStringLiteral("calleridtype"), QStringLiteral("internal") },
                   { QStringLiteral("externalsource"), QStringLiteral("5") } };
        QTest::newRow("external stores the source")
            << true
            << SettingsRows { { QStringLiteral("calleridtype"), QStringLiteral("external") },
                   { QStringLiteral("externalsource"), QStringLiteral("0") } };
    }
    void sourceDialogOkStoresTheChoice()
    {
        QFETCH(bool, chooseExternal);
        QFETCH(SettingsRows, stored);
        Settings::write(kSettings, QStringLiteral("externalsource"), QStringLiteral("5"));
        frmSetupCallerID dialog;
        // A window that was never shown already counts as hidden, so without this the isHidden
        // check at the end would prove nothing.
        dialog.show();
        if (chooseExternal)
            dialog.optExternal->click();
        dialog.OkButton->click();
        QCOMPARE(Msg::Hook::shownTexts(),
            QStringList { QStringLiteral("You need to restart the program for the changes to take effect") });
        QCOMPARE(storedSettings(), stored);
        QVERIFY(dialog.isHidden());
    }

    void sourceDialogCancelStoresNothing()
    {
        frmSetupCallerID dialog;
        dialog.show();
        // Changes the choice first, so that Cancel has something to discard. The restart message
        // must stay away too, as nothing was changed in the settings.
        dialog.optExternal->click();
        dialog.CancelButton->click();
        QVERIFY(dialog.isHidden());
        QVERIFY(storedSettings().isEmpty());
        QVERIFY(Msg::Hook::shown().isEmpty());
    }

    void setupOpensTheSwitchboardDialog()
    {
        threeLines();
        // Setup is enabled only for an external source, and click() does nothing on a disabled
        // button.
        Settings::write(kSettings, QStringLiteral("calleridtype"), QStringLiteral("external"));
        frmSetupCallerID dialog;
        QString opened;
        // Registered before the click, because the click does not return while the modal dialog is
        // open. Hiding the dialog from the callback ends its modal loop.
        onNextModalDialog([&](QDialog *shown) {
            opened = QString::fromLatin1(shown->metaObject()->className());
            shown->hide();
        });
        dialog.cmdSetup->click();
        QCOMPARE(opened, QStringLiteral("frmSetupCallerIDDK280"));
        // The switchboard dialog must not remain as a child of this one, or each click on Setup
        // would leave another behind.
        QVERIFY(dialog.findChildren<frmSetupCallerIDDK280 *>().isEmpty());
    }

    void switchboardDialogShowsStoredSettings_data()
    {
        QTest::addColumn<QString>("externalport");
        QTest::addColumn<QString>("selected");
        // The setting holds the zero-based list index while the list shows numbers from 1, so a
        // stored 3 selects "4" and 15 selects the last entry, "16". An index of 16 or a text that
        // is no number selects "1".
        QTest::newRow("port 4") << "3"
                                << "4";
        QTest::newRow("port 16") << "15"
                                 << "16";
        QTest::newRow("past the list") << "16"
                                       << "1";
        QTest::newRow("not a number") << "COM2"
                                      << "1";
    }
    void switchboardDialogShowsStoredSettings()
    {
        QFETCH(QString, externalport);
        QFETCH(QString, selected);
        threeLines();
        Settings::write(kSettings, QStringLiteral("externalport"), externalport);
        // The number in the key is the line's PortIndex and not its position in the list. Line C
        // is the third row but has PortIndex 5, so it reads externalcid5. Line B has no stored key
        // and shows an empty extension.
        Settings::write(kSettings, QStringLiteral("externalcid1"), QStringLiteral("305"));
        Settings::write(kSettings, QStringLiteral("externalcid5"), QStringLiteral("21"));
        frmSetupCallerIDDK280 dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("External Source: Toshiba DK280"));
        QCOMPARE(dialog.cmbPort->count(), 16);
        QCOMPARE(dialog.cmbPort->itemText(0), QStringLiteral("1"));
        QCOMPARE(dialog.cmbPort->currentText(), selected);
        QCOMPARE(dialog.lvExtensions->headerItem()->text(0), QStringLiteral("Line Name"));
        QCOMPARE(dialog.lvExtensions->headerItem()->text(1), QStringLiteral("Extension"));
        QCOMPARE(listRows(dialog.lvExtensions),
            (QStringList { QStringLiteral("Line A|305"), QStringLiteral("Line B|"), QStringLiteral("Line C|21") }));
    }

    void editingAnExtension_data()
    {
        QTest::addColumn<QString>("answer"); // "\x01cancel" is Cancel
        QTest::addColumn<QString>("extension");
        // Blanks are trimmed before the text is cut to three characters: " 4567 " becomes "4567"
        // and then "456". Cutting first would leave only "45".
        QTest::newRow("four digits with blanks") << " 4567 "
                                                 << "456";
        QTest::newRow("three digits") << "21"
                                      << "21";
        // An empty answer is treated like Cancel and keeps the old 305, whereas an answer of
        // blanks only, in the last row, clears the extension. The test for an empty answer
        // therefore has to come before the trimming.
        QTest::newRow("empty answer") << ""
                                      << "305";
        // The literal is split because a hex escape takes in all hex digits that follow, and the
        // "ca" of "cancel" would become part of it.
        QTest::newRow("cancel") << "\x01"
                                   "cancel"
                                << "305";
        QTest::newRow("only blanks") << "   "
                                     << "";
    }
    void editingAnExtension()
    {
        QFETCH(QString, answer);
        QFETCH(QString, extension);
        threeLines();
        Settings::write(kSettings, QStringLiteral("externalcid1"), QStringLiteral("305"));
        frmSetupCallerIDDK280 dialog;
        dialog.show();
        // The mouse events further down need the position of a row on screen, so the window has to
        // be up first.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTreeWidgetItem *row = dialog.lvExtensions->topLevelItem(0);
        // Edit works on the current row.
        dialog.lvExtensions->setCurrentItem(row);

        // By the Edit button.
        if (answer
            == QStringLiteral("\x01"
                              "cancel"))
            Msg::Hook::setNextInputCancelled();
        else
            Msg::Hook::setNextInput(answer);
        dialog.cmdEdit->click();
        QCOMPARE(Msg::Hook::shown().size(), 1);
        QCOMPARE(Msg::Hook::shown().first().kind, QStringLiteral("input"));
        QCOMPARE(Msg::Hook::shown().first().text, QStringLiteral("Enter Extension"));
        QCOMPARE(Msg::Hook::shown().first().title, QStringLiteral("Extension for: Line A"));
        QCOMPARE(row->text(1), extension);

        // By a double click on the row, on the second line.
        QTreeWidgetItem *second = dialog.lvExtensions->topLevelItem(1);
        Msg::Hook::setNextInput(QStringLiteral(" 4567 "));
        // The rectangle is in viewport coordinates, which is why the mouse events go to the
        // viewport and not to the list itself.
        const QPoint centre = dialog.lvExtensions->visualItemRect(second).center();
        // The single click comes first, as in a real double click, and must not open a prompt: the
        // count below rises only from 1 to 2.
        QTest::mouseClick(dialog.lvExtensions->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(dialog.lvExtensions->viewport(), Qt::LeftButton, {}, centre);
        QCOMPARE(Msg::Hook::shown().size(), 2);
        QCOMPARE(Msg::Hook::shown().last().title, QStringLiteral("Extension for: Line B"));
        QCOMPARE(second->text(1), QStringLiteral("456"));
    }

    void switchboardDialogOkStoresEveryLine()
    {
        threeLines();
        Settings::write(kSettings, QStringLiteral("externalcid1"), QStringLiteral("305"));
        Settings::write(kSettings, QStringLiteral("externalcid5"), QStringLiteral("21"));
        frmSetupCallerIDDK280 dialog;
        dialog.show();
        // Index 2 is the entry shown as "3", and the index is what gets stored.
        dialog.cmbPort->setCurrentIndex(2);
        dialog.lvExtensions->setCurrentItem(dialog.lvExtensions->topLevelItem(2));
        // Blanks clear Line C's stored 21, so that OK has an emptied extension to write.
        Msg::Hook::setNextInput(QStringLiteral("   "));
        dialog.cmdEdit->click();
        dialog.OkButton->click();
        QVERIFY(dialog.isHidden());
        // OK writes a key for each line in the list, even if its extension is empty: externalcid2
        // is new and externalcid5 loses its 21. The "no device" row gets no key.
        QCOMPARE(storedSettings(),
            (SettingsRows { { QStringLiteral("externalcid1"), QStringLiteral("305") },
                { QStringLiteral("externalcid2"), QString() }, { QStringLiteral("externalcid5"), QString() },
                { QStringLiteral("externalport"), QStringLiteral("2") } }));
    }

    void switchboardDialogWithoutDevices()
    {
        gPortTable.clear();
        gPortTable.append(noDeviceRow());
        frmSetupCallerIDDK280 dialog;
        dialog.show();
        QCOMPARE(dialog.lvExtensions->topLevelItemCount(), 0);
        // With no row to edit, the button must not ask for anything.
        dialog.cmdEdit->click();
        QVERIFY(Msg::Hook::shown().isEmpty());
        dialog.OkButton->click();
        // Without lines only the port is written, as 0 for the first entry that is selected by
        // default.
        QCOMPARE(storedSettings(), (SettingsRows { { QStringLiteral("externalport"), QStringLiteral("0") } }));
    }

    void switchboardDialogCancelStoresNothing()
    {
        threeLines();
        frmSetupCallerIDDK280 dialog;
        dialog.show();
        // Both the port and an extension are changed before Cancel, so the empty section shows
        // that neither is written before OK.
        dialog.cmbPort->setCurrentIndex(5);
        dialog.lvExtensions->setCurrentItem(dialog.lvExtensions->topLevelItem(0));
        Msg::Hook::setNextInput(QStringLiteral("305"));
        dialog.cmdEdit->click();
        dialog.CancelButton->click();
        QVERIFY(dialog.isHidden());
        QVERIFY(storedSettings().isEmpty());
    }
};

QTEST_MAIN(TestCallerIdSetup)
#include "tst_caller_id_feed_setup.moc"
