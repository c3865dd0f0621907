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
// The activation button as the session's state offers it: cancel a fax, stop waiting,
// activate, or deactivate.
void activationButton(ScriptFrm &window);
// Edits the script's notes in the notes dialog.
void editNotes(ScriptFrm &window);

} // namespace LineToolbar
