/*
 * Checks how line windows build, save, load and refuse telephone scripts, and how they bind to a
 * row of the device table. Each test gets a fresh program folder and a port table holding only the
 * no-device row; it then drives a window through its init, load or save calls and compares the
 * script model, the caption and the file bytes. Devices come from the global port table and the
 * written settings, so both must be filled before the window call that reads them. Dialogs,
 * message boxes and the end of the process are replaced by hooks, which lets failing paths run to
 * their end and be inspected.
 */
#include "../script/script_bytes.h"
#include "support/fixture.h"

#include "board/program_board.h"
#include "core/app_state.h"
#include "core/settings.h"
#include "editor/script_editor.h"
#include "line_window/line_window.h"
#include "script/action_types.h"
#include "shell/startup.h"
#include "telephony/port_table.h"
#include "widgets/message_box.h"
#include "widgets/voice_file_form.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

// Builds one table row. The port index is passed separately from the row position because the two
// differ once the no-device row takes row 1. The provider file is the same for each device, so a
// test can check that it reaches the bound device.
PortRecord device(const QString &name, qint16 portIndex, bool fax, bool voice)
{
    PortRecord row;
    row.AddressName = name;
    row.PortIndex = portIndex;
    row.HasFax = fax ? kTrue : kFalse;
    row.HasVoice = voice ? kTrue : kFalse;
    row.ProviderFile = QStringLiteral("d41mt.tsp");
    return row;
}

// Row 1 and three devices: a voice line, a fax/voice line and one with neither.
void fillDeviceTable()
{
    // Order matters, because fallbacks go by row. Row 2 is "Line A" with port index 1, row 3 is
    // "Line B" with port index 2, and row 4 is "Dead Line" with port index 3. A test that expects
    // "row 2" therefore expects "Line A".
    gPortTable.clear();
    gPortTable.append(noDeviceRow());
    gPortTable.append(device(QStringLiteral("Line A"), 1, false, true));
    gPortTable.append(device(QStringLiteral("Line B"), 2, true, true));
    gPortTable.append(device(QStringLiteral("Dead Line"), 3, false, false));
}

// The new answering script saved with empty notes, from the file layout.
QByteArray answeringScriptFixture()
{
    // Numbers are little-endian and most texts carry a two-byte length first: 1400 is 20, the
    // length of "Answer after 2 rings", and 0f27 is 0x270F, or 9999. The header words 0200 and
    // 0500 are the action and variable counts, and must agree with the records below. With both
    // spares empty, the first action record starts at byte 30.
    QByteArray hex = "0100 0200 0500"
                     "0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000" // reserved, spares
                     // root: type 0, "ID 1", description, Param 1 "2", Param 2 "6", 23 empty slots
                     "0000 0400 49442031 1400 416e7377657220616674657220322072696e6773"
                     "0100 32 0100 36"
                     "0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000"
                     "0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000"
                     "0000 ffff 0000" // no parent, CanInsert -1, CanDelete 0
                     // end node: type 9999, "ID 2", "Hangup the line", 25 empty slots, parent "ID 1"
                     "0f27 0400 49442032 0f00 48616e67757020746865206c696e65"
                     "0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000"
                     "0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000"
                     "0400 49442031 0000 0000"
                     // variables: name, empty value, use count 1
                     "0800 43616c6c65724944 0000 01000000"
                     "0a00 43616c6c65724e616d65 0000 01000000"
                     "0d00 43616c6c6572436f6d70616e79 0000 01000000"
                     "0800 43616c6c65644944 0000 01000000"
                     "0b00 4c6173744d657373616765 0000 01000000"
                     "20202020202020202020"; // empty notes and ten spaces
    // The blanks only group the digits for reading; replace() strips them in place, which is why
    // the array is not const.
    return QByteArray::fromHex(hex.replace(' ', ""));
}

// Gives the keys in row order, which need not be the order in which the tree shows the nodes.
QStringList keysOf(const ScriptModel &model)
{
    QStringList keys;
    for (const ScriptAction &record : model.Actions.rows())
        keys.append(record.Key);
    return keys;
}

} // namespace

// The tests share global state: the port table, the process hook and the chooser driver. QtTest
// calls init() before and cleanup() after each test function and each of its data rows, so no test
// may count on what an earlier one left there.
class TestLineWindow : public QObject {
    Q_OBJECT

private:
    // Owned per test: made in init() and released in cleanup(). Paths taken from it are valid only
    // within that test.
    std::unique_ptr<ProgramFolderFixture> m_folder;
    // Set by the hook that stands in for ending the process. A test reads it to learn whether the
    // program would have stopped.
    bool m_processEnded = false;

