/*
 * Runs ValidateScript on small scripts built in memory and compares the messages shown, the
 * returned verdict and the device left bound in the script. Before a test function or data row
 * runs, a fresh program folder, new databases and a refilled global device table are set up, so
 * cases may alter them freely. Message boxes go through Msg::Hook, which records them and hands
 * out answers queued beforehand, while WindowSide callbacks play the part of the window. The later
 * cases leave the rules and test the caption text and the device chooser, first alone and then
 * together with the check.
 */
#include "support/fixture.h"

#include "core/app_state.h"
#include "core/database.h"
#include "core/port_record.h"
#include "core/schema.h"
#include "line/script_validation.h"
#include "line_window/script_check_window.h"
#include "script/action_types.h"
#include "script/device_choice.h"
#include "script/script_model.h"
#include "telephony/avi_wave.h"
#include "telephony_setup/device_list.h"
#include "telephony_setup/modem_select_form.h"
#include "widgets/message_box.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include <memory>

using namespace ScriptValidation;

// Qt Test keeps data columns in QVariant, so both types must be registered before addColumn and
// QFETCH can use them. The macros have to stay outside any namespace.
Q_DECLARE_METATYPE(ScriptAction)
Q_DECLARE_METATYPE(Msg::Answer)

namespace {

// Tail of the messages that blame the device. Rules about parameters, such as an empty number, are
// expected without it.
const QString kPleaseSelect = QStringLiteral("\r\nPlease select another modem");

// The values are the PortIndex numbers stored in the device table, and the underlying type matches
// that field. They also follow the order in which fillDeviceTable appends the rows, which lets
// tests pick a chooser row by position.
enum Port : qint16 { NoDevice = 0, Board = 1, FaxModem = 2, VoiceModem = 3, Isdn = 4 };

// Fills only what tells the devices apart. The touch-tone timings keep their defaults, and a
// caller that needs them sets them afterwards.
PortRecord device(const QString &name, const QString &provider, qint16 portIndex, bool fax, bool voice)
{
    PortRecord row;
    row.AddressName = name;
    row.ProviderFile = provider;
    row.PortIndex = portIndex;
    row.HasFax = fax ? kTrue : kFalse;
    row.HasVoice = voice ? kTrue : kFalse;
    return row;
}

// The row order is part of the contract: the chooser tests take row 0 as the no-device row and row
// 1 as Board A. A new device belongs at the end, and it also changes the count of 5 rows expected
// in the last test.
void fillDeviceTable()
{
    // The table is global and tests rename rows or clear flags in it, so leftovers have to go
    // before it is refilled.
    gPortTable.clear();
    gPortTable.append(noDeviceRow());
    PortRecord board = device(QStringLiteral("Board A"), QStringLiteral("d41mt.tsp"), Board, false, true);
    // Three different values, so a chooser that mixed up the timing fields while copying them
    // would be noticed.
    board.DtmfDigitLength = 100;
    board.PauseTime = 2000;
    board.InterDigitDelay = 50;
    gPortTable.append(board);
    gPortTable.append(device(QStringLiteral("Fax Modem"), QStringLiteral("unimdm.tsp"), FaxModem, true, false));
    gPortTable.append(device(QStringLiteral("Voice Modem"), QStringLiteral("unimdm.tsp"), VoiceModem, true, true));
    gPortTable.append(device(QStringLiteral("ISDN"), QStringLiteral("avmtapi.tsp"), Isdn, false, true));
}

// A root that answers after one ring, the given actions under it in order, and the end node.
ScriptModel scriptWith(const QList<ScriptAction> &children, qint16 port)
{
    // Keys are given out in order: the root gets 1, the children 2 onwards and the end node the
    // next number. With two children the keys run from 1 to 4.
    ScriptModel script;
    ScriptAction root;
    root.Type = ActionAnswerPhone;
    root.Key = NodeKey(1);
    // One ring satisfies the answer rule, so the root adds no message of its own to the expected
    // ones.
    root.Param[1] = QStringLiteral("1");
    script.Actions.append(root);
    int number = 2;
    // Taken by value, because the key and the parent are written into the copy and the caller's
    // list stays as it was.
    for (ScriptAction child : children) {
        child.Key = NodeKey(number++);
        child.ParentKey = root.Key;
        script.Actions.append(child);
    }
    ScriptAction end;
    end.Type = ActionEnd;
    end.Key = NodeKey(number);
    end.ParentKey = root.Key;
    script.Actions.append(end);
    // The tree is derived from the flat list, so it is rebuilt once the last record is in. A
    // caller that appends more records has to rebuild it again.
    script.rebuildTree();
    // Without a port the device copy keeps its default state, which is how the tests get a script
    // that has no device chosen.
    if (port != NoDevice)
        DeviceChoice::bindPortIndex(script.LineDevice, port);
    return script;
}

// "slot=value" texts into an action of the type.
ScriptAction action(qint16 type, const QStringList &params = {})
{
    // Splits at the first equals sign and keeps the rest untouched: "1=file" puts "file" into slot
    // 1, and "1=  " stores two blanks, which the blank number rows depend on. The part before the
    // sign must be a number, since toInt returns 0 for other text.
    ScriptAction record;
    record.Type = type;
    for (const QString &param : params) {
        const int equals = int(param.indexOf(u'='));
        record.Param[param.left(equals).toInt()] = param.mid(equals + 1);
    }
    return record;
}

QByteArray monoWave8k()
{
    // 0x80 is the silent middle level of unsigned 8-bit samples. At one byte per sample and 8000
    // samples a second, 800 bytes make a tenth of a second, and the same 800 goes into the header
    // as the data size.
    const QByteArray samples(800, char(0x80));
    return waveHeader(pcmFormat(1, 8000, 8), quint32(samples.size())) + samples;
}

} // namespace

