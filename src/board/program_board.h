#pragma once
// The program board: what the windowless layers (telephony, lines, sessions, the fax engine,
// the message counts) have to tell the main window, the status window and the dialer. They
// emit here and never name a window; the shell connects the windows at start-up and decides
// there which fact loads a window that is not open yet. The little state below that a lower
// layer must ask of a window is written by the window that owns it.

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

// A box of the dialer window that a docked video window goes into: the box, its size in pixels.
struct VideoBox {
    QObject *box = nullptr;
    QSize size;
};

class ProgramBoard : public QObject {
    Q_OBJECT
public:
    // Whether a dialer window is loaded: what only a loaded dialer shows is not worked out
    // without one.
    bool dialerLoaded() const { return m_dialerLoaded; }
    void setDialerLoaded(bool loaded);
    // Whether the dialer's own call exists (its count is 1): a line's call is then not shown
    // in the dialer.
    bool dialerHasOwnCall() const { return m_dialerOwnCalls > 0; }
    void setDialerOwnCallCount(int count) { m_dialerOwnCalls = count; }
    // The dialer's boxes that docked video windows go into; empty boxes without a dialer.
    void setDialerVideoBoxes(QObject *otherParty, QObject *preview);
    VideoBox otherPartyBox() const { return boxOf(m_otherPartyBox); }
    VideoBox previewBox() const { return boxOf(m_previewBox); }

signals:
    // The device table was built anew.
    void portsChanged();
    // A line's status (text and picture), its caller and its script, by port.
    void lineStatusChanged(const QString &text, const QString &icon, int port);
    void lineCallerChanged(const QString &caller, int port);
    void lineScriptChanged(const QString &scriptName, int port);

    // The dialer's line status with the caller, the caller's name and directory ID.
    void dialerStatusChanged(const QString &text, const QString &icon, int port, const QString &callerId,
        const QString &callerName, const QString &directoryId);
    // The status text under the dial button.
    void dialStatusChanged(const QString &text);
    // Why a line's registrar refuses it ("Registration failed: " and the reason), or empty
    // once the registrar takes it.
    void lineRegistrationChanged(const QString &failure, int port);
    // A line handed its call to the operator at the dialer.
    void callHandedToOperator();
    // A line's call is shown: the caption naming the other party, then the hang-up offered;
    // when the call is over the dialer offers to dial again.
    void otherPartyShown(const QString &caption);
    void hangUpOffered();
    void dialOffered();
    // A chat entry of a kind ("remote": from the other station).
    void chatReceived(const QString &kind, const QString &text);
    // The sound levels of the call's terminals: speaker on or microphone muted, and the level.
    void speakerLevelKnown(bool speakerOn, const QString &level);
    void microphoneLevelKnown(bool muted, const QString &level);
    // The phone device answered a setting: the next one ("gain", "volume") is asked for, or
    // the chain is done.
    void phoneHookSwitchStep(const QString &what);
    void phoneLevelsSet();

    // A fax runs ("sendfax", "receivefax"), its remote station is known, it is over.
    void faxRunning(const QString &tag);
    void remoteStationShown(const QString &text);
    void faxEnded();
    // A line sending faxes allows or forbids receiving: every receive-fax command.
    void receiveFaxAllowed(bool enabled);
    // The device table found a fax modem.
    void faxModemFound();
    // A line's own state allows receiving: the main window's own commands, the dialer's
    // button and toolbar (with honourNoTag a toolbar button tagged "no" stays as it is), or
    // the dialer's toolbar alone.
    void mainReceiveFaxAllowed(bool enabled);
    void dialerReceiveFaxAllowed(bool enabled, bool honourNoTag);
    void dialerReceiveFaxToolbarAllowed(bool enabled);

    // The new message counts: the captions (the short one while minimised) and whether
    // messages wait; the dialer's caption in the editions that show it there.
    void messageCountsChanged(const QString &captionShort, const QString &captionFull, bool waiting);
    void dialerCaptionChanged(const QString &captionShort, const QString &captionFull);
    void dialerMailShown(bool waiting);

private:
    static VideoBox boxOf(const QPointer<QObject> &box);

    bool m_dialerLoaded = false;
    int m_dialerOwnCalls = 0;
    QPointer<QObject> m_otherPartyBox;
    QPointer<QObject> m_previewBox;
};

// The one board of the program.
ProgramBoard &board();
