/*
 * Draws a script as a tree of action nodes with a toolbar and a two-list property panel, and keeps
 * them in step with the script model. The model reports its changes through the listener methods,
 * which create and delete tree items and maintain m_items, the map from key to item used for
 * lookups. A selection in the tree goes through SelectNode, which settles an open edit, has
 * RedrawNodeInfo rebuild the panel and then sets the edit buttons. While m_rebuilding is set, new
 * top-level nodes and keys are collected aside, and treeRebuilt adds them in one step.
 */
#include "editor/script_editor.h"

#include "core/app_state.h"
#include "core/debug_log.h"
#include "core/edition_and_units.h"
#include "editor/action_pictures.h"
#include "editor/property_rows.h"
#include "line/line_state.h"
#include "script/action_types.h"
#include "widgets/pictures.h"
#include "widgets/popup_menus.h"

#include <QAction>
#include <QFrame>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Data roles of the script tree's items: the node's key and the index of its record in Actions.
// The value list also uses Qt::UserRole, for its "click" mark, so keyOf and tagOf must not be used
// on its items.
constexpr int kKeyRole = Qt::UserRole;
constexpr int kTagRole = Qt::UserRole + 1;
// Twips of one property row, and the pixels they make.
constexpr int kRowPixels = 200 / 15;
const QColor kRunningColour(255, 0, 0);

struct ToolbarEntry {
    const char *caption;
    const char *key;
    // Portable text of the entry's shortcut; none when null.
    const char *shortcut = nullptr;
};

// An empty menu means a plain button, except for "mAction": buildToolbar gives it an empty menu
// that buildInsertMenu fills later.
struct ToolbarButton {
    const char *caption;
    const char *key;
    const char *shortcut;
    QList<ToolbarEntry> menu;
};

// The buttons in their order, each with the key that presses it wherever the window has the
// focus; "mAction" gets its Insert menu from the editor's load. The drop-down's "Save" is the
// button's own command, so Ctrl+S belongs to the button alone.
const QList<ToolbarButton> &toolbarButtons()
{
    static const QList<ToolbarButton> buttons = {
        { "Save", "save", "Ctrl+S", { { "Save", "save" }, { "Save As", "saveas", "Ctrl+Shift+S" } } },
        { "Insert", "mAction", "Ins", {} },
        { "Delete", "deleteaction", "Del", {} },
        { "Copy", "mcopy", "Ctrl+C", { { "Copy to File", "mcopytofile", "Ctrl+Shift+C" } } },
        { "Paste", "mpaste", "Ctrl+V", { { "Paste from File", "mpastefromfile", "Ctrl+Shift+V" } } },
        { "Variables", "variables", "Ctrl+R", {} },
        { "Not Active", "connect_disconnect", "F5",
            { { "Activate", "lconnect" }, { "Deactivate", "ldisconnect" },
                { "Stop current call and deactivate", "lstopcall" }, { "Cancel Fax", "lcancelfax" },
                { "Cancel Fax and Deactivate", "lcancelfaxdeactivate" } } },
        { "Modem", "modem", "Ctrl+M", {} },
        { "Notes", "notes", "Ctrl+T", {} },
    };
    return buttons;
}

// Conditions for offering an insert entry. They are tested when the menu is filled, so a later
// change of the fax setting does not alter the entries already there.
enum class InsertWhen { Always, NotEdition4, NotEdition2, FaxEnabled };

struct InsertEntry {
    const char *caption;
    qint16 code;
    InsertWhen when;
};

// The Insert menu of the line window's toolbar; its captions are the menu's own.
constexpr InsertEntry kInsertMenu[] = {
    { "Play Greeting", 2, InsertWhen::Always },
    { "Record Greeting", 15, InsertWhen::Always },
    { "Get 1 Digit", 3, InsertWhen::Always },
    { "Get Digits", 10, InsertWhen::Always },
    { "Play Digits", 21, InsertWhen::Always },
    { "Set Variable Value", 16, InsertWhen::Always },
    { "Change Variable Value", 17, InsertWhen::Always },
    { "Variable Value Select", 18, InsertWhen::Always },
    { "Leave a Message", 8, InsertWhen::Always },
    { "Ask & Check Mailbox Number", 11, InsertWhen::Always },
    { "Ask & Check Password", 12, InsertWhen::Always },
    { "Process Mailbox", 9, InsertWhen::Always },
    { "Label", 19, InsertWhen::Always },
    { "Go To Label", 20, InsertWhen::Always },
    { "Supervised Transfer", 4, InsertWhen::NotEdition4 },
    { "Dial Number", 5, InsertWhen::Always },
    { "Modem Transfer", 24, InsertWhen::NotEdition2 },
    { "Delay", 7, InsertWhen::Always },
    { "Date/Time Select", 13, InsertWhen::Always },
    { "TimeStamp", 14, InsertWhen::Always },
    { "Receive Fax", 22, InsertWhen::FaxEnabled },
    { "SQL Query", 23, InsertWhen::Always },
};

