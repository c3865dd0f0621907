/*
 * Builds the frame window that holds the line windows, and runs the program's start and its
 * orderly end. The constructor creates menus, toolbar, status panels and timers for all editions
 * alike; Form_Load then hides what this edition lacks, prepares folders and database, and starts
 * lines through StartTimer when there is one line or runAutorun when there are several. Toolbar
 * buttons mostly end in the same handlers as the menu entries. Line windows come from
 * newLineWindow and live in frames inside MdiArea. The database connection opened in Form_Load is
 * shared through voiceConnection until the destructor closes it.
 */
#include "shell/main_form.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/database.h"
#include "core/debug_log.h"
#include "core/edition_and_units.h"
#include "core/odbc_workspace.h"
#include "core/pin_hash.h"
#include "core/routines.h"
#include "core/schema.h"
#include "core/settings.h"
#include "core/timer.h"
#include "dialer/dialer_form.h"
#include "fax/client/frm_fax_printer.h"
#include "fax/client/frm_setup_network.h"
#include "fax/client/sendfax_1.h"
#include "fax/engine/fax_controls.h"
#include "fax/setup/check_fax_device.h"
#include "fax/setup/fax_setup_advanced.h"
#include "fax/station/station_server.h"
#include "line_window/line_window.h"
#include "messages/message_counts.h"
#include "messages/message_notices.h"
#include "messages/windows/greeting_recording.h"
#include "messages/windows/mailbox_form.h"
#include "messages/windows/message_overview_form.h"
#include "messages/windows/select_mailbox_form.h"
#include "messages/windows/setup_msgs.h"
#include "phonebook/windows/book_setup_form.h"
#include "phonebook/windows/phonebook_form.h"
#include "session/line_session.h"
#include "shell/autorun_table.h"
#include "shell/busy_time_out.h"
#include "shell/file_move_queue.h"
#include "shell/frm_auto_run.h"
#include "shell/frm_shut_down.h"
#include "shell/frm_splash.h"
#include "shell/frm_status.h"
#include "shell/frm_tip.h"
#include "shell/startup.h"
#include "shell/whole_number.h"
#include "telephony/caller_id_feed.h"
#include "telephony/port_table.h"
#include "telephony_setup/frm_convert_wave_files.h"
#include "telephony_setup/frm_setup_caller_id.h"
#include "telephony_setup/modem_select_form.h"
#include "telephony_setup/modem_setup_form.h"
#include "widgets/forms.h"
#include "widgets/message_box.h"
#include "widgets/named_menus.h"
#include "widgets/pictures.h"
#include "widgets/popup_menus.h"
#include "widgets/screen_fit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSerialPort>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTcpServer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <memory>

namespace {

// More attempts than a fax line could make in a year of one-minute retries.
constexpr qint32 kMostFaxRetries = 999999;
// The name ties three places together: openMainConnection opens the connection under it,
// voiceConnection looks it up, and the destructor closes it.
const QString kMainConnection = QStringLiteral("main");

// The type number is what a line window's InsertAction receives; the caption is for the eye alone.
// The last member is a function rather than a flag, so the edition is asked when buildActionMenu
// runs and not when this table is initialised.
struct ActionEntry {
    const char *caption;
    int type;
    bool (*present)();
};

bool always()
{
    return true;
}
bool notEdition4()
{
    return !isVoiceModemEdition();
}
bool notEdition2()
{
    return !isBoardEdition();
}

// The Action menu, in menu order; "Receive Fax" (22) is added last with fax on.
const ActionEntry kActionMenu[] = {
    { "Play Greeting", 2, always },
    { "Record Greeting", 15, always },
    { "Get 1 Digit", 3, always },
    { "Get Digits", 10, always },
    { "Play Digits", 21, always },
    { "Set Variable Value", 16, always },
    { "Change Variable Value", 17, always },
    { "Select Variable Value", 18, always },
    { "Leave Message", 8, always },
    { "Ask & Check Mailbox Number", 11, always },
    { "Ask & Check Password", 12, always },
    { "Process Mailbox", 9, always },
    { "Label", 19, always },
    { "Go To Label", 20, always },
    { "Supervised Transfer", 4, notEdition4 },
    { "Dial Number", 5, always },
    { "Modem Transfer", 24, notEdition2 },
    { "Delay", 7, always },
    { "Date/Time Select", 13, always },
    { "TimeStamp", 14, always },
    { "SQL Query", 23, always },
};

// The key serves as the button's object name and as its data, by which toolbarButton and
// onToolbarButton recognise it, so a changed key must be changed there too. The image is only the
// picture at the start: "buttonmessage" begins with "nomail" and may be switched to "mail".
struct ToolbarEntry {
    const char *caption;
    const char *key;
    const char *toolTip;
    const char *image;
};

const ToolbarEntry kToolbar[] = {
    { "New", "buttonnew", "New Script", "buttonnew" },
    { "Open", "buttonopen", "Open a script", "buttonopen" },
    { "ViewMsg", "buttonmessage", "Messages", "nomail" },
    { "Editor", "buttoneditor", "Editor", "buttoneditor" },
    { "  Send Fax  ", "sendfax", "Send a Fax", "sendfax" },
    { "Recv Fax", "receivefax", "Receive a Fax", "receivefax" },
    { "PhoneBk", "phonebook", "Phone Book", "phonebook" },
    { "Dialer", "buttondialer", "Dialer", "buttondialer" },
    { "Web", "buttonweb", "", "buttonweb" },
    { "Setup", "buttonsetup", "", "buttonsetup" },
    { "Help", "buttonhelp", "Help", "buttonhelp" },
};

// A window a command opens modally: created anew, shown, and released when it returns.
template <class Window> void runModal()
{
    auto window = std::make_unique<Window>();
    window->exec();
}

// The mailbox list for administration: nothing is chosen, so no result is read.
void showMailboxList(const QString &option, QWidget *parent)
{
    auto list = std::make_unique<SelectMailboxForm>(parent);
    list->ShowOptions(option);
    list->showModal();
}

// Tiles the visible child windows one above the other (Qt::Vertical) or side by side.
void tileChildWindows(QMdiArea *area, Qt::Orientation orientation)
{
    // The windows are collected before any is moved, because the size of a tile depends on how
    // many there are. Hidden and minimised ones take no share of the space.
    QList<QMdiSubWindow *> windows;
    for (QMdiSubWindow *window : area->subWindowList()) {
        if (window->isVisible() && !window->isMinimized())
            windows.append(window);
    }
    if (windows.isEmpty())
        return;
    const QRect space = area->viewport()->rect();
    const int count = int(windows.size());
    for (int i = 0; i < count; ++i) {
        // A maximised window is first taken out of that state, so that the geometry set next
        // applies to it. The division is whole: three windows in a height of 500 get 166 each, at
        // 0, 166 and 332, and two pixels stay free.
        windows[i]->showNormal();
        if (orientation == Qt::Vertical) {
            const int height = space.height() / count;
            windows[i]->setGeometry(0, i * height, space.width(), height);
        } else {
            const int width = space.width() / count;
            windows[i]->setGeometry(i * width, 0, width, space.height());
        }
    }
}

// Lines up the minimised child windows along the bottom of the frame.
void arrangeMinimisedWindows(QMdiArea *area)
{
    // The running left edge: minimised windows 160 wide land at 0, 160, 320 and so on, each with
    // its lower edge on the bottom of the viewport.
    int left = 0;
    for (QMdiSubWindow *window : area->subWindowList()) {
        if (!window->isMinimized())
            continue;
        const QSize size = window->size();
        window->move(left, area->viewport()->height() - size.height());
        left += size.width();
    }
}

} // namespace