    // Returns a window with a tag and a caption but no script, so the caller must run one of the
    // init or load calls before reading action rows. The caption counts in the results: some
    // scripts append the device name to it, others keep it as given here.
    std::unique_ptr<ScriptFrm> newWindow(const QString &caption = QStringLiteral("Script 1"))
    {
        auto window = std::make_unique<ScriptFrm>();
        window->setTag(QStringLiteral("Index 1"));
        window->setCaption(caption);
        return window;
    }

    // Setting the file name first makes SaveScript(false) write straight to that path; with an
    // empty name it would open the chooser. The name is read back from the script after the save,
    // so the caller sees what the window kept.
    QString saveAs(ScriptFrm &window, const QString &name)
    {
        window.script().ScriptFileName = m_folder->path(QStringLiteral("scripts/") + name);
        window.SaveScript(false);
        return window.script().ScriptFileName;
    }

private Q_SLOTS:
    void init()
    {
        m_folder = std::make_unique<ProgramFolderFixture>();
        // The fixtures are written into this folder directly, so it has to exist before a test
        // body runs.
        QDir().mkpath(m_folder->path(QStringLiteral("scripts")));
        gPortTable.clear();
        gPortTable.append(noDeviceRow());
        m_processEnded = false;
        // Without the hook, a test of a missing start file would reach the real end of the
        // process. With it, control returns to the window code and the checks after the call still
        // run.
        setEndProcessHook([this] { m_processEnded = true; });
    }
    void cleanup()
    {
        // The hook captures this test object and the driver may hold a test's lambda, so both are
        // taken out before the next test. The folder goes last.
        setEndProcessHook(nullptr);
        VoiceFileForm::setTestDriver(nullptr);
        gPortTable.clear();
        m_folder.reset();
    }

    void answeringScript()
    {
        auto window = newWindow();
        window->InitScript();
        const ScriptModel &model = window->script();
        QCOMPARE(model.Actions.count(), 2);
        const ScriptAction &root = model.Actions[1];
        QCOMPARE(root.Type, qint16(ActionAnswerPhone));
        QCOMPARE(root.Key, QStringLiteral("ID 1"));
        QCOMPARE(root.Description, QStringLiteral("Answer after 2 rings"));
        QCOMPARE(root.Param[1], QStringLiteral("2"));
        QCOMPARE(root.Param[2], QStringLiteral("6"));
        // Slots count from 1 to 25. Two are in use here, which leaves the 23 empty slots that the
        // saved root record also holds.
        for (int slot = 3; slot <= 25; ++slot)
            QVERIFY(root.Param[slot].isEmpty());
        QCOMPARE(root.ParentKey, QString());
        // The root accepts inserted nodes but cannot be deleted, while the end node below allows
        // neither. In the saved file kTrue appears as ffff, that is -1, not 1.
        QCOMPARE(root.CanInsert, kTrue);
        QCOMPARE(root.CanDelete, kFalse);
        const ScriptAction &end = model.Actions[2];
        QCOMPARE(end.Type, qint16(ActionEnd));
        QCOMPARE(end.Key, QStringLiteral("ID 2"));
        QCOMPARE(end.Description, QStringLiteral("Hangup the line"));
        QVERIFY(end.Param == ParamSlots());
        QCOMPARE(end.ParentKey, QStringLiteral("ID 1"));
        QCOMPARE(end.CanInsert, kFalse);
        QCOMPARE(end.CanDelete, kFalse);

        QCOMPARE(model.Variables.count(), 5);
        const QStringList names { "CallerID", "CallerName", "CallerCompany", "CalledID", "LastMessage" };
        for (int i = 1; i <= 5; ++i) {
            // The model's tables count from 1 and the string list from 0, hence i - 1: row 1 is
            // compared with names.at(0), "CallerID".
            QCOMPARE(model.Variables[i].Name, names.at(i - 1));
            QCOMPARE(model.Variables[i].Value, QString());
            QCOMPARE(model.Variables[i].UseCount, 1);
        }
        QCOMPARE(model.ActionList.keys(), (QStringList { "ID 1", "ID 2" }));
        // The two nodes took the numbers 1 and 2, so the next one inserted becomes "ID 3".
        QCOMPARE(model.NextNodeNumber, 3);
        QCOMPARE(model.ScriptFileName, QString());
        QCOMPARE(window->caption(), QStringLiteral("Script 1 on Use No Tapi Device"));
        // Port index 0 belongs to the no-device row, the only row that init() put in the table.
        QCOMPARE(model.LineDevice.PortIndex, qint16(0));
    }

