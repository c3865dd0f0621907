/*
 * Shows the voice and fax messages of the local station or a remote directory in one list, plays
 * or opens them, keeps a text comment beside them and deletes or recycles them. showModal runs
 * Form_Load first, which settles the directory, reads that station's modes and has the loader
 * dialog build the list. Toolbar, menus and list events lead to shared click methods, which work
 * on the view's current row and take file paths from the model's tag(). Currentfile names the
 * message whose comment is in the box, so switchComment saves before it changes that name.
 * Commands that rebuild the list or delete files stop and close the playing device beforehand.
 */
#include "messages/windows/message_overview_form.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/cp1252.h"
#include "core/database.h"
#include "core/debug_log.h"
#include "core/edition_and_units.h"
#include "core/routines.h"
#include "core/settings.h"
#include "core/whole_file.h"
#include "messages/message_modes.h"
#include "messages/message_store.h"
#include "messages/recycle_names.h"
#include "messages/windows/load_messages_form.h"
#include "messages/windows/message_list_model.h"
#include "platform/audio/wave_device.h"
#include "widgets/column_widths.h"
#include "widgets/dialog_frame.h"
#include "widgets/message_box.h"
#include "widgets/modal_hook.h"
#include "widgets/named_menus.h"
#include "widgets/pictures.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QSqlQuery>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <map>
#include <memory>

namespace {

const QString kNoRemoteSystem
    = QStringLiteral("Could not find a message system on the remote directory, switching back to local messages");

// The list's column widths in twips; the last two columns carry data only.
constexpr int kColumnTwips[] = { 1400, 2500, 2000, 800, 1000, 0, 0 };

// The key does three jobs: it names the picture, it is the action's data by which toolbarButton
// finds it again, and it selects the command in Toolbar1_ButtonClick.
struct ToolbarButton {
    const char *caption;
    const char *key;
};

// The order here is the order on the toolbar. A new key needs an entry in the table of
// Toolbar1_ButtonClick as well, or a branch of its own as "help" has; otherwise its button does
// nothing.
constexpr ToolbarButton kToolbarButtons[] = {
    { "Previous", "previous" },
    { "Next", "next" },
    { "Pause", "pause" },
    { "Stop", "stop" },
    { "Play", "play" },
    { "Delete", "delete" },
    { "Exit", "exit" },
    { "Refresh", "refresh" },
    { "Help", "help" },
};

QString setting(const char *section, const char *key, const char *defaultValue)
{
    return Settings::read(QString::fromLatin1(section), QString::fromLatin1(key), QString::fromLatin1(defaultValue));
}

void writeSetting(const char *section, const char *key, const QString &value)
{
    Settings::write(QString::fromLatin1(section), QString::fromLatin1(key), value);
}

// A stored number in [0, highest]; anything else reads as 0.
int storedChoice(const char *key, int highest)
{
    // toInt clears ok for text that is no number, the empty string included. With highest 6, "6"
    // gives 6, while "7", "-1" and "abc" all give 0.
    bool ok = false;
    const int value = setting("messages", key, "0").trimmed().toInt(&ok);
    return ok && value >= 0 && value <= highest ? value : 0;
}

// The result ends in a slash so that file names can be appended directly. An empty setting stays
// empty; adding the slash there would turn it into the root directory.
QString remoteDirectory()
{
    QString folder = setting("system", "remotemessagedirectory", "");
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

// The presence of voice.mdb is the whole test; nothing is opened. The folder must already end in
// its separator, because the name is appended as it is.
bool hasMessageSystem(const QString &folder)
{
    return FileExists(folder + QStringLiteral("voice.mdb")) == kTrue;
}

// The comment file of a message file: its name with "txt" for the last three characters.
QString commentFileOf(const QString &tag)
{
    // The dot stays in the part that is kept: "v11.wav" has 7 characters, the first 4 are "v11.",
    // and the result is "v11.txt". This relies on both message extensions having three letters.
    return tag.left(tag.size() - 3) + QStringLiteral("txt");
}

// The key becomes the object name, by which panelText and setPanel look the label up again. Plain
// text keeps Qt from reading markup into a message shown there.
QLabel *panel(QHBoxLayout *layout, QWidget *parent, const char *key)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(key));
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    return label;
}

// The comment box's share of the split at first, in pixels of the window's design height.
constexpr int kCommentHeight = 80;

} // namespace