// Qt Test finds the cases through the private slots. A slot ending in _data supplies the rows for
// the slot of the same name, and init and cleanup run around each row and not just once per
// function.
class TestScriptValidation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The order matters: the files are written through the folder fixture, and the mailbox rows
    // can only be inserted once the databases have been created. A failed QVERIFY here keeps the
    // test function from running on a half-built folder.
    void init()
    {
        m_folder = std::make_unique<ProgramFolderFixture>(2);
        QVERIFY(createMissingDatabases());
        // Prompts come in three kinds: good.wav is valid, bad.wav exists but holds plain text, and
        // gone.wav is never written. The rows use them to separate rules that want a valid wave
        // file from rules that only want the file to exist.
        m_folder->writeFile(QStringLiteral("uservox/good.wav"), monoWave8k());
        m_folder->writeFile(QStringLiteral("uservox/bad.wav"), QByteArray("not a wave file at all"));
        {
            // The inner block ends the life of the database handle before the connection is closed
            // below. Qt does not want a connection taken away while a QSqlDatabase object still
            // refers to it.
            QSqlDatabase db = Db::open(QStringLiteral("mailboxes"), Db::voicePath());
            // 200 takes no messages at all; 300 lets its owner retrieve them.
            QVERIFY(Db::exec(db,
                QStringLiteral("INSERT INTO UserInfo (mailboxnr, retrievemessage_enabled, leavemessage_enabled) "
                               "VALUES ('200', 0, 0), ('300', 1, 0)")));
        }
        Db::close(QStringLiteral("mailboxes"));
        fillDeviceTable();
    }
    void cleanup()
    {
        m_folder.reset();
        // Fails the row if the code under test set an override cursor on the application and did
        // not restore it.
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void eachRuleWithItsMessage_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<qint16>("port");
        QTest::addColumn<ScriptAction>("checked");
        QTest::addColumn<QString>("message"); // empty: the script passes

        // The edition comes last with a default of 2, so only the rows that need edition 3 have to
        // name it.
        auto row = [](const char *name, qint16 port, const ScriptAction &checked, const QString &message,
                       int edition = 2) { QTest::newRow(name) << edition << port << checked << message; };
        // The action carries no parameters at all, yet only the device message is expected. This
        // pins the order inside a rule: the fax refusal comes before complaints about an empty
        // greeting, mailbox or variable.
        auto onFax = [&row](const char *name, qint16 type, const char *text) {
            row(name, FaxModem, action(type), QString::fromLatin1(text) + kPleaseSelect);
        };
        const QString ring = QStringLiteral("You need to have at least 1 ring before answer");
        const QString dial = QStringLiteral("You need to enter a number to dial");
        auto file = [](const char *name) {
            return QStringLiteral("The file : ") + QString::fromLatin1(name)
                + QStringLiteral(" Does not exist or is not a valid wave file");
        };
        auto mailbox = [](const char *name) {
            return QStringLiteral("Mailbox : ") + QString::fromLatin1(name) + QStringLiteral(" Does not exist");
        };

        row("answer after 0 rings", Board, action(ActionAnswerPhone, { "1=0" }), ring);
        row("answer after 1 ring", Board, action(ActionAnswerPhone, { "1=1" }), QString());
        // Text that does not start with a number counts as too few rings, even though a 3 follows
        // the x.
        row("answer after x rings", Board, action(ActionAnswerPhone, { "1=x3" }), ring);

        onFax("greeting on fax", ActionPlayGreeting, "You can not play a greeting with a fax modem");
        row("greeting default empty", Board, action(ActionPlayGreeting, { "1=variable" }),
            QStringLiteral("The Default Greeting must exist"));
        row("greeting default missing", Board, action(ActionPlayGreeting, { "1=variable", "9=gone.wav" }),
            QStringLiteral("The Default Greeting must exist"));
        // The default greeting in slot 9 only has to exist, so bad.wav passes here. The chosen
        // file in slot 2 must be a valid wave file, and the same bad.wav is refused there.
        row("greeting default exists", Board, action(ActionPlayGreeting, { "1=variable", "9=bad.wav" }), QString());
        row("greeting no file", Board, action(ActionPlayGreeting, { "1=file" }),
            QStringLiteral("You have selected no file to be played"));
        row("greeting bad file", Board, action(ActionPlayGreeting, { "1=file", "2=bad.wav" }), file("bad.wav"));
        row("greeting good file", Board, action(ActionPlayGreeting, { "1=file", "2=good.wav" }), QString());
        // Mailbox 200 is in the table but has both flags off, and for a greeting that gives the
        // same message as the absent 999. Mailbox 300 has one flag on and passes.
        row("greeting mailbox closed", Board, action(ActionPlayGreeting, { "1=mailbox", "2=200" }), mailbox("200"));
        row("greeting mailbox missing", Board, action(ActionPlayGreeting, { "1=mailbox", "2=999" }), mailbox("999"));
        row("greeting mailbox open", Board, action(ActionPlayGreeting, { "1=mailbox", "2=300" }), QString());
        row("greeting spoken", Board, action(ActionPlayGreeting, { "1=text to speech" }), QString());

        onFax("1 digit on fax", ActionGet1Digit, "You can not do a get 1 digit action with a fax modem");
        row("1 digit no greeting", Board, action(ActionGet1Digit),
            QStringLiteral("You must select a greeting for 'Greeting Name'"));
        row("1 digit bad greeting", Board, action(ActionGet1Digit, { "1=bad.wav" }), file("bad.wav"));
        row("1 digit missing retry prompt", Board, action(ActionGet1Digit, { "1=good.wav", "2=gone.wav" }),
            file("gone.wav"));
        // The retry prompt in slot 2 may be left empty, but a name that is given must lead to a
        // valid file, as the row before shows.
        row("1 digit no retry prompt", Board, action(ActionGet1Digit, { "1=good.wav" }), QString());

        row("supervised transfer on modems", VoiceModem, action(ActionSupervisedTransfer, { "1=123" }),
            QStringLiteral("Supervised transfer is currently only supported with Dialogic Boards"), 3);
        // A number made only of blanks counts as empty, so the rule cannot simply test for an
        // empty string.
        row("supervised transfer blank", Board, action(ActionSupervisedTransfer, { "1=  " }), dial);
        row("supervised transfer", Board, action(ActionSupervisedTransfer, { "1=123" }), QString());
        row("dial blank", FaxModem, action(ActionDialNumber, { "1= " }), dial);
        row("dial on fax", FaxModem, action(ActionDialNumber, { "1=123" }), QString());

        onFax("delay on fax", ActionDelay, "You can not do a Delay with a fax modem");

        onFax("leave message on fax", ActionLeaveMessage, "You can not do a leave message action with a fax modem");
        row("leave message no mailbox", Board, action(ActionLeaveMessage, { "3=fixed" }),
            QStringLiteral("You haven't selected a mailbox to leave a message into."));
        row("leave message missing mailbox", Board, action(ActionLeaveMessage, { "3=fixed", "4=999" }), mailbox("999"));
        row("leave message no variable", Board, action(ActionLeaveMessage, { "3=variable" }),
            QStringLiteral("You haven't selected a variable."));
        // The mailbox is a valid one, so the silence value is the only thing left to complain
        // about.
        row("leave message negative silence", Board, action(ActionLeaveMessage, { "3=fixed", "4=200", "6=-1" }),
            QStringLiteral("The value of the silence detection cannot be smaller than 0"));
        // Leaving a message asks only whether the mailbox exists. Mailbox 200 passes here although
        // the greeting rule turns it away.
        row("leave message closed mailbox", Board, action(ActionLeaveMessage, { "3=fixed", "4=200", "6=5" }),
            QString());

        onFax("process on fax", ActionProcessMailbox, "You can not do a process mailbox action with a fax modem");
        row("process no mailbox", Board, action(ActionProcessMailbox, { "1=fixed" }),
            QStringLiteral("You haven't selected a mailbox to process."));
        row("process missing mailbox", Board, action(ActionProcessMailbox, { "1=fixed", "2=999" }), mailbox("999"));
        row("process no variable", Board, action(ActionProcessMailbox, { "1=variable" }),
            QStringLiteral("You haven't selected a variable."));

        onFax("digits on fax", ActionGetDigits, "You can not do a Get Digits with a fax modem");
        onFax("ask mailbox on fax", ActionAskCheckMailbox,
            "You can not do a ask & check mailbox number action with a fax modem");
        row("ask mailbox bad prompt", Board, action(ActionAskCheckMailbox, { "1=bad.wav" }), file("bad.wav"));
        onFax("password on fax", ActionAskCheckPassword, "You can not do a check password action with a fax modem");
        row("password bad prompt", Board, action(ActionAskCheckPassword, { "1=bad.wav" }), file("bad.wav"));
        row("password missing mailbox", Board, action(ActionAskCheckPassword, { "2=fixed", "3=999" }), mailbox("999"));
        // Slot 2 decides how slot 3 is read. With "variable" the number 999 is not looked up,
        // while the same number with "fixed" is refused in the row before.
        row("password variable mailbox", Board, action(ActionAskCheckPassword, { "2=variable", "3=999" }), QString());

        onFax("date time on fax", ActionDateTimeSelect, "You can not do a Date Time Select action with a fax modem");
        onFax("time stamp on fax", ActionTimeStamp, "You can not do a TimeStamp action with a fax modem");
        onFax(
            "record greeting on fax", ActionRecordGreeting, "You can not do a record greeting action with a fax modem");
        onFax("set variable on fax", ActionSetVariableValue,
            "You can not do a set variable value action with a fax modem");
        onFax("change variable on fax", ActionChangeVariableValue,
            "You can not do a change variable value action with a fax modem");

        onFax(
            "variable select on fax", ActionVariableSelect, "You can not do a variable select action with a fax modem");
        row("variable select 1 to 10", Board, action(ActionVariableSelect, { "1=1", "2=10" }), QString());
        // Two different values must both be numbers, as 1 and 10 are. Equal values pass whatever
        // they hold, so "a" with "a" is accepted and "a" with "b" is not.
        row("variable select words", Board, action(ActionVariableSelect, { "1=a", "2=b" }),
            QStringLiteral("If both values are not equal they must be numerical"));
        row("variable select same word", Board, action(ActionVariableSelect, { "1=a", "2=a" }), QString());

        onFax("label on fax", ActionLabel, "You can not do a label action with a fax modem");
        onFax("jump on fax", ActionGoToLabel, "You can not do a jump to label action with a fax modem");

        onFax("play digits on fax", ActionPlayDigits, "You can not do a play digits action with a fax modem");
        row("play digits bad prompt", Board, action(ActionPlayDigits, { "1=bad.wav", "2=x" }), file("bad.wav"));
        row("play digits no variable", Board, action(ActionPlayDigits, { "2= " }),
            QStringLiteral("You need to select a variable"));
        // Slots 3 and 4 differ between this row and the next only in the pause, 0 against 1, which
        // marks the lower limit.
        row("play digits no pause", Board, action(ActionPlayDigits, { "2=x", "3=2", "4=0" }),
            QStringLiteral("Seconds of pause must be greater than 0"));
        row("play digits", Board, action(ActionPlayDigits, { "2=x", "3=2", "4=1" }), QString());

        row("receive fax on voice only", Board, action(ActionReceiveFax),
            QStringLiteral("You can not do a receive a fax action with a voice only modem") + kPleaseSelect);
        row("receive fax on fax", FaxModem, action(ActionReceiveFax), QString());
        onFax("sql on fax", ActionSqlQuery, "You can not do a SQL action with a fax modem");

        // These two rows have no number to dial, so they also show that the device is judged
        // before the parameters.
        row("transfer on a board", Board, action(ActionModemTransfer),
            QStringLiteral("You cannot do a Transfer action with a Dialogic board, please use the Supervised "
                           "transfer option"));
        row("transfer on isdn", Isdn, action(ActionModemTransfer),
            QStringLiteral("You cannot do a Transfer action with a ISDN adapter"));
        onFax("transfer on fax", ActionModemTransfer, "You can not do a Transfer action with a fax modem");
        // Slot 4 holds a valid play count here and in the next two rows, so that the count rule
        // cannot add to the result or hide it.
        row("transfer blank", VoiceModem, action(ActionModemTransfer, { "1= ", "4=1" }), dial, 3);
        row("transfer bad message", VoiceModem, action(ActionModemTransfer, { "1=12", "3=bad.wav", "4=1" }),
            file("bad.wav"), 3);
        // An absent message file is accepted here, unlike the prompts of the other actions. Only a
        // file that is present but not a wave file gives a message.
        row("transfer missing message", VoiceModem, action(ActionModemTransfer, { "1=12", "3=gone.wav", "4=1" }),
            QString(), 3);
        // 21 is the first count above the limit and 20 the last one allowed, so the two rows fix
        // the upper edge from both sides.
        row("transfer 21 plays", VoiceModem, action(ActionModemTransfer, { "1=12", "4=21" }),
            QStringLiteral("Number of times that the message is played must be between 1 and 20"), 3);
        row("transfer 20 plays", VoiceModem, action(ActionModemTransfer, { "1=12", "4=20" }), QString(), 3);
    }
    void eachRuleWithItsMessage()
    {
        QFETCH(int, edition);
        QFETCH(qint16, port);
        QFETCH(ScriptAction, checked);
        QFETCH(QString, message);
        applyEdition(edition);
        ScriptModel script = scriptWith({ checked }, port);

        // The WindowSide has no callbacks set, so the check must run without a window that follows
        // it.
        const Result result = ValidateScript(script, WindowSide());

        // An error means that the check itself broke off, while a rule that fails gives a message
        // and leaves the error empty. Comparing it first keeps a database failure from looking
        // like a refusal.
        QCOMPARE(result.error, QString());
        QCOMPARE(Msg::Hook::shownTexts(), message.isEmpty() ? QStringList() : QStringList { message });
        QCOMPARE(result.valid, message.isEmpty());
        for (const Msg::Shown &shown : Msg::Hook::shown()) {
            QCOMPARE(shown.title, QStringLiteral("Parlomax")); // the program's own title
            QCOMPARE(shown.buttons, Msg::OkOnly);
            QCOMPARE(shown.icon, Msg::NoIcon);
        }
        // A failing rule must leave the script's device as it was, even when the message asks for
        // another modem.
        QCOMPARE(script.LineDevice.PortIndex, port);
    }

    void jumpFindsItsLabelByExactName_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("found");
        QTest::newRow("same name") << "Main" << true;
        QTest::newRow("other case") << "main" << false;
    }
    void jumpFindsItsLabelByExactName()
    {
        QFETCH(QString, target);
        // Labels are compared with case, so a jump to "main" does not reach the label "Main".
        QFETCH(bool, found);
        // The label sits in another branch, after the jump.
        ScriptAction menu = action(ActionGet1Digit, { "1=good.wav" });
        ScriptModel script = scriptWith({ action(ActionGoToLabel, { "1=" + target }), menu }, Board);
        ScriptAction label = action(ActionLabel, { "1=Main" });
        // scriptWith has used keys 1 to 4, and 50 lies well clear of them, so the label cannot
        // collide with a record already there.
        label.Key = NodeKey(50);
        // Counted from 1, the third record is the menu, after the root and the jump. The label
        // therefore hangs one level below the jump, and the search has to cover the whole script.
        label.ParentKey = script.Actions[3].Key;
        script.Actions.append(label);
        script.rebuildTree();

        const Result result = ValidateScript(script, WindowSide());
        QCOMPARE(result.valid, found);
        QCOMPARE(Msg::Hook::shownTexts(),
            found ? QStringList() : QStringList { QStringLiteral("Could not find label : ") + target });
    }

    void onlyTheFirstFailingNodeIsReportedAndShown()
    {
        // The dial action at the end has no number and would fail as well. Its message must not
        // appear, because the walk has already stopped at the greeting.
        ScriptModel script = scriptWith(
            { action(ActionPlayGreeting, { "1=file" }), action(ActionDelay), action(ActionDialNumber) }, Board);
        QStringList keys;
        QStringList statuses;
        QList<int> positions;
        WindowSide window;
        window.showNode = [&](const QString &key, const QString &status, int position) {
            keys.append(key);
            statuses.append(status);
            positions.append(position);
        };

        QVERIFY(!ValidateScript(script, window).valid);
        QCOMPARE(Msg::Hook::shownTexts(), QStringList { QStringLiteral("You have selected no file to be played") });
        // The walk ends at the failing node, which stays the last one shown.
        QCOMPARE(keys, (QStringList { NodeKey(1), NodeKey(2) }));
        // Positions count from 1 and include the root, so the failing first child is number 2.
        QCOMPARE(positions, (QList<int> { 1, 2 }));
        QCOMPARE(statuses,
            (QStringList { QStringLiteral("Status: Checking ") + actionCaptionOf(ActionAnswerPhone),
                QStringLiteral("Status: Checking ") + actionCaptionOf(ActionPlayGreeting) }));
    }

    void theRulesReadTheRecordAfterThePanelShowedIt()
    {
        ScriptModel script = scriptWith({ action(ActionDialNumber) }, Board);
        WindowSide window;
        window.showNode = [&script](const QString &key, const QString &, int) {
            // The property panel writes its default into an empty number.
            ScriptAction &record = script.Actions[script.Actions.indexOfKey(key)];
            if (record.Type == ActionDialNumber)
                record.Param[1] = QStringLiteral("0");
        };
        QVERIFY(ValidateScript(script, window).valid);
        QVERIFY(Msg::Hook::shown().isEmpty());
    }

    void noUsableDeviceLetsEveryRulePassAndRefuses()
    {
        // A delay is refused on a fax modem and a fax on a voice-only one, so this pair would
        // normally object to one kind of device or the other. With no usable device neither speaks
        // up, and the single message about missing devices decides the result.
        for (PortRecord &row : gPortTable) {
            row.HasFax = kFalse;
            row.HasVoice = kFalse;
        }
        ScriptModel script = scriptWith({ action(ActionDelay), action(ActionReceiveFax) }, VoiceModem);
        QVERIFY(!ValidateScript(script, WindowSide()).valid);
        QCOMPARE(Msg::Hook::shownTexts(),
            QStringList { QStringLiteral("There are no TAPI Devices set up for use with ") + gEditionName
                + QStringLiteral("\r\nIf you want to run a script on this computer you need close this program "
                                 "down,\r\ninstall a TAPI voice and/or fax device and restart the computer after "
                                 "the installation") });
    }

    // The verdict follows the device bound after the question: a yes that ends in the no-device
    // row is refused just like a no.
    void noDeviceChosenAsksForOne_data()
    {
        QTest::addColumn<Msg::Answer>("answer");
        QTest::addColumn<qint16>("chosen"); // what the chooser binds; -1: not shown
        QTest::addColumn<bool>("valid");
        QTest::newRow("no") << Msg::No << qint16(-1) << false;
        QTest::newRow("yes, a board") << Msg::Yes << qint16(Board) << true;
        QTest::newRow("yes, no device") << Msg::Yes << qint16(NoDevice) << false;
        // The device chosen here is not held against the actions.
        QTest::newRow("yes, fax only") << Msg::Yes << qint16(FaxModem) << true;
    }
    void noDeviceChosenAsksForOne()
    {
        QFETCH(Msg::Answer, answer);
        QFETCH(qint16, chosen);
        QFETCH(bool, valid);
        // Both actions are refused on a fax modem. The row that chooses one is still valid,
        // because the rules have already run by the time the question is asked.
        ScriptModel script = scriptWith({ action(ActionDelay), action(ActionRecordGreeting) }, NoDevice);
        int chooserRuns = 0;
        WindowSide window;
        window.selectTapiPort = [&] {
            ++chooserRuns;
            DeviceChoice::bindPortIndex(script.LineDevice, chosen);
        };
        // The answer must be queued before the check starts, since the question is asked and
        // answered inside that call.
        Msg::Hook::setNextAnswer(answer);

        QCOMPARE(ValidateScript(script, window).valid, valid);
        QCOMPARE(Msg::Hook::shown().size(), 1);
        const Msg::Shown &question = Msg::Hook::shown().first();
        QCOMPARE(question.text,
            QStringLiteral("You don't have a Tapi device selected to be used with this script\r\nDo you want to do "
                           "this now?"));
        QCOMPARE(question.buttons, Msg::YesNo);
        QCOMPARE(question.icon, Msg::Question);
        // The -1 row expects no chooser at all, and the others expect it once, even when it leaves
        // the script without a device.
        QCOMPARE(chooserRuns, chosen < 0 ? 0 : 1);
    }

    void editionsWithoutAChooserOnlyTell_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("message");
        const QString fax = QStringLiteral(
            "You have not selected a device to send and receive a fax with.\r\nPlease go to setup/fax.");
        const QString video = QStringLiteral(
            "The H323 driver has not been installed, for more information please go to the Help for the VideoPhone");
        QTest::newRow("5") << 5 << fax;
        QTest::newRow("9") << 9 << fax;
        QTest::newRow("6") << 6 << video;
        QTest::newRow("7") << 7 << video;
    }
    void editionsWithoutAChooserOnlyTell()
    {
        QFETCH(int, edition);
        QFETCH(QString, message);
        applyEdition(edition);
        ScriptModel script = scriptWith({}, NoDevice);
        WindowSide window;
        // QFAIL only returns from the lambda, but it still marks the test as failed, which is
        // enough to catch a chooser that opens here.
        window.selectTapiPort = [] { QFAIL("no chooser in this edition"); };
        QVERIFY(!ValidateScript(script, window).valid);
        QCOMPARE(Msg::Hook::shownTexts(), QStringList { message });
    }

    void aStaleDeviceIsQuestionedOnce()
    {
        const QString question = QStringLiteral("The TAPI device currently selected in this script is no longer "
                                                "valid\r\nDo you want to select another TAPI device now?");
        // Same PortIndex, but the address under it has another name now.
        ScriptModel script = scriptWith({ action(ActionDelay) }, Board);
        // The script was bound before the rename, so its copy still says "Board A" while the table
        // no longer does. The board is the second row, as the table counts from 1.
        gPortTable[2].AddressName = QStringLiteral("Board A renamed");
        int chooserRuns = 0;
        WindowSide window;
        window.selectTapiPort = [&chooserRuns] { ++chooserRuns; };

        Msg::Hook::setNextAnswer(Msg::No);
        // Declining keeps the old device and the script still passes, so a stale device is a
        // question and not a refusal.
        QVERIFY(ValidateScript(script, window).valid);
        QCOMPARE(Msg::Hook::shownTexts(), QStringList { question });
        QCOMPARE(Msg::Hook::shown().first().icon, Msg::Information);
        QCOMPARE(script.LineDevice.AddressName, QStringLiteral("Board A"));
        QCOMPARE(chooserRuns, 0);

        // Yes, then the chooser is cancelled: the device copy stays cleared.
        Msg::Hook::clear();
        // The recorded messages were emptied just before, as the list would otherwise hold the
        // question from the first run too.
        Msg::Hook::setNextAnswer(Msg::Yes);
        QVERIFY(!ValidateScript(script, window).valid);
        QCOMPARE(Msg::Hook::shownTexts(), QStringList { question });
        QCOMPARE(chooserRuns, 1);
        // The callback only counts and binds nothing, so what is seen here is the state left by
        // the clearing that comes before the chooser. The digit length falls from the board's 100
        // to 0 with it.
        QCOMPARE(script.LineDevice.PortIndex, qint16(0));
        QCOMPARE(script.LineDevice.AddressName, QString());
        QCOMPARE(script.LineDevice.DtmfDigitLength, 0);
    }

    void aFailingRuleStillChecksTheDevice()
    {
        ScriptModel script = scriptWith({ action(ActionAnswerPhone, { "1=0" }) }, NoDevice);
        // The answers are used up in the order queued: Ok closes the ring message and No answers
        // the device question after it. A failing rule ends the walk through the script but not
        // the device checks.
        Msg::Hook::setNextAnswer(Msg::Ok);
        Msg::Hook::setNextAnswer(Msg::No);
        QVERIFY(!ValidateScript(script, WindowSide()).valid);
        QCOMPARE(Msg::Hook::shown().size(), 2);
        QCOMPARE(Msg::Hook::shown().at(1).buttons, Msg::YesNo);
    }

    void anUnreadableMailboxTableEndsTheCheck()
    {
        QFile::remove(Db::voicePath());
        // No device is bound on purpose. If the device checks ran after the error, their question
        // would show up in the recorded messages.
        ScriptModel script = scriptWith({ action(ActionProcessMailbox, { "1=fixed", "2=100" }) }, NoDevice);
        const Result result = ValidateScript(script, WindowSide());
        QVERIFY(!result.valid);
        QVERIFY(!result.error.isEmpty());
        // The device checks did not run: no question.
        QVERIFY(Msg::Hook::shown().isEmpty());
    }

    void theCaptionNamesScriptAndDevice_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unsaved") << ""
                                 << "Script 3 on A"
                                 << "Script 3 on B";
        // The caption is cut at the first " on ", so a device name that contains the word itself
        // does not leave a remnant behind.
        QTest::newRow("unsaved, device with on") << ""
                                                 << "Script 3 on Line on Hold"
                                                 << "Script 3 on B";
        QTest::newRow("saved") << "/home/op/scripts/main.vox"
                               << "Script 3 on A"
                               << "main.vox on B";
        // A saved script is named by its file name alone and the old caption is ignored.
        // Backslashes separate folders too, whatever system the test runs on.
        QTest::newRow("saved elsewhere") << "C:\\scripts\\night.vox"
                                         << "x on A"
                                         << "night.vox on B";
    }
    void theCaptionNamesScriptAndDevice()
    {
        QFETCH(QString, path);
        QFETCH(QString, caption);
        QFETCH(QString, expected);
        QCOMPARE(deviceCaption(path, caption, QStringLiteral("B")), expected);
    }

    void selectingTheDeviceBindsTheChosenRow()
    {
        ScriptModel script = scriptWith({}, VoiceModem);
        // A copy, so the state after Cancel can be compared with the state from before the chooser
        // opened.
        const BoundDevice before = script.LineDevice;

        // Cancel changes nothing.
        ModemSelectForm::setTestDriver([](ModemSelectForm &chooser) {
            // The chooser must open on the device already bound: the voice modem has PortIndex 3
            // and so the row key m3. The selection is then moved before cancelling, to show that
            // moving it alone binds nothing.
            QCOMPARE(DeviceList::rowKey(chooser.ModemList->currentItem()), QStringLiteral("m3"));
            chooser.ModemList->setCurrentItem(chooser.ModemList->topLevelItem(1));
            chooser.pressCancel();
        });
        QCOMPARE(SelectTapiPort(script, QStringLiteral("Script 3 on Voice Modem")), std::nullopt);
        QCOMPARE(script.LineDevice.AddressName, before.AddressName);
        QCOMPARE(script.LineDevice.PortIndex, before.PortIndex);

        // Ok copies the chosen row's fields; the board brings its touch-tone timings.
        ModemSelectForm::setTestDriver([](ModemSelectForm &chooser) {
            chooser.ModemList->setCurrentItem(chooser.ModemList->topLevelItem(1));
            chooser.pressOk();
        });
        QCOMPARE(SelectTapiPort(script, QStringLiteral("Script 3 on Voice Modem")),
            std::optional<QString>(QStringLiteral("Script 3 on Board A")));
        QCOMPARE(script.LineDevice.PortIndex, qint16(Board));
        QCOMPARE(script.LineDevice.AddressName, QStringLiteral("Board A"));
        QCOMPARE(script.LineDevice.HasFax, qint16(0));
        QCOMPARE(script.LineDevice.HasVoice, qint16(kTrue));
        QCOMPARE(script.LineDevice.ProviderFile, QStringLiteral("d41mt.tsp"));
        QCOMPARE(script.LineDevice.PauseTime, 2000);
        QCOMPARE(script.LineDevice.DtmfDigitLength, 100);
        QCOMPARE(script.LineDevice.InterDigitDelay, 50);
        // The driver has to be removed so that the next chooser opens as a real dialog, which the
        // modal handler below can reach.
        ModemSelectForm::setTestDriver(nullptr);

        // No device at all.
        onNextModalDialog([](QDialog *dialog) {
            auto *chooser = qobject_cast<ModemSelectForm *>(dialog);
            chooser->ModemList->setCurrentItem(chooser->ModemList->topLevelItem(0));
            chooser->Okbutton->click();
        });
        QCOMPARE(SelectTapiPort(script, QStringLiteral("Script 3 on Board A")),
            std::optional<QString>(QStringLiteral("Script 3 on Use No Tapi Device")));
        QCOMPARE(script.LineDevice.PortIndex, qint16(0));
        // The board's pause of 2000 must not survive the change to no device, so the whole copy is
        // replaced and not just the index and the name.
        QCOMPARE(script.LineDevice.PauseTime, 0);
    }

    void aDeviceChosenAtTheQuestionPassesTheCheck()
    {
        ScriptModel script = scriptWith({ action(ActionDelay) }, NoDevice);
        QString caption = QStringLiteral("Script 1 on Use No Tapi Device");
        WindowSide window;
        // Wired as a window would do it: the real chooser binds the device in the script under
        // check, and the caption changes only if a row was confirmed.
        window.selectTapiPort = [&] {
            if (const std::optional<QString> chosen = SelectTapiPort(script, caption))
                caption = *chosen;
        };
        onNextModalDialog([](QDialog *dialog) {
            auto *chooser = qobject_cast<ModemSelectForm *>(dialog);
            // Edition 2 lists the no-device row and the devices with voice or fax.
            QCOMPARE(chooser->ModemList->topLevelItemCount(), 5);
            chooser->ModemList->setCurrentItem(chooser->ModemList->topLevelItem(1));
            chooser->Okbutton->click();
        });
        // Two things are prepared by now: the yes that lets the check call the chooser, and the
        // handler that works the dialog once it is open.
        Msg::Hook::setNextAnswer(Msg::Yes);
        QVERIFY(ValidateScript(script, window).valid);
        QCOMPARE(caption, QStringLiteral("Script 1 on Board A"));
    }

private:
    // Made anew in init and released in cleanup, so files and databases changed by one row do not
    // reach the next.
    std::unique_ptr<ProgramFolderFixture> m_folder;
};

// Widgets need a QApplication, which this macro creates. The moc include must follow because the
// class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestScriptValidation)
#include "tst_script_validation.moc"