MainForm::MainForm(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainForm"));
    setProperty("tag", QStringLiteral("mainform"));
    setWindowTitle(gEditionName);
    MdiArea = new QMdiArea(this);
    MdiArea->setObjectName(QStringLiteral("MdiArea"));
    MdiArea->setAccessibleName(QStringLiteral("MdiArea"));
    MdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    MdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(MdiArea);
    StatusBar1 = statusBar();
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    // Panels are numbered from 1, as statusPanel expects. The second one gets stretch 1 and so
    // takes the spare width, which leaves room for the caller text connected to it below.
    for (int number = 1; number <= 2; ++number) {
        auto *panel = new QLabel(StatusBar1);
        panel->setObjectName(QStringLiteral("Panel") + QString::number(number));
        panel->setMinimumWidth(100);
        StatusBar1->addWidget(panel, number == 2 ? 1 : 0);
        m_statusPanels.append(panel);
    }
    CallerIDData = new QSerialPort(this);
    CallerIDData->setObjectName(QStringLiteral("CallerIDData"));
    m_callerIdFeed = new CallerIdFeed(CallerIDData, this);
    // Needs panel 2 to exist already, so the status bar loop has to stay above. The serial port
    // itself is still closed here; CallerIDStartTimer opens it later.
    connect(m_callerIdFeed, &CallerIdFeed::callShown, statusPanel(2), &QLabel::setText);
    createMenus();
    createToolbar();
    createTimers();
    // Comes after createToolbar, because resizeEvent works out the smallest height from Toolbar1
    // and its dialer button.
    resize(800, 600);
    fitWindowOnScreen(this);
    // Last in the constructor: the window is handed out once its menus, toolbar and timers exist.
    MainWindowDoor::open(this);
}

MainForm::~MainForm()
{
    // The body runs before the base class deletes the child widgets and timers. The window is
    // withdrawn from the door first, then the fax controls made in Form_Load go, and the shared
    // database connection is closed last.
    MainWindowDoor::close(this);
    FaxControls::destroy();
    Db::close(kMainConnection);
}

