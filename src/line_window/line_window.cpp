/*
 * Shows one line's script in an editor window and mirrors what its LineSession does as the script
 * runs. The session owns the call state and timers; the window forwards requests to it and listens
 * to its signals. Node marks and panel texts are collected and painted together once the event
 * loop is back, while toolbar, lamp and progress changes show at once. Geometry is kept in twips
 * and laid out by Form_Resize after each size change or finished splitter drag. Scripts are filled
 * in or loaded first, then bound to a device, and only then named in the caption.
 */
#include "line_window/line_window.h"

#include "board/program_board.h"
#include "core/app_state.h"
#include "core/conversions.h"
#include "core/cp1252.h"
#include "core/debug_log.h"
#include "core/edition_and_units.h"
#include "core/end_process.h"
#include "core/port_record.h"
#include "core/routines.h"
#include "core/settings.h"
#include "core/timer.h"
#include "editor/script_editor.h"
#include "editor/select_button.h"
#include "editor/toolbar_pictures.h"
#include "editor/user_variables_form.h"
#include "line/script_validation.h"
#include "line_window/line_toolbar.h"
#include "line_window/script_check_window.h"
#include "line_window/status_display.h"
#include "script/action_clipboard.h"
#include "script/default_scripts.h"
#include "script/device_choice.h"
#include "telephony_setup/modem_select_form.h"
#include "widgets/forms.h"
#include "widgets/message_box.h"
#include "widgets/pictures.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QIODevice>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <cstdlib>
#include <utility>

namespace {

// Twips, measured on the outer frame, so a subwindow's title bar and borders count towards it.
constexpr int kMinimumHeight = 3000;
// The Button value that eventFilter hands to the splitter methods while the left button is
// involved; it passes 0 for anything else.
constexpr int kLeftButton = 1;
// Counted in characters before encoding; a text of exactly this length is still written.
constexpr int kMaxHandleText = 257;
// The bar shows 0 to 5, six positions in all, before it starts again.
constexpr int kDotBarMaximum = 5;

// Windows add themselves at the end of their constructor and leave in their destructor. The
// QPointer entries turn null if a window is destroyed, so readers have to skip nulls.
QList<QPointer<ScriptFrm>> &registry()
{
    // Created on first use, so it doesn't depend on the order in which other static objects are
    // set up.
    static QList<QPointer<ScriptFrm>> windows;
    return windows;
}

} // namespace

// Many members are initialised from m_session, and C++ initialises members in the order the class
// declares them, not the order written here. m_session therefore has to stay declared ahead of
// them.
ScriptFrm::ScriptFrm(QWidget *parent)
    : QWidget(parent)
    , m_session(std::make_unique<LineSession>())
    , ImageList2(actionPictures())
    , ImageList3(toolbarPictures())
    , cCallerID(m_session->state().cCallerID)
    , cState(m_session->state().cState)
    , gJustMonitor(m_session->state().gJustMonitor)
    , IncomingFax(m_session->state().IncomingFax)
    , IWantAFaxNow(m_session->state().IWantAFaxNow)
    , SendFaxNow(m_session->state().SendFaxNow)
    , DialerTalk(m_session->state().DialerTalk)
    , gobjTapiWithEvents(m_session->state().gobjTapiWithEvents)
    , Voice(m_session->state().Voice)
    , m_script(m_session->script())
    , m_state(m_session->state())
{
    setObjectName(QStringLiteral("ScriptFrm"));
    setCaption(QStringLiteral("Script Editor"));
    setWindowIcon(picture(QStringLiteral("script")));
    // The tag is passed as a function, so the editor gets the tag valid at the moment it asks,
    // also after a later setTag.
    m_editor = std::make_unique<ScriptEditor>(m_script, m_state, this, [this] { return Tag(); });
    ScriptWindow = m_editor->ScriptWindow;
    ActionList = m_editor->ActionList;
    Toolbar1 = m_editor->Toolbar1;
    InfoFrame = m_editor->InfoFrame;
    ActionPropertyLabel = m_editor->ActionPropertyLabel;
    LV1 = m_editor->LV1;
    LVDivider = m_editor->LVDivider;
    LV2 = m_editor->LV2;
    SelectButton = m_editor->SelectButton;

    DotBar = new QProgressBar(this);
    DotBar->setObjectName(QStringLiteral("DotBar"));
    DotBar->setTextVisible(false);
    m_status = std::make_unique<LineStatusDisplay>(this);
    StatusBar1 = m_status->bar();
    DividerBar = new QFrame(this);
    DividerBar->setObjectName(QStringLiteral("DividerBar"));
    DividerBar->setFrameShape(QFrame::NoFrame);
    DividerBar->setCursor(Qt::SizeHorCursor);
    DividerBar->installEventFilter(this);
    LVDivider->installEventFilter(this);
    // Has to come before watchSession, which connects to DotTimer.
    takeTimers();
    watchSession();

    // The design places; the layout moves them from here.
    m_twips.insert(DividerBar, { 3372, 780, 96, 5952 });
    // The four numbers are left, top, width and height in twips.
    m_twips.insert(InfoFrame, { 0, 870, 4260, 5796 });
    m_twips.insert(ActionPropertyLabel, { 60, 132, 4140, 324 });
    m_twips.insert(LV1, { 48, 480, 2124, 3492 });
    m_twips.insert(LVDivider, { 1848, 852, 60, 5952 });
    m_twips.insert(LV2, { 2184, 480, 2124, 3492 });
    m_twips.insert(SelectButton, { 0, 0, 300, 200 });
    m_twips.insert(ScriptWindow, { 4464, 828, 4068, 5580 });
    // Each control is in the map already, so the insert inside placeTwips only overwrites the
    // value under an existing key. Adding a new key during this loop could upset the iterators.
    for (auto it = m_twips.cbegin(); it != m_twips.cend(); ++it)
        placeTwips(const_cast<QWidget *>(it.key()), it.value());
    resize(9225 / kTwipsPerPixel, 6810 / kTwipsPerPixel);

    LineToolbar::connectHandlers(*this);
    m_editor->setSelectButtonPlacer([this] { placeSelectButton(); });
    PropertyChoice::install(*this);

    Form_Load();
    // Registered last, so openWindows and findByTag don't hand out a window that is still being
    // built.
    registry().append(this);
    // Each window sets the same function again. It captures nothing, so it doesn't depend on the
    // window that set it last.
    EditorHost::setFinder([](const QString &tag) -> EditorHost * { return findByTag(tag); });
}

