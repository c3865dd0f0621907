#pragma once
// The line window ScriptFrm: one per script being edited or line being run. The window is a
// view of its line session (session/): the session owns the script model, the line state,
// line control, the call engine, the line's fax side and every timer, and runs the calls;
// the window creates it, shows what it tells (the running node, toolbar entries, the status
// panels) and hands the operator's commands to the session's verbs (activate, cancelFax,
// pressActivation, ...), never to the parts behind it. The window hands out:
// - session(): the line session;
// - editor(): the editor view (editor/): the tree ScriptWindow, the hidden key list
//   ActionList, the toolbar Toolbar1 and the property panel, all following the model;
// - statusDisplay(): the status bar StatusBar1 with its panels and lamp.
// The frame itself keeps what other windows reach by name: its controls, the session's
// timers and line state under their names, and the script operations the main window calls
// on the windows it creates. The session's parts (engine(), lineControl(), lineCalls()) are
// handed out for the tests that drive a line through them.
// Positions are kept in twips and turned into pixels (15 twips each) only when a control is
// placed. Windows are found by their tag (findByTag); the registry holds guarded pointers
// because a late event may name a window that has closed.

#include "editor/editor_host.h"
#include "line/line_state.h"
#include "script/script_model.h"
#include "session/line_session.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>

class CallEngine;
class QAction;
class ImageList;
class QIODevice;
class LineCalls;
class LineControl;
class LineEvents;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QToolBar;
class QTreeWidget;
class LineStatusDisplay;
class ScriptEditor;
class Timer;
class ToolbarPictures;

// A control's place in twips.
struct TwipsRect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    int right() const { return Left + Width; }
    int bottom() const { return Top + Height; }
};

class ScriptFrm : public QWidget, public EditorHost, private LineSessionWindow {
    Q_OBJECT

    // Declared first: the public variables below refer into it.
    std::unique_ptr<LineSession> m_session;

public:
    explicit ScriptFrm(QWidget *parent = nullptr);
    ~ScriptFrm() override;

    // "Index " + window number; the window's identity everywhere.
    QString Tag() const override { return m_session->Tag(); }
    void setTag(const QString &tag);
    QString caption() const;
    void setCaption(const QString &caption);

    // The open line windows in creation order, and the one with a tag.
    static QList<ScriptFrm *> openWindows();
    static ScriptFrm *findByTag(const QString &tag);

    // The session and its components, and the editor view.
    LineSession &session() const { return *m_session; }
    ScriptModel &script() override { return m_session->script(); }
    const ScriptModel &script() const { return m_session->script(); }
    ScriptEditor &editor() override { return *m_editor; }
    CallEngine &engine() { return m_session->engine(); }
    LineControl &lineControl() { return m_session->lineControl(); }
    // The call side of line control: what the engine asks of the line, and the event sink.
    LineCalls &lineCalls() { return m_session->lineCalls(); }
    LineState &state() { return m_session->state(); }
    // Where the line's call events go: the call engine, or a test's stand-in (nullptr puts
    // the engine back).
    void setLineEvents(LineEvents *events) { m_session->setLineEvents(events); }
    LineEvents &lineEvents() const { return m_session->lineEvents(); }
    LineStatusDisplay &statusDisplay() const { return *m_status; }

    // Controls.
    QToolBar *Toolbar1;
    QProgressBar *DotBar;
    // Panels "status", "callerid" and a third one without a key.
    QStatusBar *StatusBar1;
    QFrame *InfoFrame;
    QLineEdit *ActionPropertyLabel;
    QTreeWidget *LV1;
    QFrame *LVDivider;
    QTreeWidget *LV2;
    QPushButton *SelectButton;
    QFrame *DividerBar;
    QTreeWidget *ScriptWindow;
    QListWidget *ActionList;
    const ImageList &ImageList2;
    const ToolbarPictures &ImageList3;

    // The session's timers by name, all disabled until their owners start them.
    Timer *DoActionTimer;
    Timer *DelayTimer;
    Timer *PlayWaitTimer;
    Timer *DigitPauze;
    Timer *TapiPlayTimer;
    Timer *TapiRecordTimer;
    Timer *AVMTimer;
    Timer *ExternalCIDTimer;
    Timer *Dialouttimer;
    Timer *MessageWaitingTimer;
    Timer *RestartTimer;
    Timer *SetCameraWindowTimer;
    Timer *Boot2Timer;
    Timer *StartTapiTimer;
    Timer *StopTimer;
    Timer *ExternalProgTimer;
    Timer *TransferNoAnswerTimer;
    Timer *FaxSendTimer;
    Timer *FaxDelayTimer;
    Timer *DotTimer;
    Timer *UpdateIPDialerTimer;

    // Public variables, kept in the session's line state.
    QString &cCallerID;
    qint16 &cState;
    bool &gJustMonitor;
    bool &IncomingFax;
    bool &IWantAFaxNow;
    bool &SendFaxNow;
    bool &DialerTalk;
    Tel::TapiObject *&gobjTapiWithEvents;
    VoiceSetting &Voice;