// Every entry is created whatever the edition, and hideByEditionSwitches later hides some of them.
// The member pointers are therefore valid in all editions, and other code may use an entry without
// asking whether it is on view.
void MainForm::createMenus()
{
    mFile = menuBar()->addMenu(QStringLiteral("&File"));
    CMenuFileNew = namedMenuEntry(mFile, QStringLiteral("&New Script"), "CMenuFileNew");
    CMenuFileNew->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    und1 = namedSeparator(mFile, "und1");
    CMenuFileOpen = namedMenuEntry(mFile, QStringLiteral("&Open Script"), "CMenuFileOpen");
    CMenuFileOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    und2 = namedSeparator(mFile, "und2");
    CmenuFileExit = namedMenuEntry(mFile, QStringLiteral("E&xit"), "CmenuFileExit");
    CmenuFileExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    connect(CMenuFileNew, &QAction::triggered, this, &MainForm::CMenuFileNew_Click);
    connect(CMenuFileOpen, &QAction::triggered, this, &MainForm::CMenuFileOpen_Click);
    connect(CmenuFileExit, &QAction::triggered, this, &MainForm::CmenuFileExit_Click);

    mMessages = namedMenu(menuBar(), QStringLiteral("&Messages"), "mMessages");
    mViewMessages = namedMenuEntry(mMessages, QStringLiteral("View Messages"), "mViewMessages");
    connect(mViewMessages, &QAction::triggered, this, &MainForm::mViewMessages_Click);

    mEditor = namedMenu(menuBar(), QStringLiteral("&Editor"), "mEditor");
    mOpenEditor = namedMenuEntry(mEditor, QStringLiteral("Open Editor"), "mOpenEditor");
    connect(mOpenEditor, &QAction::triggered, this, [this] { openGreetingEditor(this); });
    namedSeparator(mEditor, "mEditorSeparator")->setVisible(false);
    mConvertWaveFiles = namedMenuEntry(mEditor, QStringLiteral("Convert Wave Files"), "mConvertWaveFiles");
    mConvertWaveFiles->setVisible(false);
    connect(mConvertWaveFiles, &QAction::triggered, this, [] { runModal<frmConvertWaveFiles>(); });

    mFax = namedMenu(menuBar(), QStringLiteral("&Fax"), "mFax");
    mSendFax = namedMenuEntry(mFax, QStringLiteral("&Send a Fax"), "mSendFax");
    connect(mSendFax, &QAction::triggered, this, &MainForm::mSendFax_Click);
    mReceiveFax = namedMenuEntry(mFax, QStringLiteral("&Receive a Fax"), "mReceiveFax");
    // Qt treats a hidden action as disabled, and trigger() on it does nothing. That is why
    // onToolbarButton calls mReceiveFax_Click directly, while the send button can go through its
    // menu entry.
    mReceiveFax->setVisible(false);
    connect(mReceiveFax, &QAction::triggered, this, &MainForm::mReceiveFax_Click);

    mphonebook = namedMenu(menuBar(), QStringLiteral("&Phone Book"), "mphonebook");
    mopenphonebook = namedMenuEntry(mphonebook, QStringLiteral("Open Phone Book"), "mopenphonebook");
    connect(mopenphonebook, &QAction::triggered, this, [this] {
        // Browsing and maintenance: nothing is picked, so there is no Ok.
        PhonebookForm window(this);
        window.OkButton->hide();
        window.showModal();
    });

    mSetup = namedMenu(menuBar(), QStringLiteral("&Setup"), "mSetup");
    mAddMailbox = namedMenuEntry(mSetup, QStringLiteral("Add Mailbox"), "mAddMailbox");
    connect(mAddMailbox, &QAction::triggered, this, [this] {
        auto window = std::make_unique<mailboxform>(this);
        window->ShowOptions(QStringLiteral("add"));
        window->showModal();
    });
    mEditMailbox = namedMenuEntry(mSetup, QStringLiteral("Edit Mailbox"), "mEditMailbox");
    connect(mEditMailbox, &QAction::triggered, this, [this] { showMailboxList(QStringLiteral("edit"), this); });
    mDeleteMailbox = namedMenuEntry(mSetup, QStringLiteral("Delete Mailbox"), "mDeleteMailbox");
    connect(mDeleteMailbox, &QAction::triggered, this, [this] { showMailboxList(QStringLiteral("delete"), this); });
    separor = namedSeparator(mSetup, "separor");
    mSetupMessages = namedMenuEntry(mSetup, QStringLiteral("Messages"), "mSetupMessages");
    connect(mSetupMessages, &QAction::triggered, this, [this] {
        // The hourglass lasts while the dialog loads; its load ends with the normal pointer.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        setup_msgs window(this);
        window.showModal();
    });
    mSetupFax = namedMenuEntry(mSetup, QStringLiteral("Fax"), "mSetupFax");
    connect(mSetupFax, &QAction::triggered, this, &MainForm::faxSetup);
    mSetupModem = namedMenuEntry(mSetup, QStringLiteral("Devices"), "mSetupModem");
    connect(mSetupModem, &QAction::triggered, this, [] { runModal<ModemSetupForm>(); });
    mSetupPhoneBook = namedMenuEntry(mSetup, QStringLiteral("Phone Book"), "mSetupPhoneBook");
    // Shown with the phone book, so that its external source can be set up at all.
    connect(mSetupPhoneBook, &QAction::triggered, this, [this] {
        BookSetupForm window(this);
        window.showModal();
    });
    mShowStatusWindow = namedMenuEntry(mSetup, QStringLiteral("Show StatusWindow"), "mShowStatusWindow");
    mShowStatusWindow->setCheckable(true);
    mAutoload = namedMenuEntry(mSetup, QStringLiteral("Auto Load / Auto Activate"), "mAutoload");
    mCallerID = namedMenuEntry(mSetup, QStringLiteral("Caller ID"), "mCallerID");
    mSetupDialer = namedMenuEntry(mSetup, QStringLiteral("Dialer"), "mSetupDialer");
    connect(mCallerID, &QAction::triggered, this, [] { runModal<frmSetupCallerID>(); });
    mNetworkSetup = namedMenuEntry(mSetup, QStringLiteral("&Network"), "mNetworkSetup");
    mNetworkSetup->setVisible(false);
    connect(mNetworkSetup, &QAction::triggered, this, &MainForm::mNetworkSetup_Click);
    // The entry keeps its own check mark: the command reads it before it toggles it.
    connect(mShowStatusWindow, &QAction::triggered, this, [this] {
        // Qt has already flipped the check mark when triggered arrives, so it is flipped back
        // first. With the window hidden, a click makes the mark checked, this line clears it, and
        // the handler then reads "unchecked", stores "1", shows the window and sets the mark.
        mShowStatusWindow->setChecked(!mShowStatusWindow->isChecked());
        mShowStatusWindow_Click();
    });

    mWindow = namedMenu(menuBar(), QStringLiteral("&Window"), "mWindow");
    mWindowCascade = namedMenuEntry(mWindow, QStringLiteral("&Cascade"), "mWindowCascade");
    mWindowTileHorizontal = namedMenuEntry(mWindow, QStringLiteral("Tile &Horizontal"), "mWindowTileHorizontal");
    mWindowTileVertical = namedMenuEntry(mWindow, QStringLiteral("Tile &Vertical"), "mWindowTileVertical");
    mWindowIcons = namedMenuEntry(mWindow, QStringLiteral("&Arrange Icons"), "mWindowIcons");
    connect(mWindowCascade, &QAction::triggered, MdiArea, &QMdiArea::cascadeSubWindows);
    // The orientation says how the windows follow each other, not how they are shaped: Tile
    // Horizontal stacks wide strips one above the other, hence Qt::Vertical, and Tile Vertical
    // places tall ones side by side.
    connect(mWindowTileHorizontal, &QAction::triggered, this, [this] { tileChildWindows(MdiArea, Qt::Vertical); });
    connect(mWindowTileVertical, &QAction::triggered, this, [this] { tileChildWindows(MdiArea, Qt::Horizontal); });
    connect(mWindowIcons, &QAction::triggered, this, [this] { arrangeMinimisedWindows(MdiArea); });
    connect(mWindow, &QMenu::aboutToShow, this, &MainForm::rebuildWindowMenu);

    mHelp = namedMenu(menuBar(), QStringLiteral("&Help"), "mHelp");
    mHelpHelp = namedMenuEntry(mHelp, QStringLiteral("Help Index"), "mHelpHelp");
    mHelpAbout = namedMenuEntry(mHelp, QStringLiteral("About This Product"), "mHelpAbout");
    mShowTips = namedMenuEntry(mHelp, QStringLiteral("Show Tips"), "mShowTips");
    connect(mHelpHelp, &QAction::triggered, this, [] { ShowHelp(gProgramDir + gHelpFile); });
    connect(mHelpAbout, &QAction::triggered, this, &MainForm::mHelpAbout_Click);
    connect(mShowTips, &QAction::triggered, this, [] { runModal<frmTip>(); });
    connect(mAutoload, &QAction::triggered, this, [] { runModal<frmAutoRun>(); });
    connect(mSetupDialer, &QAction::triggered, this, [this] { BusyTimeOut::EditBusySetting(this); });

    // This menu is not on the menu bar; popupActionMenu opens it under a given area of the screen.
    mAction = new QMenu(QStringLiteral("Action"), this);
    mAction->setObjectName(QStringLiteral("mAction"));
    // A placeholder at index 0. buildActionMenu gives it its real caption and type and appends the
    // further entries behind it.
    QAction *first = namedMenuEntry(mAction, QStringLiteral("Action 1"), "mInsertAction");
    mInsertAction.append(first);
}

void MainForm::createToolbar()
{
    Toolbar1 = addToolBar(QStringLiteral("Toolbar1"));
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setAccessibleName(QStringLiteral("Toolbar1"));
    Toolbar1->setMovable(false);
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    Toolbar1->setIconSize(QSize(24, 24));
    for (const ToolbarEntry &entry : kToolbar) {
        QAction *button = Toolbar1->addAction(QString::fromLatin1(entry.caption));
        button->setObjectName(QString::fromLatin1(entry.key));
        button->setData(QString::fromLatin1(entry.key));
        button->setToolTip(QString::fromLatin1(entry.toolTip));
        setImageKey(button, QString::fromLatin1(entry.image));
    }
    // One connection serves all the buttons; onToolbarButton tells them apart by the key stored as
    // their data.
    connect(Toolbar1, &QToolBar::actionTriggered, this, &MainForm::onToolbarButton);
}

