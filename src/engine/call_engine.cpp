#include "engine/call_engine.h"

CallEngine::CallEngine(ScriptModel &script, LineState &state)
    : m_script(script)
    , m_state(state)
{
}
