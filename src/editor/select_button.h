#pragma once
// The ".." button of the property panel: a press finds the row's handling in one dispatch
// table keyed by action type and row label (only rows the panel edits through the button
// are looked up), runs it on the first record of the shown node's key and redraws the panel
// where the handling changed what a row shows. The handlings are the prompt file, mailbox
// and variable choices, the option lists, yes/no, the days and the labels, and the three
// editors of grouped settings.

#include <QList>
#include <QString>
#include <QStringList>

class EditorHost;

namespace PropertyChoice {

enum class Handling {
    File,
    FileRedrawAgain, // redraws once more after the chooser, also when it was cancelled
    Mailbox,
    Variable,
    OptionList,
    YesNo,
    Days,
    Labels,
    TextToSpeech,
    Sql,
    ExternalCallerId,
};

struct Dispatch {
    qint16 type;
    const char *label;
    Handling handling;
    int slot; // the slot written; the editors write their own group of slots
    int emptied = 0; // an option list empties this slot when its choice changes the first
};

// What an option list stores when Ok is pressed on a choice.
enum class OptionRule {
    WhenDifferent, // only a changed choice is stored (emptying the dependent slot) and shown
    WhenDifferentRedrawAlways, // the same, but the panel is redrawn also for an unchanged one
    Always, // stored and redrawn, changed or not
};

struct OptionList {
    qint16 type;
    const char *label;
    QStringList options;
    const char *caption;
    OptionRule rule;
};

const QList<Dispatch> &dispatchTable();
// The handling of a row; nullptr when the panel edits no such row through the button.
const Dispatch *findDispatch(qint16 type, const QString &label);
const OptionList *findOptionList(qint16 type, const QString &label);

// "avi" on a video line (provider "h323.tsp"), "wav" on every other one.
QString mediaExtension(const QString &providerFile);
// The weekday entries of the day list, Monday first, ticked by the abbreviations that occur
// in the shown value; and the digits of the ticked ones, Sunday's "1" last.
QStringList dayEntries();
QList<bool> daysTickedBy(const QString &shown);
QString dayDigits(const QList<bool> &ticked);

// Makes the button of the window's panel press through SelectButton_Click.
void install(EditorHost &window);
void SelectButton_Click(EditorHost &window);
// "yes" or "no" for a slot of the record at a position of the action table.
void SelectYesNoOption(EditorHost &window, qint16 position, qint16 slot, const QString &caption, const QString &shown);

} // namespace PropertyChoice
