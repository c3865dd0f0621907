/*
 * Checks a script before its line may run and tells the user the first thing that stands in the
 * way. ValidateScript walks the tree from its first node, hands each action to an ActionRules
 * object and shows the first message it gets back; checkDevice then looks at the script's device
 * and may open the chooser. A rule fails by returning its message, so an empty string means that
 * it passed. A mailbox query that fails takes another path: it leaves its text in the shared
 * RuleContext, and ValidateScript returns with it before the device checks.
 */
#include "line/script_validation.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/database.h"
#include "core/edition_and_units.h"
#include "core/port_record.h"
#include "core/routines.h"
#include "core/user_message.h"
#include "script/action_types.h"
#include "script/script_model.h"
#include "telephony/avi_wave.h"

namespace ScriptValidation {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kDialogicTransfer = QStringLiteral(
    "You cannot do a Transfer action with a Dialogic board, please use the Supervised transfer option");
// Shared by the supervised transfer, dial and modem transfer rules, so that the three give the
// same text.
const QString kNumberToDial = QStringLiteral("You need to enter a number to dial");

// For rules that fail because of what the device can do, not because of a parameter: only then
// does another modem help.
QString deviceMessage(const QString &text)
{
    return text + kCrLf + QStringLiteral("Please select another modem");
}

QString fileMessage(const QString &name)
{
    return QStringLiteral("The file : ") + name + QStringLiteral(" Does not exist or is not a valid wave file");
}

QString mailboxMessage(const QString &name)
{
    return QStringLiteral("Mailbox : ") + name + QStringLiteral(" Does not exist");
}

// Prompt names in the parameters are relative to this folder. The program folder is joined without
// a separator, so it has to end with one. An empty name would give the folder itself, which is why
// requiredPrompt and optionalPrompt test for empty first.
QString promptPath(const QString &name)
{
    return gProgramDir + QStringLiteral("uservox/") + name;
}

bool usable(const QString &name)
{
    return IsUsablePrompt(promptPath(name));
}

// Weaker than usable, as it does not ask whether the file is a playable prompt. modemTransfer
// combines the two to tell an absent message file from a bad one.
bool exists(const QString &name)
{
    return FileExists(promptPath(name)) == kTrue;
}

// Text made only of blanks counts as empty here, while the prompt and mailbox rules test the
// untrimmed parameter.
bool blank(const QString &text)
{
    return Conv::trimBlanks(text).isEmpty();
}

// A failed query is kept apart from a missing mailbox: the second is a mistake in the script that
// the user is told of, the first says nothing about the script and ends the whole check.
enum class Mailbox { Present, Missing, QueryFailed };

// Looks the mailbox up; withEnabledFlag asks also for one of the two enabled flags to be 1.
Mailbox lookUpMailbox(const QString &mailbox, bool withEnabledFlag, QString *error)
{
    Mailbox found = Mailbox::Missing;
    {
        const QSqlDatabase voice = Db::sharedVoice();
        bool ran = false;
        QSqlQuery rows = Db::select(voice,
            QStringLiteral("SELECT retrievemessage_enabled, leavemessage_enabled FROM UserInfo WHERE mailboxnr = ?"),
            { mailbox }, &ran);
        // Without this test a closed database or a failed statement would yield no rows and look
        // like a missing mailbox.
        if (!voice.isOpen() || !ran) {
            *error = QStringLiteral("The mailbox table of ") + Db::voicePath() + QStringLiteral(" cannot be read");
            found = Mailbox::QueryFailed;
        } else {
            // Every row with this number gets its chance until one fits: with the flag asked for,
            // a row of 0 and 0 is passed over and a following row of 0 and 1 makes the mailbox
            // present. A null flag reads as 0.
            while (found == Mailbox::Missing && rows.next()) {
                if (!withEnabledFlag || rows.value(0).toInt() == 1 || rows.value(1).toInt() == 1)
                    found = Mailbox::Present;
            }
        }
    }
    return found;
}

// What the rules of one action see.
struct RuleContext {
    const ScriptModel &script;
    bool voiceCapable;
    bool faxCapable;
    QString error; // set when a lookup failed
};

// The message of the first rule the action fails; empty when it passes all of them (or a
// lookup failed, which the context then tells).
class ActionRules {
public:
    // Keeps references to both arguments, so they must outlive the object; ValidateScript uses it
    // within a single expression.
    ActionRules(RuleContext &context, const ScriptAction &action)
        : m_context(context)
        , m_action(action)
    {
    }

