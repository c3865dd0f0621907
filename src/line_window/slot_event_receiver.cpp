/*
 * Takes the telephony events of the line slots and turns them into slot state or fax steps. Call
 * events store the call handle in the slot table, or settle a consultation call by recording its
 * result and dropping it. Fax events look up the window that owns the slot and are ignored when
 * none is open.
 */
#include "line_window/slot_event_receiver.h"

#include "core/app_state.h"
#include "core/debug_log.h"
#include "line/line_slots.h"
#include "line_window/line_window.h"
#include "platform/telephony/line_device.h"
#include "telephony/line_slot_events.h"

namespace {

void debug(const QString &text)
{
    if (gDebugOn == 1)
        DebugLog(QStringLiteral("tapi2"), text);
}

// The first open line window whose tag is the slot's owner, exactly; nullptr when none.
ScriptFrm *ownerOf(int slot)
{
    const QList<ScriptFrm *> windows = ScriptFrm::openWindows();
    int position = 0;
    ScriptFrm *owner = nullptr;
    for (ScriptFrm *window : windows) {
        ++position;
        if (window->Tag() == gLineSlots[slot].OwnerTag) {
            owner = window;
            break;
        }
    }
    // The position alone does not tell whether an owner was found: with three windows, 3 means
    // either the last one matched or none did.
    debug(QStringLiteral("owner walk stopped at ") + QString::number(position));
    return owner;
}

class SlotEventReceiver : public LineSlotEvents {
public:
    void callOffered(int slot, quint32 call) override
    {
        debug(QStringLiteral("line is") + QString::number(gLineSlots[slot].hLine));
        gLineSlots[slot].hCall = call;
    }

    void callBusy(int slot, quint32 call) override { consultationEnded(slot, call, Tel::LINECALLSTATE_BUSY); }

    void callConnected(int slot, quint32 call) override
    {
        // A consultation call must not replace hCall, which keeps the slot's own call.
        if (call == gConsultCall[slot])
            consultationEnded(slot, call, Tel::LINECALLSTATE_CONNECTED);
        else
            gLineSlots[slot].hCall = call;
    }

    void faxToneDetected(int slot) override
    {
        if (ScriptFrm *owner = ownerOf(slot))
            owner->FAXDetectedFax();
    }

    void requestCompleted(int slot) override
    {
        ScriptFrm *owner = ownerOf(slot);
        if (!owner)
            return;
        // An incoming fax goes first when both flags are set.
        if (owner->IncomingFax)
            owner->FAXStartReceiving();
        else if (owner->SendFaxNow)
            owner->FaxStartSending();
    }

private:
    static void consultationEnded(int slot, quint32 call, quint32 result)
    {
        // A busy event for any other call ends here and changes nothing.
        if (call != gConsultCall[slot])
            return;
        gConsultResult[slot] = result;
        // Cleared before the drop, so a further event for this call no longer matches as a
        // consultation.
        gConsultCall[slot] = 0;
        Tel::lineDrop(call, QByteArray());
    }
};

} // namespace

void listenToLineSlots()
{
    // Static, because the registered address must stay valid after this function returns.
    static SlotEventReceiver receiver;
    setLineSlotEvents(&receiver);
}