// Leaves the registry first, so no lookup finds a window that is being taken down, then cuts the
// session off before the members its signals would touch are destroyed.
ScriptFrm::~ScriptFrm()
{
    registry().removeAll(this);
    registry().removeAll(nullptr);
    // The session outlives the window's members by a little: it tells this window nothing
    // more.
    m_session->setWindow(nullptr);
    m_session->disconnect(this);
    // The override cursor belongs to the whole application; without this a window closed while
    // busy would leave the wait cursor behind.
    showBusy(false);
}

void ScriptFrm::setTag(const QString &tag)
{
    m_session->setTag(tag);
}

// Takes over the session's timer pointers, so window and session act on the same timer objects.
// Nothing is created here.
void ScriptFrm::takeTimers()
{
    const LineSessionTimers &t = m_session->timers();
    DoActionTimer = t.DoActionTimer;
    DelayTimer = t.DelayTimer;
    PlayWaitTimer = t.PlayWaitTimer;
    DigitPauze = t.DigitPauze;
    TapiPlayTimer = t.TapiPlayTimer;
    TapiRecordTimer = t.TapiRecordTimer;
    AVMTimer = t.AVMTimer;
    ExternalCIDTimer = t.ExternalCIDTimer;
    Dialouttimer = t.Dialouttimer;
    MessageWaitingTimer = t.MessageWaitingTimer;
    RestartTimer = t.RestartTimer;
    SetCameraWindowTimer = t.SetCameraWindowTimer;
    Boot2Timer = t.Boot2Timer;
    StartTapiTimer = t.StartTapiTimer;
    StopTimer = t.StopTimer;
    ExternalProgTimer = t.ExternalProgTimer;
    TransferNoAnswerTimer = t.TransferNoAnswerTimer;
    FaxSendTimer = t.FaxSendTimer;
    FaxDelayTimer = t.FaxDelayTimer;
    DotTimer = t.DotTimer;
    UpdateIPDialerTimer = t.UpdateIPDialerTimer;
}

// --- the view of the session -------------------------------------------------------------

void ScriptFrm::watchSession()
{
    // Node and panel signals only record the change and ask for a paint. The single-shot timer
    // with interval 0 fires when control returns to the event loop, so a run of steps ends in one
    // paint.
    LineSession *session = m_session.get();
    session->setWindow(this);
    m_paintTimer.setSingleShot(true);
    m_paintTimer.setInterval(0);
    connect(&m_paintTimer, &QTimer::timeout, this, &ScriptFrm::paintSessionView);
    // True marks the node as running, false as left; paintSessionView passes the value on to
    // paintNode.
    connect(session, &LineSession::nodeEntered, this, [this](const QString &key) {
        m_nodesToPaint.set(key, true);
        paintLater();
    });
    connect(session, &LineSession::nodeLeft, this, [this](const QString &key) {
        m_nodesToPaint.set(key, false);
        paintLater();
    });
    // Applied at once, not with the next paint; a key without a button is ignored.
    connect(session, &LineSession::toolbarEntryChanged, this, [this](const QString &key, bool enabled) {
        if (QAction *button = m_editor->button(key))
            button->setEnabled(enabled);
    });
    connect(session, &LineSession::toolbarCaptionChanged, this, &ScriptFrm::showToolbarCaption);
    connect(session, &LineSession::panelTextChanged, this, [this](int panel, const QString &text) {
        m_panelsToShow.set(panel, text);
        paintLater();
    });
    connect(session, &LineSession::statusLampChanged, this, [this](const QString &key) { m_status->setLamp(key); });
    connect(session, &LineSession::progressReset, this, [this] { DotBar->setValue(0); });
    connect(session, &LineSession::editEntriesRestored, this, &ScriptFrm::restoreEditButtons);
    connect(DotTimer, &Timer::tick, this, &ScriptFrm::dotTimerTick);
}