bool insertEntryApplies(InsertWhen when)
{
    switch (when) {
    case InsertWhen::Always:
        return true;
    case InsertWhen::NotEdition4:
        return !isVoiceModemEdition();
    case InsertWhen::NotEdition2:
        return !isBoardEdition();
    case InsertWhen::FaxEnabled:
        return gFaxEnabled == kTrue;
    }
    return false;
}

// Builds both panel lists the same way so that row n of the names lines up with row n of the
// values. The uniform row heights rely on the equal size hint that addRow gives each item.
QTreeWidget *newPropertyList(const QString &name, QWidget *parent)
{
    auto *list = new QTreeWidget(parent);
    list->setObjectName(name);
    list->setAccessibleName(name);
    list->setHeaderHidden(true);
    list->setColumnCount(1);
    list->setRootIsDecorated(false);
    list->setIndentation(0);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setUniformRowHeights(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFont font = list->font();
    font.setPixelSize(11);
    list->setFont(font);
    return list;
}

} // namespace

ScriptEditor::ScriptEditor(
    ScriptModel &model, const LineState &line, QWidget *window, std::function<QString()> windowTag)
    : ImageList2(actionPictures())
    , ImageList3(toolbarPictures())
    , m_model(model)
    , m_line(line)
    , m_window(window)
    , m_windowTag(std::move(windowTag))
{
    ScriptWindow = new QTreeWidget(window);
    ScriptWindow->setObjectName(QStringLiteral("ScriptWindow"));
    ScriptWindow->setAccessibleName(QStringLiteral("Script"));
    ScriptWindow->setHeaderHidden(true);
    ScriptWindow->setColumnCount(1);
    ScriptWindow->setUniformRowHeights(true);
    // A long node scrolls sideways instead of being cut short.
    ScriptWindow->header()->setStretchLastSection(false);
    ScriptWindow->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Every way the current node changes (click, keys, type-ahead, the program) selects it; a
    // click on the node that was current already selects it once more.
    connect(ScriptWindow, &QTreeWidget::currentItemChanged, this,
        [this](QTreeWidgetItem *current) { selectFromTree(current); });
    connect(ScriptWindow, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        if (item == ScriptWindow->currentItem() && item == m_currentAtPress)
            SelectNode(item);
    });

    ActionList = new QListWidget(window);
    ActionList->setObjectName(QStringLiteral("ActionList"));
    ActionList->setAccessibleName(QStringLiteral("ActionList"));
    ActionList->hide();

    buildToolbar(window);
    buildPanel(window);
    orderTabStops();
    installPanelHandlers();
    // Comes last, because the callbacks use the tree, the key list and the toolbar built above.
    m_model.setListener(this);
}

void ScriptEditor::buildPanel(QWidget *window)
{
    InfoFrame = new QFrame(window);
    InfoFrame->setObjectName(QStringLiteral("InfoFrame"));
    InfoFrame->setFrameShape(QFrame::NoFrame);

    ActionPropertyLabel = new QLineEdit(InfoFrame);
    ActionPropertyLabel->setObjectName(QStringLiteral("ActionPropertyLabel"));
    ActionPropertyLabel->setAccessibleName(QStringLiteral("ActionPropertyLabel"));
    ActionPropertyLabel->setEnabled(false);
    ActionPropertyLabel->setFrame(false);
    // A disabled box would grey its text: the heading keeps white on grey.
    QPalette palette = ActionPropertyLabel->palette();
    for (QPalette::ColorGroup group : { QPalette::Disabled, QPalette::Active, QPalette::Inactive }) {
        palette.setColor(group, QPalette::Base, QColor(128, 128, 128));
        palette.setColor(group, QPalette::Text, Qt::white);
    }
    ActionPropertyLabel->setPalette(palette);
    QFont headingFont = ActionPropertyLabel->font();
    headingFont.setPointSizeF(9.75);
    ActionPropertyLabel->setFont(headingFont);

    LV1 = newPropertyList(QStringLiteral("LV1"), InfoFrame);
    LV2 = newPropertyList(QStringLiteral("LV2"), InfoFrame);
    LVDivider = new QFrame(InfoFrame);
    LVDivider->setObjectName(QStringLiteral("LVDivider"));
    LVDivider->setFrameShape(QFrame::NoFrame);
    LVDivider->setCursor(Qt::SizeHorCursor);

    SelectButton = new QPushButton(QStringLiteral(".."), InfoFrame);
    SelectButton->setObjectName(QStringLiteral("SelectButton"));
    QFont buttonFont = SelectButton->font();
    buttonFont.setBold(true);
    SelectButton->setFont(buttonFont);
    SelectButton->hide();
}

