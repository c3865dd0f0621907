#pragma once
// LineSession: one per line, with or without a window. It owns everything that runs the
// line's calls: the script and the line state, line control with its call and media side,
// the call engine, the line's fax side and every timer they use. It implements what those
// components ask of their owner (LineHost, CallView) and tells what happens through its
// signals: the call state with its status text and caller, the node entered and left,
// toolbar entries turned on and off and their captions, the status panels and lamp, the line
// activated and deactivated. Its windows watch these; what needs a person's answer goes
// through LineSessionWindow, and a session without a window takes the default answer.

#include "engine/call_view.h"
#include "line/line_host.h"
#include "line/line_state.h"
#include "script/script_model.h"
#include "telephony/call_media.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class CallEngine;
class FaxLine;
class LineCalls;
class LineControl;
struct LineSlot;
class QSqlDatabase;
class Timer;

// What the session asks of the person at its window.
class LineSessionWindow {
public:
    virtual ~LineSessionWindow() = default;
    // The check of the script before the line runs, the window held still meanwhile and the
    // device chooser offered where the device is missing.
    virtual bool validateScript() = 0;
    // The pointer shows the line busy (activation under way).
    virtual void showBusy(bool busy) = 0;
};

// Every timer of the line, all disabled until their owners start them.
struct LineSessionTimers {
    Timer *DoActionTimer = nullptr;
    Timer *DelayTimer = nullptr;
    Timer *PlayWaitTimer = nullptr;
    Timer *DigitPauze = nullptr;
    Timer *TapiPlayTimer = nullptr;
    Timer *TapiRecordTimer = nullptr;
    Timer *AVMTimer = nullptr;
    Timer *ExternalCIDTimer = nullptr;
    Timer *Dialouttimer = nullptr;
    Timer *MessageWaitingTimer = nullptr;
    Timer *RestartTimer = nullptr;
    Timer *SetCameraWindowTimer = nullptr;
    Timer *Boot2Timer = nullptr;
    Timer *StartTapiTimer = nullptr;
    Timer *StopTimer = nullptr;
    Timer *ExternalProgTimer = nullptr;
    Timer *TransferNoAnswerTimer = nullptr;
    Timer *FaxSendTimer = nullptr;
    Timer *FaxDelayTimer = nullptr;
    Timer *DotTimer = nullptr;
    Timer *UpdateIPDialerTimer = nullptr;
};

class LineSession : public QObject, public LineHost, private CallView {
    Q_OBJECT

public:
    explicit LineSession(QObject *parent = nullptr);
    ~LineSession() override;

    // The open sessions in creation order.
    static QList<LineSession *> openSessions();
    // What a line is known by elsewhere: its tag, the line slot it owns, or the device of the
    // device table it runs on (its address index, as the device stack records it).
    struct ByTag {
        QString tag;
    };
    struct BySlot {
        int slot = 0;
    };
    struct ByDevice {
        int addressIndex = 0;
    };
    // The one finder: the first open session known by that, exactly; nullptr when none is.
    static LineSession *find(const std::variant<ByTag, BySlot, ByDevice> &known);
    // The start, before any line exists: the lines' coordination tables in voice (the device
    // stack, off_hook and booting) emptied of an earlier run's rows. The tables whose rows
    // stay; the lines remove those before they next read them.
    static QStringList emptyCoordinationTables(const QSqlDatabase &voice);

    // "Index " + window number; the line's identity everywhere.
    QString Tag() const override { return m_tag; }
    void setTag(const QString &tag) { m_tag = tag; }
    // The caption that names the script and its device.
    QString caption() const override { return m_caption; }
    void setCaption(const QString &caption) { m_caption = caption; }
    // The window that answers for the line; nullptr: the default answers.
    void setWindow(LineSessionWindow *window) { m_window = window; }

