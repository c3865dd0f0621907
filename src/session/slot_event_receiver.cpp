/*
 * Turns the line slots' events into shared call state and into calls on line sessions. A call
 * event stores the slot's call handle or, when the call is the slot's consultation call, records
 * how that ended and drops it. A fax event looks up the session that owns the slot and does
 * nothing when there is none. The slot number indexes the shared tables directly, so it must be a
 * valid slot.
 */
#include "session/slot_event_receiver.h"

#include "core/app_state.h"
#include "core/debug_log.h"
#include "fax/engine/fax_line.h"
#include "line/line_calls.h"
#include "line/line_slots.h"
#include "platform/telephony/line_device.h"
#include "session/line_session.h"
#include "telephony/line_slot_events.h"

namespace {

void debug(const QString &text)
{
    if (gDebugOn == 1)
        DebugLog(QStringLiteral("tapi2"), text);
}

LineSession *ownerOf(int slot)
{
    LineSession *owner = LineSession::find(LineSession::BySlot { slot });
    debug(QStringLiteral("owner of slot %1: %2").arg(slot).arg(owner ? owner->Tag() : QStringLiteral("none")));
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
        if (call == gConsultCall[slot])
            consultationEnded(slot, call, Tel::LINECALLSTATE_CONNECTED);
        else
            gLineSlots[slot].hCall = call;
    }

    void faxToneDetected(int slot) override
    {
        if (LineSession *owner = ownerOf(slot))
            owner->lineCalls().FAXDetectedFax();
    }

    void requestCompleted(int slot) override
    {
        LineSession *owner = ownerOf(slot);
        if (!owner)
            return;
        // Receiving wins when both flags are set; with neither set the event has no effect.
        if (owner->state().IncomingFax)
            owner->fax().FAXStartReceiving();
        else if (owner->state().SendFaxNow)
            owner->fax().FaxStartSending();
    }

private:
    static void consultationEnded(int slot, quint32 call, quint32 result)
    {
        // A busy signal for a call other than the slot's consultation call ends here and changes
        // nothing.
        if (call != gConsultCall[slot])
            return;
        gConsultResult[slot] = result;
        // Cleared before the drop, so a later busy event for the same call no longer matches and
        // leaves the stored result alone.
        gConsultCall[slot] = 0;
        Tel::lineDrop(call, QByteArray());
    }
};

} // namespace

void listenToLineSlots()
{
    // Static, because the registered pointer must stay valid after this function returns.
    static SlotEventReceiver receiver;
    setLineSlotEvents(&receiver);
}
