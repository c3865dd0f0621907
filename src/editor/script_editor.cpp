#include "editor/script_editor.h"

#include "core/app_state.h"
#include "core/debug_log.h"
#include "editor/action_pictures.h"
#include "script/action_types.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace {

constexpr int kKeyRole = Qt::UserRole;
constexpr int kTagRole = Qt::UserRole + 1;

struct ToolbarEntry {
    const char *caption;
    const char *key;
};

struct ToolbarButton {
    const char *caption;
    const char *key;
    QList<ToolbarEntry> menu;
};

// The buttons in their order; "mAction" gets its Insert menu from the editor's load.
const QList<ToolbarButton> &toolbarButtons()
{
    static const QList<ToolbarButton> buttons = {
        { "Save", "save", { { "Save", "save" }, { "Save As", "saveas" } } },
        { "Insert", "mAction", {} },
        { "Delete", "deleteaction", {} },
        { "Copy", "mcopy", { { "Copy to File", "mcopytofile" } } },
        { "Paste", "mpaste", { { "Paste from File", "mpastefromfile" } } },
        { "Variables", "variables", {} },
        { "Not Active", "connect_disconnect",
            { { "Activate", "lconnect" }, { "Deactivate", "ldisconnect" },
                { "Stop current call and deactivate", "lstopcall" }, { "Cancel Fax", "lcancelfax" },
                { "Cancel Fax and Deactivate", "lcancelfaxdeactivate" } } },
        { "Modem", "modem", {} },
        { "Notes", "notes", {} },
    };
    return buttons;
}

} // namespace

ScriptEditor::ScriptEditor(ScriptModel &model, QWidget *window, std::function<QString()> windowTag)
    : ImageList2(actionPictures())
    , m_model(model)
    , m_windowTag(std::move(windowTag))
{
    ScriptWindow = new QTreeWidget(window);
    ScriptWindow->setObjectName(QStringLiteral("ScriptWindow"));
    ScriptWindow->setAccessibleName(QStringLiteral("ScriptWindow"));
    ScriptWindow->setHeaderHidden(true);
    ScriptWindow->setColumnCount(1);
    ScriptWindow->setUniformRowHeights(true);
    connect(ScriptWindow, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) { SelectNode(item); });

    ActionList = new QListWidget(window);
    ActionList->setObjectName(QStringLiteral("ActionList"));
    ActionList->setAccessibleName(QStringLiteral("ActionList"));
    ActionList->hide();

    buildToolbar(window);
    m_model.setListener(this);
}

ScriptEditor::~ScriptEditor()
{
    m_model.setListener(nullptr);
}

void ScriptEditor::buildToolbar(QWidget *window)
{
    Toolbar1 = new QToolBar(window);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setAccessibleName(QStringLiteral("Toolbar1"));
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (const ToolbarButton &entry : toolbarButtons()) {
        QAction *action = Toolbar1->addAction(QString::fromLatin1(entry.caption));
        action->setObjectName(QString::fromLatin1(entry.key));
        if (entry.menu.isEmpty() && QByteArray(entry.key) != "mAction")
            continue;
        auto *menu = new QMenu(window);
        menu->setObjectName(QString::fromLatin1(entry.key) + QStringLiteral("Menu"));
        for (const ToolbarEntry &item : entry.menu)
            menu->addAction(QString::fromLatin1(item.caption))->setObjectName(QString::fromLatin1(item.key));
        action->setMenu(menu);
        if (auto *toolButton = qobject_cast<QToolButton *>(Toolbar1->widgetForAction(action)))
            toolButton->setPopupMode(QToolButton::MenuButtonPopup);
    }
}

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

void ScriptEditor::SelectNode(QTreeWidgetItem *Node)
{
    if (!Node)
        return;
    const QString key = keyOf(Node);
    if (key != SelectedNodeKey)
        RedrawNodeInfo(key);
    QAction *modem = button(QStringLiteral("modem"));
    const int index = tagOf(Node);
    if (!modem || !modem->isEnabled() || !m_model.Actions.contains(index))
        return;
    setEditButtons(m_model.Actions[index]);
}

void ScriptEditor::setEditButtons(const ScriptAction &record)
{
    button(QStringLiteral("mAction"))->setEnabled(record.CanInsert == kTrue);
    button(QStringLiteral("mpaste"))->setEnabled(record.CanInsert == kTrue);
    button(QStringLiteral("deleteaction"))->setEnabled(record.CanDelete == kTrue);
    button(QStringLiteral("mcopy"))->setEnabled(record.CanDelete == kTrue);
}

void ScriptEditor::RedrawNodeInfo(const QString &Key)
{
    SelectedNodeKey = Key;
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

void ScriptEditor::treeCleared()
{
    m_items.clear();
    ScriptWindow->clear();
    qDeleteAll(m_pendingTopLevel);
    m_pendingTopLevel.clear();
    m_pendingKeys.clear();
    m_rebuilding = true;
}

void ScriptEditor::treeRebuilt(bool complete)
{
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
        SelectNode(root);
    }
}

void ScriptEditor::nodeAdded(const QString &key, const QString &parentKey, int position)
{
    const int index = m_model.Tree.tagOf(key);
    auto *item = new QTreeWidgetItem();
    item->setText(0, nodeText(index));
    item->setData(0, kKeyRole, key);
    item->setData(0, kTagRole, index);
    m_items.insert(key, item);
    DrawActionPicture(index);

    if (QTreeWidgetItem *parent = m_items.value(parentKey)) {
        parent->insertChild(position, item);
    } else if (m_rebuilding) {
        m_pendingTopLevel.insert(position, item);
    } else {
        ScriptWindow->insertTopLevelItem(position, item);
    }
    if (m_rebuilding)
        return;
    for (QTreeWidgetItem *ancestor = item->parent(); ancestor; ancestor = ancestor->parent())
        ancestor->setExpanded(true);
    ScriptWindow->scrollToItem(item);
}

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

void ScriptEditor::keyInserted(int position, const QString &key)
{
    if (m_rebuilding)
        m_pendingKeys.insert(position, key);
    else
        ActionList->insertItem(position, key);
}

void ScriptEditor::keyRemoved(int position)
{
    delete ActionList->takeItem(position);
}