    void dialerAndFaxScripts_data()
    {
        QTest::addColumn<bool>("fax");
        QTest::newRow("dialer") << false;
        QTest::newRow("fax") << true;
    }
    void dialerAndFaxScripts()
    {
        QFETCH(bool, fax);
        // Written for both rows, though only the fax script reads it: there Param 1 becomes "7",
        // while the dialer script keeps "90".
        Settings::write(QStringLiteral("fax"), QStringLiteral("onlyfaxrings"), QStringLiteral("7"));
        auto window = newWindow();
        if (fax)
            window->InitFaxScript(true);
        else
            window->InitDialerScript();
        const ScriptModel &model = window->script();
        QCOMPARE(keysOf(model), (QStringList { "ID 1", "ID 2", "ID 3" }));
        QCOMPARE(model.Actions[1].Type, qint16(ActionAnswerPhone));
        // The description is a fixed text here. It stays the same whether Param 1 holds "7" or
        // "90", so it cannot be used to read the ring count.
        QCOMPARE(model.Actions[1].Description, QStringLiteral("Answer after 2 rings"));
        QCOMPARE(model.Actions[1].Param[1], fax ? QStringLiteral("7") : QStringLiteral("90"));
        QCOMPARE(model.Actions[1].Param[2], QString());
        QCOMPARE(model.Actions[2].Type, fax ? qint16(ActionReceiveFax) : qint16(ActionDelay));
        QCOMPARE(model.Actions[2].Description, fax ? QStringLiteral("Receive a fax now") : QStringLiteral("Just wait"));
        QCOMPARE(model.Actions[2].Param[1], fax ? QString() : QStringLiteral("90"));
        QCOMPARE(model.Actions[2].ParentKey, QStringLiteral("ID 1"));
        QCOMPARE(model.Actions[2].CanInsert, kTrue);
        QCOMPARE(model.Actions[2].CanDelete, kTrue);
        QCOMPARE(model.Actions[3].Type, qint16(ActionEnd));
        QCOMPARE(model.Actions[3].Description, QStringLiteral("Hangup the line"));
        QCOMPARE(model.Actions[3].ParentKey, QStringLiteral("ID 1"));
        QCOMPARE(model.Actions[3].CanInsert, kFalse);
        QCOMPARE(model.Tree.childrenOf(QStringLiteral("ID 1")), (QStringList { "ID 2", "ID 3" }));
        QCOMPARE(model.Variables.count(), 1);
        // Without named variables the list is not empty but holds one blank row. The answering
        // script, by contrast, starts with five named ones.
        QCOMPARE(model.Variables[1], ScriptVariable());
        QCOMPARE(model.ActionList.keys(), (QStringList { "ID 1", "ID 2", "ID 3" }));
        QCOMPARE(model.NextNodeNumber, 4);
        QCOMPARE(window->IWantAFaxNow, fax);
        // The fax script replaces the window's caption and appends the device. The dialer script
        // leaves the caption given by newWindow() untouched.
        QCOMPARE(
            window->caption(), fax ? QStringLiteral("Fax Script on Use No Tapi Device") : QStringLiteral("Script 1"));
    }

    // The argument of InitFaxScript() changes the window's flag alone. Comparing all action rows
    // guards against the two modes drifting into different scripts.
    void faxReceivingFlagOnlyDiffers()
    {
        auto receiving = newWindow();
        receiving->InitFaxScript(true);
        auto waiting = newWindow();
        waiting->InitFaxScript(false);
        QCOMPARE(receiving->script().Actions.rows(), waiting->script().Actions.rows());
        QVERIFY(receiving->IWantAFaxNow);
        QVERIFY(!waiting->IWantAFaxNow);
    }