    // The script operations the main window calls on the windows it creates, and the call
    // state.
    // Ends the process when "quillon.bin" is missing or damaged.
    void InitAnswerPhoneScript();
    void Connect_Disconnect();
    QString DisplayUserVariables(bool ForceSelection, const QString &DefaultVariable) override;
    void InitScript();
    void InitDialerScript();
    void InitFaxScript(bool Receiving);
    void SaveScript(bool Showbox);
    bool LoadScript(const QString &ScriptFile, const QString &DeviceIndex, bool Sample);
    void DisplayStatus();
    // A new action of a type at the selected node (a code without a builder builds nothing).
    void InsertAction(qint16 ActionType);
    qint32 GetStatus() const;
    void SetStatus(qint32 StatusToSet);

    // Line control.
    // The check of the script against its device before the line runs; restores the
    // window on every path.
    bool ValidateScript();
    // The device chooser; on Ok the chosen device and the caption that names it.
    void SelectTapiPort();
    // Writes the text in the 8-bit code page; refuses a text over 257 characters.
    bool WriteTextToHandle(const QString &Text, QIODevice *Handle);

    // Load and layout. Form_Load runs once, from the constructor, before the tag is set.
    void Form_Load();
    void Form_Resize();
    // Splitter mouse events: Button 1 is the left button; X and Y in twips, relative to the
    // splitter.
    void DividerBar_MouseMove(int Button, int Shift, double X, double Y);
    void DividerBar_MouseUp(int Button, int Shift, double X, double Y);
    void LVDivider_MouseMove(int Button, int Shift, double X, double Y);
    void LVDivider_MouseUp(int Button, int Shift, double X, double Y);

    // The place of a control in twips, as the layout last set it.
    TwipsRect twips(const QWidget *control) const { return m_twips.value(control); }
    // The window's outer size (the frame inside the main window) and its inner width.
    int outerWidthTwips() const;
    int outerHeightTwips() const;
    int scaleWidthTwips() const;
    // The right edge of toolbar button "modem", or of the last button, in twips.
    int modemRightTwips() const;
    int toolbarRightTwips() const;
    // The narrowest the window gets: 600 right of the modem button, and wide enough that
    // every toolbar button shows.
    int minimumWidthTwips() const;

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // What the editor's dialogs ask of the window (EditorHost) beyond its given members.
    QWidget *dialogParent() override { return this; }
    void SetVariableUseCount(const QString &sVariable, qint32 sValues) override;
    void RedrawNodeInfo(const QString &Key) override;
    // What the session asks of its window (LineSessionWindow).
    bool validateScript() override { return ValidateScript(); }
    void showBusy(bool busy) override;

    // The view of the session: what it tells, shown.
    void watchSession();
    void restoreEditButtons();
    void showToolbarCaption(const QString &key, const QString &caption, const QString &pictureKey);
    void showPanelText(int panel, const QString &text);
    // Node colours and panel texts are shown after the step that changed them, all at once.
    void paintLater();
    void paintSessionView();
    void dotTimerTick();
    void takeTimers();
    void placeTwips(QWidget *control, const TwipsRect &rect);
    void setLeft(QWidget *control, int left);
    QWidget *outerFrame() const;
    // Moves the window's frame back inside the main window's area where it sticks out.
    void keepInsideArea();
    // Sets the outer size in twips in the normal window state; false when nothing changed.
    bool resizeOuter(int width, int height);
    void logError(const QString &place, const QString &description) const;
    // Reads a script file into the window; false, with the reason, leaving the window as it
    // was, when the file cannot be read or is damaged.
    bool readScriptFile(const QString &path, QString *error);
    void sizeWindowTwips(int height, int width);
    void bindPortIndex(qint16 portIndex);
    void showDeviceInCaption(const QString &prefix);
    // Places the ".." button beside the selected value row.
    void placeSelectButton();

    ScriptModel &m_script;
    LineState &m_state;
    std::unique_ptr<ScriptEditor> m_editor;
    std::unique_ptr<LineStatusDisplay> m_status;
    bool m_busy = false;
    // The last word on each node or panel since the last paint: a few per step, in a list
    // that keeps its room from one step to the next.
    template <typename Key, typename Value> struct LastWords {
        QList<std::pair<Key, Value>> words;
        void set(const Key &key, const Value &value)
        {
            for (auto &word : words) {
                if (word.first == key) {
                    word.second = value;
                    return;
                }
            }
            words.append({ key, value });
        }
    };
    // What the session told since the last paint, and what the paint under way shows.
    LastWords<QString, bool> m_nodesToPaint;
    LastWords<QString, bool> m_nodesPainting;
    LastWords<int, QString> m_panelsToShow;
    LastWords<int, QString> m_panelsShowing;
    QTimer m_paintTimer;
    QHash<const QWidget *, TwipsRect> m_twips;
    int m_resizeDepth = 0;
    // Where the pointer pressed a splitter, in the splitter's pixels.
    double m_pressX = 0;
};