    // Picks the rules by action type. Types with more involved tests have a method of their own,
    // and a type without a case passes unchecked.
    QString firstFailure() const
    {
        switch (m_action.Type) {
        case ActionAnswerPhone:
            return Conv::val(param(1)) <= 0 ? QStringLiteral("You need to have at least 1 ring before answer")
                                            : QString();
        case ActionPlayGreeting:
            return playGreeting();
        case ActionGet1Digit:
            return get1Digit();
        case ActionSupervisedTransfer:
            // The edition comes before the number, so the user is not asked for a number that this
            // edition could not use.
            if (!isBoardEdition())
                return QStringLiteral("Supervised transfer is currently only supported with Dialogic Boards");
            return blank(param(1)) ? kNumberToDial : QString();
        case ActionDialNumber:
            return blank(param(1)) ? kNumberToDial : QString();
        case ActionDelay:
            return voiceOnly("You can not do a Delay with a fax modem");
        case ActionLeaveMessage:
            return leaveMessage();
        case ActionProcessMailbox:
            return processMailbox();
        case ActionGetDigits:
            return voiceOnly("You can not do a Get Digits with a fax modem");
        case ActionAskCheckMailbox:
            return firstOf(
                { [this] { return voiceOnly("You can not do a ask & check mailbox number action with a fax modem"); },
                    [this] { return optionalPrompt(1); } });
        case ActionAskCheckPassword:
            return askCheckPassword();
        case ActionDateTimeSelect:
            return voiceOnly("You can not do a Date Time Select action with a fax modem");
        case ActionTimeStamp:
            return voiceOnly("You can not do a TimeStamp action with a fax modem");
        case ActionRecordGreeting:
            return voiceOnly("You can not do a record greeting action with a fax modem");
        case ActionSetVariableValue:
            return voiceOnly("You can not do a set variable value action with a fax modem");
        case ActionChangeVariableValue:
            return voiceOnly("You can not do a change variable value action with a fax modem");
        case ActionVariableSelect:
            return variableSelect();
        case ActionLabel:
            return voiceOnly("You can not do a label action with a fax modem");
        case ActionGoToLabel:
            return goToLabel();
        case ActionPlayDigits:
            return playDigits();
        case ActionReceiveFax:
            // The counterpart of voiceOnly, and the one rule that reads faxCapable.
            return m_context.faxCapable
                ? QString()
                : deviceMessage(QStringLiteral("You can not do a receive a fax action with a voice only modem"));
        case ActionSqlQuery:
            return voiceOnly("You can not do a SQL action with a fax modem");
        case ActionModemTransfer:
            return modemTransfer();
        default:
            return QString();
        }
    }

private:
    // The slot indexes the action's parameters directly, without a range check; the rules here use
    // slots from 1 to 9.
    const QString &param(int slot) const { return m_action.Param[slot]; }

    // The first non-empty message; the rules are evaluated in order, so a later rule's
    // lookup never runs once an earlier one failed.
    static QString firstOf(std::initializer_list<std::function<QString()>> rules)
    {
        for (const auto &rule : rules) {
            const QString message = rule();
            if (!message.isEmpty())
                return message;
        }
        return QString();
    }