void MainForm::createTimers()
{
    // The last argument says whether the timer runs from the start: MsTimer does, while the others
    // wait until some step enables them.
    MsTimer = new Timer(QStringLiteral("MsTimer"), this, 50, true);
    connect(MsTimer, &Timer::tick, this, &MainForm::MsTimer_Timer);
    Blubtimer = new Timer(QStringLiteral("Blubtimer"), this, 1000, false);
    connect(Blubtimer, &Timer::tick, this, [this] {
        // Switched off before the work, so the timer fires once per start even if opening the fax
        // runs an event loop of its own.
        Blubtimer->setEnabled(false);
        openParkedPrintedFax();
    });
    CopyTimer = new Timer(QStringLiteral("CopyTimer"), this, 30000, false);
    connect(CopyTimer, &Timer::tick, this, &MainForm::CopyTimer_Timer);
    StartTimer = new Timer(QStringLiteral("StartTimer"), this, 1, false);
    connect(StartTimer, &Timer::tick, this, &MainForm::StartTimer_Timer);
    // Gives the port two seconds after rebuildExternalCallerIdTable has asked for it; the tick
    // then opens it once.
    CallerIDStartTimer = new Timer(QStringLiteral("CallerIDStartTimer"), this, 2000, false);
    connect(CallerIDStartTimer, &Timer::tick, this, [this] {
        CallerIDStartTimer->setEnabled(false);
        m_callerIdFeed->openPort();
    });
}

// Compares the key stored in each action's data and returns null when none matches.
// hideByEditionSwitches uses the result without a test, so the keys named there must remain in
// kToolbar.
QAction *MainForm::toolbarButton(const QString &key) const
{
    for (QAction *button : Toolbar1->actions()) {
        if (button->data().toString() == key)
            return button;
    }
    return nullptr;
}

void MainForm::setImageKey(QAction *button, const QString &imageKey)
{
    // An icon cannot be turned back into the name it came from, so the name is kept as a property
    // for toolbarImage to read.
    button->setProperty("imageKey", imageKey);
    button->setIcon(picture(imageKey));
}

void MainForm::setToolbarImage(const QString &key, const QString &imageKey)
{
    if (QAction *button = toolbarButton(key))
        setImageKey(button, imageKey);
}

QString MainForm::toolbarImage(const QString &key) const
{
    const QAction *button = toolbarButton(key);
    return button ? button->property("imageKey").toString() : QString();
}

void MainForm::setReceiveFaxEnabled(bool enabled)
{
    setOwnReceiveFaxEnabled(enabled);
    // Goes through loadedForm, not form, so that switching the command does not bring a dialer
    // into being where none is loaded.
    if (DialerForm *dialer = loadedForm<DialerForm>())
        dialer->ReceiveFaxButton->setEnabled(enabled);
}

void MainForm::setOwnReceiveFaxEnabled(bool enabled)
{
    // A hidden QAction is always disabled, so the flag is kept beside the entry.
    m_receiveFaxEnabled = enabled;
    // The toolbar button is an action of its own, not this menu entry shown twice, so each has to
    // be set.
    mReceiveFax->setEnabled(enabled);
    if (QAction *button = toolbarButton(QStringLiteral("receivefax")))
        button->setEnabled(enabled);
}

void MainForm::showMessageIndicator(const QString &captionShort, const QString &captionFull, bool messagesWaiting)
{
    // The captions given here are used for this moment only. When the window is later minimised or
    // restored, showCaptionForState takes them from gCaptionShort and gCaptionFull, so those have
    // to hold the same texts for the title to last.
    setWindowTitle(isMinimized() ? captionShort : captionFull);
    setToolbarImage(
        QStringLiteral("buttonmessage"), messagesWaiting ? QStringLiteral("mail") : QStringLiteral("nomail"));
}

bool MainForm::requestClose()
{
    // close() runs closeEvent and returns false when the event was ignored, which happens there
    // while a line is active. A caller can thus tell a refusal from a real close.
    return close();
}

void MainForm::popupActionMenu(const QRect &globalArea)
{
    popUpMenuUnder(mAction, globalArea);
}

void MainForm::onToolbarButton(QAction *button)
{
    // Most keys trigger the matching menu entry, so menu and toolbar share one path. An unknown
    // key falls through the chain and does nothing.
    const QString key = button->data().toString();
    if (key == u"buttonnew")
        CMenuFileNew_Click();
    else if (key == u"buttonopen")
        CMenuFileOpen_Click();
    else if (key == u"buttonmessage")
        mViewMessages->trigger();
    else if (key == u"buttoneditor")
        mOpenEditor->trigger();
    else if (key == u"sendfax")
        mSendFax->trigger();
    else if (key == u"receivefax")
        mReceiveFax_Click();
    else if (key == u"phonebook")
        mopenphonebook->trigger();
    else if (key == u"buttondialer")
        form<DialerForm>()->show();
    else if (key == u"buttonweb") {
        // With no web address set, the button stays visible but a click has no effect.
        if (!gWebAddress.isEmpty())
            openUrl(gWebAddress);
    } else if (key == u"buttonsetup") {
        // The menu drops from the lower edge of the toolbar, level with the button's left side: a
        // button at x 420 in a toolbar 48 high gives the corner (420, 48), which is then mapped to
        // the screen. Without a widget for the action, x is 0.
        QWidget *widget = Toolbar1->widgetForAction(button);
        const QPoint corner(widget ? widget->x() : 0, Toolbar1->height());
        mSetup->popup(Toolbar1->mapToGlobal(corner));
    } else if (key == u"buttonhelp")
        mHelpHelp->trigger();
}

void MainForm::rebuildWindowMenu()
{
    // Runs each time the Window menu is about to open, so titles and the active mark are current.
    // Deleting an action also takes it out of its menu, which clears the old list and leaves the
    // fixed entries above it alone.
    qDeleteAll(m_windowListEntries);
    m_windowListEntries.clear();
    const QList<QMdiSubWindow *> windows = MdiArea->subWindowList();
    // The separator waits for the first visible window. Two visible windows and a hidden one give
    // a separator and two entries; with none visible the menu ends after Arrange Icons, without a
    // stray line.
    bool separated = false;
    for (QMdiSubWindow *window : windows) {
        if (!window->isVisible())
            continue;
        if (!separated) {
            m_windowListEntries.append(mWindow->addSeparator());
            separated = true;
        }
        QAction *entry = mWindow->addAction(window->windowTitle());
        entry->setCheckable(true);
        entry->setChecked(window == MdiArea->activeSubWindow());
        connect(entry, &QAction::triggered, this, [this, window] { MdiArea->setActiveSubWindow(window); });
        m_windowListEntries.append(entry);
    }
}

QList<QWidget *> MainForm::childWindows() const
{
    QList<QWidget *> windows;
    for (QMdiSubWindow *sub : MdiArea->subWindowList(QMdiArea::CreationOrder)) {
        // A frame whose content is already gone has no widget and is left out, so callers get no
        // null pointers.
        if (sub->widget())
            windows.append(sub->widget());
    }
    return windows;
}

QMdiSubWindow *MainForm::addChildWindow(QWidget *window)
{
    // The frame becomes the parent of the window. showChildWindow, hideChildWindow and
    // discardLineWindow rely on this and find the frame through parentWidget().
    QMdiSubWindow *sub = MdiArea->addSubWindow(window);
    sub->setWindowIcon(window->windowIcon().isNull() ? picture(QStringLiteral("script")) : window->windowIcon());
    // The window decides itself whether it may close; when it does, its frame goes too.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    window->setAttribute(Qt::WA_DeleteOnClose);
    return sub;
}

