/*
 * Answers a press of the panel's ".." button. SelectButton_Click takes the record of the shown
 * node and the selected label, looks the pair up in the dispatch table and passes both on as a
 * Press; run then opens the matching dialog. An accepted answer goes into a Param slot of the
 * record and the panel is redrawn from it, while a cancelled dialog changes no slot. Handlers that
 * replace or drop a variable also move its use count. The table, the option lists and the day
 * conversions are plain lookups that can be called on their own.
 */
#include "editor/select_button.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/debug_log.h"
#include "core/provider_file.h"
#include "editor/editor_host.h"
#include "editor/node_option_form.h"
#include "editor/panel_editors.h"
#include "editor/property_rows.h"
#include "editor/script_editor.h"
#include "messages/windows/select_mailbox_form.h"
#include "widgets/message_box.h"
#include "widgets/voice_file_form.h"

#include <QListWidget>
#include <QTreeWidget>

#include <exception>

namespace PropertyChoice {

namespace {

using H = Handling;

const QString kVariable = QStringLiteral("variable");
// The answer by which the mailbox and variable lists report a cancel; the handlers treat an empty
// answer the same way.
const QString kCancelled = QStringLiteral("-1");

// Each entry gives the action type, the row's label, the handling, the Param slot the answer is
// stored in and, for some option lists, a second slot to empty when the choice changes. For
// example, "Greeting Type" of type 2 writes slot 1 and empties slot 2, the slot its "File Name",
// "Variable Name" and "Mailbox Number" rows share. Labels must match the panel's text exactly, or
// the button does nothing for that row.
QList<Dispatch> buildDispatch()
{
    return {
        { 2, "Greeting Type", H::OptionList, 1, 2 },
        { 2, "Variable Type", H::OptionList, 3 },
        { 2, "Terminate on Digit", H::YesNo, 4 },
        { 2, "File Name", H::File, 2 },
        { 2, "Default Greeting", H::File, 9 },
        { 2, "Variable Name", H::Variable, 2 },
        { 2, "Mailbox Number", H::Mailbox, 2 },
        { 3, "Greeting Name", H::File, 1 },
        { 3, "Invalid Greeting Name", H::File, 2 },
        { 8, "Play Mailbox Greeting", H::YesNo, 1 },
        { 8, "Mailbox Type", H::OptionList, 3, 4 },
        { 8, "Mailbox Number", H::Mailbox, 4 },
        { 8, "Variable Name", H::Variable, 4 },
        { 8, "Play Options", H::YesNo, 5 },
        { 8, "Concatenate Messages", H::YesNo, 7 },
        { 9, "Mailbox Type", H::OptionList, 1, 2 },
        { 9, "Mailbox Number", H::Mailbox, 2 },
        { 9, "Variable Name", H::Variable, 2 },
        { 10, "Variable Name", H::Variable, 2 },
        { 11, "Greeting Name", H::File, 1 },
        { 11, "Variable Name", H::Variable, 2 },
        { 12, "Greeting Name", H::FileRedrawAgain, 1 },
        { 12, "Mailbox Type", H::OptionList, 2, 3 },
        { 12, "Mailbox Number", H::Mailbox, 3 },
        { 12, "Variable Name", H::Variable, 3 },
        { 13, "On Days", H::Days, 1 },
        { 14, "Variable Name", H::Variable, 1 },
        { 14, "File Type", H::OptionList, 2 },
        { 15, "File Type", H::OptionList, 1, 2 },
        { 15, "Greeting Name", H::FileRedrawAgain, 2 },
        { 15, "Variable Name", H::Variable, 2 },
        { 16, "Variable Name", H::Variable, 2 },
        { 17, "Variable Name", H::Variable, 2 },
        { 18, "Variable Name", H::Variable, 3 },
        { 20, "Label Name", H::Labels, 1 },
        { 21, "No Digits Greeting Name", H::FileRedrawAgain, 1 },
        { 21, "Variable Name", H::Variable, 2 },
        { 22, "Mailbox Type", H::OptionList, 1, 2 },
        { 22, "Mailbox Number", H::Mailbox, 2 },
        { 22, "Variable Name", H::Variable, 2 },
        { 24, "Message to Play", H::File, 3 },
        // The grouped settings: their editors write their own slots.
        { 0, "External Caller ID", H::ExternalCallerId, 2 },
        { 2, "Settings", H::TextToSpeech, 5 },
        { 23, "Settings", H::Sql, 1 },
    };
}

// The choices for the OptionList rows of the dispatch table, found by the same type and label; a
// row without a list here would open no dialog. The option texts are stored in the record exactly
// as written, so changing one changes the stored data too. The rule decides what happens when the
// operator confirms the value already stored.
QList<OptionList> buildOptionLists()
{
    const QStringList mailboxTypes { QStringLiteral("fixed"), QStringLiteral("variable") };
    const char *mailboxCaption = "Select the Mailbox Type";
    using R = OptionRule;
    return {
        { 2, "Greeting Type",
            { QStringLiteral("variable"), QStringLiteral("file"), QStringLiteral("mailbox"),
                QStringLiteral("text to speech") },
            "Select the Greeting Type", R::WhenDifferentRedrawAlways },
        { 2, "Variable Type", { QStringLiteral("mailbox"), QStringLiteral("normal") }, "Select the Variable Type",
            R::Always },
        { 8, "Mailbox Type", mailboxTypes, mailboxCaption, R::WhenDifferent },
        { 9, "Mailbox Type", mailboxTypes, mailboxCaption, R::WhenDifferent },
        { 12, "Mailbox Type", mailboxTypes, mailboxCaption, R::WhenDifferent },
        { 22, "Mailbox Type", mailboxTypes, mailboxCaption, R::WhenDifferent },
        { 14, "File Type", { QStringLiteral("write to log"), QStringLiteral("write to message") },
            "Select where to write the timestamp to ", R::WhenDifferent },
        { 15, "File Type", { QStringLiteral("file"), QStringLiteral("variable") }, "Select the File Type",
            R::WhenDifferent },
    };
}

// One press: the window, the edited record's position, the row and its table entry.
struct Press {
    // The references must outlive the press: the row points into the static dispatch table, and
    // the window belongs to the caller.
    EditorHost &window;
    int index;
    const Dispatch &row;
    // A copy of the value's text taken at the press, so it does not depend on the list items,
    // which a redraw rebuilds.
    QString shown;
    QString extension;