    void deviceChoices_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("settingKey");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("bound");
        // An answering script uses a device only when the setting names one that can take fax or
        // voice. Otherwise it stays on the no-device row, even when the table holds usable lines.
        QTest::newRow("answering, no setting") << "answer"
                                               << ""
                                               << "" << 2 << "Use No Tapi Device";
        QTest::newRow("answering, voice line") << "answer"
                                               << "defaultdevice"
                                               << "Line A" << 2 << "Line A";
        QTest::newRow("answering, dead line ignored") << "answer"
                                                      << "defaultdevice"
                                                      << "Dead Line" << 2 << "Use No Tapi Device";
        QTest::newRow("dialer, row 2") << "dialer"
                                       << ""
                                       << "" << 2 << "Line A";
        // Unlike the answering script, the dialer accepts a named device that has neither fax nor
        // voice; the name alone decides.
        QTest::newRow("dialer, any named") << "dialer"
                                           << "zodeduvuvardevice"
                                           << "Dead Line" << 2 << "Dead Line";
        QTest::newRow("fax, row 2") << "fax"
                                    << ""
                                    << "" << 2 << "Line A";
        QTest::newRow("fax, named") << "fax"
                                    << "faxdevice"
                                    << "Line B" << 2 << "Line B";
        // A name that is not in the table counts as no name, so the fax script falls back to row
        // 2. "Line A" is taken there although it has no fax.
        QTest::newRow("fax, unknown name") << "fax"
                                           << "faxdevice"
                                           << "Nowhere" << 2 << "Line A";
        QTest::newRow("fax edition") << "fax"
                                     << "faxdevice"
                                     << "Line B" << 5 << "Line B";
    }
    void deviceChoices()
    {
        QFETCH(QString, script);
        QFETCH(QString, settingKey);
        QFETCH(QString, setting);
        QFETCH(int, edition);
        QFETCH(QString, bound);
        applyEdition(edition);
        fillDeviceTable();
        // An empty key means the row tests the case without a setting, so nothing is written at
        // all. That differs from writing an empty value.
        if (!settingKey.isEmpty())
            Settings::write(QStringLiteral("settings"), settingKey, setting);
        auto window = newWindow();
        if (script == "answer")
            window->InitScript();
        else if (script == "dialer")
            window->InitDialerScript();
        else
            window->InitFaxScript(false);
        const BoundDevice &lineDevice = window->script().LineDevice;
        QCOMPARE(lineDevice.AddressName, bound);
        // Only the two fax rows that name this device get here. The port index is 2 although the
        // device stands in row 3. With edition 5 the bound copy loses its voice flag, even though
        // the table row was filled with voice on.
        if (bound == "Line B") {
            QCOMPARE(lineDevice.PortIndex, qint16(2));
            QCOMPARE(lineDevice.HasFax, kTrue);
            QCOMPARE(lineDevice.HasVoice, edition == 5 ? kFalse : kTrue);
            QCOMPARE(lineDevice.ProviderFile, QStringLiteral("d41mt.tsp"));
        }
    }

    void savedAnsweringScriptMatchesTheLayout()
    {
        auto window = newWindow();
        window->InitScript();
        const QString path = saveAs(*window, QStringLiteral("new.cfe"));
        QCOMPARE(m_folder->readFile(QStringLiteral("scripts/new.cfe")), answeringScriptFixture());
        // The sum guards the fixture itself: header 30, root record 88, end record 85, variables
        // 16 + 18 + 21 + 16 + 19 = 90, and ten closing spaces make 303. The empty notes add no
        // bytes, not even a length.
        QCOMPARE(answeringScriptFixture().size(), 303);
        QCOMPARE(window->caption(), QStringLiteral("new.cfe on Use No Tapi Device"));
        QCOMPARE(path, m_folder->path(QStringLiteral("scripts/new.cfe")));
    }

    void saveLoadSaveIsByteForByte()
    {
        auto first = newWindow();
        first->InitScript();
        first->script().AddChildAction(1, kTrue, QStringLiteral("Do SQL Query"), ActionSqlQuery, kTrue, kTrue);
        // Row 3 is the node just added, since new nodes are appended behind the two existing rows
        // whatever their place in the tree.
        first->script().Actions[3].Param[2] = QStringLiteral("select * from t where n='~CallerID~'");
        // The curly quotes and the euro sign are neither ASCII nor Latin-1, so this text shows
        // that notes pass through the file's code page in both directions without loss.
        first->script().ScriptNotes = QString::fromUtf8("Notes with “quotes” and €");
        first->script().Spare1 = QStringLiteral("kept");
        saveAs(*first, QStringLiteral("a.cfe"));

        // The second window gets no init call, so what it holds after the load must come from the
        // file.
        auto second = newWindow();
        QVERIFY(second->LoadScript(m_folder->path(QStringLiteral("scripts/a.cfe")), QString(), false));
        QCOMPARE(second->script().ScriptNotes, first->script().ScriptNotes);
        QCOMPARE(second->script().Spare1, QStringLiteral("kept"));
        QCOMPARE(second->script().NextNodeNumber, 4);
        // The order follows the nodes' place in the script, not their numbers: the added "ID 3"
        // stands before the hangup node "ID 2".
        QCOMPARE(second->script().ActionList.keys(), (QStringList { "ID 1", "ID 3", "ID 2" }));
        saveAs(*second, QStringLiteral("b.cfe"));
        QCOMPARE(
            m_folder->readFile(QStringLiteral("scripts/b.cfe")), m_folder->readFile(QStringLiteral("scripts/a.cfe")));
    }

    void shorterSaveReplacesLongerFile()
    {
        // The old file is far longer than the 303 bytes to be written. A save that overwrote from
        // the start without dropping the rest would leave the size at 5000.
        m_folder->writeFile(QStringLiteral("scripts/old.cfe"), QByteArray(5000, 'x'));
        auto window = newWindow();
        window->InitScript();
        saveAs(*window, QStringLiteral("old.cfe"));
        QCOMPARE(m_folder->readFile(QStringLiteral("scripts/old.cfe")).size(), 303);
    }

    void deletedNodesAreNotSaved()
    {
        auto window = newWindow();
        window->InitScript();
        const int sql = window->script().AddChildAction(1, kTrue, QString(), ActionSqlQuery, kTrue, kTrue);
        // The node is taken out through the tree alone. The fixture's header counts 2 actions, so
        // the save has to leave the removed node out of both the count and the records.
        window->script().Tree.removeSubtree(window->script().Actions[sql].Key);
        saveAs(*window, QStringLiteral("pruned.cfe"));
        QCOMPARE(m_folder->readFile(QStringLiteral("scripts/pruned.cfe")), answeringScriptFixture());
        QCOMPARE(window->script().ActionList.keys(), (QStringList { "ID 1", "ID 2" }));
        // A second save shows that the first one left the model in a state that can be written
        // again with the same result.
        saveAs(*window, QStringLiteral("pruned.cfe"));
        QCOMPARE(m_folder->readFile(QStringLiteral("scripts/pruned.cfe")), answeringScriptFixture());
    }

    void failedSaveKeepsFileCaptionAndPath()
    {
        auto window = newWindow();
        window->InitScript();
        saveAs(*window, QStringLiteral("keep.cfe"));
        const QByteArray saved = m_folder->readFile(QStringLiteral("scripts/keep.cfe"));

        // A text the code page cannot hold: refused with the node named, old file untouched.
        window->script().Actions[2].Description = QString::fromUtf8("Bye ☎");
        // The hook collects messages, so it is emptied before each failing step; otherwise the
        // count of one would include earlier boxes.
        Msg::Hook::clear();
        window->SaveScript(false);
        QCOMPARE(Msg::Hook::shown().size(), 1);
        QVERIFY(Msg::Hook::shownTexts().first().contains(QStringLiteral("ID 2")));
        QCOMPARE(m_folder->readFile(QStringLiteral("scripts/keep.cfe")), saved);

        // A failed write: the caption and the path stay those of the last save.
        window->script().Actions[2].Description = QStringLiteral("Bye");
        // A target that cannot be written: a folder stands where the file would go.
        QDir().mkpath(m_folder->path(QStringLiteral("scripts/taken.cfe")));
        VoiceFileForm::setTestDriver([](VoiceFileForm &chooser) {
            chooser.typeName(QStringLiteral("taken"));
            chooser.pressOk();
        });
        Msg::Hook::clear();
        // The argument true asks for a new name although the script already has one. The typed
        // "taken" becomes "taken.cfe", the name of the folder made above.
        window->SaveScript(true);
        QCOMPARE(Msg::Hook::shown().size(), 1);
        QVERIFY(Msg::Hook::shownTexts().first().startsWith(QStringLiteral("The script was not saved to ")));
        QCOMPARE(window->script().ScriptFileName, m_folder->path(QStringLiteral("scripts/keep.cfe")));
        QCOMPARE(window->caption(), QStringLiteral("keep.cfe on Use No Tapi Device"));
        QCOMPARE(m_folder->readFile(QStringLiteral("scripts/keep.cfe")), saved);
    }

    void saveAsThroughTheChooser()
    {
        auto window = newWindow();
        window->InitScript();
        VoiceFileForm::setTestDriver([](VoiceFileForm &chooser) {
            // A failing QCOMPARE returns from the function it stands in, here the lambda. It is
            // recorded as a failure, but the test body goes on after SaveScript().
            QCOMPARE(chooser.windowTitle(), QStringLiteral("Save Script As"));
            // The name contains a dot on purpose. ".2" must not be taken for an extension, so the
            // result is "v1.2.cfe" and neither "v1.2" nor "v1.cfe".
            chooser.typeName(QStringLiteral("v1.2"));
            chooser.pressOk();
        });
        // The script has no file name yet, so even SaveScript(false) opens the chooser.
        window->SaveScript(false);
        QCOMPARE(window->script().ScriptFileName, m_folder->path(QStringLiteral("scripts/v1.2.cfe")));
        QCOMPARE(window->caption(), QStringLiteral("v1.2.cfe on Use No Tapi Device"));

        auto reopened = newWindow();
        VoiceFileForm::setTestDriver([](VoiceFileForm &chooser) {
            chooser.clickFile(QStringLiteral("v1.2.cfe"));
            chooser.pressOk();
        });
        QVERIFY(reopened->LoadScript(QString(), QString(), false));
        QCOMPARE(reopened->script().Actions.rows(), window->script().Actions.rows());
    }

    void cancelledChooserChangesNothing()
    {
        auto window = newWindow();
        window->InitScript();
        VoiceFileForm::setTestDriver([](VoiceFileForm &chooser) { chooser.pressCancel(); });
        window->SaveScript(true);
        QCOMPARE(window->script().ScriptFileName, QString());
        QCOMPARE(window->caption(), QStringLiteral("Script 1 on Use No Tapi Device"));
        // This has to be checked before the load below, which creates the samples folder in here
        // and would make the directory non-empty.
        QVERIFY(QDir(m_folder->path(QStringLiteral("scripts"))).isEmpty());
        auto other = newWindow();
        // The cancelling driver is still installed and serves this call too. With true as its last
        // argument the load works in scripts/samples, and that folder is created even when the
        // user cancels.
        QVERIFY(!other->LoadScript(QString(), QString(), true));
        QVERIFY(QDir(m_folder->path(QStringLiteral("scripts/samples"))).exists());
    }

    void loadBindsTheDevice_data()
    {
        QTest::addColumn<bool>("devices");
        QTest::addColumn<QString>("deviceIndex");
        QTest::addColumn<QString>("defaultDevice");
        QTest::addColumn<QString>("caption");
        // With no name and nothing but row 1 in the table, no device name is filled in and the
        // caption ends after "on ". Once the table holds devices, an empty name leads to the
        // default device or to row 1.
        QTest::newRow("no devices, no name") << false << ""
                                             << ""
                                             << "s.cfe on ";
        QTest::newRow("no devices, row 1 named") << false << "Use No Tapi Device"
                                                 << ""
                                                 << "s.cfe on Use No Tapi Device";
        QTest::newRow("named device") << true << "Line B"
                                      << ""
                                      << "s.cfe on Line B";
        QTest::newRow("unknown name, row 1") << true << "Nowhere"
                                             << ""
                                             << "s.cfe on Use No Tapi Device";
        // "line b" does not match "Line B", so the search goes on to the default device and ends
        // at "Line A". With a match regardless of case, the caption would show "Line B".
        QTest::newRow("name compared with case") << true << "line b"
                                                 << "Line A"
                                                 << "s.cfe on Line A";
        // The default device must offer fax or voice, as for a new answering script. "Dead Line"
        // has neither, so row 1 is used.
        QTest::newRow("default without fax or voice") << true << ""
                                                      << "Dead Line"
                                                      << "s.cfe on Use No Tapi Device";
    }
    void loadBindsTheDevice()
    {
        QFETCH(bool, devices);
        QFETCH(QString, deviceIndex);
        QFETCH(QString, defaultDevice);
        QFETCH(QString, caption);
        if (devices)
            fillDeviceTable();
        if (!defaultDevice.isEmpty())
            Settings::write(QStringLiteral("settings"), QStringLiteral("defaultdevice"), defaultDevice);
        m_folder->writeFile(QStringLiteral("scripts/s.cfe"), answeringScriptFixture());
        auto window = newWindow();
        QVERIFY(window->LoadScript(m_folder->path(QStringLiteral("scripts/s.cfe")), deviceIndex, false));
        QCOMPARE(window->caption(), caption);
    }

    void loadTakesNextNumberAndVariables()
    {
        ScriptBytes file;
        // The highest number stands in the middle and the last key is lower, so neither the row
        // count nor the last record gives the right next number: the largest, 37, plus one is 38.
        file.header(3, 0).action(0, "ID 1", "").action(8, "ID 37", "ID 1").action(9999, "ID 4", "ID 1", "", {}, 0, 0);
        m_folder->writeFile(QStringLiteral("scripts/n.cfe"), file.bytes);
        auto window = newWindow();
        QVERIFY(window->LoadScript(m_folder->path(QStringLiteral("scripts/n.cfe")), QString(), false));
        QCOMPARE(window->script().NextNodeNumber, 38);
        QCOMPARE(window->script().Variables.count(), 1);
        QCOMPARE(window->script().Variables[1], ScriptVariable());
        QCOMPARE(window->script().ScriptNotes, QString());
        // The return value is the new row, 4 after three loaded ones, while the key takes the next
        // number, 38. Rows and key numbers must not be used for one another.
        QCOMPARE(window->script().AddChildAction(1, kTrue, QString(), ActionSqlQuery, kTrue, kTrue), 4);
        QCOMPARE(window->script().Actions[4].Key, QStringLiteral("ID 38"));
    }

    void missingFileIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("absent") << "absent.cfe";
        QTest::newRow("no three-letter extension") << "script.cf";
    }
    void missingFileIsRefused()
    {
        QFETCH(QString, name);
        // This file does exist, so the second row is refused for its two-letter extension, with
        // the same message as a file that is absent.
        m_folder->writeFile(QStringLiteral("scripts/script.cf"), answeringScriptFixture());
        auto window = newWindow();
        QVERIFY(!window->LoadScript(m_folder->path(QStringLiteral("scripts/") + name), QString(), false));
        QCOMPARE(Msg::Hook::shownTexts(), QStringList { QStringLiteral("File does not exist") });
        QCOMPARE(window->script().ScriptFileName, QString());
    }

    void damagedFilesAreRefusedCleanly_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        const QByteArray good = answeringScriptFixture();
        // The cuts follow the fixture's layout: 20 bytes end before the first record at byte 30,
        // 100 fall inside the root record (30 to 117), and 250 fall inside the third variable (237
        // to 257).
        QTest::newRow("empty file") << QByteArray() << "ends inside its header";
        QTest::newRow("header cut") << good.left(20) << "ends inside its header";
        QTest::newRow("inside a record") << good.left(100) << "action record 1 of 2";
        QTest::newRow("inside variables") << good.left(250) << "variable record";
        ScriptBytes tooManyActions;
        // The header promises 500 actions but only one follows, so reading has to stop at record
        // 2. The counts in a header cannot be relied on until the records have been read.
        tooManyActions.header(500, 0).action(0, "ID 1", "");
        QTest::newRow("action count beyond the file") << tooManyActions.bytes << "action record 2 of 500";
        ScriptBytes tooManyVariables;
        tooManyVariables.header(1, 30000).action(0, "ID 1", "").variable("A", "", 0);
        QTest::newRow("variable count beyond the file") << tooManyVariables.bytes << "variable record 2 of 30000";
        ScriptBytes longText;
        longText.header(1, 0).i16(0).i16(0xFFFF).notes("ID 1");
        QTest::newRow("text length beyond the file") << longText.bytes << "action record 1 of 1";
        ScriptBytes noActions;
        noActions.header(0, 0);
        QTest::newRow("no action record") << noActions.bytes << "no action record";
        ScriptBytes negative;
        negative.header(-2, 0).action(0, "ID 1", "");
        QTest::newRow("negative action count") << negative.bytes << "no action record";
        ScriptBytes orphan;
        orphan.header(2, 0).action(0, "ID 1", "").action(2, "ID 2", "ID 9");
        QTest::newRow("parent key missing") << orphan.bytes << "parent ID 9 of node ID 2";
        ScriptBytes laterParent;
        // "ID 2" names "ID 3", which does exist but comes later in the file. A parent has to stand
        // before its children, so this is refused just like a parent that is absent.
        laterParent.header(3, 0).action(0, "ID 1", "").action(9999, "ID 2", "ID 3").action(2, "ID 3", "ID 1");
        QTest::newRow("parent with a higher index") << laterParent.bytes << "parent ID 3 of node ID 2";
        ScriptBytes twice;
        twice.header(3, 0).action(0, "ID 1", "").action(2, "ID 2", "ID 1").action(9999, "ID 2", "ID 1");
        QTest::newRow("key twice") << twice.bytes << "more than one";
        ScriptBytes keyless;
        keyless.header(2, 0).action(0, "ID 1", "").action(2, "", "ID 1");
        QTest::newRow("record without key") << keyless.bytes << "no key";
        ScriptBytes huge;
        // 99999999999 is above 2147483647, the largest 32-bit int, so the number cannot be kept as
        // an int and no next number could be derived from it.
        huge.header(1, 0).action(0, "ID 99999999999", "");
        QTest::newRow("node number out of range") << huge.bytes << "out of range";
    }
    void damagedFilesAreRefusedCleanly()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        auto window = newWindow(QStringLiteral("Script 4"));
        // The window starts with a working script, so the checks can show that a refused load
        // leaves rows, keys, variables, tree, file name and caption as they were. The load must
        // not clear the old script before the new file has proved readable.
        window->InitScript();
        const QList<ScriptAction> before = window->script().Actions.rows();
        const int treeItems = window->ScriptWindow->topLevelItem(0)->childCount();

        m_folder->writeFile(QStringLiteral("scripts/bad.cfe"), bytes);
        Msg::Hook::clear();
        QVERIFY(!window->LoadScript(m_folder->path(QStringLiteral("scripts/bad.cfe")), QString(), false));
        QCOMPARE(Msg::Hook::shown().size(), 1);
        const QString shown = Msg::Hook::shownTexts().first();
        QVERIFY2(shown.contains(reason), qPrintable(shown));
        QVERIFY(shown.contains(QStringLiteral("bad.cfe")));
        QCOMPARE(window->script().Actions.rows(), before);
        QCOMPARE(window->script().ActionList.keys(), (QStringList { "ID 1", "ID 2" }));
        QCOMPARE(window->script().NextNodeNumber, 3);
        QCOMPARE(window->script().Variables.count(), 5);
        QCOMPARE(window->ScriptWindow->topLevelItemCount(), 1);
        QCOMPARE(window->ScriptWindow->topLevelItem(0)->childCount(), treeItems);
        QCOMPARE(window->script().ScriptFileName, QString());
        QCOMPARE(window->caption(), QStringLiteral("Script 4 on Use No Tapi Device"));
    }

    void answerPhoneScriptFromQuillon()
    {
        // QFile::copy() does not overwrite an existing file, so this relies on the new folder of
        // each test. The answering-machine script is read from this file and not built in code.
        QVERIFY(QFile::copy(QStringLiteral(PARLOMAX_QUILLON_FILE), m_folder->path(QStringLiteral("quillon.bin"))));
        fillDeviceTable();
        Settings::write(QStringLiteral("answerphone"), QStringLiteral("rings"), QStringLiteral("3"));
        Settings::write(QStringLiteral("settings"), QStringLiteral("answerphonedevice"), QStringLiteral("Dead Line"));
        auto window = newWindow(QStringLiteral("Script 1"));
        // The spy has to be connected before the init call, since it records only signals emitted
        // after its creation.
        QSignalSpy dialerLineBound(&board(), &ProgramBoard::dialerLineBound);
        window->InitAnswerPhoneScript();
        QVERIFY(!m_processEnded);
        const ScriptModel &model = window->script();
        QCOMPARE(model.Actions[1].Type, qint16(ActionAnswerPhone));
        QCOMPARE(model.Actions[1].Param[1], QStringLiteral("3"));
        QCOMPARE(model.Tree.childrenOf(QStringLiteral("ID 1")), (QStringList { "ID 3", "ID 2" }));
        const ScriptAction &leave = model.Actions[2];
        QCOMPARE(leave.Type, qint16(ActionLeaveMessage));
        QCOMPARE(leave.Param[1], QStringLiteral("yes"));
        QCOMPARE(leave.Param[3], QStringLiteral("fixed"));
        QCOMPARE(leave.Param[4], QStringLiteral("100"));
        QCOMPARE(model.Actions[3].Type, qint16(BranchLeaveMailboxInvalid));
        QCOMPARE(model.Actions[4].Type, qint16(ActionEnd));
        QCOMPARE(model.Actions[5].Type, qint16(ActionEnd));
        QCOMPARE(model.NextNodeNumber, 6);
        QCOMPARE(model.ScriptFileName, QString());
        QCOMPARE(model.LineDevice.AddressName, QStringLiteral("Dead Line"));
        // The dialer's port is the device's port index, 3, and not its row, 4. "Dead Line" is
        // accepted although it has neither fax nor voice, as with a device named for the dialer.
        QCOMPARE(gDialerPort, qint16(3));
        // The dialer's speakerphone and levels follow the line its calls now go out on.
        QCOMPARE(dialerLineBound.count(), 1);
        QCOMPARE(window->caption(), QStringLiteral("Script 1"));
    }

    void answerPhoneWithoutDevices()
    {
        QVERIFY(QFile::copy(QStringLiteral(PARLOMAX_QUILLON_FILE), m_folder->path(QStringLiteral("quillon.bin"))));
        // Starting from a value other than 0 makes the last check meaningful: binding the
        // no-device row has to set the port back to 0.
        gDialerPort = 4;
        auto window = newWindow();
        window->InitAnswerPhoneScript();
        QCOMPARE(window->script().Actions[1].Param[1], QStringLiteral("4"));
        QCOMPARE(window->script().LineDevice.AddressName, QStringLiteral("Use No Tapi Device"));
        QCOMPARE(gDialerPort, qint16(0));
    }

    void missingOrDamagedQuillonEndsTheProgram_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << QByteArray() << "Missing file\r\nProgram will now end\r\nPlease reinstall";
        // The cut at 120 leaves the root record whole, as it ends at byte 118, and only two bytes
        // of the second. The message therefore names record 2 of 2.
        QTest::newRow("damaged") << answeringScriptFixture().left(120) << "action record 2 of 2";
    }
    void missingOrDamagedQuillonEndsTheProgram()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        // Empty bytes mean that no file is written, so the first row tests a missing file and not
        // one of zero length.
        if (!bytes.isEmpty())
            m_folder->writeFile(QStringLiteral("quillon.bin"), bytes);
        auto window = newWindow();
        window->InitAnswerPhoneScript();
        QVERIFY(m_processEnded);
        QCOMPARE(Msg::Hook::shown().size(), 1);
        QVERIFY2(Msg::Hook::shownTexts().first().contains(message), qPrintable(Msg::Hook::shownTexts().first()));
        // After the failure the window holds neither rows nor tree items, so a script that was
        // read in part does not show up in it.
        QCOMPARE(window->script().Actions.count(), 0);
        QCOMPARE(window->ScriptWindow->topLevelItemCount(), 0);
    }

    void windowsAreFoundByTag()
    {
        auto first = newWindow();
        first->setTag(QStringLiteral("Index 1"));
        auto second = std::make_unique<ScriptFrm>();
        second->setTag(QStringLiteral("Index 2"));
        QCOMPARE(ScriptFrm::findByTag(QStringLiteral("Index 2")), second.get());
        // Destroying a window must also take it out of the list of open windows, or the search
        // would return a dangling pointer. Looking up the same tag again checks this.
        second.reset();
        QCOMPARE(ScriptFrm::findByTag(QStringLiteral("Index 2")), nullptr);
        QCOMPARE(ScriptFrm::openWindows(), QList<ScriptFrm *> { first.get() });
    }
};

// Supplies main() and the application object that the widgets need. The moc file is included below
// because the class with Q_OBJECT is defined in a .cpp file, not a header.
QTEST_MAIN(TestLineWindow)
#include "tst_line_window.moc"