    ScriptModel &script() override { return m_script; }
    const ScriptModel &script() const { return m_script; }
    LineState &state() override { return m_state; }
    CallEngine &engine() { return *m_engine; }
    LineControl &lineControl() override { return *m_line; }
    LineCalls &lineCalls() override { return *m_calls; }
    FaxLine &fax() { return *m_fax; }
    // Where the line's call events go: the call engine, or a test's stand-in (nullptr puts
    // the engine back).
    void setLineEvents(LineEvents *events);
    LineEvents &lineEvents() const override { return *m_events; }
    const LineSessionTimers &timers() const { return m_timers; }
    const LineTimers &mediaTimers() const override { return m_mediaTimers; }
    const LineControlTimers &controlTimers() const override { return m_controlTimers; }

    // The call state, and whether the line shows that it waits for a call: set when the
    // waiting state is shown, gone once anything else is.
    qint32 callState() const;
    bool isWaitingForCall() const override;
    bool isActive() const;
    bool isFaxRunning() const { return m_faxRunning; }
    // Whether the status the line shows now tells of a fax (the window's progress dots run
    // while it does).
    bool statusTellsOfFax() const { return m_statusText.contains(u"Fax"); }
    void setFaxRunning(bool running) override;
    void showFaxStatus(const QString &text) override;

    // The operator's commands: activation (or deactivation at once when active), deactivation
    // once the call has ended, the call stopped and the line deactivated, and a fax received
    // by hand on the waiting line (the poll places the call within two seconds).
    void activate();
    void deactivateAfterCall();
    void stopCall();
    void receiveFax();
    // The activation button as the line's state offers it: the running fax cancelled, the
    // wait for the other lines given up, the line activated, or deactivated once the call
    // has ended.
    void pressActivation();
    // Whether the line may close: never while it is active; otherwise it lets go of its line
    // slots and coordination rows first.
    bool releaseForClose();

    // What the operator at the dialer does with the line's call: takes it over (the running
    // step ends and the hand-over follows), hangs it up (an IP line's call ends at the
    // telephony service, another line's through the engine's hang-up step), refuses the call
    // that rings, and sends a chat line on it.
    void takeOverCall();
    void hangUp();
    void rejectOfferedCall();
    void sendChat(const QString &text);
    // One of the operator's levels (What: "volume", "gain") reaches the call on the line.
    void applySoundLevel(const QString &What, const CallMedia::SoundControls &controls);
    // The operator's sound as the dialer shows it (none without a dialer): each IP call of the
    // line gets it as its media start, so that it has what the boxes show from its first frame.
    void setOperatorSound(const std::optional<CallMedia::SoundControls> &sound) { m_operatorSound = sound; }
    std::optional<CallMedia::SoundControls> operatorSound() const override { return m_operatorSound; }
    // The one way a line's fax is cancelled: the control reports its end as for any other
    // end. The line's own fax is the one it sends of its own accord, else the one it
    // receives; the dialer's faxes run on the dialer's fax slot. The second form also has the
    // line deactivate once the call has ended.
    enum class FaxWay { Sending, Receiving };
    void cancelFax();
    void cancelFaxAndDeactivate();
    static void cancelDialerFax(FaxWay way);

    // The program ends, whichever way it was stopped, in this order: every fax being sent stops
    // and gives its try back, every fax being received ends with the pages it has (its
    // companions written), every call ends as its caller's hang-up would (a message being left
    // is kept with its notice) and every line is deactivated; then the windows' own end runs
    // (setWindowsEnd), the telephony service stops, the ODBC workspace closes, what waits to be
    // written is tried once more and last the calling thread's databases close, their journals
    // written back. From the end's first step on, no statement waits for another program's lock
    // longer than an answer does: what the calls owe waits in their notes for the next start.
    static void endEverySession();
    // The end's first steps alone, for a stop whose windows close only once no line is active:
    // true while a line is still active. A line still active after it was asked (it was still
    // activating) is asked again every few calls.
    static bool endEveryCall();
    // The same steps while the program goes on (its folder was replaced): the faxes stop, the
    // calls end and the lines are deactivated; true while a line is still active.
    static bool stopEveryLine();
    // What the windows above the sessions do at the end, after the lines are deactivated and
    // before the services stop: set once by the program's start.
    static void setWindowsEnd(std::function<void()> windowsEnd);