// An empty pictureKey keeps the present picture, and a key without a button changes nothing at
// all.
void ScriptFrm::showToolbarCaption(const QString &key, const QString &caption, const QString &pictureKey)
{
    QAction *button = m_editor->button(key);
    if (!button)
        return;
    button->setText(caption);
    ScriptEditor::showShortcutInToolTip(button);
    if (!pictureKey.isEmpty())
        button->setIcon(ImageList3.picture(pictureKey));
}

void ScriptFrm::showPanelText(int panel, const QString &text)
{
    if (QLabel *label = m_status->panelAt(panel))
        label->setText(text);
}

// A step runs through without painting: what it changed is shown once the event loop is
// back, however many nodes it passed.
void ScriptFrm::paintLater()
{
    // A paint already waiting will show this change too; starting the timer again would only put
    // it off.
    if (!m_paintTimer.isActive())
        m_paintTimer.start();
}

// Shows everything collected so far, nodes before panel texts. It runs from the timer, but
// ValidateScript also calls it directly to empty the queue early.
void ScriptFrm::paintSessionView()
{
    // After a direct call the waiting tick would have nothing left to show.
    m_paintTimer.stop();
    // What a paint makes the session tell waits for the next paint.
    std::swap(m_nodesToPaint, m_nodesPainting);
    // The swap leaves an empty collection for new signals, so a signal raised by paintNode doesn't
    // alter the list this loop is walking.
    for (const auto &[key, running] : std::as_const(m_nodesPainting.words))
        m_editor->paintNode(key, running);
    m_nodesPainting.words.clear();
    std::swap(m_panelsToShow, m_panelsShowing);
    for (const auto &[panel, text] : std::as_const(m_panelsShowing.words))
        showPanelText(panel, text);
    m_panelsShowing.words.clear();
}

// Qt keeps override cursors on a stack. The comparison with m_busy makes sure one set is matched
// by one restore, however often the same value is passed in.
void ScriptFrm::showBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

// One step of the progress bar while the status text tells of a fax.
void ScriptFrm::dotTimerTick()
{
    // The timer is stopped for the length of the step and started again only while the status
    // still tells of a fax, so the animation ends by itself.
    DotTimer->setEnabled(false);
    if (!m_session->statusTellsOfFax()) {
        DotBar->setValue(0);
        return;
    }
    // Set on each tick because ValidateScript hands the same bar to its lock together with the
    // number of nodes.
    DotBar->setRange(0, kDotBarMaximum);
    // QProgressBar holds -1 until it gets a value, which counts as 0 here. The steps then go 1, 2,
    // 3, 4, 5 and back to 0.
    const int value = std::max(DotBar->value(), 0);
    DotBar->setValue(value >= kDotBarMaximum ? 0 : value + 1);
    DotTimer->setEnabled(true);
}

// The selected node's tag is its index in Actions. If there is an action under it, the editor sets
// the buttons to suit; with no selection the index is 0, and an index without an action enables
// all four entries.
void ScriptFrm::restoreEditButtons()
{
    const QString selected = m_editor->selectedKey();
    const int index = selected.isEmpty() ? 0 : ScriptEditor::tagOf(m_editor->node(selected));
    if (m_script.Actions.contains(index)) {
        m_editor->setEditButtons(m_script.Actions[index]);
        return;
    }
    for (const char *key : { "deleteaction", "mcopy", "mAction", "mpaste" }) {
        if (QAction *button = m_editor->button(QString::fromLatin1(key)))
            button->setEnabled(true);
    }
}

// Writes only while gDebugOn is 1; otherwise the error is dropped silently, so callers must still
// report failure through their return value.
void ScriptFrm::logError(const QString &place, const QString &description) const
{
    if (gDebugOn == 1)
        LogError(Tag(), -1, description, place);
}

// --- load ------------------------------------------------------------------------------

void ScriptFrm::Form_Load()
{
    // A new line window discards actions copied in another one.
    gClipActions.clear();
    InfoFrame->setFrameShape(QFrame::NoFrame);
    m_script.NextNodeNumber = 1;
    m_state.DialerTalk = false;
    m_editor->buildInsertMenu();
}