// The order of the steps matters near the end: the splitter must hold both its children and the
// window must have its fixed size before restoreCommentHeight can divide the real height.
MessageOverViewform::MessageOverViewform(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_model(new MessageListModel(this))
{
    setObjectName(QStringLiteral("MessageOverViewform"));
    setWindowTitle(QStringLiteral("Message Overview"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto *bar = new QMenuBar(this);
    layout->setMenuBar(bar);
    buildMenus(bar);
    buildToolbar();
    layout->addWidget(Toolbar1);

    TopBar = new QWidget(this);
    TopBar->setObjectName(QStringLiteral("TopBar"));
    auto *panels = new QHBoxLayout(TopBar);
    panels->setContentsMargins(2, 0, 2, 0);
    m_timerbox = panel(panels, TopBar, "timerbox");
    m_oldbox = panel(panels, TopBar, "oldbox");
    m_newbox = panel(panels, TopBar, "newbox");
    // The counters keep their text's width; the position, or why a message cannot play, takes
    // the rest and wraps rather than being cut.
    panels->setStretchFactor(m_timerbox, 1);
    // An ignored horizontal size hint lets a long reason wrap within the space left over instead
    // of pushing the two counters aside.
    m_timerbox->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_timerbox->setWordWrap(true);
    layout->addWidget(TopBar);

    // The list takes the room; the comment box below it keeps its share, which the person may
    // drag and which the next opening finds again.
    Split = new QSplitter(Qt::Vertical, this);
    Split->setObjectName(QStringLiteral("Split"));
    // Neither part can be dragged shut, so a height saved from the splitter is that of a visible
    // comment box.
    Split->setChildrenCollapsible(false);
    layout->addWidget(Split, 1);
    buildList();
    // The list must be child 0 and the comment frame child 1: the stretch factors, the sizes set
    // in restoreCommentHeight and the height saved on a drag all count on these positions.
    Split->addWidget(MessageViewBox);

    Frame1 = new QGroupBox(QStringLiteral("Message Comment"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    auto *frameLayout = new QVBoxLayout(Frame1);
    messageinfo = new QPlainTextEdit(Frame1);
    messageinfo->setObjectName(QStringLiteral("messageinfo"));
    messageinfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    messageinfo->setToolTip(QStringLiteral("Here you can enter comments to go with the current selected message. These "
                                           "will be saved an shown when you select this message again"));
    frameLayout->setContentsMargins(4, 2, 4, 4);
    // Three text lines are the least the box can be dragged down to.
    messageinfo->setMinimumHeight(3 * messageinfo->fontMetrics().height());
    frameLayout->addWidget(messageinfo);
    Split->addWidget(Frame1);
    Split->setStretchFactor(0, 1);
    Split->setStretchFactor(1, 0);

    // Escape presses it; it lies under the list, so it is never seen.
    CancelButton = new QPushButton(this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setGeometry(0, 0, 1, 1);
    CancelButton->lower();
    CancelButton->setFocusPolicy(Qt::NoFocus);
    connect(CancelButton, &QPushButton::clicked, this, &MessageOverViewform::menufileexit_Click);

    MMControl1 = new Audio::WaveDevice(this);
    // The device reports back by two signals: done at the end of a play, and statusUpdate, which
    // keeps the position panel current.
    connect(MMControl1, &Audio::WaveDevice::done, this, &MessageOverViewform::MMControl1_Done);
    connect(MMControl1, &Audio::WaveDevice::statusUpdate, this, &MessageOverViewform::MMControl1_StatusUpdate);
    setFixedSize(twipsRect(0, 0, 9000, 5535).size());
    restoreCommentHeight();
    // Position 1 is the comment frame. The height is written on each move of the handle, so it
    // needs no saving when the window closes.
    connect(Split, &QSplitter::splitterMoved, this,
        [this] { writeSetting("messages", "commentheight", QString::number(Split->sizes().value(1))); });
    centreOnScreen(this);
}

void MessageOverViewform::restoreCommentHeight()
{
    // The window has not been shown yet, so the layout is made to run now; without it
    // Split->height() would not be the height the splitter finally gets.
    layout()->activate();
    const int room = Split->height();
    bool ok = false;
    int comment = setting("messages", "commentheight", "").toInt(&ok);
    // A saved height must be a number that leaves the list some room. With a room of 300, "120"
    // gives a list of 180 and a comment of 120, while "300", "0" or an empty setting falls back to
    // 80.
    if (!ok || comment <= 0 || comment >= room)
        comment = kCommentHeight;
    Split->setSizes({ room - comment, comment });
}

MessageOverViewform::~MessageOverViewform() = default;

void MessageOverViewform::buildMenus(QWidget *menuBar)
{
    // The cast is unchecked, so the caller has to pass a real QMenuBar.
    auto *bar = static_cast<QMenuBar *>(menuBar);
    menufile = namedMenu(bar, QStringLiteral("&File"), "menufile");
    menufileexit = namedMenuEntry(menufile, QStringLiteral("&Exit"), "menufileexit");
    connect(menufileexit, &QAction::triggered, this, &MessageOverViewform::menufileexit_Click);

    MenuPlay = namedMenu(bar, QStringLiteral("Messages"), "MenuPlay");
    MenuPlayPrevious = namedMenuEntry(MenuPlay, QStringLiteral("Play Previous"), "MenuPlayPrevious");
    // Play Previous and Play Next stay hidden in the menu; their methods are reached by the
    // toolbar buttons.
    MenuPlayPrevious->setVisible(false);
    menuPlayCurrent = namedMenuEntry(MenuPlay, QStringLiteral("Play Current"), "menuPlayCurrent");
    MenuPlayNext = namedMenuEntry(MenuPlay, QStringLiteral("Play Next"), "MenuPlayNext");
    MenuPlayNext->setVisible(false);
    menuPausePlaying = namedMenuEntry(MenuPlay, QStringLiteral("Pause"), "menuPausePlaying");
    MenuStopPlaying = namedMenuEntry(MenuPlay, QStringLiteral("Stop"), "MenuStopPlaying");
    // Stays disabled until MessageViewBox_Click finds a voice message in the current row.
    MenuStopPlaying->setEnabled(false);
    connect(MenuPlayPrevious, &QAction::triggered, this, &MessageOverViewform::MenuPlayPrevious_Click);
    connect(menuPlayCurrent, &QAction::triggered, this, &MessageOverViewform::menuPlayCurrent_Click);
    connect(MenuPlayNext, &QAction::triggered, this, &MessageOverViewform::MenuPlayNext_Click);
    connect(menuPausePlaying, &QAction::triggered, this, &MessageOverViewform::menuPausePlaying_Click);
    connect(MenuStopPlaying, &QAction::triggered, this, &MessageOverViewform::MenuStopPlaying_Click);

    MenuDelete = namedMenu(bar, QStringLiteral("Delete"), "MenuDelete");
    MenuDeleteSelected = namedMenuEntry(MenuDelete, QStringLiteral("Delete Selected"), "MenuDeleteSelected");
    MenuDeleteAll = namedMenuEntry(MenuDelete, QStringLiteral("Delete All"), "MenuDeleteAll");
    connect(MenuDeleteSelected, &QAction::triggered, this, &MessageOverViewform::MenuDeleteSelected_Click);
    connect(MenuDeleteAll, &QAction::triggered, this, &MessageOverViewform::MenuDeleteAll_Click);

    MenuExtra = namedMenu(bar, QStringLiteral("&View"), "MenuExtra");
    mRefresh = namedMenuEntry(MenuExtra, QStringLiteral("Refresh"), "mRefresh");
    connect(mRefresh, &QAction::triggered, this, &MessageOverViewform::mRefresh_Click);
    Und_refresh = namedSeparator(MenuExtra, "Und_refresh");
    Und_refresh->setVisible(false);
    MenuSelectMailbox = namedMenuEntry(MenuExtra, QStringLiteral("Select Mailbox"), "MenuSelectMailbox");
    MenuSelectMailbox->setVisible(false);
    under2 = namedSeparator(MenuExtra, "under2");
    mViewLocalMessages = namedMenuEntry(MenuExtra, QStringLiteral("View Local Messages"), "mViewLocalMessages");
    // A checkable action flips its own mark before triggered is emitted, so the click handlers
    // must call showChecks even when they change nothing else.
    mViewLocalMessages->setCheckable(true);
    mViewLocalMessages->setChecked(true);
    connect(mViewLocalMessages, &QAction::triggered, this, &MessageOverViewform::mViewLocalMessages_Click);
    mViewRemoteMessages = namedMenuEntry(MenuExtra, QStringLiteral("View Remote Messages"), "mViewRemoteMessages");
    mViewRemoteMessages->setCheckable(true);
    connect(mViewRemoteMessages, &QAction::triggered, this, &MessageOverViewform::mViewRemoteMessages_Click);

    chelp = namedMenu(bar, QStringLiteral("&Help"), "chelp");
    cmenuHelpHelp = namedMenuEntry(chelp, QStringLiteral("Help"), "cmenuHelpHelp");
    connect(cmenuHelpHelp, &QAction::triggered, this,
        [] { ShowHelp(gProgramDir + gHelpFile, QStringLiteral("messages.htm")); });
}

void MessageOverViewform::buildToolbar()
{
    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    for (const ToolbarButton &button : kToolbarButtons) {
        const QString key = QString::fromLatin1(button.key);
        QAction *action = Toolbar1->addAction(picture(key), QString::fromLatin1(button.caption));
        // toolbarButton compares this data; without it the button could not be found later to be
        // disabled, hidden or renamed.
        action->setData(key);
        connect(action, &QAction::triggered, this, [this, key] { Toolbar1_ButtonClick(key); });
    }
    // The delete button's drop-down.
    auto *deleteMenu = new QMenu(Toolbar1);
    for (const auto &[caption, key] :
        { std::pair { "Delete Selected", "deleteselected" }, { "Delete All", "deleteall" } }) {
        QAction *action = deleteMenu->addAction(QString::fromLatin1(caption));
        action->setData(QString::fromLatin1(key));
        // The init-capture copies the pointer out of the structured binding, which lambdas cannot
        // capture directly before C++20. It points to a string literal and so outlives the loop.
        connect(
            action, &QAction::triggered, this, [this, name = key] { Toolbar1_ButtonClick(QString::fromLatin1(name)); });
    }
    QAction *deleteButton = toolbarButton(QStringLiteral("delete"));
    deleteButton->setMenu(deleteMenu);
    // With this mode a click on the button itself deletes the selected messages, and the arrow
    // beside it opens the drop-down.
    if (auto *tool = qobject_cast<QToolButton *>(Toolbar1->widgetForAction(deleteButton)))
        tool->setPopupMode(QToolButton::MenuButtonPopup);
}

void MessageOverViewform::buildList()
{
    MessageViewBox = new QTreeView(this);
    MessageViewBox->setObjectName(QStringLiteral("MessageViewBox"));
    MessageViewBox->setModel(m_model);
    MessageViewBox->setRootIsDecorated(false);
    MessageViewBox->setItemsExpandable(false);
    MessageViewBox->setUniformRowHeights(true);
    MessageViewBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
    MessageViewBox->setSelectionBehavior(QAbstractItemView::SelectRows);
    MessageViewBox->setEditTriggers(QAbstractItemView::NoEditTriggers);
    MessageViewBox->setIconSize(QSize(16, 16));
    QHeaderView *header = MessageViewBox->header();
    header->setStretchLastSection(false);
    // A minimum of zero lets columns 5 and 6 shrink to no width, which keeps the sort date out of
    // sight.
    header->setMinimumSectionSize(0);
    // At 15 twips a pixel the integer division gives 93, 166, 133, 53 and 66 pixels, then 0 for
    // the last two. kColumnTwips needs one entry for each of the model's columns.
    for (int column = 0; column < MessageListModel::kColumns; ++column)
        MessageViewBox->setColumnWidth(column, kColumnTwips[column] / 15);
    // The design widths are where a column starts: a date or name wider than that widens it.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        // Columns 5 and 6 are left out on purpose: widening column 6 to its contents would bring
        // the sort date into view.
        widenColumnsToContents(MessageViewBox, { 0, 1, 2, 3, 4 });
    });
    header->setSectionsClickable(true);
    connect(header, &QHeaderView::sectionClicked, this, &MessageOverViewform::MessageViewBox_ColumnClick);
    connect(MessageViewBox, &QTreeView::clicked, this, &MessageOverViewform::MessageViewBox_Click);
    connect(MessageViewBox, &QTreeView::doubleClicked, this, &MessageOverViewform::MessageViewBox_DblClick);
    // Key releases reach MessageViewBox_KeyUp through eventFilter, as the view has no signal for
    // them.
    MessageViewBox->installEventFilter(this);
}

// Searches the toolbar's own actions, so the drop-down entries "deleteselected" and "deleteall"
// are not found here. An unknown key gives null, and callers use the result unchecked, so they
// must pass a key from kToolbarButtons.
QAction *MessageOverViewform::toolbarButton(const QString &key) const
{
    for (QAction *action : Toolbar1->actions()) {
        if (action->data().toString() == key)
            return action;
    }
    return nullptr;
}

// An unknown key reads as an empty text, and setPanel ignores one in the same way.
QString MessageOverViewform::panelText(const QString &key) const
{
    const auto *label = TopBar->findChild<QLabel *>(key);
    return label ? label->text() : QString();
}

void MessageOverViewform::setPanel(const QString &key, const QString &text)
{
    if (auto *label = TopBar->findChild<QLabel *>(key))
        label->setText(text);
}

// Sets the fields and the two labels together. Later changes are worked out from the fields, so
// setting one without the other would make the labels drift from the count.
void MessageOverViewform::setCounters(int unheard, int heard)
{
    m_unheard = unheard;
    m_heard = heard;
    m_newbox->setText(QStringLiteral("%1 New Messages").arg(unheard));
    m_oldbox->setText(QStringLiteral("%1 Old Messages").arg(heard));
}

// Loading comes before showing, so a message about a missing remote system appears before this
// window does.
int MessageOverViewform::showModal()
{
    Form_Load();
    return ModalHook<MessageOverViewform>::showModal(*this);
}

void MessageOverViewform::setTestDriver(std::function<void(MessageOverViewform &)> driver)
{
    ModalHook<MessageOverViewform>::setDriver(std::move(driver));
}

// The directory must be settled first, since readModes opens voice.mdb below it. The edition's
// limits follow the rebuild, and the first row is selected last, once there are rows.
void MessageOverViewform::Form_Load()
{
    chooseDirectory();
    if (gVoiceSystemEnabled == kFalse) {
        under2->setVisible(false);
        mViewLocalMessages->setVisible(false);
        mViewRemoteMessages->setVisible(false);
    }
    readModes();
    // The limits admit columns 0 to 6 and orders 0 and 1; anything else stored falls back to
    // column 0 or ascending.
    sortKey = storedChoice("sortkey", MessageListModel::kColumns - 1);
    sortOrder = storedChoice("sortorder", 1);
    rebuild();
    applyEditionLimits();
    if (m_model->rowCount() > 0) {
        selectRow(0);
        // Called by hand because selecting a row in code emits no clicked signal; it loads the
        // comment and sets the captions for a voice message or a fax.
        MessageViewBox_Click();
    }
}

void MessageOverViewform::chooseDirectory()
{
    // Remote messages are tried when the setting is not "1", and also when it is "1" but the voice
    // system is not enabled here.
    const bool remoteWanted
        = setting("system", "viewlocalmessages", "1") != QLatin1String("1") || gVoiceSystemEnabled != kTrue;
    if (remoteWanted) {
        lMessageDir = remoteDirectory();
        if (hasMessageSystem(lMessageDir)) {
            m_remote = true;
            showChecks();
            return;
        }
        Msg::messageBox(kNoRemoteSystem);
    }
    lMessageDir = gProgramDir;
    m_remote = false;
    // The fallback is stored, so the next opening does not try the remote directory again on
    // account of this setting.
    writeSetting("system", "viewlocalmessages", QStringLiteral("1"));
    showChecks();
}

// The two entries are separate check marks, not an exclusive group. m_remote decides both, so
// exactly one is checked after this call.
void MessageOverViewform::showChecks()
{
    mViewLocalMessages->setChecked(!m_remote);
    mViewRemoteMessages->setChecked(m_remote);
}

// The modes of the viewed station: "save" and 0 unless its voice.mdb says otherwise. A
// voice.mdb that cannot be read leaves them so; the directory check has already told the user.
void MessageOverViewform::readModes()
{
    DeleteMode = QStringLiteral("save");
    MakePlayedOld = 0;
    // Qt registers database connections by name, so a number that grows with each call keeps a new
    // connection from replacing one still registered.
    static int serial = 0;
    const QString connection = QStringLiteral("message modes %1").arg(++serial);
    bool ok = false;
    {
        // The inner block ends the life of db before Db::close runs, because a Qt connection
        // should not be dropped while a QSqlDatabase still refers to it.
        QSqlDatabase db = Db::openReadOnly(connection, lMessageDir + QStringLiteral("voice.mdb"));
        if (db.isOpen()) {
            ok = true;
            const MessageModes modes = readMessageModes(db);
            DeleteMode = modes.deleteMode;
            MakePlayedOld = modes.makePlayedOld;
        }
    }
    Db::close(connection);
    if (!ok && gDebugOn == 1)
        LogError(QStringLiteral("msg"), 0,
            QStringLiteral("The message modes of %1voice.mdb cannot be read").arg(lMessageDir),
            QStringLiteral("MessageOverViewform.readModes"));
}

void MessageOverViewform::rebuild()
{
    // The loader works on this form and runs modally. When rebuild returns the loader is finished,
    // and callers such as Form_Load and MenuDeleteAll_Click read the row count straight away.
    frmLoadMessages loader(*this);
    loader.showModal();
}

// Does nothing in the other editions. For a fax workstation or a fax-only edition it hides the
// entries and buttons for playing sound and for switching between stations, and changes the
// wording from playing to showing.
void MessageOverViewform::applyEditionLimits()
{
    if (!isFaxWorkstation() && !isFaxOnlyEdition())
        return;
    MenuPlay->setTitle(QStringLiteral("Messages"));
    MenuPlayPrevious->setText(QStringLiteral("Show Previous"));
    menuPlayCurrent->setText(QStringLiteral("Show Current"));
    MenuPlayNext->setText(QStringLiteral("Show Next"));
    for (QAction *action : { menuPausePlaying, MenuStopPlaying, Und_refresh, MenuSelectMailbox, under2,
             mViewLocalMessages, mViewRemoteMessages })
        action->setVisible(false);
    for (const char *key : { "pause", "stop", "play" })
        toolbarButton(QString::fromLatin1(key))->setVisible(false);
}

// The current row is not the same as the selection: several rows may be selected while one is
// current, and -1 means that none is.
int MessageOverViewform::currentRow() const
{
    const QModelIndex current = MessageViewBox->currentIndex();
    return current.isValid() ? current.row() : -1;
}

// A row out of range leaves the selection as it was. Otherwise this row becomes the current and
// sole selected one. No clicked signal follows, so a caller that wants the comment switched must
// do it itself.
void MessageOverViewform::selectRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    MessageViewBox->selectionModel()->setCurrentIndex(
        m_model->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void MessageOverViewform::switchComment()
{
    const int row = currentRow();
    if (row < 0)
        return;
    const QString tag = m_model->tag(row);
    // Going back to the same message returns here, so text typed but not yet saved stays in the
    // box.
    if (tag.compare(Currentfile, Qt::CaseInsensitive) == 0)
        return;
    // Saving must come first: it writes the box to the comment file of Currentfile, and after the
    // assignment the old text would go to the new message.
    SaveMessageComment();
    Currentfile = tag;
    loadmessageinfo();
}

// Reads for the current row, not for Currentfile, so the caller has to bring the two into line
// first. A missing or unreadable comment file empties the box, and the previous message's text
// does not linger.
void MessageOverViewform::loadmessageinfo()
{
    const int row = currentRow();
    if (m_model->rowCount() == 0 || row < 0)
        return;
    const QString file = commentFileOf(m_model->tag(row));
    QString text;
    if (FileExists(file) == kTrue) {
        QFile comment(file);
        if (comment.open(QIODevice::ReadOnly))
            text = Cp1252::decode(comment.readAll());
    }
    messageinfo->setPlainText(text.replace(QLatin1String("\r\n"), QLatin1String("\n")));
    // The text as loaded is the starting point: from here on isModified tells of edits, which is
    // what SaveMessageComment tests before it writes.
    messageinfo->document()->setModified(false);
}

// Only a comment the user changed is written back, and only while its message is there:
// rewriting an untouched box would add a blank line at every visit, drop a caller-ID line
// appended meanwhile, and leave a lone ".txt" behind a message deleted meanwhile.
void MessageOverViewform::SaveMessageComment()
{
    const QString text = messageinfo->toPlainText();
    // An emptied box is not written either, so the comment file then keeps its last text.
    if (text.isEmpty() || Currentfile.isEmpty() || !messageinfo->document()->isModified())
        return;
    if (FileExists(Currentfile) != kTrue)
        return;
    // QSaveFile collects the text in a temporary file, and the old comment stays in place until
    // the commit. When the commit fails the modified mark stays set, so a later call tries again.
    QSaveFile comment(commentFileOf(Currentfile));
    if (!comment.open(QIODevice::WriteOnly))
        return;
    QString written = text;
    written.replace(u'\n', QLatin1String("\r\n"));
    // A comment "a", newline, "b" is stored as two lines, both closed with CR LF. Read back, that
    // last line end shows as an empty line below the text.
    comment.write(Cp1252::encode(written + QStringLiteral("\r\n")));
    if (commitWholeFile(comment))
        messageinfo->document()->setModified(false);
}

void MessageOverViewform::SetSelectedStatus(const QString &Text)
{
    const int row = currentRow();
    // With no current row the call does nothing. The text replaces the status in the list; no file
    // is touched here.
    if (row >= 0)
        m_model->setStatus(row, Conv::trimBlanks(Text));
}

void MessageOverViewform::Toolbar1_ButtonClick(const QString &key)
{
    using Command = void (MessageOverViewform::*)();
    // Plain "delete" and the drop-down's "deleteselected" share one method. The names must match
    // the keys of kToolbarButtons and of the drop-down in buildToolbar.
    static const std::pair<const char *, Command> kCommands[] = {
        { "previous", &MessageOverViewform::MenuPlayPrevious_Click },
        { "next", &MessageOverViewform::MenuPlayNext_Click },
        { "pause", &MessageOverViewform::menuPausePlaying_Click },
        { "stop", &MessageOverViewform::MenuStopPlaying_Click },
        { "play", &MessageOverViewform::menuPlayCurrent_Click },
        { "delete", &MessageOverViewform::MenuDeleteSelected_Click },
        { "deleteselected", &MessageOverViewform::MenuDeleteSelected_Click },
        { "deleteall", &MessageOverViewform::MenuDeleteAll_Click },
        { "exit", &MessageOverViewform::menufileexit_Click },
        { "refresh", &MessageOverViewform::mRefresh_Click },
    };
    for (const auto &[name, command] : kCommands) {
        if (key == QLatin1String(name)) {
            (this->*command)();
            return;
        }
    }
    // Help has no method of its own, so its button triggers the menu entry and both open the same
    // page.
    if (key == QLatin1String("help"))
        cmenuHelpHelp->trigger();
}

void MessageOverViewform::menufileexit_Click()
{
    hide();
}

void MessageOverViewform::reject()
{
    // QDialog calls this on Escape. The click leads to menufileexit_Click, so Escape and the Exit
    // entry take the same path and the base class's reject does not run.
    CancelButton->click();
}

// Lets go of the sound file. Windows may refuse to move or remove a file that is still open, so
// the delete commands call this before they start.
void MessageOverViewform::stopAndClose()
{
    MMControl1->stop();
    MMControl1->close();
}

void MessageOverViewform::mRefresh_Click()
{
    stopAndClose();
    rebuild();
}

void MessageOverViewform::mViewLocalMessages_Click()
{
    stopAndClose();
    // Local messages are already the stored choice, so nothing is reloaded; showChecks puts back
    // the mark that the click itself has just flipped.
    if (setting("system", "viewlocalmessages", "1") == QLatin1String("1")) {
        showChecks();
        return;
    }
    writeSetting("system", "viewlocalmessages", QStringLiteral("1"));
    lMessageDir = gProgramDir;
    m_remote = false;
    showChecks();
    readModes();
    rebuild();
}

void MessageOverViewform::mViewRemoteMessages_Click()
{
    stopAndClose();
    if (setting("system", "viewlocalmessages", "1") == QLatin1String("0")) {
        showChecks();
        return;
    }
    const QString remote = remoteDirectory();
    // The directory is tested before the setting is written, so a failed switch leaves the stored
    // choice alone and does not rebuild the list.
    if (!hasMessageSystem(remote)) {
        Msg::messageBox(kNoRemoteSystem);
        lMessageDir = gProgramDir;
        m_remote = false;
        showChecks();
        return;
    }
    lMessageDir = remote;
    m_remote = true;
    showChecks();
    writeSetting("system", "viewlocalmessages", QStringLiteral("0"));
    // The modes belong to the station, not to this program, so they are read again from the new
    // directory before its messages are listed.
    readModes();
    rebuild();
}

void MessageOverViewform::unload()
{
    // processEvents below can deliver another close while this one is still running; the flag, set
    // before the first of them, makes the second call return at once.
    if (m_unloaded)
        return;
    m_unloaded = true;
    // Disabled first, so that the events handled below cannot start a command by mouse or keyboard
    // while the comment is being saved.
    setEnabled(false);
    QApplication::processEvents();
    SaveMessageComment();
    QApplication::processEvents();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QApplication::processEvents();
    writeSetting("messages", "sortkey", QString::number(sortKey));
    writeSetting("messages", "sortorder", QString::number(sortOrder));
}

void MessageOverViewform::closeEvent(QCloseEvent *event)
{
    unload();
    // The event is accepted without the base class, whose closeEvent would go through reject.
    event->accept();
}

// ---- Playing -------------------------------------------------------------------------

QString MessageOverViewform::timerText(qint64 positionMs)
{
    // Whole seconds, rounded down: 1999 ms shows as "1".
    return QString::number(positionMs / 1000);
}

void MessageOverViewform::menuPlayCurrent_Click()
{
    const int row = currentRow();
    if (m_model->rowCount() == 0 || row < 0)
        return;
    const QString path = m_model->tag(row);
    // The stem keeps its dot: "v11.wav" gives "v11.", to which "new" is added for the marker's
    // name.
    const QString stem = path.left(path.size() - 3);
    // Comes before the branch for faxes, so that opening a fax marks it as heard just as playing a
    // voice message does.
    if (MakePlayedOld == 1 && FileExists(stem + QStringLiteral("new")) == kTrue) {
        MessageStore::markHeard(stem + QStringLiteral("new"));
        // The status must be read before SetSelectedStatus overwrites it. Requiring "new" here
        // keeps a message from being counted twice: 3 new and 5 old become 2 and 6 the first time,
        // and a row already showing "Old" changes nothing.
        if (m_model->text(row, MessageListModel::kStatusColumn).toLower() == QLatin1String("new") && m_unheard > 0)
            setCounters(m_unheard - 1, m_heard + 1);
        SetSelectedStatus(QStringLiteral("Old"));
    }
    // A fax is handed on as a file URL and never reaches the sound device.
    if (path.endsWith(QLatin1String("tif"), Qt::CaseInsensitive)) {
        openUrl(QUrl::fromLocalFile(path).toString());
        return;
    }
    if (FileExists(path) != kTrue) {
        Msg::messageBox(
            QStringLiteral("File does not exist\r\nDeleted by another user, press refresh to update changes"));
        return;
    }
    // Whatever was playing or paused is closed first, so the message is opened afresh, even when
    // it is the same one.
    MMControl1->stop();
    MMControl1->close();
    if (!MMControl1->open(path) || !MMControl1->play()) {
        // The operator hears nothing, so the panel of the position says why; the device is
        // closed, so no status update writes over it.
        const QString reason = QStringLiteral("Cannot play: ") + MMControl1->lastError();
        MMControl1->close();
        setPanel(QStringLiteral("timerbox"), reason);
        m_timerbox->setToolTip(reason);
        return;
    }
    // Replaces the last message's position or an earlier failure text before the first status
    // update comes in, and the tool tip of that failure goes with it.
    setPanel(QStringLiteral("timerbox"), QStringLiteral("0"));
    m_timerbox->setToolTip({});
}

// Moving this way keeps the comment, Currentfile and the play captions as they are.
void MessageOverViewform::MenuPlayNext_Click()
{
    const int row = currentRow();
    // On the last row nothing happens: with 5 rows, row 4 is the end and the list does not wrap
    // round to the top.
    if (m_model->rowCount() == 0 || row < 0 || row >= m_model->rowCount() - 1)
        return;
    selectRow(row + 1);
    menuPlayCurrent_Click();
}

void MessageOverViewform::MenuPlayPrevious_Click()
{
    const int row = currentRow();
    // A row of 0 is the first message and -1 is no current row; both end here.
    if (m_model->rowCount() == 0 || row <= 0)
        return;
    selectRow(row - 1);
    menuPlayCurrent_Click();
}

// A paused message is not resumed: Play starts it again from its beginning.
void MessageOverViewform::menuPausePlaying_Click()
{
    MMControl1->pause();
}

void MessageOverViewform::MenuStopPlaying_Click()
{
    MMControl1->stop();
    MMControl1->prev();
}

void MessageOverViewform::MMControl1_Done(int notifyCode)
{
    // A play that ends with another code leaves the device as it is; a successful end is treated
    // like the Stop command.
    if (notifyCode != Audio::WaveDevice::kNotifySuccessful)
        return;
    MMControl1->stop();
    MMControl1->prev();
}

void MessageOverViewform::MMControl1_StatusUpdate()
{
    setPanel(QStringLiteral("timerbox"), timerText(MMControl1->positionMs()));
}

// ---- The list's events -----------------------------------------------------------------

void MessageOverViewform::MessageViewBox_Click()
{
    const int row = currentRow();
    if (m_model->rowCount() == 0 || row < 0)
        return;
    // Does nothing when the message is already the one in the box, so clicking the same row again
    // is harmless to unsaved text.
    switchComment();
    const bool fax = m_model->kind(row) == MessageKind::Fax;
    toolbarButton(QStringLiteral("pause"))->setEnabled(!fax);
    toolbarButton(QStringLiteral("stop"))->setEnabled(!fax);
    QAction *play = toolbarButton(QStringLiteral("play"));
    // Button and menu entry change together, so that both say "Open" for a fax and "Play" for a
    // voice message.
    play->setText(fax ? QStringLiteral("Open") : QStringLiteral("Play"));
    play->setIcon(picture(fax ? QStringLiteral("open") : QStringLiteral("play")));
    menuPlayCurrent->setText(fax ? QStringLiteral("Open") : QStringLiteral("Play"));
    menuPausePlaying->setEnabled(!fax);
    MenuStopPlaying->setEnabled(!fax);
}

// Moving by keyboard changes the comment alone; captions and enabled buttons are set in
// MessageViewBox_Click.
void MessageOverViewform::MessageViewBox_KeyUp()
{
    if (m_model->rowCount() > 0)
        switchComment();
}

void MessageOverViewform::MessageViewBox_DblClick()
{
    if (m_model->rowCount() > 0)
        menuPlayCurrent_Click();
}

void MessageOverViewform::MessageViewBox_ColumnClick(int column)
{
    // "Date/Time" sorts by the hidden column that orders as text.
    const int key = column == 2 ? MessageListModel::kSortDateColumn : column;
    // From column 0 ascending, a second click on column 0 gives order 1 and a third gives 0 again.
    // A click on column 2 then sets key 6 with order 0. The comparison uses the mapped key, so
    // "Date/Time" reverses like the others.
    if (sortKey == key) {
        sortOrder = sortOrder == 0 ? 1 : 0;
    } else {
        sortOrder = 0;
        sortKey = key;
    }
    m_model->sortBy(sortKey, sortOrder);
}

bool MessageOverViewform::eventFilter(QObject *watched, QEvent *event)
{
    // Waits for the release because the list has by then moved its current row. A held arrow key
    // also sends repeated releases; skipping them saves and loads one comment at the end of the
    // run instead of one for each row passed.
    if (watched == MessageViewBox && event->type() == QEvent::KeyRelease
        && !static_cast<QKeyEvent *>(event)->isAutoRepeat())
        MessageViewBox_KeyUp();
    return QDialog::eventFilter(watched, event);
}

// ---- Deleting --------------------------------------------------------------------------

// What one delete command reads of the folders once: the names of each recycle folder and
// the sets of each mailbox folder, so thousands of removals never read a folder again.
struct MessageOverViewform::DeleteSession {
    // A null pointer in either map means that the folder has not been read yet; namesOf and setsOf
    // fill it on first use. Both maps last for one delete command, so the next command sees the
    // folders as they are then.
    std::map<QString, std::unique_ptr<MessageStore::FolderNames>> binNames;
    std::map<QString, std::unique_ptr<MessageStore::SetIndex>> sets;

    // The folder must exist before the first call, since its names are read then and not again.
    // Names created later have to be added by the caller.
    MessageStore::FolderNames &namesOf(const QString &bin)
    {
        auto &names = binNames[bin];
        if (!names)
            names = std::make_unique<MessageStore::FolderNames>(bin);
        return *names;
    }
    MessageStore::SetIndex &setsOf(const QString &folder)
    {
        auto &index = sets[folder];
        if (!index)
            index = std::make_unique<MessageStore::SetIndex>(folder);
        return *index;
    }
};

bool MessageOverViewform::askToDelete(const QString &question)
{
    // An answer other than Yes counts as a refusal.
    return Msg::messageBox(question, Msg::YesNo, Msg::Critical, gEditionName, this, Msg::No) == Msg::Yes;
}

void MessageOverViewform::MenuDeleteSelected_Click()
{
    if (m_model->rowCount() == 0)
        return;
    stopAndClose();
    // List1 holds the keys of the messages this command removed, and is emptied so that those of
    // an earlier command are not carried over.
    List1.clear();
    if (!askToDelete(QStringLiteral("Are you sure that you want to delete the selected messages?")))
        return;
    DeleteSession session;
    bool failed = false;
    const QItemSelectionModel *selection = MessageViewBox->selectionModel();
    // Read from the ranges once: asking row by row is slow on thousands of ranges.
    std::vector<bool> selected(std::size_t(m_model->rowCount()), false);
    for (const QItemSelectionRange &range : selection->selection()) {
        // Ranges include both ends: top 2 and bottom 4 mark rows 2, 3 and 4.
        for (int row = range.top(); row <= range.bottom(); ++row)
            selected[std::size_t(row)] = true;
    }
    // The model is left alone during the loop, so row numbers stay in step with the marks.
    // Messages that could not be removed are not added to List1 and so remain listed.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (!selected[std::size_t(row)])
            continue;
        const QString key = m_model->key(row);
        if (RemoveMessage(key, session))
            List1 << key;
        else
            failed = true;
    }
    m_model->removeKeys(QSet<QString>(List1.cbegin(), List1.cend()));
    // Read after the removal: what is still selected are rows whose message could not be deleted.
    const QItemSelection left = selection->selection();
    if (m_model->rowCount() > 0 && !left.isEmpty()) {
        // The current row is kept if it is among those left; otherwise the top of the first
        // remaining range becomes current.
        const int row
            = currentRow() >= 0 && left.contains(m_model->index(currentRow(), 0)) ? currentRow() : left.first().top();
        // NoUpdate moves the current row without touching the selection, so all the rows that
        // failed stay selected for another try.
        MessageViewBox->selectionModel()->setCurrentIndex(m_model->index(row, 0), QItemSelectionModel::NoUpdate);
        // Set directly rather than through switchComment, because the message that the box
        // belonged to may have just been removed.
        Currentfile = m_model->tag(row);
        loadmessageinfo();
    } else {
        messageinfo->clear();
        messageinfo->document()->setModified(false);
        // With Currentfile empty, SaveMessageComment has no file to write to until another message
        // is chosen.
        Currentfile.clear();
    }
    if (failed)
        Msg::messageBox(
            QStringLiteral("1 or more file could not be deleted because they are currently in use by another user"));
}

void MessageOverViewform::MenuDeleteAll_Click()
{
    if (m_model->rowCount() == 0)
        return;
    stopAndClose();
    if (!askToDelete(QStringLiteral("Are you sure that you want to delete all the messages?")))
        return;
    DeleteSession session;
    // The keys are collected first and the results of the removals are not looked at: the rebuild
    // reads afresh what is there, and rows listed after it lead to the message below.
    QStringList keys;
    for (int row = 0; row < m_model->rowCount(); ++row)
        keys << m_model->key(row);
    for (const QString &key : std::as_const(keys))
        RemoveMessage(key, session);
    rebuild();
    if (m_model->rowCount() > 0)
        Msg::messageBox(QStringLiteral(
            "1 or more messages could not be removed at this time because they are in use by other users"));
}

// Returns true once the message file has been moved or removed. It adjusts the counters but leaves
// the row in the model, so the caller must follow with removeKeys or a rebuild.
bool MessageOverViewform::RemoveMessage(const QString &Key, DeleteSession &session)
{
    const int row = m_model->rowOfKey(Key);
    if (m_model->rowCount() == 0 || row < 0)
        return false;
    const QString path = m_model->tag(row);
    const QString stem = path.left(path.size() - 3);
    const QFileInfo file(path);
    const QString folder = file.path();
    // Any mode other than "delete" recycles, so an unexpected value does not erase messages for
    // good.
    if (DeleteMode != QLatin1String("delete")) {
        // The bin has one subfolder for each mailbox folder name: a message in a folder "box1"
        // goes to "messages/recycle bin/box1" below the viewed station.
        const QString bin = lMessageDir + QStringLiteral("messages/recycle bin/") + QFileInfo(folder).fileName();
        // Must come before namesOf, which reads the names in this folder. mkpath also succeeds
        // when the folder is already there.
        QDir().mkpath(bin);
        MessageStore::FolderNames &names = session.namesOf(bin);
        const QString extension = path.right(3);
        // chopped(4) takes off the dot and the extension, so "v11.wav" asks for a free name based
        // on "v11".
        const QString recycled = MessageStore::overviewRecycleStem(names, file.fileName().chopped(4), extension);
        // Every name taken: the set stays whole where it is.
        if (recycled.isEmpty())
            return false;
        const QString target = bin + u'/' + recycled + u'.' + extension;
        MessageStore::moveNoReplace(path, target);
        if (FileExists(target) != kTrue) {
            if (gDebugOn == 1)
                DebugLog(QStringLiteral("msg"), QStringLiteral("Cannot move %1 to %2").arg(path, target));
            return false;
        }
        // The bin is read once per command, so the name just used is entered by hand; otherwise a
        // later message with the same stem could be given it again.
        names.add(recycled + u'.' + extension);
        // The comment follows its message or the message comes back: what is erased below
        // is never a comment that could not be moved.
        const QString comment = stem + QStringLiteral("txt");
        if (QFileInfo::exists(comment)
            && !MessageStore::moveNoReplace(comment, bin + u'/' + recycled + QStringLiteral(".txt"))) {
            const QString why = QStringLiteral("Cannot move %1 to %2").arg(comment, bin);
            // The comment could not be moved, so the message goes back to its old place. If that
            // fails too, it stays in the bin under its new name and the log line records where.
            if (!MessageStore::moveNoReplace(target, path))
                // Written whatever the debug switch: it is the only trace of where the message went.
                LogError(QStringLiteral("msg"), 0, why + QStringLiteral("; its message stays as ") + target,
                    QStringLiteral("MessageOverViewform:RemoveMessage"));
            else if (gDebugOn == 1)
                DebugLog(QStringLiteral("msg"), why);
            return false;
        }
        // Added whether or not there was a comment, so the name stays reserved for the message
        // just moved.
        names.add(recycled + QStringLiteral(".txt"));
    } else {
        MessageStore::removeFile(path);
        // Success is judged by the file being gone, not by what removeFile reports.
        if (FileExists(path) == kTrue)
            return false;
    }
    // The markers tell which counter to lower, so this must run before deleteSet. A ".new" marker
    // takes precedence if both exist, and neither counter drops below 0.
    if (FileExists(stem + QStringLiteral("new")) == kTrue) {
        if (m_unheard > 0)
            setCounters(m_unheard - 1, m_heard);
    } else if (FileExists(stem + QStringLiteral("old")) == kTrue) {
        if (m_heard > 0)
            setCounters(m_unheard, m_heard - 1);
    }
    // Last on purpose: the failures above return before it, so the rest of the set stays beside a
    // message that could not be removed.
    session.setsOf(folder).deleteSet(path);
    return true;
}