// Appends to the empty menu that buildToolbar made for "mAction", so it must run after
// buildToolbar and only once: a second run would list the entries twice.
void ScriptEditor::buildInsertMenu()
{
    QMenu *menu = button(QStringLiteral("mAction"))->menu();
    for (const InsertEntry &entry : kInsertMenu) {
        if (!insertEntryApplies(entry.when))
            continue;
        // A single "&" would mark an access key.
        QString caption = QString::fromLatin1(entry.caption);
        caption.replace(QStringLiteral("&"), QStringLiteral("&&"));
        QAction *action = menu->addAction(caption);
        action->setObjectName(QStringLiteral("insert ") + QString::number(entry.code));
    }
}

ScriptEditor::~ScriptEditor()
{
    // The editor does not own the model, which can live on, so the model must stop calling here
    // before the members are gone.
    m_model.setListener(nullptr);
}

void ScriptEditor::buildToolbar(QWidget *window)
{
    Toolbar1 = new QToolBar(window);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setAccessibleName(QStringLiteral("Toolbar"));
    makeCompactToolbar(Toolbar1, 18, 1);
    for (const ToolbarButton &entry : toolbarButtons()) {
        const QString key = QString::fromLatin1(entry.key);
        const QString pictureKey = key == u"connect_disconnect" ? QStringLiteral("disconnected") : key;
        QAction *action = Toolbar1->addAction(ImageList3.picture(pictureKey), QString::fromLatin1(entry.caption));
        action->setObjectName(key);
        giveShortcut(window, action, entry.shortcut);
        showShortcutInToolTip(action);
        reachFromTheKeyboard(Toolbar1->widgetForAction(action));
        // "mAction" lists no entries but still needs a menu object, as buildInsertMenu uses the
        // button's menu without testing for null.
        if (entry.menu.isEmpty() && QByteArray(entry.key) != "mAction")
            continue;
        auto *menu = new QMenu(window);
        menu->setObjectName(QString::fromLatin1(entry.key) + QStringLiteral("Menu"));
        for (const ToolbarEntry &item : entry.menu) {
            QAction *choice = menu->addAction(QString::fromLatin1(item.caption));
            choice->setObjectName(QString::fromLatin1(item.key));
            giveShortcut(window, choice, item.shortcut);
        }
        action->setMenu(menu);
        if (auto *toolButton = qobject_cast<QToolButton *>(Toolbar1->widgetForAction(action))) {
            // Splits the button: its main part triggers the button's own action, and only the
            // arrow opens the menu.
            toolButton->setPopupMode(QToolButton::MenuButtonPopup);
            keepArrowMenuClear(toolButton);
        }
    }
}

// Searches the buttons in order, each one before the entries of its menu. "save" names both a
// button and an entry under it, so the button is the one returned. Gives nullptr when no key
// matches.
QAction *ScriptEditor::button(const QString &key) const
{
    for (QAction *action : Toolbar1->actions()) {
        if (action->objectName() == key)
            return action;
        if (QMenu *menu = action->menu()) {
            for (QAction *entry : menu->actions()) {
                if (entry->objectName() == key)
                    return entry;
            }
        }
    }
    return nullptr;
}

QString ScriptEditor::ActionCaption(qint16 type)
{
    return actionCaptionOf(type);
}

QString ScriptEditor::nodeText(int index) const
{
    const ScriptAction &record = m_model.Actions[index];
    return ActionCaption(record.Type) + record.Description;
}