// --- layout ----------------------------------------------------------------------------

void ScriptFrm::placeTwips(QWidget *control, const TwipsRect &rect)
{
    // The map keeps the exact twips while the widget gets whole pixels, as the integer division
    // drops the rest. Layout sums read the map, so rounding doesn't add up over repeated layouts.
    m_twips.insert(control, rect);
    control->setGeometry(rect.Left / kTwipsPerPixel, rect.Top / kTwipsPerPixel, rect.Width / kTwipsPerPixel,
        rect.Height / kTwipsPerPixel);
}

void ScriptFrm::setLeft(QWidget *control, int left)
{
    TwipsRect rect = twips(control);
    rect.Left = left;
    placeTwips(control, rect);
}

// The subwindow frame if the window sits in an MDI area, otherwise the window itself; never null.
// Sizes taken from it include the title bar and borders, unlike scaleWidthTwips, which measures
// the inside.
QWidget *ScriptFrm::outerFrame() const
{
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
        return frame;
    return const_cast<ScriptFrm *>(this);
}

int ScriptFrm::outerWidthTwips() const
{
    return outerFrame()->width() * kTwipsPerPixel;
}

int ScriptFrm::outerHeightTwips() const
{
    return outerFrame()->height() * kTwipsPerPixel;
}

int ScriptFrm::scaleWidthTwips() const
{
    return width() * kTwipsPerPixel;
}

// From the buttons' own sizes, so the edge is known even while the toolbar is too narrow to
// show the button; up to the last button without `key`.
static int buttonRightTwips(const QToolBar *toolbar, const QString &key)
{
    // With a left margin of 4, buttons 30 and 40 wide and spacing 2, the second button's key gives
    // 4 + 30 + 2 + 40 = 76 pixels. If no key matches, the spacing after the last button counts as
    // well.
    const QLayout *layout = toolbar->layout();
    int right = toolbar->contentsMargins().left() + (layout ? layout->contentsMargins().left() : 0);
    // A layout may report a negative spacing when none is set, which would pull the edge to the
    // left.
    const int spacing = layout ? qMax(0, layout->spacing()) : 0;
    for (QAction *action : toolbar->actions()) {
        if (QWidget *button = toolbar->widgetForAction(action))
            right += button->sizeHint().width();
        if (action->objectName() == key)
            break;
        right += spacing;
    }
    return right * kTwipsPerPixel;
}

int ScriptFrm::modemRightTwips() const
{
    return buttonRightTwips(Toolbar1, QStringLiteral("modem"));
}

int ScriptFrm::toolbarRightTwips() const
{
    const QLayout *layout = Toolbar1->layout();
    const int margins = Toolbar1->contentsMargins().right() + (layout ? layout->contentsMargins().right() : 0);
    return buttonRightTwips(Toolbar1, QString()) + margins * kTwipsPerPixel;
}

int ScriptFrm::minimumWidthTwips() const
{
    // The design's 600 right of the modem button held the one button after it; with this
    // desktop's fonts it may need more.
    return qMax(modemRightTwips() + 600, toolbarRightTwips() + 60);
}

// Tells whether the outer size really changed. Form_Resize lays out again only on true, so a frame
// that refuses the size doesn't cause another round.
bool ScriptFrm::resizeOuter(int width, int height)
{
    QWidget *frame = outerFrame();
    const QSize wanted(width / kTwipsPerPixel, height / kTwipsPerPixel);
    // Taken before the window state is changed, so a size change caused by leaving the maximized
    // or minimized state counts too.
    const QSize before = frame->size();
    if (frame->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized))
        frame->setWindowState(frame->windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
    frame->resize(wanted);
    // A frame that has grown may now reach beyond the area's edge.
    keepInsideArea();
    return frame->size() != before;
}

// When the window is put into an MDI area its new parent is the subwindow frame. Watching that
// frame here is what lets eventFilter notice its Show event.
bool ScriptFrm::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange) {
        if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
            frame->installEventFilter(this);
    }
    return QWidget::event(event);
}

// Moves the frame but doesn't resize it. In an area 1000 wide, a frame 400 wide at x 700 moves to
// 600. A frame larger than the area gets an upper bound of 0, so its top left corner stays
// visible.
void ScriptFrm::keepInsideArea()
{
    auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget());
    QMdiArea *area = frame ? frame->mdiArea() : nullptr;
    if (!area || frame->isMaximized())
        return;
    const QRect inside = area->viewport()->rect();
    const QRect place = frame->geometry();
    frame->move(qBound(0, place.x(), qMax(0, inside.width() - place.width())),
        qBound(0, place.y(), qMax(0, inside.height() - place.height())));
}

void ScriptFrm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Form_Resize();
}

