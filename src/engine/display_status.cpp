/*
 * Shows a line's call state in its status bar, the status window, the dialer window and the
 * receive-fax commands. The engine's method gathers the view, the line's data and two timers into
 * a target, and the free function finds the table row for the state and hands both to a
 * short-lived StatusDisplay. The row supplies texts, icons and lamp, while the state decides which
 * parts are updated and in what order. Showing a state is not purely visual: it can also start the
 * dot timer or the fax send timer.
 */
#include "engine/display_status.h"

#include "core/app_state.h"
#include "core/edition_and_units.h"
#include "core/port_record.h"
#include "core/settings.h"
#include "core/timer.h"
#include "engine/call_engine.h"
#include "engine/call_view.h"
#include "line/call_state.h"
#include "line/line_state.h"
#include "script/script_model.h"

namespace {

// Keeps references to the target and the row, not copies, so an object must not outlive the call
// that made it. DisplayStatus uses it as a temporary within one statement.
class StatusDisplay {
public:
    StatusDisplay(const StatusDisplayTarget &target, qint32 state, const CallStateDisplay &row)
        : m_view(*target.view)
        , m_line(*target.line)
        , m_device(*target.device)
        , m_target(target)
        , m_state(state)
        , m_row(row)
        , m_ringCount(target.ringCount)
    {
    }

    void show()
    {
        // States of zero and below all take the path of 0 here, though their texts still come from
        // the row found for the real state.
        switch (m_state > 0 ? m_state : 0) {
        case StateIdle:
            lineText();
            receiveFaxCommands(ReceiveFaxRule::NotActive);
            statusWindow();
            dialer();
            break;
        case StateWaitingForCall:
            waitingForCall();
            break;
        case StateRinging:
            receiveFaxCommands(ReceiveFaxRule::Ringing);
            lineText();
            statusWindow();
            dialer();
            break;
        default:
            // States with the dot timer leave the status window's row alone at this point; the
            // others write it at once.
            if (m_row.startsDotTimer) {
                if (m_target.DotTimer)
                    m_target.DotTimer->setEnabled(true);
                lineText();
                lamp();
                dialer();
            } else {
                lineText();
                statusWindow();
                dialer();
                lamp();
            }
            break;
        }
    }

private:
    void waitingForCall()
    {
        receiveFaxCommands(ReceiveFaxRule::Waiting);
        m_view.setButtonEnabled(QStringLiteral("connect_disconnect"), true);
        m_view.resetProgress();
        lineText();
        m_view.setStatusPanel(QStringLiteral("callerid"), QString());
        statusWindow();
        dialer();
        lamp();
        // VoiceEventHangup clears SendFaxNow before it calls DisplayStatus, so a line that comes
        // back to waiting after a call gets this timer turned on.
        if (!m_line.SendFaxNow && m_target.FaxSendTimer)
            m_target.FaxSendTimer->setEnabled(true);
        // On a single-line voice modem the commands are enabled without asking for HasFax, the fax
        // device setting or gDialerWindowEnabled.
        if (isVoiceModemEdition() && gMaxLines == 1 && !m_line.IWantAFaxNow) {
            m_view.setMainReceiveFaxEnabled(true);
            m_view.setDialerReceiveFaxEnabled(true, false);
        }
    }

    void lineText()
    {
        if (m_row.lineText)
            m_view.setStatusPanel(QStringLiteral("status"), callStateText(m_row.lineText, m_ringCount));
    }

    void statusWindow()
    {
        // A row without a status text leaves the window showing what it showed before.
        if (m_row.statusText)
            m_view.showStatusWindowState(callStateText(m_row.statusText, m_ringCount),
                QString::fromLatin1(m_row.statusIcon), m_device.PortIndex);
    }

    void dialer()
    {
        if (gDialerWindowEnabled != kTrue || !m_row.dialerText)
            return;
        const LineState &state = m_line;
        // Caller details are passed only while the line rings; in other states the dialer gets
        // empty strings.
        const bool ringing = m_state == StateRinging;
        m_view.showDialerState(callStateText(m_row.dialerText, m_ringCount), QString::fromLatin1(m_row.dialerIcon),
            m_device.PortIndex, ringing ? state.cCallerID : QString(), ringing ? state.cCallerName : QString(),
            ringing ? state.cKelmoraID : QString());
    }

    void lamp()
    {
        // Any other lamp value leaves the lamp as it is.
        if (m_row.lamp == StatusLamp::Green)
            m_view.setStatusLamp(QStringLiteral("green"));
        else if (m_row.lamp == StatusLamp::Red)
            m_view.setStatusLamp(QStringLiteral("red"));
    }

    bool isFaxLine() const { return m_device.HasFax == kTrue && namesFaxDevice(); }

    // Whether the fax device setting (by default the first line) names this line.
    bool namesFaxDevice() const
    {
        // Entry 1 is read only when the table has entries; with an empty table the default name is
        // empty.
        const QString rowOne = gPortTable.isEmpty() ? QString() : gPortTable[1].AddressName;
        return namesDevice(
            Settings::read(QStringLiteral("settings"), QStringLiteral("faxdevice"), rowOne), m_device.AddressName);
    }

    // Waiting and NotActive enable the commands, Ringing disables them. If the rule does not apply
    // to this line, they keep their state, which matters because the main window's command is
    // shared by the lines. The dialer follows only while its window is enabled.
    void receiveFaxCommands(ReceiveFaxRule rule)
    {
        bool applies = false;
        bool enable = true;
        bool honourTag = false;
        switch (rule) {
        case ReceiveFaxRule::NotActive:
            applies = isFaxLine();
            honourTag = true;
            break;
        case ReceiveFaxRule::Waiting:
            // The settings file is read only for a line that has fax at all.
            applies = m_device.HasFax == kTrue && !m_line.IWantAFaxNow && (isAnswerPhoneEdition() || namesFaxDevice());
            break;
        case ReceiveFaxRule::Ringing:
            applies = isFaxLine();
            enable = false;
            break;
        case ReceiveFaxRule::None:
            break;
        }
        if (!applies)
            return;
        m_view.setMainReceiveFaxEnabled(enable);
        if (gDialerWindowEnabled != kTrue)
            return;
        m_view.setDialerReceiveFaxEnabled(enable, honourTag);
    }

    CallView &m_view;
    const LineState &m_line;
    const BoundDevice &m_device;
    const StatusDisplayTarget &m_target;
    qint32 m_state;
    const CallStateDisplay &m_row;
    qint32 m_ringCount;
};

} // namespace

void CallEngine::DisplayStatus()
{
    // StatusDisplay dereferences the view, so an engine without one must stop here. The leading ::
    // in the call below is needed because the plain name would find this method instead of the
    // free function.
    if (!m_owner.view)
        return;
    ::DisplayStatus(
        { m_owner.view, &m_state, m_own.RingCount, &m_script.LineDevice, m_owner.DotTimer, m_owner.FaxSendTimer },
        GetStatus());
}

void DisplayStatus(const StatusDisplayTarget &target, qint32 state)
{
    // A state without a row or without a line text changes nothing at all: no window, no command
    // and no timer.
    const CallStateDisplay *row = callStateDisplay(state);
    if (!row || !row->lineText)
        return;
    StatusDisplay(target, state, *row).show();
}