// Finds the item through the record's key, so the item must be in m_items before this is called. A
// missing record or item leaves the tree as it is and is logged only while gDebugOn is 1; a type
// without a picture key returns without a log entry.
void ScriptEditor::DrawActionPicture(qint32 Index)
{
    const QString tag = m_windowTag();
    if (gDebugOn == 1)
        DebugLog(tag, QStringLiteral("DrawActionPicture, ") + QString::number(Index));
    if (!m_model.Actions.contains(Index)) {
        if (gDebugOn == 1)
            LogError(tag, 9, QStringLiteral("Subscript out of range"),
                QStringLiteral("Scriptform:DrawActionPicture, ") + QString::number(Index));
        return;
    }
    const ScriptAction &record = m_model.Actions[Index];
    const QString picture = actionPictureKeyOf(record.Type);
    if (picture.isEmpty())
        return;
    if (QTreeWidgetItem *item = m_items.value(record.Key)) {
        item->setIcon(0, ImageList2.picture(picture));
    } else if (gDebugOn == 1) {
        LogError(tag, 35601, QStringLiteral("Element not found"),
            QStringLiteral("Scriptform:DrawActionPicture, ") + QString::number(Index));
    }
}

// Mode -1 has the model add a node for the record and passes on its result. With another Mode the
// node must exist already: its text, tag and picture are refreshed, and false means that the
// record or its node was not found.
bool ScriptEditor::AddActionNode(qint16 Index, qint16 Mode)
{
    if (Mode == -1)
        return m_model.addNodeOfRecord(Index);
    if (!m_model.Actions.contains(Index))
        return false;
    QTreeWidgetItem *item = m_items.value(m_model.Actions[Index].Key);
    if (!item)
        return false;
    item->setText(0, nodeText(Index));
    item->setData(0, kTagRole, int(Index));
    DrawActionPicture(Index);
    return true;
}

void ScriptEditor::selectFromTree(QTreeWidgetItem *current)
{
    // A tree being rebuilt or cleared passes through nodes that are not selections.
    if (!m_rebuilding)
        SelectNode(current);
}

void ScriptEditor::showShownNodeInTree()
{
    QTreeWidgetItem *shown = m_items.value(SelectedNodeKey);
    if (!shown || ScriptWindow->currentItem() == shown)
        return;
    // Without the block, setCurrentItem would emit currentItemChanged and enter SelectNode again
    // from inside a refused selection.
    const QSignalBlocker quiet(ScriptWindow);
    ScriptWindow->setCurrentItem(shown);
}

// A null Node, which the tree reports when it is left without a current item, is ignored. A
// refused edit stops the change. Otherwise the panel is redrawn only for a different key, while
// the edit buttons are set again even for the same node, provided its record exists and the
// "modem" button is enabled.
void ScriptEditor::SelectNode(QTreeWidgetItem *Node)
{
    if (!Node)
        return;
    if (!commitOpenEdit()) {
        // The value typed stays in its editor and the tree on the node it belongs to; a
        // press that moved the selection ends before the tree is put back once more.
        showShownNodeInTree();
        QTimer::singleShot(0, this, [this] { showShownNodeInTree(); });
        return;
    }
    const QString key = keyOf(Node);
    if (key != SelectedNodeKey)
        RedrawNodeInfo(key);
    QAction *modem = button(QStringLiteral("modem"));
    const int index = tagOf(Node);
    if (!modem || !modem->isEnabled() || !m_model.Actions.contains(index))
        return;
    setEditButtons(m_model.Actions[index]);
}

// Insert and paste follow CanInsert, delete and copy follow CanDelete, so a record that cannot be
// deleted cannot be copied either. The results of button() are used untested: these four keys must
// stay in toolbarButtons().
void ScriptEditor::setEditButtons(const ScriptAction &record)
{
    button(QStringLiteral("mAction"))->setEnabled(record.CanInsert == kTrue);
    button(QStringLiteral("mpaste"))->setEnabled(record.CanInsert == kTrue);
    button(QStringLiteral("deleteaction"))->setEnabled(record.CanDelete == kTrue);
    button(QStringLiteral("mcopy"))->setEnabled(record.CanDelete == kTrue);
}

void ScriptEditor::logPanelError(const QString &key, int number, const QString &description) const
{
    if (gDebugOn == 1)
        LogError(m_windowTag(), number, description, QStringLiteral("Scriptform:RedrawNodeInfo,") + key);
}

void ScriptEditor::paint(QTreeWidgetItem *item, const QColor &background, const QColor &text)
{
    item->setBackground(0, background);
    item->setForeground(0, text);
}

