// The actions that send digits on the line: Dial Number, Modem Transfer and the
// supervised transfer through the window's older-interface slot.

#include "core/app_state.h"
#include "engine/call_engine.h"
#include "line/line_media.h"
#include "line/line_slots.h"
#include "line/line_state.h"
#include "platform/telephony/line_device.h"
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
    m_state.NrOfRetries = 1;
    SetStatus(StateModemTransferDial);
    DisplayStatus();
    media().TapiGenerateDigits(action.Param[1]);
}

// The consultation call's events decide the outcome. A window that holds no slot cannot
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
    const quint32 call = gLineSlots[slot].hCall;
    if (const qint32 result = Tel::lineSetCallPrivilege(call, Tel::LINECALLPRIVILEGE_OWNER); result != 0)
        logActionError(QStringLiteral("lineSetCallPrivilege failed: %1").arg(result));
    QByteArray block = emptyCallParams();
    block[kCallParamsBearerModeOffset] = 1; // voice
    const qint32 result = Tel::lineSetupTransfer(call, &gConsultCall[slot], block);
    // A positive result is the request's id: the reply follows as an event.
    if (result < 0)
        logActionError(QStringLiteral("lineSetupTransfer failed: %1").arg(result));
}
