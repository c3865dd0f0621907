#pragma once
// The builders of new actions. Each adds, at an anchor node of a script, one action with its
// type's default parameters, its result branches with one end node under each, and for some
// types an end node of its own, so that every result of a new action ends in a hang-up until
// the operator puts actions below it. The action node goes in by the insert-position rule;
// every node takes the next node number. anchor is the index of the anchor's record; each
// builder answers the index of the new action's record, 0 when nothing could be built.

#include <QChar>
#include <QList>
#include <QString>
#include <QtGlobal>

class ScriptModel;

namespace ActionBuilders {

// One entry of the digit picker or the day picker: its text, and the character that a
// ticked entry adds to the action's parameter.
struct PickerEntry {
    QString text;
    QChar code;
};
// "1 (one)" ... "No Digits": the keys a Get 1 Digit action accepts.
const QList<PickerEntry> &digitEntries();
// "Monday" ... "Sunday": the weekday digits of a Date/Time Select action (Sunday is "1").
const QList<PickerEntry> &dayEntries();
// The codes of the ticked entries, in list order.
QString codesOfTicked(const QList<PickerEntry> &entries, const QList<bool> &ticked);

// Which picker a type asks before it is built.
enum class Picker { None, Digits, Days };
Picker pickerFor(qint16 ActionType);

// Builds an action of the type at the anchor through the type's builder (the SQL Query
// action through the generic adder); picked holds the picker's codes for a type that has a
// picker. A code without a builder builds nothing. Answers the new action's record index.
int buildAction(ScriptModel &model, qint16 ActionType, int anchor, const QString &picked);

int InsertPlayGreeting(ScriptModel &model, int anchor);
// AcceptedKeys: one character per accepted key ("1" to "9", "0", "*", "#", "N" for none).
int InsertGet1Digit(ScriptModel &model, int anchor, const QString &AcceptedKeys);
int InsertSupervisedTransfer(ScriptModel &model, int anchor);
int InsertDialNumber(ScriptModel &model, int anchor);
int InsertLeaveMessage(ScriptModel &model, int anchor);
int InsertProcessMailbox(ScriptModel &model, int anchor);
int InsertGetDigits(ScriptModel &model, int anchor);
int InsertAskCheckMailbox(ScriptModel &model, int anchor);
int InsertAskCheckPassword(ScriptModel &model, int anchor);
int InsertReceiveFax(ScriptModel &model, int anchor);
int InsertModemTransfer(ScriptModel &model, int anchor);
int InsertDelay(ScriptModel &model, int anchor, const QString &Seconds);
// Days: one weekday digit per day, "1" Sunday to "7" Saturday.
int InsertDateTimeSelect(ScriptModel &model, int anchor, const QString &Days);
int InsertTimeStamp(ScriptModel &model, int anchor);
int InsertRecordGreeting(ScriptModel &model, int anchor);
int InsertSetVariableValue(ScriptModel &model, int anchor);
int InsertChangeVariableValue(ScriptModel &model, int anchor);
int InsertVariableSelect(ScriptModel &model, int anchor);
int InsertLabel(ScriptModel &model, int anchor);
int InsertGoToLabel(ScriptModel &model, int anchor);
int InsertPlayDigits(ScriptModel &model, int anchor);

} // namespace ActionBuilders