// Adds one item to each list in step, since a name and its value belong together only by position.
// A click row is marked for the ".." button and gets no edit flag; the other values can be edited
// in place.
void ScriptEditor::addRow(const QString &label, const QString &value, bool click)
{
    // The narrow lists cut a long text short: its tooltip shows it whole.
    auto *name = new QTreeWidgetItem(LV1, { label });
    name->setSizeHint(0, QSize(-1, kRowPixels));
    name->setToolTip(0, label);
    auto *shown = new QTreeWidgetItem(LV2, { value });
    shown->setSizeHint(0, QSize(-1, kRowPixels));
    shown->setToolTip(0, value);
    if (click)
        shown->setData(0, Qt::UserRole, QStringLiteral("click"));
    else
        shown->setFlags(shown->flags() | Qt::ItemIsEditable);
}

// The rows are chosen before a correction is made. That works because the corrected slots, 4 of
// type 4 and 5 of type 8, are not test slots; correcting a test slot here could leave the panel
// with rows that no longer apply.
void ScriptEditor::addTypeRows(ScriptAction &record)
{
    for (const PropertyRows::Row *row : PropertyRows::rowsFor(record)) {
        // Must come before shownValue, so that the row shows the value just written into the
        // record.
        PropertyRows::correct(*row, record);
        addRow(QString::fromLatin1(row->label), PropertyRows::shownValue(*row, record), row->click);
    }
}

// Rebuilds the whole panel for Key and moves the highlight to its node. A refused edit returns
// before anything is cleared, because clearing the lists would destroy the item being edited along
// with the text typed into it.
void ScriptEditor::RedrawNodeInfo(const QString &Key)
{
    if (!commitOpenEdit())
        return;
    ++m_panel;
    LV1->clear();
    LV2->clear();
    SelectButton->hide();

    QTreeWidgetItem *node = m_items.value(Key);
    const int index = node ? qint16(tagOf(node)) : 0;
    if (!node)
        logPanelError(Key, 35601, QStringLiteral("Element not found"));

    // The node left behind goes back to red if the line is at it, otherwise to white. This comes
    // before the new node is painted, so that redrawing the same key still ends with the highlight
    // on it.
    if (!SelectedNodeKey.isEmpty()) {
        if (QTreeWidgetItem *previous = m_items.value(SelectedNodeKey))
            paint(previous, SelectedNodeKey == m_line.CurrentNodeKey ? kRunningColour : QColor(Qt::white), Qt::black);
        else
            logPanelError(Key, 35601, QStringLiteral("Element not found"));
    }

    SelectedNodeKey = Key;
    if (node) {
        const QPalette palette = ScriptWindow->palette();
        paint(node, palette.color(QPalette::Highlight), palette.color(QPalette::HighlightedText));
    }

    const bool hasRecord = m_model.Actions.contains(index);
    if (!hasRecord) {
        logPanelError(Key, 9, QStringLiteral("Subscript out of range"));
    } else {
        // Taken by reference and not const, because addTypeRows may write corrections straight
        // into the model's record.
        ScriptAction &record = m_model.Actions[index];
        const QString heading = QStringLiteral(" Action Properties - ") + ActionCaption(record.Type);
        ActionPropertyLabel->setText(heading);
        // The heading keeps its design width: a long caption reads whole in its tooltip.
        ActionPropertyLabel->setToolTip(heading);
        ActionPropertyLabel->setCursorPosition(0);
        addRow(QStringLiteral("Description"), record.Description);
        addTypeRows(record);
    }

    if (gDebugOn == 1) {
        if (hasRecord) {
            addRow(QStringLiteral("Key"), m_model.Actions[index].Key);
            addRow(QStringLiteral("Child Of"), m_model.Actions[index].ParentKey);
        }
        for (int position = 1; node && position <= m_model.Tree.count(); ++position) {
            if (m_model.Tree.nodeAt(position) == Key) {
                addRow(QStringLiteral("Index"), QString::number(position));
                break;
            }
        }
    }
}

// The selection colours win over the running colour: a selected node that is running keeps the
// highlight, and RedrawNodeInfo paints it red once the selection moves elsewhere.
void ScriptEditor::paintNode(const QString &key, bool running)
{
    QTreeWidgetItem *item = m_items.value(key);
    if (!item)
        return;
    if (key == SelectedNodeKey) {
        const QPalette palette = ScriptWindow->palette();
        paint(item, palette.color(QPalette::Highlight), palette.color(QPalette::HighlightedText));
    } else {
        paint(item, running ? kRunningColour : QColor(Qt::white), Qt::black);
    }
}

QTreeWidgetItem *ScriptEditor::node(const QString &key) const
{
    return m_items.value(key);
}

