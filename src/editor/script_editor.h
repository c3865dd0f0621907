#pragma once
// The editor view of a line window: the tree widget ScriptWindow that mirrors the script
// model, the hidden key list ActionList, and the toolbar Toolbar1. The widgets follow the
// model through ScriptViewListener; nothing reads the script back from them.

#include "editor/action_pictures.h"
#include "script/script_model.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QListWidget;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

class ScriptEditor : public QObject, public ScriptViewListener {
    Q_OBJECT
public:
    // windowTag gives the line window's tag, the channel of its trace and error lines.
    ScriptEditor(ScriptModel &model, QWidget *window, std::function<QString()> windowTag);
    ~ScriptEditor() override;

    QTreeWidget *ScriptWindow;
    QListWidget *ActionList;
    QToolBar *Toolbar1;
    const ImageList &ImageList2;
    // The key of the node the property panel shows; empty until the first selection.
    QString SelectedNodeKey;

    static QString ActionCaption(qint16 type);
    // Sets the picture of the record's node by the record's type; a type without a picture
    // leaves the node as it is. Never fails its caller.
    void DrawActionPicture(qint32 Index);
    // Mode -1 creates the record's node; any other mode refreshes its text and picture.
    // False when the tree refuses the node or has none to refresh.
    bool AddActionNode(qint16 Index, qint16 Mode);
    // The tree's node click: shows the node in the property panel and, while the line is not
    // active, sets the insert, paste, delete and copy buttons from the node's record.
    void SelectNode(QTreeWidgetItem *Node);
    // Enables "mAction" and "mpaste" by the record's CanInsert, "deleteaction" and "mcopy" by
    // its CanDelete.
    void setEditButtons(const ScriptAction &record);
    // Stand-in for the property panel: remembers which node it shows.
    void RedrawNodeInfo(const QString &Key);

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
    QString nodeText(int index) const;

    ScriptModel &m_model;
    std::function<QString()> m_windowTag;
    QHash<QString, QTreeWidgetItem *> m_items;
    // While the tree is rebuilt whole, its top-level nodes and the keys wait here.
    bool m_rebuilding = false;
    QList<QTreeWidgetItem *> m_pendingTopLevel;
    QStringList m_pendingKeys;
};
