#include "engine/display_status.h"

#include "core/app_state.h"
#include "core/debug_log.h"
#include "core/edition_and_units.h"
#include "core/port_record.h"
#include "core/settings.h"
#include "core/timer.h"
#include "dialer/dialer_form.h"
#include "editor/script_editor.h"
#include "engine/call_engine.h"
#include "engine/call_state.h"
#include "line/line_window.h"
#include "shell/frm_status.h"
#include "widgets/forms.h"
#include "widgets/main_window_calls.h"

#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace {

class StatusDisplay {
public:
    StatusDisplay(ScriptFrm &window, qint32 state, const CallStateDisplay &row)
        : m_window(window)
        , m_device(window.script().LineDevice)
        , m_state(state)
        , m_row(row)
        , m_ringCount(window.state().RingCount)
    {
    }

    void show()
    {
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
            if (m_row.startsDotTimer) {
                m_window.DotTimer->setEnabled(true);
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
        m_window.editor().button(QStringLiteral("connect_disconnect"))->setEnabled(true);
        m_window.DotBar->setValue(0);
        lineText();
        m_window.statusPanel(QStringLiteral("callerid"))->setText(QString());
        statusWindow();
        dialer();
        lamp();
        if (!m_window.SendFaxNow)
            m_window.FaxSendTimer->setEnabled(true);
        if (isEdition(4) && gMaxLines == 1 && !m_window.IWantAFaxNow) {
            mainWindowSetOwnReceiveFaxEnabled(true);
            DialerForm *dialer = form<DialerForm>();
            dialer->ReceiveFaxButton->setEnabled(true);
            if (QAction *button = dialer->toolbarButton(QStringLiteral("receivefax")))
                button->setEnabled(true);
        }
    }

    void lineText()
    {
        if (m_row.lineText)
            m_window.statusPanel()->setText(callStateText(m_row.lineText, m_ringCount));
    }

    void statusWindow()
    {
        if (m_row.statusText)
            form<frmStatus>()->ChangeStatus(callStateText(m_row.statusText, m_ringCount),
                QString::fromLatin1(m_row.statusIcon), m_device.PortIndex);
    }

    void dialer()
    {
        if (gDialerWindowEnabled != kTrue || !m_row.dialerText)
            return;
        DialerForm *dialer = form<DialerForm>();
        const LineState &state = m_window.state();
        const bool ringing = m_state == StateRinging;
        dialer->ChangeStatus(callStateText(m_row.dialerText, m_ringCount), QString::fromLatin1(m_row.dialerIcon),
            m_device.PortIndex, ringing ? state.cCallerID : QString(), ringing ? state.cCallerName : QString(),
            ringing ? state.cKelmoraID : QString());
    }

    void lamp()
    {
        if (m_row.lamp == StatusLamp::Green)
            m_window.setStatusLamp(QStringLiteral("green"));
        else if (m_row.lamp == StatusLamp::Red)
            m_window.setStatusLamp(QStringLiteral("red"));
    }

    bool isFaxLine() const
    {
        const QString rowOne = gPortTable.isEmpty() ? QString() : gPortTable[1].AddressName;
        return m_device.HasFax == kTrue
            && Settings::read(QStringLiteral("settings"), QStringLiteral("faxdevice"), rowOne) == m_device.AddressName;
    }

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
        case ReceiveFaxRule::Waiting: {
            const QString rowOne = gPortTable.isEmpty() ? QString() : gPortTable[1].AddressName;
            const bool named = Settings::read(QStringLiteral("settings"), QStringLiteral("faxdevice"), rowOne)
                == m_device.AddressName;
            applies = m_device.HasFax == kTrue && (named || isEdition(11)) && !m_window.IWantAFaxNow;
            break;
        }
        case ReceiveFaxRule::Ringing:
            applies = isFaxLine();
            enable = false;
            break;
        case ReceiveFaxRule::None:
            break;
        }
        if (!applies)
            return;
        mainWindowSetOwnReceiveFaxEnabled(enable);
        if (gDialerWindowEnabled != kTrue)
            return;
        DialerForm *dialer = form<DialerForm>();
        dialer->ReceiveFaxButton->setEnabled(enable);
        QAction *button = dialer->toolbarButton(QStringLiteral("receivefax"));
        if (button && !(honourTag && button->property("tag").toString() == u"no"))
            button->setEnabled(enable);
    }

    ScriptFrm &m_window;
    const BoundDevice &m_device;
    qint32 m_state;
    const CallStateDisplay &m_row;
    qint32 m_ringCount;
};

} // namespace

void CallEngine::DisplayStatus()
{
    // The display belongs to the line window around the engine's status panel; an engine
    // without a window shows nothing.
    for (QObject *object = m_window.statusPanel; object; object = object->parent()) {
        if (auto *window = qobject_cast<ScriptFrm *>(object)) {
            ::DisplayStatus(*window);
            return;
        }
    }
}

void DisplayStatus(ScriptFrm &window)
{
    const qint32 state = window.GetStatus();
    const CallStateDisplay *row = callStateDisplay(state);
    if (!row || !row->lineText)
        return;
    StatusDisplay(window, state, *row).show();
}
