// The line's older-interface line in its line slot: claiming the slot, opening and closing
// the line, fax-tone watching, counting other applications' calls, the supervised
// transfer's no-answer timer and the port handles of a fax call.

#include "core/app_state.h"
#include "core/debug_log.h"
#include "core/edition_and_units.h"
#include "core/timer.h"
#include "fax/engine/fax_controls.h"
#include "line/call_state.h"
#include "line/line_slots.h"
#include "platform/telephony/line_device.h"
#include "session/line_session.h"
#include "telephony/tapi2.h"

#include <utility>

namespace {

// TAPI keeps the major version in the high word and the minor in the low one, so 0x10004 asks for
// version 1.4.
constexpr quint32 kApiVersion = 0x10004;
constexpr quint32 kLineDevStatusSize = 76;

} // namespace

void LineSession::slotDebug(const QString &text) const
{
    if (gDebugOn == 1)
        DebugLog(m_tag, text);
}

// Slots are numbered from 1, and 0 means the line holds none. The methods below rely on the
// nullptr given for a number out of range; the slot's owner tag is not compared here.
LineSlot *LineSession::ownSlot() const
{
    const qint32 slot = m_state.LineSlotNr;
    return slot >= 1 && slot <= kLineSlotCount ? &gLineSlots[slot] : nullptr;
}

void LineSession::OpenTapi2Line(qint16 DeviceId)
{
    // Reset first, so that a search that finds all slots taken by other lines leaves 0 behind and
    // ownSlot gives nullptr.
    m_state.LineSlotNr = 0;
    for (int slot = 1; slot <= kLineSlotCount; ++slot) {
        QString &owner = gLineSlots[slot].OwnerTag;
        // Takes the lowest slot that is free or already this line's. A line holding slot 3 that
        // finds slot 1 taken and slot 2 free moves to 2, and the inner loop clears its tag from 3;
        // otherwise it would occupy two slots.
        if (owner == m_tag || owner.isEmpty()) {
            // A window that moves down to a lower slot gives its former one back.
            for (int other = slot + 1; other <= kLineSlotCount; ++other) {
                if (gLineSlots[other].OwnerTag == m_tag)
                    gLineSlots[other].OwnerTag.clear();
            }
            owner = m_tag;
            m_state.LineSlotNr = slot;
            break;
        }
    }
    LineSlot *slot = ownSlot();
    if (!slot)
        return;
    slot->hInstance = 0;
    slot->hLineApp = 0;
    slot->NumDevices = 0;
    // The slot number travels through lineOpen as the callback instance, which TAPI hands back
    // with the line's events, so they can be matched to the slot.
    slot->CallbackAddress = quint32(m_state.LineSlotNr);
    slot->hInstance = kModuleHandle;
    const qint32 initialized = Tel::lineInitialize(
        &slot->hLineApp, lineSlotCallback(m_state.LineSlotNr), QStringLiteral("tavrik"), &slot->NumDevices);
    if (initialized != 0) {
        slotDebug(TapiErrorText(quint32(initialized)) + QStringLiteral(" - lineInitalize"));
        return;
    }
    slotDebug(QStringLiteral("NumDevices: ") + QString::number(slot->NumDevices) + QStringLiteral(" - lineInitalize"));
    slot->CallParams = emptyCallParams();
    const quint32 mediaModes
        = m_script.LineDevice.HasVoice == kTrue ? Tel::LINEMEDIAMODE_AUTOMATEDVOICE : Tel::LINEMEDIAMODE_DATAMODEM;
    // Owner privilege is what gives the media modes their meaning: the line is offered calls of
    // those modes. Monitor privilege is asked for as well, to watch calls that others own.
    const qint32 opened
        = Tel::lineOpen(slot->hLineApp, quint32(DeviceId), &slot->hLine, kApiVersion, 0, slot->CallbackAddress,
            Tel::LINECALLPRIVILEGE_MONITOR | Tel::LINECALLPRIVILEGE_OWNER, mediaModes, slot->CallParams);
    if (opened != 0)
        slotDebug(TapiErrorText(quint32(opened)) + QStringLiteral(" - lineOpen"));
    else
        slotDebug(QString::number(mediaModes, 16).toUpper() + QStringLiteral(" - lineOpen"));
}