    // The call state: SetStatus only stores, DisplayStatus shows it.
    qint32 GetStatus() const override;
    void SetStatus(qint32 StatusToSet) override;
    void DisplayStatus() override;

    // What the line shows (LineHost).
    void setToolbarEntryEnabled(const QString &key, bool enabled) override;
    void setToolbarCaption(const QString &key, const QString &caption, const QString &pictureKey = {}) override;
    void setPanelText(LinePanel panel, const QString &text) override;
    void setStatusLamp(const QString &key) override;
    void paintNode(const QString &key, bool running) override;
    void restoreEditButtons() override;
    void setBusy(bool busy) override;

    // The steps of the line's owner (LineHost).
    bool ValidateScript() override;
    // The line's older-interface line in its line slot.
    void OpenTapi2Line(qint16 DeviceId) override;
    void CloseTapi2Line() override;
    // False when the line holds no slot.
    bool CloseFaxPortHandles() override;
    bool MonitorFaxTone() override;
    bool StopMonitorFaxTone() override;
    // Calls on the line, other applications' included; 0 without a slot.
    qint32 FaxActiveCalls() override;
    void FAXStartReceiving() override;

signals:
    void callStateChanged(qint32 state, const QString &statusText, const QString &caller);
    void nodeEntered(const QString &key);
    void nodeLeft(const QString &key);
    void toolbarEntryChanged(const QString &key, bool enabled);
    void toolbarCaptionChanged(const QString &key, const QString &caption, const QString &pictureKey);
    void panelTextChanged(int panel, const QString &text);
    void statusLampChanged(const QString &key);
    void progressReset();
    void editEntriesRestored();
    void activated();
    void deactivated();
    // A fax started or ended on the line; its progress and outcome as the status shows them.
    void faxRunningChanged(bool running);
    void faxStatusChanged(const QString &text);

private:
    QObject *sessionObject() override { return this; }

    // CallView.
    QString tag() const override { return m_tag; }
    void setButtonEnabled(const QString &key, bool enabled) override;
    void setStatusPanel(const QString &key, const QString &text) override;
    void resetProgress() override;
    void showStatusWindowState(const QString &text, const QString &icon, int port) override;
    void showStatusWindowCaller(const QString &caller, int port) override;
    void showDialerState(const QString &text, const QString &icon, int port, const QString &callerId,
        const QString &callerName, const QString &kelmoraId) override;
    void setMainReceiveFaxEnabled(bool enabled) override;
    void setDialerReceiveFaxEnabled(bool enabled, bool honourNoTag) override;

    void openDatabases();
    void buildTimers();
    void slotDebug(const QString &text) const;
    LineSlot *ownSlot() const;
    bool monitorFaxTone(bool start);
    void transferNoAnswerTick();

    ScriptModel m_script;
    LineState m_state;
    LineSessionTimers m_timers;
    LineTimers m_mediaTimers;
    LineControlTimers m_controlTimers;
    std::unique_ptr<CallEngine> m_engine;
    std::unique_ptr<LineControl> m_line;
    std::unique_ptr<LineCalls> m_calls;
    std::unique_ptr<FaxLine> m_fax;
    LineEvents *m_events = nullptr;
    LineSessionWindow *m_window = nullptr;
    QString m_tag;
    QString m_caption;
    // The call state the status panel shows; -1 once something else is shown there.
    qint32 m_shownState = -1;
    QString m_statusText;
    bool m_faxRunning = false;
    std::optional<CallMedia::SoundControls> m_operatorSound;
};
