#pragma once
// The editor view of a line window: the tree widget ScriptWindow that mirrors the script
// model, the hidden key list ActionList, the toolbar Toolbar1 and the action property panel
// (InfoFrame with its heading, the name and value lists and the ".." button). The widgets
// follow the model through ScriptViewListener; nothing reads the script back from them.

#include "editor/action_pictures.h"
#include "editor/toolbar_pictures.h"
#include "script/script_model.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

struct LineState;
class QAction;
class QRect;
class QFrame;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

class ScriptEditor : public QObject, public ScriptViewListener {
    Q_OBJECT
public:
    // windowTag gives the line window's tag, the channel of its trace and error lines; the
    // line state tells which node a running call executes.
    ScriptEditor(ScriptModel &model, const LineState &line, QWidget *window, std::function<QString()> windowTag);
    ~ScriptEditor() override;

    QTreeWidget *ScriptWindow;
    QListWidget *ActionList;
    QToolBar *Toolbar1;
    const ImageList &ImageList2;
    const ToolbarPictures &ImageList3;
    // The property panel: its frame, heading, names, splitter, values and ".." button.
    QFrame *InfoFrame;
    QLineEdit *ActionPropertyLabel;
    QTreeWidget *LV1;
    QFrame *LVDivider;
    QTreeWidget *LV2;
    QPushButton *SelectButton;
    // The key of the node the property panel shows; empty until the first selection.
    QString SelectedNodeKey;

    // The Insert menu of "mAction" for the edition, entries keyed "insert " + action code.
    void buildInsertMenu();

    static QString ActionCaption(qint16 type);
    // Sets the picture of the record's node by the record's type; a type without a picture
    // leaves the node as it is. Never fails its caller.
    void DrawActionPicture(qint32 Index);
    // Mode -1 creates the record's node; any other mode refreshes its text and picture.
    // False when the tree refuses the node or has none to refresh.
    bool AddActionNode(qint16 Index, qint16 Mode);
    // The tree's node selection, by click, key or program: ends an open edit first, then shows
    // the node in the property panel and, while the line is not active, sets the insert,
    // paste, delete and copy buttons from the node's record. When the open edit is refused
    // the tree goes back to the node the panel shows.
    void SelectNode(QTreeWidgetItem *Node);
    // Ends an open in-place edit of the panel now, through the row's checks. False when the
    // typed value was refused (the message shown, the editor open again on the typed text):
    // the command that asked must not run. Every command on the script runs it first.
    bool commitOpenEdit();
    // Enables "mAction" and "mpaste" by the record's CanInsert, "deleteaction" and "mcopy" by
    // its CanDelete.
    void setEditButtons(const ScriptAction &record);
    // Rebuilds the property panel for the node and makes it the node the panel shows; an open
    // edit is ended first, and a refused one keeps the panel as it is.
    void RedrawNodeInfo(const QString &Key);
    // Colours a node as the call engine enters (running) or leaves it: the node the panel
    // shows keeps the highlight, a running node is red, any other white.
    void paintNode(const QString &key, bool running);

    // While one lives, new nodes are scrolled into view (follow) or not.
    class FollowNewNodes {
    public:
        FollowNewNodes(ScriptEditor &editor, bool follow)
            : m_editor(editor)
            , m_before(editor.m_followNewNodes)
        {
            editor.m_followNewNodes = follow;
        }
        ~FollowNewNodes() { m_editor.m_followNewNodes = m_before; }

    private:
        ScriptEditor &m_editor;
        bool m_before;
    };

    // The flows with the operator. Reading a script file fills the model and the tree; false,
    // with the reason, leaving the script as it was, when the file cannot be read or is
    // damaged.
    bool readScriptFile(const QString &path, QString *error);
    // Reads the given script file, or one the operator chooses (Sample: among the samples),
    // telling the operator what failed; true when the script was read.
    bool openScriptFile(const QString &ScriptFile, bool Sample);
    // Saves the script to its file, or to one the operator chooses (always with Showbox);
    // true once the file is written.
    bool saveScriptFile(bool Showbox);
    // A new action of a type at the selected node, after its picker where it has one.
    void insertAction(qint16 ActionType);
    void copyToMemory();
    void pasteFromMemory();
    void copyToFile();
    void pasteFromFile();

