// The actions that send digits on the line: Dial Number, Modem Transfer and the
// supervised transfer through the line's older-interface slot.

#include "core/app_state.h"
#include "engine/call_engine.h"
#include "line/line_media.h"
#include "line/line_slots.h"
#include "line/line_state.h"
#include "script/action_types.h"
#include "script/script_model.h"

void CallEngine::dialNumber(ScriptAction &action)
{
    SetStatus(StateDialNumber);
    DisplayStatus();
    media().TapiGenerateDigits(action.Param[1]);
}

// The prompt cycle after the dialling counts its rounds from 1.
void CallEngine::modemTransfer(ScriptAction &action)
{
    m_state.Call->NrOfRetries = 1;
    SetStatus(StateModemTransferDial);
    DisplayStatus();
    media().TapiGenerateDigits(action.Param[1]);
}

// The consultation call's events decide the outcome. A line that holds no slot cannot
// transfer at all: it takes the not-answered branch at once instead of waiting for events
// that never come.
void CallEngine::supervisedTransfer(ScriptAction &)
{
    const qint32 slot = m_state.LineSlotNr;
    if (slot < 1 || slot > kLineSlotCount) {
        logActionError(QStringLiteral("supervised transfer without a line slot"));
        JumpToResultBranch(BranchTransferNotAnswered);
        return;
    }
    SetStatus(StateSupervisedTransfer);
    DisplayStatus();
    // Owner privilege on the slot's call, then the consultation call with a voice block.
    media().SetupTransfer();
}
