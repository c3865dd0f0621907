// Stand-in for the line's status display until the full one lands (it replaces this file):
// the line window's own status text, and the caller panel emptied when the line waits.

#include "engine/call_engine.h"
#include "line/line_state.h"

#include <QLabel>

void CallEngine::DisplayStatus()
{
    const CallStateDisplay *row = callStateDisplay(m_callState);
    if (!row || !row->lineText)
        return;
    if (m_window.statusPanel)
        m_window.statusPanel->setText(callStateText(row->lineText, m_state.RingCount));
    if (m_callState == StateWaitingForCall && m_window.callerPanel)
        m_window.callerPanel->clear();
}