// Corrects the outer size first, then places the controls from top to bottom, as later places are
// worked out from earlier ones. The layout starts over whenever a correction took effect.
void ScriptFrm::Form_Resize()
{
    // A minimized frame has no useful size, and correcting it would bring the window back, since
    // resizeOuter clears the minimized state.
    if (outerFrame()->windowState() & Qt::WindowMinimized)
        return;
    // A correction of the size lays out again at once; one that changes nothing (a frame
    // that refuses the size) is not repeated, so the layout cannot loop.
    if (m_resizeDepth > 2)
        return;
    ++m_resizeDepth;
    // Lays out at the new size and then gives back this call's depth. Any exit after the increment
    // has to lower the depth once, or later resizes would stop laying out.
    const auto corrected = [this] {
        Form_Resize();
        --m_resizeDepth;
    };
    if (outerHeightTwips() < kMinimumHeight && resizeOuter(outerWidthTwips(), kMinimumHeight))
        return corrected();
    const int minimumWidth = minimumWidthTwips();
    if (minimumWidth > outerWidthTwips() && resizeOuter(minimumWidth, outerHeightTwips()))
        return corrected();

    const int toolbarHeight = qMax(570, Toolbar1->sizeHint().height() * kTwipsPerPixel);
    const int dotBarHeight = 165;
    const int statusBarHeight = qMax(240, StatusBar1->sizeHint().height() * kTwipsPerPixel);
    const int width = scaleWidthTwips();
    placeTwips(Toolbar1, { 0, 0, width, toolbarHeight });
    placeTwips(DotBar, { 0, toolbarHeight, width, dotBarHeight });
    placeTwips(StatusBar1, { 0, toolbarHeight + dotBarHeight, width, statusBarHeight });

    // With the toolbar at 570, the status bar at 240 and the progress bar at 165, the frame starts
    // at 240 + 570 + 165 + 100 = 1075. In an outer height of 6810 it is 6810 - 975 - 600 = 5235
    // high.
    const TwipsRect bar = twips(DividerBar);
    TwipsRect frame { 50, statusBarHeight + toolbarHeight + dotBarHeight + 100, bar.Left,
        outerHeightTwips() - toolbarHeight - statusBarHeight - dotBarHeight - 600 };
    placeTwips(InfoFrame, frame);
    placeTwips(DividerBar, { bar.Left, frame.Top, bar.Width, frame.Height });
    const TwipsRect heading { 0, 0, frame.Width, twips(ActionPropertyLabel).Height };
    placeTwips(ActionPropertyLabel, heading);
    const int listTop = heading.Height + 10;
    TwipsRect divider = twips(LVDivider);
    divider.Top = listTop;
    // Happens when the main splitter was dragged left past the list splitter: with a frame of 2000
    // and a divider at 3000, the divider goes to 1000.
    if (divider.Left > frame.Width)
        divider.Left = frame.Width / 2;
    placeTwips(LVDivider, divider);
    // The two lists share the frame at the divider. With a frame width of 3372 and the divider at
    // 1848, LV1 is 1848 wide, and LV2 starts at 1863 with 3372 - 1848 - 30 = 1494.
    const TwipsRect names { 0, listTop, divider.Left, 3000 };
    placeTwips(LV1, names);
    const TwipsRect values { names.Width + 15, listTop, frame.Width - names.Width - 30, 3000 };
    placeTwips(LV2, values);

    TwipsRect tree = twips(ScriptWindow);
    tree.Top = frame.Top;
    tree.Left = bar.right();
    tree.Height = frame.Height;
    // The tree takes what is left beside the splitter: with an outer width of 9225 and the bar
    // ending at 3468, that is 5607. A negative rest keeps the old width for now, and the window is
    // widened below.
    const int free = outerWidthTwips() - tree.Left - 150;
    if (free >= 0)
        tree.Width = free;
    placeTwips(ScriptWindow, tree);
    // Widening to 1000 beyond the tree's left edge leaves 1000 - 150 = 850 for the tree in the
    // next round.
    if (free < 0 && resizeOuter(tree.Left + 1000, outerHeightTwips()))
        return corrected();

    // Comes after LV2 is placed, because the button's position is taken from that list's
    // rectangle.
    if (LV2->topLevelItemCount() > 0)
        placeSelectButton();
    --m_resizeDepth;
}

void ScriptFrm::placeSelectButton()
{
    const TwipsRect values = twips(LV2);
    // Rows count from 1 and are taken as 200 twips high. For the third item, row is 3 and the
    // button sits 30 + 400 below the list's top.
    const int row = LV2->currentItem() ? LV2->indexOfTopLevelItem(LV2->currentItem()) + 1 : 0;
    TwipsRect button = twips(SelectButton);
    button.Top = values.Top + 30 + (row - 1) * 200;
    // The button is 300 wide by design, so its right edge meets the list's.
    button.Left = values.right() - 300;
    placeTwips(SelectButton, button);
}

