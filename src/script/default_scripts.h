#pragma once
// The built-in scripts: records, variables, key list and next node number of the new
// answering script, the dialer script, the fax script, and the call flow of the answer-phone
// edition that "quillon.bin" holds. Each replaces the model's script whole and rebuilds
// its tree; devices and captions are the window's business.

#include <QString>

class ScriptModel;

namespace DefaultScripts {

// The five built-in variables of a new answering script.
QStringList builtInVariableNames();

void fillAnsweringScript(ScriptModel &model);
void fillDialerScript(ScriptModel &model);
void fillFaxScript(ScriptModel &model, const QString &rings);
// A plain answering machine: the root, a Leave Message for mailbox 100 that plays the
// mailbox's greeting, and the end node.
void fillAnswerPhoneFlow(ScriptModel &model);

} // namespace DefaultScripts