    // Also passes while no device is bound, since ValidateScript then sets voiceCapable to true.
    QString voiceOnly(const char *text) const
    {
        return m_context.voiceCapable ? QString() : deviceMessage(QString::fromLatin1(text));
    }
    // Two different failures: an empty slot gives the caller's own text, a name that is not a
    // usable prompt gives the file message with that name.
    QString requiredPrompt(int slot, const char *whenEmpty) const
    {
        if (param(slot).isEmpty())
            return QString::fromLatin1(whenEmpty);
        return usable(param(slot)) ? QString() : fileMessage(param(slot));
    }
    // A prompt that may be left empty.
    QString optionalPrompt(int slot) const
    {
        // The condition of the ?: is the whole || expression, so an empty slot passes without a
        // look at the disk.
        return param(slot).isEmpty() || usable(param(slot)) ? QString() : fileMessage(param(slot));
    }
    QString mailboxMissing(int slot, bool withEnabledFlag) const
    {
        switch (lookUpMailbox(param(slot), withEnabledFlag, &m_context.error)) {
        case Mailbox::Present:
        // A failed lookup returns no message, so firstOf carries on with the rules after it. The
        // failure is not lost: its text is in the context, which ValidateScript reads before it
        // looks at the message.
        case Mailbox::QueryFailed:
            return QString();
        case Mailbox::Missing:
            break;
        }
        return mailboxMessage(param(slot));
    }
    // Mailbox by kind: "fixed" names the mailbox, "variable" a variable holding it.
    QString mailboxChoice(int kindSlot, int nameSlot, const char *noMailbox) const
    {
        if (param(kindSlot) == u"fixed") {
            if (param(nameSlot).isEmpty())
                return QString::fromLatin1(noMailbox);
            // The enabled flags are not asked for here; playGreeting is the caller that needs
            // them.
            return mailboxMissing(nameSlot, false);
        }
        // What the variable will hold is not known before the call, so the check can only ask that
        // one is named. Kinds other than these two pass.
        if (param(kindSlot) == u"variable" && param(nameSlot).isEmpty())
            return QStringLiteral("You haven't selected a variable.");
        return QString();
    }

    // Slot 1 holds the kind of greeting and decides which other slot matters. For a variable only
    // the default greeting in slot 9 can be checked ahead, and for that the file merely has to
    // exist. For a mailbox at least one of its two enabled flags must be 1, or it is reported like
    // an absent one.
    QString playGreeting() const
    {
        if (!m_context.voiceCapable)
            return deviceMessage(QStringLiteral("You can not play a greeting with a fax modem"));
        const QString &kind = param(1);
        if (kind == u"variable")
            return exists(param(9)) ? QString() : QStringLiteral("The Default Greeting must exist");
        if (kind == u"file")
            return requiredPrompt(2, "You have selected no file to be played");
        if (kind == u"mailbox")
            return mailboxMissing(2, true);
        return QString();
    }

    // The greeting in slot 1 is required, the prompt in slot 2 may be left empty.
    QString get1Digit() const
    {
        return firstOf({ [this] { return voiceOnly("You can not do a get 1 digit action with a fax modem"); },
            [this] { return requiredPrompt(1, "You must select a greeting for 'Greeting Name'"); },
            [this] { return optionalPrompt(2); } });
    }

    QString leaveMessage() const
    {
        return firstOf({ [this] { return voiceOnly("You can not do a leave message action with a fax modem"); },
            [this] { return mailboxChoice(3, 4, "You haven't selected a mailbox to leave a message into."); },
            [this] {
                // 0 is accepted, -1 is not.
                return Conv::val(param(6)) < 0
                    ? QStringLiteral("The value of the silence detection cannot be smaller than 0")
                    : QString();
            } });
    }

    QString processMailbox() const
    {
        return firstOf({ [this] { return voiceOnly("You can not do a process mailbox action with a fax modem"); },
            [this] { return mailboxChoice(1, 2, "You haven't selected a mailbox to process."); } });
    }

    QString askCheckPassword() const
    {
        // Slot 3 is looked up as a mailbox only when slot 2 says "fixed"; with another kind it is
        // not read.
        return firstOf({ [this] { return voiceOnly("You can not do a check password action with a fax modem"); },
            [this] { return optionalPrompt(1); },
            [this] { return param(2) == u"fixed" ? mailboxMissing(3, false) : QString(); } });
    }

    QString variableSelect() const
    {
        if (!m_context.voiceCapable)
            return deviceMessage(QStringLiteral("You can not do a variable select action with a fax modem"));
        // Equal texts pass whatever they are; different ones must both be numbers. So "a" with "a"
        // passes, "1" with "5" passes, and "1" with "b" fails.
        if (param(1) != param(2) && !(Conv::isNumeric(param(1)) && Conv::isNumeric(param(2))))
            return QStringLiteral("If both values are not equal they must be numerical");
        return QString();
    }

