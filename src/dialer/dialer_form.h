#pragma once

#include "board/program_board.h"
#include "dialer/dialer_call.h"
#include "platform/telephony/telephony.h"
#include "telephony/call_media.h"
#include "telephony/call_video.h"

#include <QDateTime>
#include <QIcon>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

class ChatHistoryBox;
class ChatInputBox;
class PhoneEntryForm;
struct PhoneListRow;
struct PortRecord;
class QAction;
class QAbstractButton;
class DirectoryService;
class QCheckBox;
class QFrame;
class QKeyEvent;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolBar;
class LineSession;
class Timer;
class DialerRing;
namespace PhoneBook {
class PhoneBookFile;
}

// The dialer window's own state, cleared when the window loads.
struct DialerState {
    // The line session whose call the operator took over (none: the dialer's own call), and
    // whether one was taken over, its session closed since or not.
    QPointer<LineSession> TalkSession;
    bool TalksThroughLine = false;
    void talkThrough(LineSession *session);
    // The number of TalkSession's tag; 0 without one.
    qint32 TalkWindowIndex() const;
    qint16 JustConnected = 0;
    // Empty the number box when the call ends.
    qint16 ClearNumberAfterCall = 0;
    // Dialled instead of the number box's first line, once.
    QString DialAddress;
    qint16 IPDialPending = 0;
    // The own call's end reason stays shown until the relax time is over, whatever the line
    // reports meanwhile.
    bool EndReasonHeld = false;
    QDateTime DialTime;
    qint16 CallOffered = 0;
    qint16 CallRejected = 0;
    QString CallerIP;
    QString CallerSalutation;
    QString CallerFirstName;
    QString CallerLastName;
    QString CallerDirectoryID;
    QString ChatHistory;
};

// The dialer window. What the layers below tell it comes over the program board
// (dialer_board.h).
class DialerForm : public QWidget {
    Q_OBJECT
public:
    explicit DialerForm(QWidget *parent = nullptr);
    ~DialerForm() override;

    // The class's own methods, in the order of its interface; the call handling, the video
    // terminals and the directory come with their own commands.
    // Appends one chat entry ("local", "remote", "dialermissed", "dialerrejected") and shows
    // the history; another UpdateType appends nothing. The panel opens when hidden.
    void UpdateChatBox(const QString &UpdateType, const QString &Data);
    // Raises and activates the window (the fax printer bridge, when a print job arrives).
    void TakeControl();
    void SetHookSwitch(const QString &What);
    // The dialable characters of sIn (digits and # * , ! -), in their order.
    static QString RemoveAlpha(const QString &sIn);
    void AddPorts();
    // The speakerphone and level controls follow the line the dialer talks through (gDialerPort).
    void followDialerLine();
    // Mirrors a line's status (the status caption; the call handling comes with the dialer).
    void ChangeStatus(const QString &StatusMessage, const QString &Icon, int PortIndex, const QString &mCallerID,
        const QString &mCallerName, const QString &mKelmoraID);
    // The dial button becomes the enabled hang-up button.
    void StartTalking();

    // The end of the phone's level chain: the ten level controls (labels, levels, their up and
    // down buttons, speaker and mute) are enabled again.
    void enableLevelControls();
    // The speaker box and level, the mute box and microphone level as the sound card has them,
    // each where no saved setting holds it; a box that changes is handled as if clicked.
    void showSpeakerLevel(bool speakerOn, const QString &level);
    void showMicrophoneLevel(bool muted, const QString &level);
    // The speaker and mute boxes and both level labels as they stand.
    CallMedia::SoundControls soundControls() const;
    // Every line's IP calls get the sound the boxes show from their media start.
    void handSoundToLines() const;
    qint32 ownCallCount() const { return NrOfCalls; }
    // The caption with the message counts, the short form while minimised.
    void showCaption(const QString &captionShort, const QString &captionFull);
    // The status text under the dial button.
    void setDialStatus(const QString &text);
    // Why the line of the port is refused by its registrar, empty once it is taken: shown at
    // once, and in place of "Waiting for Incoming Call" until the registration changes.
    void showRegistrationFailure(const QString &failure, int port);
    void setReceiveFaxButtonEnabled(bool enabled);
    // The toolbar's receive-fax button; with honourNoTag a button tagged "no" stays as it is.
    void setReceiveFaxToolbarEnabled(bool enabled, bool honourNoTag = false);
    // The caption naming the other party of the call.
    void setOtherParty(const QString &caption);
    // A line's call is shown: the dial button becomes the enabled hang-up button.
    void offerHangUp();
    // The call is over: the button dials again, disabled until the relax time has passed.
    void offerDial();
    // The mail picture ("mail" or "nomail") of the mail button and the toolbar's "messages".
    void showMailPicture(const QString &imageKey);
    // A fax runs: the dial button gets the tag ("sendfax", "receivefax") and the hang-up
    // picture, and the toolbar's "cancelfax" is enabled.
    void showFaxRunning(const QString &tag);
    // The fax is over: the dial button is enabled and dials again; "cancelfax" is disabled.
    void showFaxEnded();
    // The text of the number field (the remote station while a fax runs).
    void setNumberToDial(const QString &text);
    // Where docked video windows go: the far end's picture, the camera's preview.
    VideoBox otherPartyBox() const;
    VideoBox previewBox() const;

