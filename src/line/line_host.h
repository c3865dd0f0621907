#pragma once
// What line control asks of the line window around it: the window's identity, the script
// and the line state it shares, its timers, the call state and call events of its engine,
// the toolbar entries and status panels that show whether the line is active, and the
// window's own steps (validation, the older line interface's slot, the fax side). Line
// control owns this interface; the line window implements it.

#include "line/line_events.h"
#include "platform/telephony/telephony.h"

#include <QString>
#include <QtGlobal>

class LineCalls;
class LineControl;
class QAction;
class QIcon;
class QLabel;
class QObject;
class ScriptModel;
struct LineState;

// The window's timers of activation, dial-out, transfer, fax and the IP dialer.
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

class LineHost : public LineCallStatus {
public:
    // The window as an object: it may close during a yield, and the line's connections end
    // with it.
    virtual QObject *windowObject() = 0;
    virtual QString Tag() const = 0;
    virtual QString caption() const = 0;

    virtual ScriptModel &script() = 0;
    virtual LineState &state() = 0;
    virtual const LineTimers &mediaTimers() const = 0;
    virtual const LineControlTimers &controlTimers() const = 0;
    virtual LineEvents &lineEvents() const = 0;
    virtual LineControl &lineControl() = 0;
    virtual LineCalls &lineCalls() = 0;

    // The window's toolbar entry and picture by key; a panel of its status bar by key or
    // position; the lamp of panel "status".
    virtual QAction *toolbarButton(const QString &key) const = 0;
    virtual QIcon toolbarPicture(const QString &key) const = 0;
    virtual QLabel *statusPanel(const QString &key) const = 0;
    virtual QLabel *statusPanelAt(int position) const = 0;
    virtual void setStatusLamp(const QString &key) = 0;
    // The node's colours as running (true) or as before; the edit entries of the selected
    // node, as they are while no line runs.
    virtual void paintNode(const QString &key, bool running) = 0;
    virtual void restoreEditButtons() = 0;

    // The check of the script against its device before the line runs.
    virtual bool ValidateScript() = 0;
    // The window's older-interface line in its line slot and the fax side.
    virtual void OpenTapi2Line(qint16 DeviceId) = 0;
    virtual void CloseTapi2Line() = 0;
    virtual bool CloseFaxPortHandles() = 0;
    virtual bool MonitorFaxTone() = 0;
    virtual bool StopMonitorFaxTone() = 0;
    virtual qint32 FaxActiveCalls() = 0;
    virtual void FAXStartReceiving() = 0;
    virtual void SetCamera() = 0;
};