void MainForm::showChildWindow(QWidget *window)
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(window->parentWidget())) {
        // Frame and content are both shown, because hideChildWindow hides both and Qt keeps a
        // child that was hidden explicitly hidden when its parent appears. Without the second call
        // the frame would come up empty.
        sub->show();
        window->show();
        MdiArea->setActiveSubWindow(sub);
    } else {
        window->show();
    }
}

void MainForm::hideChildWindow(QWidget *window)
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(window->parentWidget()))
        sub->hide();
    window->hide();
}

QLabel *MainForm::statusPanel(int number) const
{
    // value() returns null for a number that has no panel, where indexing would read outside the
    // list.
    return m_statusPanels.value(number - 1);
}

QSqlDatabase MainForm::voiceConnection() const
{
    return Db::connection(kMainConnection);
}

// ---- The load -------------------------------------------------------------------------

void MainForm::Form_Load()
{
    // The order below matters in several places: the database is upgraded before the main
    // connection opens, the connection is there before the steps that query it, and the
    // coordination tables are emptied before any line is started.
    gFaxLogShowing = 0;
    buildActionMenu();
    readSenderIdentity();
    if (isFaxServer())
        openStationListener();
    hideByEditionSwitches();
    // From here on a failing step is passed over and the load goes on.
    createFolders();
    FaxControls::create();
    readDisconnectRemove();
    runMessageHousekeeping();
    BuildPortTable();
    // The callback looks for the open modal dialog when it is called, not now at load time, so the
    // advanced fax setup is given the dialog from which it was opened.
    ModemSetupForm::setAdvancedOptions(
        [](int portIndex) { showFaxSetupAdvanced(portIndex, QApplication::activeModalWidget()); });
    gODBCWorkspace.create(QStringLiteral("ODBCWorkSpace"), QStringLiteral("admin"));
    UpgradeDatabase();
    PinHash::hashPlainPins(Db::voicePath()); // PINs kept in clear by earlier builds
    if (gVoiceSystemEnabled == kTrue && gExternalCallerIdSource == 0)
        rebuildExternalCallerIdTable();
    // Opened only after UpgradeDatabase and the hashing of PINs have run. The DELETE,
    // readDefaultFaxBox and emptyCoordinationTables below all go through this connection.
    openMainConnection();
    Db::exec(voiceConnection(), QStringLiteral("DELETE FROM do_cid_now"));
    readDefaultFaxBox();
    emptyCoordinationTables();
    if (gMaxLines <= 1)
        showDialerWindow();
    if (gVoiceSystemEnabled == kTrue)
        CopyTimer->setEnabled(true);
    form<frmStatus>();
    // The status form gets its frame in every edition, even where it stays out of sight, so the
    // menu command later finds a form that is ready to be shown. The test keeps it from being
    // framed twice.
    if (!m_statusSubWindow)
        m_statusSubWindow = addChildWindow(form<frmStatus>());
    // The number of lines decides the route. With four lines and voice on, the status window is
    // set up and the autorun table is worked through; with one line both are passed over and
    // StartTimer below takes their place.
    if (gVoiceSystemEnabled == kTrue && gMaxLines > 1) {
        showStatusWindowAtStart();
        runAutorun();
    }
    // Enabled as the last step: its tick arrives once control is back in an event loop, so the
    // single line starts after the whole load is done.
    if (gMaxLines == 1)
        StartTimer->setEnabled(true);
}

Fax::EngineControl *MainForm::SenditMan(int slot) const
{
    return FaxControls::senditMan(slot);
}

Fax::EngineControl *MainForm::ReceiveItMan(int slot) const
{
    return FaxControls::receiveItMan(slot);
}

void MainForm::buildActionMenu()
{
    int index = 0;
    auto addEntry = [this, &index](const QString &caption, int type) {
        // An entry that exists at this position is reused, first of all the placeholder from
        // createMenus; beyond the end of the list a new one is made and appended. A repeated build
        // therefore does not double the menu.
        QAction *entry
            = index < mInsertAction.size() ? mInsertAction[index] : namedMenuEntry(mAction, caption, "mInsertAction");
        if (index >= mInsertAction.size())
            mInsertAction.append(entry);
        // The captions are names: an "&" in them is a character, not an access key.
        entry->setText(QString(caption).replace(u'&', QStringLiteral("&&")));
        // The type travels with the entry because its position does not identify the action: where
        // "Supervised Transfer" is left out, "Dial Number" moves from index 15 to 14 but still
        // carries type 5.
        entry->setData(QString::number(type));
        // A copy for the click handler, since the counter itself moves on with the next entry.
        const int entryIndex = index;
        // A reused entry may still hold the connection of an earlier build; a second one beside it
        // would insert the action twice for one click.
        disconnect(entry, &QAction::triggered, this, nullptr);
        connect(entry, &QAction::triggered, this, [this, entryIndex] { mInsertAction_Click(entryIndex); });
        ++index;
    };
    for (const ActionEntry &entry : kActionMenu) {
        if (entry.present())
            addEntry(QString::fromLatin1(entry.caption), entry.type);
    }
    if (gFaxEnabled == kTrue)
        addEntry(QStringLiteral("Receive Fax"), 22);
}

void MainForm::readSenderIdentity()
{
    gServerName = Settings::read(QStringLiteral("networksetup"), QStringLiteral("servername"), QString());
    gServerPort = Settings::read(QStringLiteral("networksetup"), QStringLiteral("talksock"), QStringLiteral("6310"));
    // A workstation stops here with no retries of its own. The sender's name, company and numbers
    // and the user mailbox are not touched by this method in that case.
    if (isFaxWorkstation()) {
        gFaxRetries = 0;
        return;
    }
    const QString blank = QStringLiteral(" ");
    gFaxName = Settings::read(QStringLiteral("fax"), QStringLiteral("name"), blank);
    gFaxCompany = Settings::read(QStringLiteral("fax"), QStringLiteral("company"), blank);
    gFaxNumber = Settings::read(QStringLiteral("fax"), QStringLiteral("fax"), blank);
    gFaxPhone = Settings::read(QStringLiteral("fax"), QStringLiteral("phone"), blank);
    const double retries
        = Conv::val(Settings::read(QStringLiteral("fax"), QStringLiteral("retries"), QStringLiteral("0")));
    // The stored text is read as a number and its fraction cut off, so "2.7" counts as 2, before
    // the range from 0 to kMostFaxRetries is applied.
    gFaxRetries = wholeNumber(std::trunc(retries), 0, kMostFaxRetries);
    gUserMailbox = QStringLiteral("100");
}

