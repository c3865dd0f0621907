#pragma once

#include "doors/main_window_calls.h"

#include <QList>
#include <QMainWindow>
#include <QSqlDatabase>

class CallerIdFeed;
namespace Fax {
class EngineControl;
}
class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QSerialPort;
class QTcpServer;
class QToolBar;
class ScriptFrm;
class StationClient;
class StationServer;
class Timer;

// The main window: an MDI frame that hosts the line windows and the status window, the
// menus and toolbar leading to every administrative window, and the timers shared across
// the system. Its load carries out the rest of the start-up. Other subsystems reach it
// through its door (MainWindowCalls), open while it is loaded.
class MainForm : public QMainWindow, public MainWindowCalls {
    Q_OBJECT
public:
    explicit MainForm(QWidget *parent = nullptr);
    ~MainForm() override;

    // The load: runs once, when the start-up shows or loads the window.
    void Form_Load();

    // Line window creation.
    void RunFaxScript(bool Receiving);
    void RunDialerScript();
    void RunAnswerPhoneScript();
    void CMenuFileNew_Click();
    void CMenuFileOpen_Click();
    void mInsertAction_Click(int Index);

    // Commands other windows run too.
    void mReceiveFax_Click();
    // Send a Fax: a new fax composed and queued; a queued fax gets the check that a line sends it.
    void mSendFax_Click();
    void mShowStatusWindow_Click();
    void mViewMessages_Click();
    void mHelpAbout_Click();
    // Network Setup: the fax server's listening port.
    void mNetworkSetup_Click();
    void CmenuFileExit_Click();

    // Toolbar buttons by key ("buttonnew", "receivefax", ...).
    QAction *toolbarButton(const QString &key) const;
    void setToolbarImage(const QString &key, const QString &imageKey);
    QString toolbarImage(const QString &key) const;
    // Enables or disables the receive-fax controls of the main and dialer windows together.
    void setReceiveFaxEnabled(bool enabled);
    // The main window's entry and toolbar button alone, without the dialer's.
    void setOwnReceiveFaxEnabled(bool enabled);
    void showMessageIndicator(const QString &captionShort, const QString &captionFull, bool messagesWaiting);
    bool requestClose() override;
    void popupActionMenu(const QRect &globalArea) override;
    void viewMessages() override { mViewMessages_Click(); }
    void runFaxScript(bool Receiving) override { RunFaxScript(Receiving); }
    // The workstation's connection to its fax server (main_form_station.cpp).
    int stationState() const override;
    void stationSend(const QString &text) override;
    void loginToServer() override;
    void ConnectToServer(bool Silent);
    StationClient *stationClient();
    // The dialer's side commands (main_window_dialer_calls.cpp).
    void showDialerAbout() override;
    void answerPhoneSetup() override;
    void receiveFax() override { mReceiveFax_Click(); }
    void restore() override;
    void exitProgram() override { CmenuFileExit_Click(); }
    void faxSetup() override;
    void sendFax() override { mSendFax_Click(); }
    // The enabled state of the (never visible) Receive a Fax entry, which serves as the flag.
    bool receiveFaxEnabled() const { return m_receiveFaxEnabled; }

    // The open child windows (line windows and the status window) in creation order.
    QList<QWidget *> childWindows() const;
    QMdiSubWindow *addChildWindow(QWidget *window);
    void showChildWindow(QWidget *window);
    void hideChildWindow(QWidget *window);

    // The main window's own connection to voice.mdb for the rest of the run.
    QSqlDatabase voiceConnection() const;

    // The fax engine controls of a line slot, made by the load (FaxControls).
    Fax::EngineControl *SenditMan(int slot) const;
    Fax::EngineControl *ReceiveItMan(int slot) const;

    // Runs one tick of the file-move queue.
    void CopyTimer_Timer();

    qint32 lScriptcount = 0;

    QMdiArea *MdiArea;
    QToolBar *Toolbar1;
    QStatusBar *StatusBar1;
    // Panels 1 and 2 of the status bar; panel 2 shows the switchboard's latest call.
    QLabel *statusPanel(int number) const;
    // The serial port of the switchboard's caller-ID feed.
    QSerialPort *CallerIDData;
    QTcpServer *ListenSock = nullptr;
    // The workstation connections on ListenSock (fax server only).
    StationServer *stationServer() const { return m_stationServer; }

    QMenu *mFile;
    QAction *CMenuFileNew;
    QAction *und1;
    QAction *CMenuFileOpen;
    QAction *und2;
    QAction *CmenuFileExit;
    QMenu *mMessages;
    QAction *mViewMessages;
    QMenu *mEditor;
    QAction *mOpenEditor;
    QAction *mConvertWaveFiles;
    QMenu *mFax;
    QAction *mSendFax;
    QAction *mReceiveFax;
    QMenu *mphonebook;
    QAction *mopenphonebook;
    QMenu *mSetup;
    QAction *mAddMailbox;
    QAction *mEditMailbox;
    QAction *mDeleteMailbox;
    QAction *separor;
    QAction *mSetupMessages;
    QAction *mSetupFax;
    QAction *mSetupModem;
    QAction *mSetupPhoneBook;
    QAction *mShowStatusWindow;
    QAction *mAutoload;
    QAction *mCallerID;
    QAction *mSetupDialer;
    QAction *mNetworkSetup;
    QMenu *mWindow;
    QAction *mWindowCascade;
    QAction *mWindowTileHorizontal;
    QAction *mWindowTileVertical;
    QAction *mWindowIcons;
    QMenu *mHelp;
    QAction *mHelpHelp;
    QAction *mHelpAbout;
    QAction *mShowTips;
    // Never on the menu bar: line windows pop it up.
    QMenu *mAction;
    QList<QAction *> mInsertAction;

    Timer *MsTimer;
    Timer *Blubtimer;
    Timer *CopyTimer;
    Timer *StartTimer;
    Timer *CallerIDStartTimer;

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setImageKey(QAction *button, const QString &imageKey);
    void createMenus();
    void createToolbar();
    void createTimers();
    void buildActionMenu();
    void readSenderIdentity();
    void openStationListener();
    void hideByEditionSwitches();
    void createFolders();
    void readDisconnectRemove();
    void runMessageHousekeeping();
    void rebuildExternalCallerIdTable();
    void openMainConnection();
    void emptyCoordinationTables();
    void readDefaultFaxBox();
    void showDialerWindow();
    void showStatusWindowAtStart();
    void runAutorun();
    // Numbers, tags and (unless the script file names it) captions a new line window.
    ScriptFrm *newLineWindow(bool setCaption);
    void discardLineWindow(ScriptFrm *window);
    void offerToStartFaxLine();
    void StartTimer_Timer();
    void MsTimer_Timer();
    void showCaptionForState();
    void onToolbarButton(QAction *button);
    void rebuildWindowMenu();
    bool anyLineActive() const;
    void unloadSideWindows();
    void waitForOtherWindows();

    QMdiSubWindow *m_statusSubWindow = nullptr;
    QList<QAction *> m_windowListEntries;
    bool m_receiveFaxEnabled = true;
    QList<QLabel *> m_statusPanels;
    CallerIdFeed *m_callerIdFeed;
    StationServer *m_stationServer = nullptr;
    StationClient *m_stationClient = nullptr;
};