// --- splitters -------------------------------------------------------------------------

bool ScriptFrm::eventFilter(QObject *watched, QEvent *event)
{
    // The main window's area places a new frame where it finds room, which may stick out.
    if (watched == parentWidget() && event->type() == QEvent::Show)
        QTimer::singleShot(0, this, &ScriptFrm::keepInsideArea);
    if ((watched == DividerBar || watched == LVDivider)
        && (event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonRelease)) {
        // During a move Qt reports held buttons in buttons() and leaves button() empty; on release
        // the button let go is only in button(). Hence the two sources.
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const int button = (event->type() == QEvent::MouseMove ? mouse->buttons() : mouse->button()) & Qt::LeftButton
            ? kLeftButton
            : 0;
        const int shift = int(mouse->modifiers() & Qt::ShiftModifier ? 1 : 0);
        // A drag moves the bar by the pointer's offset from where it was pressed.
        const double x = (mouse->position().x() - m_pressX) * kTwipsPerPixel;
        const double y = mouse->position().y() * kTwipsPerPixel;
        const bool moving = event->type() == QEvent::MouseMove;
        if (watched == DividerBar)
            moving ? DividerBar_MouseMove(button, shift, x, y) : DividerBar_MouseUp(button, shift, x, y);
        else
            moving ? LVDivider_MouseMove(button, shift, x, y) : LVDivider_MouseUp(button, shift, x, y);
        return true;
    }
    if ((watched == DividerBar || watched == LVDivider) && event->type() == QEvent::MouseButtonPress) {
        // Relative to the bar, which moves along with the drag. Pressed at 2 with the pointer now
        // at 5, the bar moves 3 pixels and the pointer is at 2 on it again, so the next move
        // starts from a zero offset.
        m_pressX = static_cast<QMouseEvent *>(event)->position().x();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Moves only the bar while dragging; the panes on both sides follow in DividerBar_MouseUp.
void ScriptFrm::DividerBar_MouseMove(int Button, int Shift, double X, double Y)
{
    Q_UNUSED(Shift);
    Q_UNUSED(Y);
    if (Button != kLeftButton)
        return;
    setLeft(DividerBar, twips(DividerBar).Left + int(X));
    update();
}

// Keeps the bar at least 2000 twips from either side: in a width of 9000, a bar dropped at 8500
// goes back to 7000. The left limit is tested first and wins in a window too narrow for both.
void ScriptFrm::DividerBar_MouseUp(int Button, int Shift, double X, double Y)
{
    Q_UNUSED(Shift);
    Q_UNUSED(X);
    Q_UNUSED(Y);
    if (Button != kLeftButton)
        return;
    const int left = twips(DividerBar).Left;
    if (left < 2000)
        setLeft(DividerBar, 2000);
    else if (scaleWidthTwips() - 2000 < left)
        setLeft(DividerBar, scaleWidthTwips() - 2000);
    Form_Resize();
}

void ScriptFrm::LVDivider_MouseMove(int Button, int Shift, double X, double Y)
{
    Q_UNUSED(Shift);
    Q_UNUSED(Y);
    if (Button != kLeftButton)
        return;
    setLeft(LVDivider, twips(LVDivider).Left + int(X));
    update();
}

// Leaves at least 1000 twips to the right of the divider and, where there is room, to the left.
// Both checks run, so the right one wins: with LV2 ending at 1800, the divider is first raised to
// 1000 and then set to 800.
void ScriptFrm::LVDivider_MouseUp(int Button, int Shift, double X, double Y)
{
    Q_UNUSED(Shift);
    Q_UNUSED(X);
    Q_UNUSED(Y);
    if (Button != kLeftButton)
        return;
    if (twips(LVDivider).Left < 1000)
        setLeft(LVDivider, 1000);
    // LV2 still has its place from the last layout, as a drag moves the divider alone.
    const int limit = twips(LV2).right() - 1000;
    if (limit < twips(LVDivider).Left)
        setLeft(LVDivider, limit);
    Form_Resize();
}

void ScriptFrm::Connect_Disconnect()
{
    m_session->activate();
}

// Commits an edit in progress first, so the check sees what the user typed; if the editor can't
// commit it, the script counts as not valid and no check is run.
bool ScriptFrm::ValidateScript()
{
    if (!m_editor->commitOpenEdit())
        return false;
    // The check writes its progress into the status panel: a text told earlier must not
    // overwrite it afterwards.
    paintSessionView();
    ScriptValidation::Result result;
    {
        // Lives only for the inner block, so its destructor has run before the error is logged and
        // the result returned.
        ScriptValidation::ValidationLock lock(
            ScriptWindow, [this](const QString &key) { return m_editor->button(key); }, m_status->panel(), DotBar,
            m_script.Tree.count());
        ScriptValidation::WindowSide side;
        // Refers to lock, so this callback must not be used after the block ends. The node is
        // redrawn before it is selected, and one missing from the tree still moves the progress
        // on.
        side.showNode = [this, &lock](const QString &key, const QString &statusText, int position) {
            m_editor->RedrawNodeInfo(key);
            if (QTreeWidgetItem *node = m_editor->node(key))
                ScriptWindow->setCurrentItem(node);
            lock.showProgress(statusText, position);
        };
        side.selectTapiPort = [this] { SelectTapiPort(); };
        result = ScriptValidation::ValidateScript(m_script, side);
    }
    if (!result.error.isEmpty())
        logError(QStringLiteral("ScriptForm:Connect_Disconnect"), result.error);
    return result.valid;
}

void ScriptFrm::SelectTapiPort()
{
    if (gDebugOn == 1)
        DebugLog(Tag(), QStringLiteral("SelectTapiPort"));
    // No value means the caption stays as it is.
    if (const std::optional<QString> newCaption = ScriptValidation::SelectTapiPort(m_script, caption()))
        setCaption(*newCaption);
}

// The session has the first say: if it won't let go, the event is ignored and the window stays
// open.
void ScriptFrm::closeEvent(QCloseEvent *event)
{
    if (!m_session->releaseForClose()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

QString ScriptFrm::caption() const
{
    return windowTitle();
}

// Use this rather than setWindowTitle, which would leave the session with the old caption.
void ScriptFrm::setCaption(const QString &caption)
{
    setWindowTitle(caption);
    m_session->setCaption(caption);
}

// Returns a list of its own, in the order the windows were opened, so the registry may change
// while a caller walks it. The pointers are plain and don't turn null if a window is destroyed
// meanwhile.
QList<ScriptFrm *> ScriptFrm::openWindows()
{
    QList<ScriptFrm *> windows;
    for (const QPointer<ScriptFrm> &window : registry()) {
        if (window)
            windows.append(window.data());
    }
    return windows;
}

// Null if no open window has the tag; if several share it, the one opened first is returned.
ScriptFrm *ScriptFrm::findByTag(const QString &tag)
{
    for (ScriptFrm *window : openWindows()) {
        if (window->Tag() == tag)
            return window;
    }
    return nullptr;
}

// --- sizing and devices ----------------------------------------------------------------

void ScriptFrm::sizeWindowTwips(int height, int width)
{
    // Mind the parameter order: height comes first, so InitScript's 5000, 8000 makes a window that
    // is wider than it is high.
    const QSize size(width / kTwipsPerPixel, height / kTwipsPerPixel);
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
        frame->resize(size);
    else
        resize(size);
}

void ScriptFrm::bindPortIndex(qint16 portIndex)
{
    DeviceChoice::bindPortIndex(m_script.LineDevice, portIndex);
}

// Reads the name of the bound device, so the port has to be bound before this is called. The
// result reads like "Fax Script on" followed by the address name.
void ScriptFrm::showDeviceInCaption(const QString &prefix)
{
    setCaption(prefix + QStringLiteral(" on ") + m_script.LineDevice.AddressName);
}

// --- default scripts -------------------------------------------------------------------

void ScriptFrm::InitScript()
{
    DefaultScripts::fillAnsweringScript(m_script);
    sizeWindowTwips(5000, 8000);
    const QString rowOne = gPortTable.isEmpty() ? QString() : gPortTable[1].AddressName;
    bindPortIndex(DeviceChoice::portIndexFor(QStringLiteral("defaultdevice"), rowOne, 1, true));
    // The present caption becomes the prefix, so a second call on the same window would add
    // another " on " part to it.
    showDeviceInCaption(caption());
}

// Binds a device like the other default scripts but leaves the caption alone.
void ScriptFrm::InitDialerScript()
{
    DefaultScripts::fillDialerScript(m_script);
    sizeWindowTwips(7000, 7000);
    bindPortIndex(DeviceChoice::portIndexFor(QStringLiteral("zodeduvuvardevice"), QString(), 2, false));
}

void ScriptFrm::InitFaxScript(bool Receiving)
{
    IWantAFaxNow = Receiving;
    DefaultScripts::fillFaxScript(
        m_script, Settings::read(QStringLiteral("fax"), QStringLiteral("onlyfaxrings"), QStringLiteral("4")));
    sizeWindowTwips(7000, 7000);
    bindPortIndex(DeviceChoice::portIndexFor(QStringLiteral("faxdevice"), QString(), 2, false));
    if (isFaxOnlyEdition())
        m_script.LineDevice.HasVoice = kFalse;
    showDeviceInCaption(QStringLiteral("Fax Script"));
}

// --- script files ----------------------------------------------------------------------

bool ScriptFrm::readScriptFile(const QString &path, QString *error)
{
    // On failure the window keeps its size and the caller gets the reason through error.
    if (!m_editor->readScriptFile(path, error))
        return false;
    sizeWindowTwips(7000, 7000);
    return true;
}

bool ScriptFrm::LoadScript(const QString &ScriptFile, const QString &DeviceIndex, bool Sample)
{
    if (!m_editor->openScriptFile(ScriptFile, Sample))
        return false;
    sizeWindowTwips(7000, 7000);
    // A device named by the caller replaces the one in the opened script; an empty name leaves the
    // script's LineDevice as it is. The caption comes last, so it shows whichever applies.
    const QString device = DeviceChoice::addressNameForLoad(DeviceIndex);
    if (!device.isEmpty())
        DeviceChoice::bindAddressName(m_script.LineDevice, device);
    showDeviceInCaption(FileNameOf(m_script.ScriptFileName));
    return true;
}

// This script is required: if its file is missing or can't be read, the user is told and the
// process ends with a failure code.
void ScriptFrm::InitAnswerPhoneScript()
{
    const QString path = gProgramDir + QStringLiteral("quillon.bin");
    const QString reinstall = QStringLiteral("Program will now end\r\nPlease reinstall");
    if (FileExists(path) != kTrue) {
        Msg::messageBox(QStringLiteral("Missing file\r\n") + reinstall);
        endProcessNow(EXIT_FAILURE);
        return;
    }
    QString error;
    if (!readScriptFile(path, &error)) {
        Msg::messageBox(
            QStringLiteral("Damaged file ") + path + QStringLiteral(": ") + error + QStringLiteral("\r\n") + reinstall);
        endProcessNow(EXIT_FAILURE);
        return;
    }
    // Has to follow the reading of the file, since it sets a parameter of the script's first
    // numbered action from the user's settings.
    m_script.Actions[1].Param[1]
        = Settings::read(QStringLiteral("answerphone"), QStringLiteral("rings"), QStringLiteral("4"));
    bindPortIndex(DeviceChoice::portIndexFor(QStringLiteral("answerphonedevice"), QString(), 2, false));
    // Set before the signal goes out, so that its receivers already find the new port.
    gDialerPort = m_script.LineDevice.PortIndex;
    emit board().dialerLineBound();
}

// If the editor doesn't save, neither the caption nor the board is touched. Afterwards the name is
// read back from the script, so a name chosen during saving shows up in both.
void ScriptFrm::SaveScript(bool Showbox)
{
    if (!m_editor->saveScriptFile(Showbox))
        return;
    showDeviceInCaption(FileNameOf(m_script.ScriptFileName));
    emit board().lineScriptChanged(m_script.ScriptFileName, m_script.LineDevice.PortIndex);
}

// --- editing ---------------------------------------------------------------------------

void ScriptFrm::InsertAction(qint16 ActionType)
{
    // An open edit is stored before the script changes; if that is refused, nothing is inserted.
    if (m_editor->commitOpenEdit())
        m_editor->insertAction(ActionType);
}

// What the editor's dialogs ask of the window.

QString ScriptFrm::DisplayUserVariables(bool ForceSelection, const QString &DefaultVariable)
{
    return showUserVariables(m_script, this, ForceSelection, DefaultVariable);
}

void ScriptFrm::SetVariableUseCount(const QString &sVariable, qint32 sValues)
{
    m_script.SetVariableUseCount(sVariable, sValues);
}

void ScriptFrm::RedrawNodeInfo(const QString &Key)
{
    m_editor->RedrawNodeInfo(Key);
}

// --- call state ------------------------------------------------------------------------

qint32 ScriptFrm::GetStatus() const
{
    return m_session->GetStatus();
}

void ScriptFrm::SetStatus(qint32 StatusToSet)
{
    m_session->SetStatus(StatusToSet);
}

void ScriptFrm::DisplayStatus()
{
    m_session->DisplayStatus();
}

// --- writing to a handle ---------------------------------------------------------------

bool ScriptFrm::WriteTextToHandle(const QString &Text, QIODevice *Handle)
{
    // Too long a text is refused whole rather than cut: 257 characters pass, 258 don't.
    if (Text.size() > kMaxHandleText) {
        logError(QStringLiteral("Scriptform:WriteTextToHandle"),
            QStringLiteral("Text of %1 characters is longer than %2").arg(Text.size()).arg(kMaxHandleText));
        return false;
    }
    // A null handle or one not open for writing fails without a log entry.
    if (!Handle || !Handle->isWritable())
        return false;
    const QByteArray bytes = Cp1252::encode(Text);
    // Compared with the encoded length, so a partial write and QIODevice's -1 for an error both
    // count as failure.
    return Handle->write(bytes) == bytes.size();
}
