#pragma once
// The line window's toolbar commands: a button's own command and a drop-down entry's, each
// found by the exact key of what was clicked; a key without a command does nothing.

#include <QString>

class ScriptFrm;

namespace LineToolbar {

// Routes every button and drop-down entry of the window's toolbar to its two handlers.
void connectHandlers(ScriptFrm &window);
void buttonClick(ScriptFrm &window, const QString &key);
void buttonMenuClick(ScriptFrm &window, const QString &key);
// Cancels the line's fax: the sending control while the line sends a fax of its own accord,
// else the receiving one.
void cancelFax(ScriptFrm &window);
// The activation button by its caption: cancel a fax, activate, stop waiting, or deactivate.
void activationButton(ScriptFrm &window);
// Edits the script's notes in the notes dialog.
void editNotes(ScriptFrm &window);

} // namespace LineToolbar