QString ScriptEditor::selectedKey() const
{
    QTreeWidgetItem *item = ScriptWindow->currentItem();
    return item ? keyOf(item) : QString();
}

QString ScriptEditor::keyOf(const QTreeWidgetItem *item)
{
    return item->data(0, kKeyRole).toString();
}

int ScriptEditor::tagOf(const QTreeWidgetItem *item)
{
    return item->data(0, kTagRole).toInt();
}

// Starts a rebuild, and m_rebuilding then stays set until treeRebuilt. The map is emptied before
// the items are deleted, so that no lookup meets a dead pointer. Pending nodes have not joined the
// widget yet, so clearing the widget would not delete them.
void ScriptEditor::treeCleared()
{
    m_items.clear();
    ScriptWindow->clear();
    qDeleteAll(m_pendingTopLevel);
    m_pendingTopLevel.clear();
    m_pendingKeys.clear();
    m_rebuilding = true;
}

// Ends the rebuild. When complete is false the nodes collected so far still join the tree, but the
// root is not selected.
void ScriptEditor::treeRebuilt(bool complete)
{
    // Must be reset before the root is made current, as selectFromTree ignores changes while it is
    // set.
    m_rebuilding = false;
    // Nodes built off the widget join it in one step, which keeps large scripts fast.
    ScriptWindow->addTopLevelItems(m_pendingTopLevel);
    m_pendingTopLevel.clear();
    ActionList->addItems(m_pendingKeys);
    m_pendingKeys.clear();
    ScriptWindow->expandAll();
    if (!complete)
        return;
    if (QTreeWidgetItem *root = ScriptWindow->topLevelItem(0)) {
        ScriptWindow->setCurrentItem(root);
        // setCurrentItem signals only a change, so this direct call covers a root that was current
        // already. If both run, the second finds the key already shown and does not redraw the
        // panel.
        SelectNode(root);
    }
}

// position is the zero-based place among the siblings. A child is attached to its parent's item
// even while that item still waits in m_pendingTopLevel, so a parent has to arrive before its
// children; a node whose parent key is not in the map becomes a top-level one.
void ScriptEditor::nodeAdded(const QString &key, const QString &parentKey, int position)
{
    const int index = m_model.Tree.tagOf(key);
    auto *item = new QTreeWidgetItem();
    item->setText(0, nodeText(index));
    item->setData(0, kKeyRole, key);
    item->setData(0, kTagRole, index);
    // Needed before DrawActionPicture, which looks the item up in this map.
    m_items.insert(key, item);
    DrawActionPicture(index);

    if (QTreeWidgetItem *parent = m_items.value(parentKey)) {
        parent->insertChild(position, item);
    } else if (m_rebuilding) {
        m_pendingTopLevel.insert(position, item);
    } else {
        ScriptWindow->insertTopLevelItem(position, item);
    }
    // treeRebuilt expands the whole tree once at the end, so opening the ancestors for each node
    // would be wasted work.
    if (m_rebuilding)
        return;
    for (QTreeWidgetItem *ancestor = item->parent(); ancestor; ancestor = ancestor->parent())
        ancestor->setExpanded(true);
    if (m_followNewNodes)
        ScriptWindow->scrollToItem(item);
}

// Forgets the keys of the node and its descendants, then deletes the item, which takes its
// children with it. The keys must go first: deleting the current node can make the tree pick
// another and enter SelectNode, whose lookups by key must not return an item that is being
// deleted.
void ScriptEditor::subtreeRemoving(const QString &key)
{
    QTreeWidgetItem *item = m_items.value(key);
    if (!item)
        return;
    QList<QTreeWidgetItem *> pending { item };
    while (!pending.isEmpty()) {
        QTreeWidgetItem *each = pending.takeLast();
        m_items.remove(keyOf(each));
        for (int i = 0; i < each->childCount(); ++i)
            pending.append(each->child(i));
    }
    delete item;
}

void ScriptEditor::keyListCleared()
{
    ActionList->clear();
    m_pendingKeys.clear();
}

// During a rebuild the keys gather in m_pendingKeys, where position counts within that list, and
// treeRebuilt hands them to ActionList together.
void ScriptEditor::keyInserted(int position, const QString &key)
{
    if (m_rebuilding)
        m_pendingKeys.insert(position, key);
    else
        ActionList->insertItem(position, key);
}

void ScriptEditor::keyRemoved(int position)
{
    // takeItem passes ownership of the item to the caller, so it has to be deleted here.
    delete ActionList->takeItem(position);
}