void MainForm::openStationListener()
{
    const double port = Conv::val(
        Settings::read(QStringLiteral("networksetup"), QStringLiteral("listensock"), QStringLiteral("6310")));
    if (!ListenSock)
        ListenSock = new QTcpServer(this);
    ListenSock->setObjectName(QStringLiteral("ListenSock"));
    // The range is tested while the port is still a double, because a value such as 70000 does not
    // fit the 16 bits it is converted to for listen().
    const bool validPort = port >= 1 && port <= 65535;
    // An invalid port ends the first half of the test early, so listen() is not called at all. The
    // message is kept for the one case its text describes, a port in use by another program; any
    // other failure passes without a box.
    if ((!validPort || !ListenSock->listen(QHostAddress::Any, quint16(port)))
        && ListenSock->serverError() == QAbstractSocket::AddressInUseError) {
        Msg::messageBox(
            QStringLiteral("The TCP port you selected for the network is already in use on this computer by "
                           "another program. Please change the port in Setup/Network."),
            Msg::OkOnly, Msg::Critical, gEditionName);
    }
    // The connections' sockets and records exist whether or not the listener opened.
    if (!m_stationServer)
        m_stationServer = new StationServer(ListenSock, gMaxNetworkUsers, this);
}

void MainForm::mNetworkSetup_Click()
{
    runModal<frmSetupNetwork>();
}

void MainForm::hideByEditionSwitches()
{
    if (gFaxEnabled != kTrue) {
        mSetupFax->setVisible(false);
        mFax->menuAction()->setVisible(false);
        toolbarButton(QStringLiteral("sendfax"))->setVisible(false);
        toolbarButton(QStringLiteral("receivefax"))->setVisible(false);
    }
    if (gVoiceSystemEnabled != kTrue) {
        // Hiding an action also disables it, so Ctrl+N and Ctrl+O stop working together with their
        // entries. The two separators go as well, which leaves Exit alone in the File menu.
        for (QAction *entry : { CMenuFileNew, und1, CMenuFileOpen, und2, mAutoload, mCallerID, mAddMailbox,
                 mEditMailbox, mDeleteMailbox, separor, mShowStatusWindow })
            entry->setVisible(false);
        toolbarButton(QStringLiteral("buttonnew"))->setVisible(false);
        toolbarButton(QStringLiteral("buttonopen"))->setVisible(false);
        // Devices serves voice and fax alike, so it disappears only when both are switched off.
        if (gFaxEnabled != kTrue)
            mSetupModem->setVisible(false);
    }
    if (gPhoneBookEnabled != kTrue) {
        mphonebook->menuAction()->setVisible(false);
        mSetupPhoneBook->setVisible(false);
        toolbarButton(QStringLiteral("phonebook"))->setVisible(false);
    }
    if (gDialerWindowEnabled == kTrue) {
        // Called for its effect: the form is loaded here but not shown. showDialerWindow and
        // StartTimer_Timer later bring the same form on screen.
        form<DialerForm>();
    } else {
        toolbarButton(QStringLiteral("buttondialer"))->setVisible(false);
        mSetupDialer->setVisible(false);
    }
    if (gEditorHidden == kTrue) {
        mEditor->menuAction()->setVisible(false);
        toolbarButton(QStringLiteral("buttoneditor"))->setVisible(false);
    }
    if (gExternalCallerIdEnabled != kTrue)
        mCallerID->setVisible(false);
}

void MainForm::createFolders()
{
    // The names are appended directly, so gProgramDir has to end with a separator; otherwise
    // "uservox" would become part of the folder's own name.
    QStringList folders { gProgramDir + QStringLiteral("uservox"), gMessagesDir };
    if (gFaxEnabled == kTrue)
        folders << gProgramDir + QStringLiteral("coverdata") << gProgramDir + QStringLiteral("faxout");
    folders << gProgramDir + QStringLiteral("temp") << gProgramDir + QStringLiteral("logs");
    // Scripts are saved below the program folder by default; the choosers open there.
    if (gVoiceSystemEnabled == kTrue)
        folders << gProgramDir + QStringLiteral("scripts");
    for (const QString &folder : folders)
        QDir().mkpath(folder);
}

void MainForm::readDisconnectRemove()
{
    // Zero is set first and stays for anything outside the range: "2.5" is accepted and kept as
    // 2.5, while "12" or "-1" leaves "0". The upper bound of 10 is itself excluded.
    gDisconnectRemove = QStringLiteral("0");
    const double seconds
        = Conv::val(Settings::read(QStringLiteral("system"), QStringLiteral("disconnectremove"), QStringLiteral("0")));
    if (seconds >= 0 && seconds < 10)
        gDisconnectRemove = QString::number(seconds);
}

void MainForm::runMessageHousekeeping()
{
    // Without the voice system there is nothing to check or count, but the indicator is still
    // brought up to date once.
    if (gVoiceSystemEnabled != kTrue) {
        UpdateMessageIndicator();
        return;
    }
    if (!isIpPhoneEdition()) {
        CheckDatabase();
        CountNewMessages();
    }
    // The message-waiting rows a stop or a held database kept from being written.
    MessageNotices::writeOwed();
}

void MainForm::rebuildExternalCallerIdTable()
{
    // The table is rebuilt before the timer is started, so the port opens on finished data.
    m_callerIdFeed->rebuildExtensionTable();
    CallerIDStartTimer->setEnabled(true);
}

void MainForm::openMainConnection()
{
    QSqlDatabase db = Db::open(kMainConnection, Db::voicePath());
    // SQLite may report a file as open without having read it, so a small query proves that it
    // really is a readable database. A file with other contents fails here rather than at some
    // later statement.
    if (db.isOpen() && Db::exec(db, QStringLiteral("SELECT count(*) FROM sqlite_master")))
        return;
    // Without voice.mdb no line starts by itself: say so once rather than start silently.
    const QString problem = QStringLiteral("The database ") + Db::voicePath()
        + QStringLiteral(" could not be opened.\r\nNo line is started automatically.");
    // The log entry depends on the debug switch, the message box does not. The load goes on after
    // the box, with a connection that cannot answer.
    if (gDebugOn == 1)
        LogError(QStringLiteral("main"), 0, problem, QStringLiteral("MainForm:Form_Load"));
    Msg::messageBox(problem, Msg::OkOnly, Msg::Exclamation, gEditionName);
}

void MainForm::readDefaultFaxBox()
{
    bool ok = false;
    QSqlQuery rows = Db::select(
        voiceConnection(), QStringLiteral("SELECT mailboxnr FROM UserInfo WHERE default_fax_box=1"), {}, &ok);
    // Only the first matching mailbox is taken. If the query fails or no mailbox is marked,
    // gDefaultFaxBox keeps the value it had.
    if (ok && rows.next())
        gDefaultFaxBox = Conv::trimBlanks(rows.value(0).toString());
}

void MainForm::emptyCoordinationTables()
{
    // A row of an earlier run that stays would keep every line from answering or activating.
    const QStringList kept = LineSession::emptyCoordinationTables(voiceConnection());
    // Emptying has been attempted by now whatever the switch says; debugging only decides whether
    // the tables that could not be emptied are named in the log.
    if (gDebugOn != 1)
        return;
    for (const QString &table : kept)
        LogError(QStringLiteral("main"), 0,
            QStringLiteral("Could not empty %1; its rows are removed before the lines next read it").arg(table),
            QStringLiteral("MainForm:Form_Load"));
}