    QString goToLabel() const
    {
        if (!m_context.voiceCapable)
            return deviceMessage(QStringLiteral("You can not do a jump to label action with a fax modem"));
        const ScriptModel &script = m_context.script;
        // Searches the whole tree, so the label may stand before or after the jump. Going by the
        // nodes, not by the action records, means that a record no node points to does not count
        // as a target.
        for (int position = 1; position <= script.Tree.count(); ++position) {
            const int index = script.Tree.tagOf(script.Tree.nodeAt(position));
            if (!script.Actions.contains(index))
                continue;
            const ScriptAction &other = script.Actions[index];
            // The names are compared exactly, with case and blanks.
            if (other.Type == ActionLabel && other.Param[1] == param(1))
                return QString();
        }
        return QStringLiteral("Could not find label : ") + param(1);
    }

    QString playDigits() const
    {
        return firstOf({ [this] { return voiceOnly("You can not do a play digits action with a fax modem"); },
            [this] { return optionalPrompt(1); },
            [this] { return blank(param(2)) ? QStringLiteral("You need to select a variable") : QString(); },
            [this] {
                // The pause in slot 4 matters only when slot 3 is above 0: 3 with 0 fails, while 3
                // with 2 and 0 with 0 pass.
                return Conv::val(param(3)) > 0 && Conv::val(param(4)) <= 0
                    ? QStringLiteral("Seconds of pause must be greater than 0")
                    : QString();
            } });
    }

    QString modemTransfer() const
    {
        // These two providers refuse the transfer whatever the parameters say, so they are tested
        // before the rules on the parameters.
        const QString &provider = m_context.script.LineDevice.ProviderFile;
        if (provider == u"d41mt.tsp")
            return kDialogicTransfer;
        if (provider == u"avmtapi.tsp")
            return QStringLiteral("You cannot do a Transfer action with a ISDN adapter");
        // In the third rule a message file that does not exist passes; only one that is there and
        // is not a usable prompt fails.
        return firstOf({ [this] { return voiceOnly("You can not do a Transfer action with a fax modem"); },
            [this] { return blank(param(1)) ? kNumberToDial : QString(); },
            [this] { return exists(param(3)) && !usable(param(3)) ? fileMessage(param(3)) : QString(); },
            [this] {
                // Both limits are accepted: 1 and 20 pass, 0 and 21 fail. As a double, 20.5 is
                // over the limit instead of being cut to 20.
                const double plays = Conv::val(param(4));
                return plays < 1 || plays > 20
                    ? QStringLiteral("Number of times that the message is played must be between 1 and 20")
                    : QString();
            } });
    }

    // Not const, because a lookup made from the const rule methods has to store its error here.
    RuleContext &m_context;
    const ScriptAction &m_action;
};

// False also for an empty table. The answer is used twice: it loosens the capability rules in
// ValidateScript, and it picks the first branch of checkDevice.
bool anyUsableDevice()
{
    for (const PortRecord &row : gPortTable) {
        if (row.HasFax == kTrue || row.HasVoice == kTrue)
            return true;
    }
    return false;
}

// True when the device copy still names its row of the device table.
bool deviceStillValid(const BoundDevice &device)
{
    for (const PortRecord &row : gPortTable) {
        // The index finds the row, but provider and address must match as well, as the same index
        // may by now belong to another device. The first row with the index decides.
        if (row.PortIndex == device.PortIndex)
            return row.ProviderFile == device.ProviderFile && row.AddressName == device.AddressName;
    }
    return false;
}

// A PortIndex of 0 is what the rest of the check takes for "no device bound"; the other fields go
// with it so that nothing of the old device is left behind.
void clearDevice(BoundDevice &device)
{
    device.AddressName.clear();
    device.AttachedTo.clear();
    device.ProviderFile.clear();
    device.PortIndex = 0;
    device.HasFax = 0;
    device.HasVoice = 0;
    device.DtmfDigitLength = 0;
    device.PauseTime = 0;
    device.InterDigitDelay = 0;
}

void runChooser(const WindowSide &window)
{
    // Calling an empty std::function would throw, and WindowSide allows empty ones.
    if (window.selectTapiPort)
        window.selectTapiPort();
}

// The device checks at the end of every check; false when the script has no device to run on.
bool checkDevice(ScriptModel &script, const WindowSide &window, bool usableDevice)
{
    // A reference to the script's own copy, so a port bound by the chooser shows in the PortIndex
    // tests below.
    BoundDevice &device = script.LineDevice;
    if (!usableDevice) {
        Msg::tell(QStringLiteral("There are no TAPI Devices set up for use with ") + gEditionName + kCrLf
            + QStringLiteral("If you want to run a script on this computer you need close this program down,") + kCrLf
            + QStringLiteral("install a TAPI voice and/or fax device and restart the computer after the installation"));
        return false;
    }
    if (device.PortIndex != 0) {
        if (deviceStillValid(device))
            return true;
        const Msg::Answer answer
            = Msg::tell(QStringLiteral("The TAPI device currently selected in this script is no longer valid") + kCrLf
                    + QStringLiteral("Do you want to select another TAPI device now?"),
                Msg::YesNo, Msg::Information);
        if (answer != Msg::Yes)
            return true;
        // Cleared before the chooser opens, so that leaving it without a choice ends with
        // PortIndex 0 and a failed check, not with the outdated device.
        clearDevice(device);
        runChooser(window);
        return device.PortIndex != 0;
    }
    // The fax only and IP phone editions get a message without the chooser, so for them the result
    // below stays false.
    if (isFaxOnlyEdition()) {
        Msg::tell(QStringLiteral("You have not selected a device to send and receive a fax with.") + kCrLf
            + QStringLiteral("Please go to setup/fax."));
    } else if (isIpPhoneEdition()) {
        Msg::tell(QStringLiteral(
            "The H323 driver has not been installed, for more information please go to the Help for the VideoPhone"));
    } else if (Msg::tell(QStringLiteral("You don't have a Tapi device selected to be used with this script") + kCrLf
                       + QStringLiteral("Do you want to do this now?"),
                   Msg::YesNo, Msg::Question)
        == Msg::Yes) {
        runChooser(window);
    }
    return device.PortIndex != 0;
}

} // namespace

