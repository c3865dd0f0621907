#pragma once
// The three property rows that show "Press Button" stand for a group of slots that a dialog of
// their own edits: the spoken text of a play greeting, an SQL query, and the answer phone's
// external caller ID. Each handling hands the record's slots to its dialog, shows it modally and
// writes the slots back only when the dialog ends with Ok. None of them redraws the panel.

#include <QString>

class EditorHost;
struct ScriptAction;

// The exchange values of the SQL dialog: the handlings set them before the dialog loads, the
// dialog fills its fields from them and writes them back at Ok. Empty at start.
extern QString gSQLConnect;
extern QString gSQLQuery;
extern QString gSQLFieldToGet;
extern QString gSQLVarStored;
// Empties the exchange values and drops the test drivers of the three dialogs.
void resetPanelEditors();

namespace PanelEditors {

// The window is the dialog's owner; its tag lets the dialog find it again for the variable
// list. The record is the edited action, changed in place. Each answers true when the dialog
// ended with Ok and the slots were written.

// "Settings" of a play greeting that speaks a text: slots 5 (text) to 8 (volume). An empty
// slot 8 becomes "100" before the dialog opens, and stays so after a Cancel.
bool editTextToSpeech(EditorHost &window, ScriptAction &record);
// "Settings" of an SQL query: slots 1 (connect text) to 4 (variable). Ok moves one use from the
// variable slot 4 named before to the one it names after.
bool editSqlQuery(EditorHost &window, ScriptAction &record);
// "External Caller ID" of the answer phone: slots 2 (maximum wait), 3 (connect text) and 4
// (statement).
bool editExternalCallerId(EditorHost &window, ScriptAction &record);

} // namespace PanelEditors