void MainForm::showDialerWindow()
{
    // Minimised but still hidden: the dialer window is these editions' face.
    setWindowState(windowState() | Qt::WindowMinimized);
    DialerForm *dialer = form<DialerForm>();
    dialer->show();
    if (isIpPhoneEdition())
        dialer->DirectoryTimer->setEnabled(true);
}

void MainForm::showStatusWindowAtStart()
{
    const bool show
        = Settings::read(QStringLiteral("statuswindow"), QStringLiteral("show"), QStringLiteral("0")) == u"1";
    // setChecked does not emit triggered, so setting the mark here does not run the command and
    // does not write the setting back.
    mShowStatusWindow->setChecked(show);
    if (show)
        showChildWindow(form<frmStatus>());
    else
        hideChildWindow(form<frmStatus>());
}

void MainForm::StartTimer_Timer()
{
    // Off before anything else, which makes this a single step and not one repeated every
    // millisecond. The frame then hides behind the dialer, and the edition decides which script
    // runs; in editions that are neither of the two, no line is started here.
    StartTimer->setEnabled(false);
    hide();
    form<DialerForm>()->show();
    if (isAnswerPhoneEdition())
        RunAnswerPhoneScript();
    else if (isFaxOnlyEdition())
        RunFaxScript(false);
}

void MainForm::MsTimer_Timer()
{
    // Stopped during the call, so a slow tick cannot overlap the next one. When tickDebugClock
    // returns false the timer simply stays off.
    MsTimer->setEnabled(false);
    if (tickDebugClock())
        MsTimer->setEnabled(true);
}

// ---- Commands ------------------------------------------------------------------------

void MainForm::CmenuFileExit_Click()
{
    // The process ends below without a shut-down: the end of every session is all of it.
    LineSession::endEverySession();
    // This path does not go through closeEvent, so an active line does not hold it back as it does
    // when the window is closed.
    endProcessNow();
}

void MainForm::mHelpAbout_Click()
{
    auto about = std::make_unique<frmSplash>();
    about->setupMainAboutBox();
    about->exec();
}

void MainForm::mViewMessages_Click()
{
    if (gVoiceSystemEnabled != kTrue) {
        // A workstation's messages lie in the fax server's message store.
        const QString remote
            = Settings::read(QStringLiteral("system"), QStringLiteral("remotemessagedirectory"), QString());
        // The setting is joined to the file name as it stands, so the stored directory has to end
        // with a separator to be found.
        if (FileExists(remote + QStringLiteral("voice.mdb")) != kTrue) {
            Msg::messageBox(QStringLiteral("Could not find a message system on the remote directory.\r\nPlease go to "
                                           "Setup/Messages."));
            return;
        }
    }
    {
        // The inner block destroys the overview before the pointer is put back below.
        MessageOverViewform overview(this);
        overview.showModal();
        overview.unload();
    }
    // Takes back one override pointer. Qt ignores the call when none is set, so it does no harm if
    // the pointer was already normal.
    QApplication::restoreOverrideCursor();
}

void MainForm::mShowStatusWindow_Click()
{
    const bool wasChecked = mShowStatusWindow->isChecked();
    Settings::write(
        QStringLiteral("statuswindow"), QStringLiteral("show"), wasChecked ? QStringLiteral("0") : QStringLiteral("1"));
    frmStatus *status = form<frmStatus>();
    // A status form without a parent has no frame, as happens when the form has been created anew;
    // it is then placed in the MDI area before it is shown or hidden.
    if (!status->parentWidget())
        m_statusSubWindow = addChildWindow(status);
    if (wasChecked)
        hideChildWindow(status);
    else
        showChildWindow(status);
    mShowStatusWindow->setChecked(!wasChecked);
}

void MainForm::mSendFax_Click()
{
    auto window = std::make_unique<Sendfax_1>(this);
    window->FaxType = QStringLiteral("new");
    window->FaxFile.clear();
    // The type and the empty file name are set before LoadFax, so that they are in place when it
    // runs. The window object outlives exec(), which lets the cancel flag be read afterwards.
    window->LoadFax();
    window->exec();
    if (!window->cancel)
        CheckFaxDevice();
}

void MainForm::mReceiveFax_Click()
{
    // The table is read over a connection of its own, which is opened and closed within this
    // command; the main connection is left alone.
    const QString connection = QStringLiteral("receivefax");
    bool read = false;
    bool listening = false;
    {
        // The block ends the database and query objects before Db::close: Qt wants no object left
        // that uses a connection when it is removed.
        QSqlDatabase voice = Db::open(connection, Db::voicePath());
        QSqlQuery rows = Db::select(voice, QStringLiteral("SELECT formindex FROM tapidevicestack"), {}, &read);
        // One row is enough to say that some line is listening; which line it is does not matter
        // at this point.
        listening = read && rows.next();
    }
    Db::close(connection);
    // Without a readable table nobody can tell whether a line listens: the command ends.
    if (!read)
        return;
    if (!listening) {
        offerToStartFaxLine();
        return;
    }
    LineSession *line = LineSession::find(LineSession::BySlot { 1 });
    if (!line)
        return;
    // Being listed in the table is not enough: the line in slot 1 may be busy with a call, and
    // only a waiting one can be switched to receiving.
    if (!line->isWaitingForCall()) {
        Msg::messageBox(QStringLiteral("You cannot receive fax at this moment"));
        return;
    }
    // Disabled before the line starts receiving, so a second click cannot ask for another fax
    // meanwhile.
    setReceiveFaxEnabled(false);
    line->receiveFax();
}

void MainForm::offerToStartFaxLine()
{
    if (Msg::messageBox(QStringLiteral("You cannot receive a fax unless your device is listening for incoming calls. "
                                       "Do you want to start listening now?"),
            Msg::YesNo)
        != Msg::Yes)
        return;
    const QString device = Settings::read(QStringLiteral("settings"), QStringLiteral("defaultdevice"), QString());
    // The chooser opens only when no usable device is stored, since && stops at the first false. A
    // stored device goes straight on; a chooser that ends without a choice ends the command with
    // the button still enabled.
    if ((device.isEmpty() || device == u"Use No Tapi Device") && !ModemSelectForm::chooseDefaultFaxDevice())
        return;
    setReceiveFaxEnabled(false);
    RunFaxScript(true);
}

// ---- Line windows ---------------------------------------------------------------------

ScriptFrm *MainForm::newLineWindow(bool setCaption)
{
    // The number goes up with every window and is not given back, even when the window is
    // discarded: after Script 1 and Script 2 are closed, the next one is Script 3. Captions and
    // tags therefore do not repeat within a run.
    ++lScriptcount;
    auto *window = new ScriptFrm();
    addChildWindow(window);
    // The tag is given in every case, the caption on request: the callers that load a script file
    // pass false.
    if (setCaption)
        window->setCaption(QStringLiteral("Script ") + QString::number(lScriptcount));
    window->setTag(QStringLiteral("Index ") + QString::number(lScriptcount));
    return window;
}

