/*
 * Builds new script actions from a table of recipes, so that most types differ only in data.
 * buildAction picks a builder by type; the Insert functions pass the type, and for some a caller's
 * value, to build, which adds the action node, fills its parameter slots and then hangs branches
 * and end nodes below it. The SQL query action skips the recipes and is added directly. The picker
 * lists supply the key and weekday codes that reach buildAction as one string.
 */
#include "script/action_builders.h"

#include "core/app_state.h"
#include "core/routines.h"
#include "script/action_types.h"
#include "script/script_model.h"

#include <utility>

namespace ActionBuilders {

namespace {

const QString kBranchDescription = QStringLiteral(" ");
const QString kBranchEnd = QStringLiteral(" ");
const QString kDigitBranchEnd = QStringLiteral("Hangup the line");
const QString kOwnEnd = QStringLiteral("Hangup the phone");

// The text is turned into a QString by fromLatin1 when the action is built, so it has to stay
// within Latin-1.
struct SlotDefault {
    int slot;
    const char *value;
};

// A default prompt: written as "default/" + file when the file lies in uservox/default.
struct PromptDefault {
    int slot;
    const char *file;
};

// What a builder makes of a type: the action's flags and defaults, its branches in tree
// order, and whether it carries an end node of its own after them.
struct Recipe {
    qint16 type;
    qint16 canInsert;
    QList<SlotDefault> defaults;
    QList<PromptDefault> prompts;
    QList<qint16> branches;
    bool ownEnd;
};

const QList<Recipe> &recipes()
{
    // Built once on first use and never changed, so references to its rows stay valid. Slots that
    // a caller supplies have no default here: 4 of the digit action, 1 of the delay and 1 of the
    // date and time selection. The digit action's branch list is empty because it depends on the
    // accepted keys.
    static const QList<Recipe> table = {
        { ActionPlayGreeting, kTrue, { { 1, "file" }, { 3, "normal" }, { 4, "yes" } }, {}, {}, false },
        { ActionGet1Digit, kFalse, { { 3, "3" }, { 5, "0" } },
            { { 1, "get1digit.wav" }, { 2, "get1digitinvalid.wav" } }, {}, true },
        { ActionSupervisedTransfer, kFalse, { { 4, "5" } }, {},
            { BranchTransferAnswered, BranchTransferNotAnswered, BranchTransferBusy }, true },
        { ActionDialNumber, kTrue, {}, {}, {}, false },
        { ActionLeaveMessage, kTrue,
            { { 1, "yes" }, { 2, "30" }, { 3, "fixed" }, { 4, "100" }, { 5, "no" }, { 6, "5" }, { 7, "no" } }, {},
            { BranchLeaveMailboxInvalid }, false },
        { ActionProcessMailbox, kTrue, { { 1, "fixed" } }, {}, { BranchProcessMailboxInvalid }, false },
        { ActionGetDigits, kTrue, {}, {}, {}, false },
        { ActionAskCheckMailbox, kFalse, {}, { { 1, "askcheckmailbox.wav" } },
            { BranchMailboxExists, BranchMailboxNotExists }, false },
        { ActionAskCheckPassword, kTrue, {}, { { 1, "askcheckpassword.wav" } },
            { BranchPasswordCorrect, BranchPasswordIncorrect }, false },
        { ActionReceiveFax, kTrue, { { 1, "fixed" }, { 2, "100" } }, {}, { BranchFaxMailboxInvalid }, false },
        { ActionModemTransfer, kFalse, { { 2, "!," }, { 4, "1" } }, {},
            { BranchModemAnswered, BranchModemBusy, BranchModemNotAnswered, BranchModemRejected }, true },
        { ActionDelay, kTrue, {}, {}, {}, false },
        { ActionDateTimeSelect, kTrue, { { 2, "09:00" }, { 3, "12:00" } }, {}, { BranchTimeCorrect }, false },
        { ActionTimeStamp, kTrue, { { 2, "write to log" } }, {}, {}, false },
        { ActionRecordGreeting, kTrue, { { 1, "file" } }, {}, {}, false },
        { ActionSetVariableValue, kTrue, { { 1, " " }, { 2, " " } }, {}, {}, false },
        { ActionChangeVariableValue, kTrue, {}, {}, {}, false },
        { ActionVariableSelect, kTrue, {}, {}, { BranchValueCorrect }, false },
        { ActionLabel, kTrue, {}, {}, {}, false },
        { ActionGoToLabel, kTrue, {}, {}, {}, false },
        { ActionPlayDigits, kTrue, {}, { { 1, "playdigitsnodigits.wav" } }, {}, false },
    };
    return table;
}

// Searches the rows in order for the type. A type without a row ends in Q_UNREACHABLE, which is
// undefined behaviour, so only types listed in the table may be passed; buildAction keeps to this
// by returning 0 for types it has no builder for.
const Recipe &recipeOf(qint16 type)
{
    for (const Recipe &recipe : recipes()) {
        if (recipe.type == type)
            return recipe;
    }
    Q_UNREACHABLE();
}

// The branch of each digit key, in the order of the digit picker's entries.
const QList<std::pair<QChar, qint16>> &digitBranches()
{
    // The characters have to match the codes in digitEntries, since InsertGet1Digit looks for them
    // in the accepted keys; a code missing here would be stored in the parameter but get no
    // branch.
    static const QList<std::pair<QChar, qint16>> table = { { u'1', BranchDigit1 }, { u'2', BranchDigit2 },
        { u'3', BranchDigit3 }, { u'4', BranchDigit4 }, { u'5', BranchDigit5 }, { u'6', BranchDigit6 },
        { u'7', BranchDigit7 }, { u'8', BranchDigit8 }, { u'9', BranchDigit9 }, { u'0', BranchDigit0 },
        { u'*', BranchDigitStar }, { u'#', BranchDigitHash }, { u'N', BranchNoDigits } };
    return table;
}

QString defaultPrompt(const char *file)
{
    const QString name = QString::fromLatin1(file);
    // gProgramDir is joined on without a separator, so it has to end in one. With get1digit.wav
    // present the result is default/get1digit.wav; with it absent the string is null and the
    // prompt slot is left blank.
    return FileExists(gProgramDir + QStringLiteral("uservox/default/") + name) == kTrue
        ? QStringLiteral("default/") + name
        : QString();
}

// The common steps: the action by the insert-position rule, its defaults, then its children
// in reverse of their tree order (each goes in first under the action): its own end node,
// the branches, and last one end node under each branch in the order they were made.
int build(ScriptModel &model, int anchor, const Recipe &recipe, const QList<qint16> &branches, const QString &branchEnd,
    const QList<std::pair<int, QString>> &given = {})
{
    const int action = model.AddChildAction(anchor, kFalse, QString(), recipe.type, recipe.canInsert, kTrue);
    if (action == 0)
        return 0;
    // This reference points into the action table. The calls to AddChildAction further down add
    // records to that table and may move its rows, so the slots are all written before the first
    // of them.
    ParamSlots &param = model.Actions[action].Param;
    for (const SlotDefault &value : recipe.defaults)
        param[value.slot] = QString::fromLatin1(value.value);
    for (const PromptDefault &prompt : recipe.prompts)
        param[prompt.slot] = defaultPrompt(prompt.file);
    // Caller values come last and therefore win over a recipe default for the same slot.
    for (const auto &[slot, value] : given)
        param[slot] = value;

    // For a supervised transfer the calls run own end, busy, not answered, answered; as each lands
    // in front of the earlier ones, the tree reads answered, not answered, busy, own end.
    if (recipe.ownEnd)
        model.AddChildAction(action, kTrue, kOwnEnd, ActionEnd, kFalse, kFalse);
    QList<int> made;
    for (auto branch = branches.crbegin(); branch != branches.crend(); ++branch)
        made.append(model.AddChildAction(action, kTrue, kBranchDescription, *branch, kTrue, kFalse));
    // A second pass, because nodes are numbered as they are added: the branches get consecutive
    // numbers and their end nodes follow. In a supervised transfer whose action is n, the own end
    // is n+1, the branches are n+2 to n+4 and their ends n+5 to n+7.
    for (const int branch : made)
        model.AddChildAction(branch, kTrue, branchEnd, ActionEnd, kFalse, kFalse);
    return action;
}

int build(ScriptModel &model, int anchor, qint16 type)
{
    const Recipe &recipe = recipeOf(type);
    return build(model, anchor, recipe, recipe.branches, kBranchEnd);
}

// A builder whose one parameter comes from its caller.
int buildWith(ScriptModel &model, int anchor, qint16 type, int slot, const QString &value)
{
    const Recipe &recipe = recipeOf(type);
    return build(model, anchor, recipe, recipe.branches, kBranchEnd, { { slot, value } });
}

} // namespace

const QList<PickerEntry> &digitEntries()
{
    static const QList<PickerEntry> entries = { { QStringLiteral("1 (one)"), u'1' },
        { QStringLiteral("2 (two)"), u'2' }, { QStringLiteral("3 (three)"), u'3' },
        { QStringLiteral("4 (four)"), u'4' }, { QStringLiteral("5 (five)"), u'5' }, { QStringLiteral("6 (six)"), u'6' },
        { QStringLiteral("7 (seven)"), u'7' }, { QStringLiteral("8 (eight)"), u'8' },
        { QStringLiteral("9 (nine)"), u'9' }, { QStringLiteral("0 (zero)"), u'0' },
        { QStringLiteral("* (star)"), u'*' }, { QStringLiteral("# (hash)"), u'#' },
        { QStringLiteral("No Digits"), u'N' } };
    return entries;
}

const QList<PickerEntry> &dayEntries()
{
    // Listed from Monday although the codes count from Sunday, so ticking Monday and Sunday yields
    // 21, in list order and not sorted by digit.
    static const QList<PickerEntry> entries = { { QStringLiteral("Monday"), u'2' }, { QStringLiteral("Tuesday"), u'3' },
        { QStringLiteral("Wednesday"), u'4' }, { QStringLiteral("Thursday"), u'5' }, { QStringLiteral("Friday"), u'6' },
        { QStringLiteral("Saturday"), u'7' }, { QStringLiteral("Sunday"), u'1' } };
    return entries;
}

QString codesOfTicked(const QList<PickerEntry> &entries, const QList<bool> &ticked)
{
    QString codes;
    // Stops at the shorter list, so entries without a tick value count as not ticked. Ticking the
    // first and last digit entries gives 1N.
    for (int i = 0; i < entries.size() && i < ticked.size(); ++i) {
        if (ticked.at(i))
            codes.append(entries.at(i).code);
    }
    return codes;
}

Picker pickerFor(qint16 ActionType)
{
    switch (ActionType) {
    case ActionGet1Digit:
        return Picker::Digits;
    case ActionDateTimeSelect:
        return Picker::Days;
    default:
        return Picker::None;
    }
}

int buildAction(ScriptModel &model, qint16 ActionType, int anchor, const QString &picked)
{
    using Builder = int (*)(ScriptModel &, int);
    // Builders that need only the model and the anchor share one signature and can sit in this
    // table; types that need another argument, or have no builder, are handled in the switch
    // before it is searched.
    static const QList<std::pair<qint16, Builder>> builders = { { ActionPlayGreeting, InsertPlayGreeting },
        { ActionSupervisedTransfer, InsertSupervisedTransfer }, { ActionDialNumber, InsertDialNumber },
        { ActionLeaveMessage, InsertLeaveMessage }, { ActionProcessMailbox, InsertProcessMailbox },
        { ActionGetDigits, InsertGetDigits }, { ActionAskCheckMailbox, InsertAskCheckMailbox },
        { ActionAskCheckPassword, InsertAskCheckPassword }, { ActionTimeStamp, InsertTimeStamp },
        { ActionRecordGreeting, InsertRecordGreeting }, { ActionSetVariableValue, InsertSetVariableValue },
        { ActionChangeVariableValue, InsertChangeVariableValue }, { ActionVariableSelect, InsertVariableSelect },
        { ActionLabel, InsertLabel }, { ActionGoToLabel, InsertGoToLabel }, { ActionPlayDigits, InsertPlayDigits },
        { ActionReceiveFax, InsertReceiveFax }, { ActionModemTransfer, InsertModemTransfer } };

    switch (ActionType) {
    case ActionGet1Digit:
        return InsertGet1Digit(model, anchor, picked);
    // The delay has no picker, so it starts at 1 and picked is ignored.
    case ActionDelay:
        return InsertDelay(model, anchor, QStringLiteral("1"));
    case ActionDateTimeSelect:
        return InsertDateTimeSelect(model, anchor, picked);
    // This type has no recipe, so no defaults, branches or end nodes are added from here.
    case ActionSqlQuery:
        return model.AddChildAction(anchor, kFalse, QStringLiteral("Do SQL Query"), ActionSqlQuery, kTrue, kTrue);
    default:
        break;
    }
    for (const auto &[type, builder] : builders) {
        if (type == ActionType)
            return builder(model, anchor);
    }
    return 0;
}

int InsertPlayGreeting(ScriptModel &model, int anchor)
{
    return build(model, anchor, ActionPlayGreeting);
}

int InsertGet1Digit(ScriptModel &model, int anchor, const QString &AcceptedKeys)
{
    // One branch per accepted key, in the picker's order; "invalid" always last.
    QList<qint16> branches;
    // Walks the table and not the string, so order and repeats in AcceptedKeys don't matter: both
    // 1# and #1 give the branches for 1, hash and invalid. An empty string leaves the invalid
    // branch alone.
    for (const auto &[key, branch] : digitBranches()) {
        if (AcceptedKeys.contains(key))
            branches.append(branch);
    }
    branches.append(BranchDigitInvalid);
    return build(model, anchor, recipeOf(ActionGet1Digit), branches, kDigitBranchEnd, { { 4, AcceptedKeys } });
}

int InsertSupervisedTransfer(ScriptModel &model, int anchor)
{
    return build(model, anchor, ActionSupervisedTransfer);
}

int InsertDialNumber(ScriptModel &model, int anchor)
{
    return build(model, anchor, ActionDialNumber);
}

int InsertLeaveMessage(ScriptModel &model, int anchor)
{
    return build(model, anchor, ActionLeaveMessage);
}

int InsertProcessMailbox(ScriptModel &model, int anchor)
{
    return build(model, anchor, ActionProcessMailbox);
}

int InsertGetDigits(ScriptModel &model, int anchor)
{
    return build(model, anchor, ActionGetDigits);
}

int InsertAskCheckMailbox(ScriptModel &model, int anchor)
{
    // Adds five nodes: the action, two branches and an end under each, with no end of its own.
    return build(model, anchor, ActionAskCheckMailbox);
}

int InsertAskCheckPassword(ScriptModel &model, int anchor)
{
    return build(model, anchor, ActionAskCheckPassword);
}

int InsertReceiveFax(ScriptModel &model, int anchor)
{
    return build(model, anchor, ActionReceiveFax);
}

int InsertModemTransfer(ScriptModel &model, int anchor)
{
    return build(model, anchor, ActionModemTransfer);
}

int InsertDelay(ScriptModel &model, int anchor, const QString &Seconds)
{
    return buildWith(model, anchor, ActionDelay, 1, Seconds);
}

int InsertDateTimeSelect(ScriptModel &model, int anchor, const QString &Days)
{
    // Slot 1 takes the days, while the times in slots 2 and 3 start as 09:00 and 12:00 from the
    // recipe.
    return buildWith(model, anchor, ActionDateTimeSelect, 1, Days);
}

int InsertTimeStamp(ScriptModel &model, int anchor)
{
    return build(model, anchor, ActionTimeStamp);
}

int InsertRecordGreeting(ScriptModel &model, int anchor)
{
    return build(model, anchor, ActionRecordGreeting);
}

int InsertSetVariableValue(ScriptModel &model, int anchor)
{
    return build(model, anchor, ActionSetVariableValue);
}

int InsertChangeVariableValue(ScriptModel &model, int anchor)
{
    return build(model, anchor, ActionChangeVariableValue);
}

int InsertVariableSelect(ScriptModel &model, int anchor)
{
    return build(model, anchor, ActionVariableSelect);
}

int InsertLabel(ScriptModel &model, int anchor)
{
    return build(model, anchor, ActionLabel);
}

int InsertGoToLabel(ScriptModel &model, int anchor)
{
    return build(model, anchor, ActionGoToLabel);
}

int InsertPlayDigits(ScriptModel &model, int anchor)
{
    // The one parameter set here is the prompt in slot 1, blank when its default file is absent.
    return build(model, anchor, ActionPlayDigits);
}

} // namespace ActionBuilders
