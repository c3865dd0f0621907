#pragma once
// The call engine of a line window: it runs the window's script on calls. It keeps the
// window's call state, which everyone reaches through GetStatus and SetStatus only.

#include "engine/call_state.h"

#include <QtGlobal>

struct LineState;
class ScriptModel;

class CallEngine {
public:
    CallEngine(ScriptModel &script, LineState &state);

    qint32 GetStatus() const { return m_callState; }
    // Only stores the state: displays follow when DisplayStatus runs.
    void SetStatus(qint32 StatusToSet) { m_callState = StatusToSet; }

private:
    ScriptModel &m_script;
    LineState &m_state;
    qint32 m_callState = StateIdle;
};