Result ValidateScript(ScriptModel &script, const WindowSide &window)
{
    const bool usableDevice = anyUsableDevice();
    const BoundDevice &device = script.LineDevice;
    // With no usable device at all, or none bound yet, both capabilities count as present:
    // otherwise each voice or fax action would be blamed for what checkDevice reports once at the
    // end. With a bound device its own flags decide, so one with voice and no fax passes the voice
    // rules and fails on a receive fax action.
    RuleContext context { script, !usableDevice || device.PortIndex == 0 || device.HasVoice == kTrue,
        !usableDevice || device.PortIndex == 0 || device.HasFax == kTrue, QString() };

    Result result;
    result.valid = true;
    // Counted once, while showNode yields to the message loop in every round; the tree must
    // therefore keep its nodes during the check.
    const int nodeCount = script.Tree.count();
    for (int position = 1; position <= nodeCount; ++position) {
        const QString key = script.Tree.nodeAt(position);
        const int index = script.Tree.tagOf(key);
        // Nodes whose tag has no action record are passed over without being shown.
        if (!script.Actions.contains(index))
            continue;
        if (window.showNode) {
            window.showNode(
                key, QStringLiteral("Status: Checking ") + actionCaptionOf(script.Actions[index].Type), position);
        }
        // The panel may have written defaults into the record: read it afterwards.
        if (!script.Actions.contains(index))
            continue;
        const QString message = ActionRules(context, script.Actions[index]).firstFailure();
        // Must come before the test of the message, since a failed lookup may leave the message
        // empty and would then read as a pass.
        if (!context.error.isEmpty()) {
            result.valid = false;
            result.error = context.error;
            return result;
        }
        if (!message.isEmpty()) {
            Msg::tell(message);
            result.valid = false;
            // Leaves the loop and not the function, so the device is still checked after a failed
            // action and the user may see a second message.
            break;
        }
    }
    // Can only turn the result to false; a good device does not make up for a failed action.
    if (!checkDevice(script, window, usableDevice))
        result.valid = false;
    return result;
}

// --- choosing the device ---------------------------------------------------------------

QString deviceCaption(const QString &scriptPath, const QString &caption, const QString &addressName)
{
    // Cutting at the first " on " keeps device names from piling up when the caption is built
    // again: "Script1 on A" with the address B becomes "Script1 on B". A caption without " on " is
    // taken whole.
    const QString name = scriptPath.isEmpty() ? caption.section(QStringLiteral(" on "), 0, 0) : FileNameOf(scriptPath);
    return name + QStringLiteral(" on ") + addressName;
}

} // namespace ScriptValidation