    // Panel clicks. An item click selects the name at the value's position; a click (or a
    // double click) selects the value of the selected name and, while the script may be
    // changed, shows the ".." button beside a row tagged "click" or starts the in-place
    // edit of any other row. A double click on a tagged row presses the button at once.
    void LV2_ItemClick(QTreeWidgetItem *Item);
    void LV2_Click();
    void LV2_DblClick();
    // The end of an in-place edit of the selected row: Cancel 1 refuses NewText (after
    // telling why); otherwise NewText, possibly replaced, is what the value item shows.
    void LV2_AfterLabelEdit(qint16 &Cancel, QString &NewText);
    // A mouse button released over the tree; 2 is the right button.
    void ScriptWindow_MouseUp(int Button);
    // Pops the main window's Action menu up under an area of the screen (a button, or the
    // pointer as a 1 x 1 area), covering none of it.
    void popupActionMenu(const QRect &globalArea);
    // Asks, then removes the selected action with its subtree, giving back the variable use
    // of the removed action itself; the panel then shows the removed node's parent. A node
    // the script may not lose (CanDelete false) is kept without a question.
    void deleteAction();
    // The line window places the ".." button for the selected value row.
    void setSelectButtonPlacer(std::function<void()> placer) { m_placeSelectButton = std::move(placer); }
    // The ".." button's press; set by the selection dialogs.
    void setSelectButtonHandler(std::function<void()> handler) { m_selectButtonClick = std::move(handler); }
    void SelectButton_Click();
    // True while the script may be changed: the "modem" button is enabled.
    bool scriptEditable() const;

    // The button's tool tip: its caption and, where it has one, its shortcut; refreshed by
    // whoever changes the caption.
    static void showShortcutInToolTip(QAction *button);
    // A toolbar button or drop-down entry by its key; nullptr when there is none.
    QAction *button(const QString &key) const;
    QTreeWidgetItem *node(const QString &key) const;
    // The key of the selected node; empty when none is selected.
    QString selectedKey() const;
    static QString keyOf(const QTreeWidgetItem *item);
    static int tagOf(const QTreeWidgetItem *item);

    // ScriptViewListener
    void treeCleared() override;
    void treeRebuilt(bool complete) override;
    void nodeAdded(const QString &key, const QString &parentKey, int position) override;
    void subtreeRemoving(const QString &key) override;
    void keyListCleared() override;
    void keyInserted(int position, const QString &key) override;
    void keyRemoved(int position) override;

private:
    void buildToolbar(QWidget *window);
    // The keyboard's way to the commands: the shortcut works wherever the window has the
    // focus; a button takes the focus by Tab and opens its drop-down on Alt+Down or F4; the
    // tab order runs tree, panel, toolbar.
    static void giveShortcut(QWidget *window, QAction *action, const char *shortcut);
    void reachFromTheKeyboard(QWidget *button);
    void orderTabStops();
    // The Menu key or Shift+F10 on the tree: the Action menu under the selected node, while
    // Insert is enabled. True when the event was one of them.
    bool menuKeyOnTree(QEvent *event);
    void popupActionMenuAtSelectedNode();
    void buildPanel(QWidget *window);
    QString nodeText(int index) const;
    // One property row: the label in LV1, the value in LV2, tagged "click" when the row is
    // edited through the ".." button.
    void addRow(const QString &label, const QString &value, bool click = false);
    // The rows of the record's type; corrects the fields the rows correct.
    void addTypeRows(ScriptAction &record);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void installPanelHandlers();
    // Runs the end of an in-place edit of a value row, after its editor has closed; false
    // when the value was refused. With reopen, a refused value is shown again in an editor.
    bool finishEdit(int row, int panel, const QString &typed, bool reopen);
    // An edit whose editor closed by a loss of focus, waiting for its checks.
    struct PendingEdit {
        int row;
        int panel;
        QString typed;
    };
    void editorClosed(const PendingEdit &edit);
    void finishPendingEditLater();
    bool finishPendingEdit(bool reopen);
    void selectFromTree(QTreeWidgetItem *current);
    void showShownNodeInTree();
    void paint(QTreeWidgetItem *item, const QColor &background, const QColor &text);
    void logPanelError(const QString &key, int number, const QString &description) const;
    // After an insertion: selects the node created first (at position firstNew in the
    // order of creation), or the one created last before when none was, shows it in the
    // property panel and sets the edit buttons by its record.
    void selectInsertedNode(int firstNew);

    ScriptModel &m_model;
    const LineState &m_line;
    // The line window: the owner of the editor's dialogs.
    QWidget *m_window;
    std::function<QString()> m_windowTag;
    QHash<QString, QTreeWidgetItem *> m_items;
    // While the tree is rebuilt whole, its top-level nodes and the keys wait here.
    bool m_rebuilding = false;
    bool m_followNewNodes = true;
    QList<QTreeWidgetItem *> m_pendingTopLevel;
    QStringList m_pendingKeys;
    std::function<void()> m_placeSelectButton;
    std::function<void()> m_selectButtonClick;
    // Counts redraws, so an edit that ends after its panel was rebuilt writes nothing.
    int m_panel = 0;
    bool m_releaseEndsDoubleClick = false;
    std::optional<PendingEdit> m_pendingEdit;
    // The row of the last in-place editor opened, and the tree's current node when a left
    // press started, so a click runs the selection once.
    int m_openRow = -1;
    QTreeWidgetItem *m_currentAtPress = nullptr;
    // While an edit's checks run (a refusal box may be open), commands do not run.
    bool m_committing = false;
    friend class ValueDelegate;
};