void LineSession::CloseTapi2Line()
{
    LineSlot *slot = ownSlot();
    if (!slot || slot->hLine == 0)
        return;
    const qint32 closed = Tel::lineClose(slot->hLine);
    // Zeroed whatever lineClose answered, so a second close returns at the test above. The owner
    // tag stays, and with it the line's claim on the slot.
    slot->hLine = 0;
    slotDebug(closed != 0 ? TapiErrorText(quint32(closed)) + QStringLiteral(" - lineClose")
                          : QStringLiteral("Success! - LineClose"));
    // The line is closed before the application handle it was opened under is shut down.
    const qint32 shut = Tel::lineShutdown(slot->hLineApp);
    slot->hLineApp = 0;
    slotDebug(shut != 0 ? TapiErrorText(quint32(shut)) + QStringLiteral(" - LineShutDown")
                        : QStringLiteral("Success! - lineShutDown"));
}

bool LineSession::CloseFaxPortHandles()
{
    LineSlot *slot = ownSlot();
    if (!slot)
        return false;
    // The port handles name data modems, which go with their calls. Both controls of the
    // slot let go (a manual receive runs on the receiving one while SendFaxNow is set); a fax
    // that has ended is not touched by it.
    slot->PortHandle1 = 0;
    slot->PortHandle2 = 0;
    FaxControls::detachSlot(state().LineSlotNr);
    return true;
}

bool LineSession::MonitorFaxTone()
{
    return monitorFaxTone(true);
}

bool LineSession::StopMonitorFaxTone()
{
    return monitorFaxTone(false);
}

// True means that the line holds a slot, not that the tone is being watched: the telephony result
// is only logged, and a board edition returns before any telephony call. Asking for media mode 0
// switches the watching off.
bool LineSession::monitorFaxTone(bool start)
{
    LineSlot *slot = ownSlot();
    if (!slot)
        return false;
    if (isBoardEdition())
        return true;
    const qint32 result = Tel::lineMonitorMedia(slot->hCall, start ? quint32(Tel::LINEMEDIAMODE_G3FAX) : 0u);
    slotDebug((start ? QStringLiteral("FaxmonitorFaxTone ") : QStringLiteral("FaxStopMonitorFaxTone"))
        + QString::number(result));
    return true;
}

qint32 LineSession::FaxActiveCalls()
{
    LineSlot *slot = ownSlot();
    if (!slot) {
        if (gDebugOn == 1)
            LogError(
                m_tag, -1, QStringLiteral("The line holds no line slot"), QStringLiteral("Scriptform:FaxActiveCalls"));
        return 0;
    }
    Tel::LineDevStatus status;
    Q_UNUSED(kLineDevStatusSize);
    Tel::lineGetLineDevStatus(slot->hLine, &status);
    return qint32(status.dwNumActiveCalls);
}

void LineSession::transferNoAnswerTick()
{
    // Disabled first, so that one start of the timer gives one tick, including on the early
    // returns below.
    m_timers.TransferNoAnswerTimer->setEnabled(false);
    // The transfer may have moved on while the timer ran; in another state there is no
    // consultation call to give up.
    if (GetStatus() != StateSupervisedTransfer)
        return;
    const qint32 slot = m_state.LineSlotNr;
    if (slot < 1 || slot > kLineSlotCount)
        return;
    // The result is stored before the drop, so whatever reacts to the dropped call finds it in
    // place. The exchange clears the stored handle, so the same call is not dropped again through
    // it.
    gConsultResult[slot] = 3;
    Tel::lineDrop(std::exchange(gConsultCall[slot], 0), QByteArray());
}