    // The call handling: the dial/hang-up button, the own call's events and the timers that
    // follow a call.
    void DialHangupButton_Click();
    // Every terminal in use on the call (1), or 2.
    qint32 Call_GetTerminalsInUse(const Tel::CallPtr &objITBCC, QList<Tel::TerminalPtr> &rcollTerminals);
    // The dialer's own call (never null).
    DialerCall &ownCall() const { return *m_ownCall; }
    // The ring of an incoming call, looping while it plays (never null).
    DialerRing &ring() const { return *m_ring; }

    // A file printed to the fax printer, waiting to be opened in the compose window.
    QString PrintFileName;
    // 1 while the dialer window's own call exists, else 0: kept in step with the call's count.
    qint32 NrOfCalls = 0;
    DialerState state;
    // Its Tag ("Dial", "hangup", "Hangup") and its picture key are the properties "tag" and
    // "imageKey".
    QPushButton *DialHangupButton;
    // Its title is the caption naming the other party.
    QGroupBox *OtherPartyFrame;
    QWidget *OtherPartyBox = nullptr;
    QGroupBox *PreviewFrame;
    QWidget *PreviewBox = nullptr;
    QPushButton *ChatButton;
    QGroupBox *ChatFrame;
    // Its property rtfText is the whole document it shows.
    ChatHistoryBox *ResultBox;
    ChatInputBox *TextBoxIn;
    QPushButton *TransmitButton;
    // Fires once, 2 s after the load: the first-run prompt and the workstation's checks.
    Timer *Timer1;
    Timer *RejectTimer;
    // One-shot, 800 ms.
    Timer *RelaxTimer;
    Timer *BusyOrHangupTimer;
    Timer *TransmitIDTimer;
    Timer *SetCameraWindowTimer;
    Timer *DirectoryTimer;
    // One-shot, 500 ms: opens a compose window for PrintFileName, a printed file.
    Timer *Blubtimer;
    QPushButton *ReceiveFaxButton;
    QPushButton *SendFaxButton;
    // View Messages; its picture key is the property "imageKey".
    QPushButton *MailButton;
    QPushButton *Phonebookbutton;
    QPushButton *AddThoPhoneBookButton;
    // The device choice, or the setup in the editions that call it so.
    QPushButton *ModemButton;
    QPushButton *HelpButton;
    QPushButton *MainButton;
    QPushButton *RecordConversationButton;
    QPushButton *MinButton1;
    QPushButton *MaxButton1;
    QPushButton *Image1;
    // The product and edition, shown in the toolbar layout.
    QLabel *TitleLabel;
    QFrame *LevelSeparator;
    QFrame *ButtonSeparator;
    // The pictures the message and fax state sets, by key.
    QMap<QString, QIcon> ImageList1;
    QLabel *DialStatus;
    // The number or address on its first line; a name may follow on the next.
    QPlainTextEdit *NumberToDial;
    // The keypad; each button's "tag" is the character it enters.
    QList<QPushButton *> DialButton;
    QPushButton *BackButton;
    // Tag "1" when the dial device has a speakerphone.
    QCheckBox *SpeakerPhone;
    QCheckBox *SpeakerButton;
    QCheckBox *MuteButton;
    QPushButton *VolumeUpButton;
    QPushButton *VolumeDownButton;
    QPushButton *MicupButton;
    QPushButton *MicDownButton;
    QLabel *VolumeVolume;
    QLabel *MicVolume;
    QLabel *Label3;
    QLabel *Label1;
    // Hidden but in editions 1, 5 and 9. Its button "cancelfax" cancels the fax of a line. Its button "receivefax"
    // carries the tag "no" when a line going inactive must not enable it; its button "messages" runs View Messages like
    // the mail button.
    QToolBar *Toolbar1;
    QAction *toolbarButton(const QString &key) const;