void MainForm::discardLineWindow(ScriptFrm *window)
{
    // The frame is looked up before close(), while the window is sure to be there. Deleting the
    // frame takes the window inside with it; a window without a frame is deleted itself. The
    // immediate delete also cancels any deletion that close() has queued.
    QWidget *frame = window->parentWidget();
    window->close();
    delete (frame ? frame : window);
}

void MainForm::RunFaxScript(bool Receiving)
{
    ScriptFrm *window = newLineWindow(true);
    window->InitFaxScript(Receiving);
    if (isFaxOnlyEdition())
        hideChildWindow(window);
    else
        showChildWindow(window);
    // Comes last, when the script is initialised and the window has been shown or, in the fax-only
    // edition, hidden.
    window->Connect_Disconnect();
}

void MainForm::RunDialerScript()
{
    ScriptFrm *window = newLineWindow(true);
    window->InitDialerScript();
    // The window stays out of sight while its line works. It is still a child of MdiArea, so
    // closeEvent finds it through childWindows().
    hideChildWindow(window);
    window->Connect_Disconnect();
}

void MainForm::RunAnswerPhoneScript()
{
    ScriptFrm *window = newLineWindow(true);
    window->InitAnswerPhoneScript();
    hideChildWindow(window);
    window->Connect_Disconnect();
}

void MainForm::CMenuFileNew_Click()
{
    ScriptFrm *window = newLineWindow(true);
    window->InitScript();
    showChildWindow(window);
}

void MainForm::CMenuFileOpen_Click()
{
    ScriptFrm *window = newLineWindow(false);
    // Loading needs a window to load into, so one is made first and kept hidden until the result
    // is known. On failure it is removed without having appeared.
    if (window->LoadScript(QString(), QString(), false))
        showChildWindow(window);
    else
        discardLineWindow(window);
}

void MainForm::mInsertAction_Click(int Index)
{
    if (Index < 0 || Index >= mInsertAction.size())
        return;
    const qint16 type = qint16(mInsertAction[Index]->data().toInt());
    QMdiSubWindow *active = MdiArea->activeSubWindow();
    // The status window sits in the same area and may be the active one; the cast then yields null
    // and nothing is inserted.
    if (auto *line = active ? qobject_cast<ScriptFrm *>(active->widget()) : nullptr)
        line->InsertAction(type);
}

void MainForm::runAutorun()
{
    // Every row is read first, so no query stays open across the yields below.
    const QList<AutorunRow> rows = readAutorunRows();
    for (const AutorunRow &row : rows) {
        // A row is used only with autoload at exactly 1 and its file present. Autoactivate alone
        // does nothing: a row with autoload 0 and autoactivate 1 is skipped.
        if (row.autoload != 1 || FileExists(row.filename) != kTrue)
            continue;
        // Every processEvents below may let the window be closed and deleted. The QPointer then
        // turns null, and the test after each yield keeps a dead window from being used.
        QPointer<ScriptFrm> window = newLineWindow(false);
        QCoreApplication::processEvents();
        if (!window)
            continue;
        if (!window->LoadScript(row.filename, row.tapidevice, false)) {
            discardLineWindow(window);
            continue;
        }
        QCoreApplication::processEvents();
        if (!window)
            continue;
        showChildWindow(window);
        QCoreApplication::processEvents();
        // A row with autoload 1 and autoactivate 0 ends up loaded and shown, but its line is not
        // started.
        if (window && row.autoactivate != 0)
            window->Connect_Disconnect();
        QCoreApplication::processEvents();
    }
}

bool MainForm::anyLineActive() const
{
    const QList<LineSession *> sessions = LineSession::openSessions();
    return std::any_of(
        sessions.cbegin(), sessions.cend(), [](const LineSession *session) { return session->isActive(); });
}

// ---- Shut-down, resize and the file-move queue ------------------------------------------

void MainForm::closeEvent(QCloseEvent *event)
{
    // An active line refuses the close before anything has been taken down, so the program carries
    // on unchanged.
    if (anyLineActive()) {
        event->ignore();
        return;
    }
    // The side windows go first, before the wait looks for windows that are still open. The line
    // windows are closed after the wait, and the frame itself comes last.
    unloadSideWindows();
    waitForOtherWindows();
    for (QWidget *window : childWindows())
        window->close();
    QMainWindow::closeEvent(event);
    // The base class only closes this window; the event loop is ended explicitly.
    QCoreApplication::quit();
}

void MainForm::unloadSideWindows()
{
    unloadForm<frmFaxPrinter>();
    unloadForm<DialerForm>();
    if (m_statusSubWindow) {
        // The status form is a child of this frame and is deleted with it. The unloadForm call
        // below covers a form that has no frame.
        delete m_statusSubWindow;
        m_statusSubWindow = nullptr;
    }
    unloadForm<frmStatus>();
}

void MainForm::waitForOtherWindows()
{
    // With nothing else open, the waiting dialog is not shown at all. Otherwise exec() holds the
    // shut-down here until the dialog ends.
    if (otherOpenWindows().isEmpty())
        return;
    auto *wait = new frmShutDown();
    wait->exec();
    delete wait;
}

void MainForm::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Minimising and restoring arrive here as state changes; the title has to change with them, as
    // the short caption belongs to the minimised window.
    if (event->type() == QEvent::WindowStateChange)
        showCaptionForState();
}

void MainForm::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // The system sets the size in these two states, so no minimum is forced on it.
    if (isMinimized() || isMaximized())
        return;
    // The limits are given in twips. At 15 twips to the pixel the width is 6000 / 15 = 400, and
    // the height is the dialer button's lower edge plus 1600 / 15, cut to 106.
    const int minimumWidth = 6000 / kTwipsPerPixel;
    QWidget *dialerButton = Toolbar1->widgetForAction(toolbarButton(QStringLiteral("buttondialer")));
    const int buttonBottom = Toolbar1->y() + (dialerButton ? dialerButton->y() + dialerButton->height() : 0);
    const int minimumHeight = buttonBottom + 1600 / kTwipsPerPixel;
    if (width() < minimumWidth || height() < minimumHeight)
        resize(qMax(width(), minimumWidth), qMax(height(), minimumHeight));
    showCaptionForState();
}

void MainForm::showCaptionForState()
{
    // Until one of the captions is set, the edition name from the constructor stays in the title
    // bar instead of being replaced by an empty text.
    if (gCaptionFull.isEmpty() && gCaptionShort.isEmpty())
        return;
    setWindowTitle(isMinimized() ? gCaptionShort : gCaptionFull);
}

void MainForm::CopyTimer_Timer()
{
    // Off during the move, so a long copy is not joined by a second one. The 30 seconds count
    // again from the end of the work.
    CopyTimer->setEnabled(false);
    moveNextQueuedFile(voiceConnection());
    CopyTimer->setEnabled(true);
}
