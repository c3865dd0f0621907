#pragma once
// The property rows of every action type, in one table: which slot a row shows and in which
// form, whether it is edited through the ".." button or in place, when it is present, and
// for in-place rows the checks, the form written into the slot and the refusal messages.
// The panel builds rows from it; the in-place edit and the ".." button look rows up in it.

#include "script/script_model.h"

#include <QList>
#include <QString>

namespace PropertyRows {

enum class Display {
    AsStored,
    NumberForm,
    PressButton, // no field: the row shows "Press Button"
    DayList, // weekday digits shown as "Sun,Mon,..."
};

enum class Present {
    Always,
    FieldIs, // the test slot holds the word exactly
    FieldIsNot, // the test slot holds any other text
    ExternalCallerIdFromSwitchboard, // only while gExternalCallerIdSource is 0
};

// What a redraw writes into the record before it shows the row.
enum class Correction {
    None,
    AtLeastFive, // a number below 5 becomes "5"
    EmptyToNo, // an empty text becomes "no"
};

enum class Check {
    None,
    Numeric, // the whole text reads as a number
    NoAnswerTime, // leading number from 5 to 50
    SilenceSeconds, // leading number 0, or from 3 to 10
    TimesToPlay, // a number, from 1 to 20
    Time, // a 24-hour time
    UniqueLabel, // not blank, and no other label action has the trimmed name
};

enum class Written { AsEntered, Trimmed, NumberForm, AtMostThirty, TimeForm };

struct Row {
    qint16 type;
    const char *label;
    int slot; // 0: the row holds no field
    Display display = Display::AsStored;
    bool click = false; // edited through the ".." button
    Present present = Present::Always;
    int testSlot = 0;
    const char *word = nullptr;
    Correction correction = Correction::None;
    Check check = Check::None;
    const char *message = nullptr; // the first (or only) refusal
    const char *message2 = nullptr; // the upper-bound refusal of a range
    Written written = Written::AsEntered;
    bool showsWritten = false; // the item shows the written text instead of the typed one
};

// The rows of a type that the record shows, in panel order, "Description" not included.
QList<const Row *> rowsFor(const ScriptAction &record);
// The row of a type by its label; nullptr when the type has none.
const Row *find(qint16 type, const QString &label);
// The value a row shows for the record (after its correction, which rowsFor does not make).
QString shownValue(const Row &row, const ScriptAction &record);
// Writes the row's correction into the record; true when the record changed.
bool correct(const Row &row, ScriptAction &record);
QString dayList(const QString &digits);

// The variable an action names, which its deletion gives back one use of; empty when its
// type names none or its mode slot does not hold "variable".
QString namedVariable(const ScriptAction &record);

// The outcome of an in-place edit of a row.
struct EditResult {
    QString refusal; // empty when accepted
    QString written; // the text for the row's slot
    QString shown; // what the value item shows
};
// Runs the row's checks on the typed text and gives the slot's text; labels are the Label
// actions' names of the script other than the edited one (for the uniqueness test).
EditResult edit(const Row &row, const QString &newText, const QStringList &otherLabels);

} // namespace PropertyRows