    // The directory service by directory ID: empty text when it took the registration, else
    // the message to show; the address of an ID, or the message.
    QString UpdateDirectory(const QString &KelmoraID, const QString &KelmoraP, const QString &kelmoraIP);
    QString QueryDirectory(const QString &KelmoraID);
    DirectoryService *Inet1;

    // A close by the user (byUser) hides the window, or ends the program where the dialer is
    // its only window, and is cancelled (true); any other close proceeds (false).
    bool Form_QueryUnload(bool byUser);

    // The side buttons (dialer_side_buttons.cpp).
    void Phonebookbutton_Click();
    void AddThoPhoneBookButton_Click();
    void ModemButton_Click();
    void HelpButton_Click();

    // Call recording (dialer_recording.cpp): the record button's tag is "stopped",
    // "recording" or "pending".
    void RecordConversationButton_Click();
    // The own call ended: a running recording is stopped and converted before the call is
    // forgotten, and the button is disabled.
    void endRecordingWithCall();
    // The file recording terminal of the current recording; none between recordings.
    Tel::TerminalPtr RecordTerminal;
    // The wave file the current recording becomes.
    QString RecordFileName;
Q_SIGNALS:
    // Every status text the window shows, in order.
    void dialStatusShown(const QString &text);
    // The dial button changed: true when it offers Dial (no call), false during a call.
    void dialOffered(bool offered);

protected:
    void closeEvent(QCloseEvent *event) override;
    // Frameless: the window moves when dragged by its background.
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The dial button is disabled at each step of a call (the dial, the hang-up, the call's
    // end) while it may hold the focus: it keeps the focus rather than handing it to the next
    // control, where the person's next Space would do something else. Tab moves it on.
    bool focusNextPrevChild(bool next) override;
    bool event(QEvent *event) override;

private:
    void createTimers();
    void createControls();
    void createToolbar();
    void createKeypad();
    void createLevelControls();
    QPushButton *addButton(const char *name, const QString &caption, const QString &toolTip = QString());
    static void named(QWidget *control, const char *name);
    // A label's text, repeated as its description for screen readers.
    static void showText(QLabel *label, const QString &text);
    // A level label tells screen readers its new value.
    static void tellLevelChanged(QLabel *label);
    void setDialButton(const QString &tag, const QString &imageKey);
    void placeAtDesign();
    void setWindowSize(int width, int height);
    void setWindowWidth(int width);
    void Form_Load();
    void layOutAnswerPhone();
    void layOutToolbarWindow();
    void hideControlsOutsideWindow();
    void letKeyboardReachToolbar();
    void focusFirstToolbarButton();
    void layOutWorkstationTitle();
    void layOutIpPhone();
    void fitWidthToSideButtons();
    // The device button opens the edition's setup instead.
    void showModemButtonAsSetup();
    void clearVideoBoxes();
    void placeTitleButtons(int rightMargin);
    void Timer1_Timer();
    void askAtFirstRunOrLogIn();
    void askForFirstSetup();
    void enableSetupAndHelp();
    void checkWorkstationServer();
    void Toolbar1_ButtonClick(const QString &key);
    void DialButton_Click(int Index);
    void BackButton_Click();
    // False when the typed character is to be dropped.
    bool NumberToDial_KeyPress(const QString &typed);
    // Return in the number box dials when it holds one line; true when it did.
    bool dialOnReturn(const QKeyEvent *key);
    bool dialButtonKeepsFocus() const;
    void putCaretAtEnd();
    void SpeakerPhone_Click();
    // A level label, which screen readers read with its level as the value.
    QLabel *newLevelLabel(const char *name);
    // The level buttons and the speaker and mute boxes (dialer_levels.cpp).
    void connectLevelControls();
    // Steps the label's level by step unless that passes limit; saves it under key and applies What.
    void stepLevel(QLabel *label, int step, int limit, const QString &key, const QString &What);
    void MuteButton_Click();
    void SpeakerButton_Click();
    // The level reaches the phone device, the line the dialer talks through, or the dialer's
    // own call.
    void applyLevel(const QString &What);
    // Whether the dial button's role lets the speakerphone be set now.
    bool hookSwitchWanted() const;
    void setSpeakerphoneControlsEnabled(bool enabled);
    void chooseDialDevice();
    // The device of this port table row becomes the dialer's, with its caption and level controls.
    void useDialDevice(const PortRecord &port);
    void offerSpeakerphoneOf(const PortRecord &port);
    // When the speakerphone is offered, its box takes the saved choice and its click handling runs.
    void takeSavedSpeakerphoneChoice();
    void connectSideButtons();
    void showPhoneBookRow(const PhoneListRow &row);
    void askDirectoryForRow(const PhoneListRow &row);
    void prefillNewEntry(PhoneEntryForm &entry, const QString &candidate) const;
    QString recordingState() const;
    void showRecordingState(const QString &tag, const QString &imageKey);
    void startRecording();
    bool startRecordTerminal(const Tel::CallPtr &call);
    void stopRecording();
    void releaseRecordTerminal();
    void showSavedLevels();
    void DirectoryTimer_Timer();
    void registerChangedAddress();
    void showIpSetup();
    void layOutAfterVideoSetup(bool floatingWindows);
    // The chat panel.
    void createChatPanel();
    void ChatButton_Click();
    void alignTitleButtonsToChat();
    void TransmitButton_Click();
    void showOwnChatEntry(const QString &text);
    void TransmitIDTimer_Timer();
    // The line session the dialer talks through, or nullptr.
    LineSession *talkSession() const;
    void connectCallHandling();
    // The dial and its continuation after the yield; false when the dial failed before the
    // connect started.
    void Dial();
    void dialDestination(const QString &destination);
    void showDialRefused(const QString &destination);
    void emptyNumberBoxAfterCall();
    void Pickup();
    void Hangup();
    void ownCallStateChanged(qint32 State, qint32 Cause, const Tel::CallPtr &call);
    void ownCallInfoChanged();
    void ShowCallState(qint32 State, qint32 Cause);
    void showOwnCallState(const QString &status, const QString &trace);
    void ownCallDisconnected();
    void readChatOfOwnCall();
    void BusyOrHangupTimer_Timer();
    void RelaxTimer_Timer();
    void RejectTimer_Timer();
    // The video windows of the own connected call: placed, then the camera set when the
    // operator uses it.
    void showVideoOfOwnCall(const Tel::CallPtr &call);
    // The number box's first line: who the own call went to.
    QString otherPartyCaption() const;
    void ShowVideoWindowTerminals(const Tel::CallPtr &call);
    void SetCamera();
    void SetCameraWindowTimer_Timer();
    CallMedia::VideoPlacement videoPlacement() const;
    // The session of the line on the dialer's device, found through tapidevicestack.
    LineSession *FindDialerLineSession();
    void RejectOfferedCall();
    void showIpStatus(const QString &StatusMessage);
    void startRingOrScreening();
    void startRing();
    void offeredCall(
        const QString &StatusMessage, const QString &mCallerID, const QString &mCallerName, const QString &mKelmoraID);
    void waitingReset();
    void writeUnansweredCallEntry();
    void identitySteps(const QString &mCallerID, const QString &mCallerName, const QString &mKelmoraID);
    // The status to show for the one asked for: a line's registration failure stands for
    // waiting for calls.
    QString statusInPlaceOf(const QString &asked) const;
    void showDialStatus(const QString &text);
    DialerRing *m_ring;
    std::unique_ptr<DialerCall> m_ownCall;
    // Kept open from the first caller's identity on: screening must not stall a ringing window.
    std::unique_ptr<PhoneBook::PhoneBookFile> m_phoneBook;
    // The last status asked for, which a registration failure may stand in for.
    QString m_askedStatus;
    // By port, the lines whose registrar refuses them: why.
    QMap<int, QString> m_registrationFailures;
    // The place the window took beside other dialers on its display (dialer_place.h).
    int m_place = 0;
    // While a key press moves the focus on.
    bool m_movingFocusByKey = false;
};
