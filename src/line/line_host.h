#pragma once
// What line control and the line's fax side ask of the session that owns them: the line's
// identity, the script and the line state it shares, its timers, the call state and call
// events of its engine, what the line shows (toolbar entries by key, status panels, the
// lamp, the running node) and the steps that belong to the line's owner (validation, the
// older line interface's slot, the fax side). Line control owns this interface; the line
// session implements it and tells its windows what to show.

#include "line/line_events.h"
#include "platform/telephony/telephony.h"
#include "telephony/call_media.h"

#include <QString>
#include <QtGlobal>

#include <optional>

class LineCalls;
class LineControl;
class QObject;
class ScriptModel;
struct LineState;

// The line's timers of activation, dial-out, transfer, fax and the IP dialer.
struct LineControlTimers {
    Timer *Boot2Timer = nullptr;
    Timer *StartTapiTimer = nullptr;
    Timer *ExternalProgTimer = nullptr;
    Timer *StopTimer = nullptr;
    Timer *Dialouttimer = nullptr;
    Timer *MessageWaitingTimer = nullptr;
    Timer *TransferNoAnswerTimer = nullptr;
    Timer *FaxSendTimer = nullptr;
    Timer *FaxDelayTimer = nullptr;
    Timer *RestartTimer = nullptr;
    Timer *SetCameraWindowTimer = nullptr;
    Timer *UpdateIPDialerTimer = nullptr;
};

// The panels of the line's status bar by position.
enum LinePanel { PanelStatus = 1, PanelCaller = 2, PanelThird = 3 };

class LineHost : public LineCallStatus {
public:
    // The owner as an object: the line's connections end with it.
    virtual QObject *sessionObject() = 0;
    virtual QString Tag() const = 0;
    virtual QString caption() const = 0;

    virtual ScriptModel &script() = 0;
    virtual LineState &state() = 0;
    virtual const LineTimers &mediaTimers() const = 0;
    virtual const LineControlTimers &controlTimers() const = 0;
    virtual LineEvents &lineEvents() const = 0;
    virtual LineControl &lineControl() = 0;
    virtual LineCalls &lineCalls() = 0;

    // What the line shows: a toolbar entry on or off, its caption (and picture, when a key
    // is given), a status panel's text, the lamp of panel "status".
    virtual void setToolbarEntryEnabled(const QString &key, bool enabled) = 0;
    virtual void setToolbarCaption(const QString &key, const QString &caption, const QString &pictureKey = {}) = 0;
    virtual void setPanelText(LinePanel panel, const QString &text) = 0;
    virtual void setStatusLamp(const QString &key) = 0;
    // The node's colours as running (true) or as before; the edit entries of the selected
    // node, as they are while no line runs.
    virtual void paintNode(const QString &key, bool running) = 0;
    virtual void restoreEditButtons() = 0;
    // The status shows the line waiting for a call (and nothing has been shown since).
    virtual bool isWaitingForCall() const = 0;
    // A fax runs on the line from its first status to its end: the activation button
    // cancels it until the fax ends or line control takes the button back. Its progress and
    // outcome are shown in panel "status".
    virtual void setFaxRunning(bool running) = 0;
    virtual void showFaxStatus(const QString &text) = 0;
    // The pointer shows that the line is busy (activation under way).
    virtual void setBusy(bool busy) = 0;

    // The check of the script against its device before the line runs.
    virtual bool ValidateScript() = 0;
    // The line's older-interface line in its line slot and the fax side.
    virtual void OpenTapi2Line(qint16 DeviceId) = 0;
    virtual void CloseTapi2Line() = 0;
    virtual bool CloseFaxPortHandles() = 0;
    virtual bool MonitorFaxTone() = 0;
    virtual bool StopMonitorFaxTone() = 0;
    virtual qint32 FaxActiveCalls() = 0;
    virtual void FAXStartReceiving() = 0;
    // The operator's sound an IP call of the line gets as its media start; none without it.
    virtual std::optional<CallMedia::SoundControls> operatorSound() const { return std::nullopt; }
};