    // Looked up by position at each call, so the Press itself holds no reference into the table
    // while a dialog is open.
    ScriptAction &record() const { return window.script().Actions[index]; }
    void redraw() const { window.RedrawNodeInfo(window.editor().SelectedNodeKey); }
};

void chooseFile(const Press &press)
{
    // The folder with its closing slash is both put in front of the stored name and cut off the
    // chosen path by length. With a program folder "/p/" the prefix is 11 characters long, and
    // "/p/uservox/hello.wav" is stored as "hello.wav".
    const QString uservox = gProgramDir + QStringLiteral("uservox/");
    {
        VoiceFileForm chooser(press.window.dialogParent());
        // The stored name is relative to the prompt folder; the chooser opens at the file
        // only when it is given a path that exists.
        chooser.VoiceFile = uservox + press.record().Param[press.row.slot];
        chooser.DisplayOptions(QStringLiteral("select"), press.extension, gProgramDir + QStringLiteral("uservox"));
        chooser.showModal();
        if (!chooser.cancel) {
            press.record().Param[press.row.slot] = chooser.VoiceFile.mid(uservox.size());
            press.redraw();
        }
    }
    // This redraw comes after the chooser is destroyed and runs on a cancel too; an accepted file
    // under this handling is therefore redrawn twice.
    if (press.row.handling == H::FileRedrawAgain)
        press.redraw();
}

void chooseMailbox(const Press &press)
{
    // The number is copied out so that the list is destroyed before the record is written and the
    // panel redrawn.
    QString number;
    {
        SelectMailboxForm list(press.window.dialogParent());
        list.DefaultBox = press.shown;
        list.ShowOptions(QStringLiteral("select"));
        list.showModal();
        number = list.MailboxNumber;
    }
    // Only Ok leaves a number; Cancel and a list closed any other way leave none.
    if (number == kCancelled || number.isEmpty())
        return;
    press.record().Param[press.row.slot] = number;
    press.redraw();
}

void chooseVariable(const Press &press)
{
    const QString chosen = press.window.DisplayUserVariables(true, press.shown);
    // The list insists on a choice at Ok, so an empty answer means none was made.
    if (chosen == kCancelled || chosen.isEmpty())
        return;
    // The dialog has written its list back: the counts move on the table as the user left it.
    press.window.SetVariableUseCount(press.record().Param[press.row.slot], -1);
    // The slot is overwritten between the two count changes because the first still needs the old
    // name. Going from "a" to "b" takes one use from "a" and gives one to "b"; choosing the same
    // variable again takes one and gives it back.
    press.record().Param[press.row.slot] = chosen;
    press.window.SetVariableUseCount(chosen, 1);
    press.redraw();
}

void chooseOption(const Press &press)
{
    const OptionList *list = findOptionList(press.row.type, QString::fromLatin1(press.row.label));
    if (!list)
        return;
    QString choice;
    {
        NodeOptionForm dialog(press.window.dialogParent());
        for (const QString &option : list->options)
            dialog.addOption(option);
        // A shown value that is not among the options gives -1, and the dialog then opens with
        // nothing selected.
        const qsizetype preset = list->options.indexOf(press.shown);
        if (preset >= 0)
            dialog.selectOption(int(preset));
        else
            dialog.NodeOptions->setCurrentRow(-1);
        dialog.setWindowTitle(QString::fromLatin1(list->caption));
        dialog.showModal();
        if (dialog.Tag != QLatin1String("ok"))
            return;
        choice = dialog.selectedOption();
    }
    // Ok with nothing selected stores the empty choice, like any other.
    ScriptAction &record = press.record();
    // Compared with the stored slot, not with the text the panel shows.
    const bool changed = record.Param[press.row.slot] != choice;
    // Confirming the stored value does nothing under WhenDifferent, only redraws under
    // WhenDifferentRedrawAlways, and stores and redraws under Always. The second slot is emptied
    // only on a real change, so confirming the same mode keeps the name stored under it.
    if (changed || list->rule == OptionRule::Always) {
        // The variable the old mode named is no longer used once its slot is emptied.
        const QString released = press.row.emptied != 0 ? PropertyRows::namedVariable(record) : QString();
        // The released variable has to be read before this line, while the record still holds the
        // old mode and the old name. When type 2 goes from "variable" to "file", slot 1 becomes
        // "file", slot 2 is cleared and the variable loses one use.
        record.Param[press.row.slot] = choice;
        if (changed && press.row.emptied != 0) {
            record.Param[press.row.emptied].clear();
            press.window.SetVariableUseCount(released, -1);
        }
        press.redraw();
    } else if (list->rule == OptionRule::WhenDifferentRedrawAlways) {
        press.redraw();
    }
}

void chooseDays(const Press &press)
{
    // The ticks are preset from the days named in the shown text. An empty list back means no
    // choice was made, and the stored days stay.
    const QList<bool> ticked = pickAtLeastOne(QStringLiteral("Select the days"), dayEntries(),
        QStringLiteral("You need to select at least 1 day"), press.window.dialogParent(), daysTickedBy(press.shown));
    if (ticked.isEmpty())
        return;
    press.record().Param[press.row.slot] = dayDigits(ticked);
    press.redraw();
}

void chooseLabel(const Press &press)
{
    // A deleted action keeps its record but loses its node: its label can no longer be
    // jumped to, so it is not offered.
    QStringList labels;
    const ScriptModel &script = press.window.script();
    // Positions run from 1 to count inclusive. Blank labels are skipped, but the others are
    // offered untrimmed, so the stored choice equals the label action's own text.
    for (int i = 1; i <= script.Actions.count(); ++i) {
        const ScriptAction &action = script.Actions[i];
        if (action.Type == 19 && !Conv::trimBlanks(action.Param[1]).isEmpty() && script.Tree.tagOf(action.Key) == i)
            labels.append(action.Param[1]);
    }
    if (labels.isEmpty()) {
        Msg::messageBox(QStringLiteral("There are no Label Actions in this script"), Msg::OkOnly, Msg::NoIcon,
            QString(), press.window.dialogParent());
        return;
    }
    QString choice;
    {
        NodeOptionForm dialog(press.window.dialogParent());
        for (const QString &label : labels)
            dialog.addOption(label);
        // The first label is preselected, whichever one the record names now.
        dialog.selectOption(0);
        dialog.setWindowTitle(QStringLiteral("Select the Label you want to jump to"));
        dialog.showModal();
        if (dialog.Tag != QLatin1String("ok"))
            return;
        choice = dialog.selectedOption();
    }
    // An empty choice or the label already stored changes nothing, so the panel is not redrawn
    // either.
    if (choice.isEmpty() || choice == press.record().Param[press.row.slot])
        return;
    press.record().Param[press.row.slot] = choice;
    press.redraw();
}

// Opens the dialog for the row's handling. Both file handlings share one function, which tells
// them apart itself. The three PanelEditors calls get the whole record instead of a slot.
void run(const Press &press)
{
    switch (press.row.handling) {
    case H::File:
    case H::FileRedrawAgain:
        chooseFile(press);
        return;
    case H::Mailbox:
        chooseMailbox(press);
        return;
    case H::Variable:
        chooseVariable(press);
        return;
    case H::OptionList:
        chooseOption(press);
        return;
    case H::YesNo:
        SelectYesNoOption(press.window, qint16(press.index), qint16(press.row.slot),
            QString::fromLatin1(press.row.label), press.shown);
        return;
    case H::Days:
        chooseDays(press);
        return;
    case H::Labels:
        chooseLabel(press);
        return;
    case H::TextToSpeech:
        PanelEditors::editTextToSpeech(press.window, press.record());
        return;
    case H::Sql:
        PanelEditors::editSqlQuery(press.window, press.record());
        return;
    case H::ExternalCallerId:
        PanelEditors::editExternalCallerId(press.window, press.record());
        return;
    }
}

QString selectedText(const QTreeWidget *list)
{
    // Without a current row the text is empty. As a label that matches no entry of the dispatch
    // table, so the press ends there.
    const QTreeWidgetItem *item = list->currentItem();
    return item ? item->text(0) : QString();
}

} // namespace

const QList<Dispatch> &dispatchTable()
{
    // Built on the first call and not changed afterwards, so pointers and references to its
    // entries stay valid for later presses.
    static const QList<Dispatch> table = buildDispatch();
    return table;
}

const Dispatch *findDispatch(qint16 type, const QString &label)
{
    // Only a row the panel offers the button for is pressed.
    const PropertyRows::Row *row = PropertyRows::find(type, label);
    // A row that is unknown or is edited in place is refused here, even if the dispatch table had
    // an entry for it.
    if (!row || !row->click)
        return nullptr;
    // Type and label must both match, since the same label occurs under several types with
    // different slots: "Mailbox Number" is slot 2 for type 9 but slot 3 for type 12.
    for (const Dispatch &entry : dispatchTable()) {
        if (entry.type == type && label == QLatin1String(entry.label))
            return &entry;
    }
    return nullptr;
}

// Returns nullptr when no list fits the type and label, on which chooseOption ends without a
// dialog. The lists are static, so the pointer stays valid.
const OptionList *findOptionList(qint16 type, const QString &label)
{
    static const QList<OptionList> lists = buildOptionLists();
    for (const OptionList &list : lists) {
        if (list.type == type && label == QLatin1String(list.label))
            return &list;
    }
    return nullptr;
}

QString mediaExtension(const QString &providerFile)
{
    // Chooses the kind of prompt file the chooser is asked for: "avi" with an IP provider file,
    // "wav" with any other.
    return isIpProviderFile(providerFile) ? QStringLiteral("avi") : QStringLiteral("wav");
}

namespace {

// One weekday in its three forms: the name is offered in the picker, the abbreviation is looked
// for in the panel's text, and the digit is stored in the record. The order of kDays ties the
// entries, the ticks and the digits together, as all three are matched by position.
struct Day {
    const char *name;
    const char *abbreviation;
    char digit;
};

// Monday first; the digits count from Sunday "1".
constexpr Day kDays[] = {
    { "Monday", "Mon", '2' },
    { "Tuesday", "Tue", '3' },
    { "Wednesday", "Wed", '4' },
    { "Thursday", "Thu", '5' },
    { "Friday", "Fri", '6' },
    { "Saturday", "Sat", '7' },
    { "Sunday", "Sun", '1' },
};

} // namespace

// The picker's texts in the order of kDays; daysTickedBy and dayDigits count on that same order.
QStringList dayEntries()
{
    QStringList entries;
    for (const Day &day : kDays)
        entries.append(QString::fromLatin1(day.name));
    return entries;
}

// Turns the panel's text into one tick for each day by searching for the abbreviations, with case
// respected. "Mon, Fri" ticks positions 0 and 4; a text without any abbreviation ticks nothing.
QList<bool> daysTickedBy(const QString &shown)
{
    QList<bool> ticked;
    for (const Day &day : kDays)
        ticked.append(shown.contains(QLatin1String(day.abbreviation), Qt::CaseSensitive));
    return ticked;
}

// Joins the digits of the ticked days in the order of kDays, not by value: ticks at 0 and 4 give
// "26", and Monday with Sunday gives "21". A list shorter than the week counts its missing days as
// not ticked.
QString dayDigits(const QList<bool> &ticked)
{
    QString digits;
    for (int i = 0; i < int(std::size(kDays)); ++i) {
        if (ticked.value(i, false))
            digits += QLatin1Char(kDays[i].digit);
    }
    return digits;
}

void install(EditorHost &window)
{
    // The handler keeps a reference to the window, so the window must live for as long as the
    // button can be pressed.
    window.editor().setSelectButtonHandler([&window] { SelectButton_Click(window); });
}

void SelectButton_Click(EditorHost &window)
{
    // Works on the node the panel shows. Position 0 means the key has no record, for example
    // before the first selection, and the press is ignored.
    const int index = window.script().Actions.indexOfKey(window.editor().SelectedNodeKey);
    if (index == 0)
        return;
    const QString extension = mediaExtension(window.script().LineDevice.ProviderFile);
    const Dispatch *row = findDispatch(window.script().Actions[index].Type, selectedText(window.editor().LV1));
    if (!row)
        return;
    // A press that fails leaves the record as it stood.
    const ScriptAction before = window.script().Actions[index];
    try {
        // Both texts are read before a dialog opens. The calls are modal, so the catch below also
        // covers a failure inside a dialog or during the redraw.
        run(Press { window, index, *row, selectedText(window.editor().LV2), extension });
    } catch (const std::exception &failure) {
        // Puts the whole record back, so a handler that had already written some of its slots
        // leaves no half-made change in it. The failure is logged only while debugging is on.
        window.script().Actions[index] = before;
        if (gDebugOn == 1)
            LogError(window.Tag(), 0, QString::fromLocal8Bit(failure.what()),
                QStringLiteral("ScriptForm:SelectButton_Click"));
    }
}

// Asks for yes or no and stores the word itself in the given slot. It takes position and slot as
// plain numbers, so it checks both itself before writing.
void SelectYesNoOption(EditorHost &window, qint16 position, qint16 slot, const QString &caption, const QString &shown)
{
    QString choice;
    {
        NodeOptionForm dialog(window.dialogParent());
        dialog.addOption(QStringLiteral("yes"));
        dialog.addOption(QStringLiteral("no"));
        // Any shown value other than "no", an empty one included, preselects "yes".
        dialog.selectOption(shown == QLatin1String("no") ? 1 : 0);
        dialog.setWindowTitle(caption);
        dialog.showModal();
        if (dialog.Tag != QLatin1String("ok"))
            return;
        choice = dialog.selectedOption();
    }
    ActionTable &actions = window.script().Actions;
    // Checked after the dialog has closed, directly before the write: the position must still be
    // in the table and the slot must lie within 1 to 25. Otherwise the answer is dropped without a
    // redraw.
    if (choice.isEmpty() || !actions.contains(position) || slot < 1 || slot > 25)
        return;
    actions[position].Param[slot] = choice;
    window.RedrawNodeInfo(window.editor().SelectedNodeKey);
}

} // namespace PropertyChoice
