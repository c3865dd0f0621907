#pragma once
// The line window ScriptFrm: one per script being edited or line being run. The window owns
// one component per role and offers the interface other windows call:
// - the script model (script/), without widgets;
// - the editor view (editor/): the tree ScriptWindow, the hidden key list ActionList and the
//   toolbar Toolbar1, all following the model;
// - line control (line/), the call engine (engine/) and the line's fax side (fax/engine/)
//   join here as their components are built.
// Windows are found by their tag (findByTag); the registry holds guarded pointers because a
// late event may name a window that has closed.

#include "script/script_model.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class LineControl;
class QLabel;
class QListWidget;
class QStatusBar;
class Timer;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class ScriptEditor;

class ScriptFrm : public QWidget {
    Q_OBJECT
public:
    explicit ScriptFrm(QWidget *parent = nullptr);
    ~ScriptFrm() override;

    // "Index " + window number; the window's identity everywhere.
    QString Tag() const { return m_tag; }
    void setTag(const QString &tag) { m_tag = tag; }
    QString caption() const;
    void setCaption(const QString &caption);

    // The open line windows in creation order, and the one with a tag.
    static QList<ScriptFrm *> openWindows();
    static ScriptFrm *findByTag(const QString &tag);

    ScriptModel &script() { return m_script; }
    const ScriptModel &script() const { return m_script; }
    ScriptEditor &editor() { return *m_editor; }

    QTreeWidget *ScriptWindow;
    QListWidget *ActionList;
    QToolBar *Toolbar1;
    // The status bar; its panel "status" shows the line's call state.
    QStatusBar *StatusBar1;
    QLabel *statusPanel() const { return m_statusPanel; }
    // The line's fax queue poll.
    Timer *FaxSendTimer;
    // Receive a fax on this line now.
    bool IWantAFaxNow = false;

    // Line control.
    void Connect_Disconnect();
    bool isLineActive() const;

    // Filling and saving the script.
    void InitScript();
    void InitDialerScript();
    void InitFaxScript(bool Receiving);
    // Ends the process when "quillon.bin" is missing or damaged.
    void InitAnswerPhoneScript();
    bool LoadScript(const QString &ScriptFile, const QString &DeviceIndex, bool Sample);
    void SaveScript(bool Showbox);

    // Editing at the selected node: a new action of a type (a code without a builder builds
    // nothing), and copy and paste through the shared clipboard or a copy file. A paste goes
    // only to a node that takes insertions.
    void InsertAction(qint16 ActionType);
    void CopyToMemory();
    void PasteFromMemory();
    void CopyToFile();
    void PasteFromFile();

    // Variables.
    QString GetVariableValue(const QString &sVariable) const;
    void SetVariableValue(const QString &sVariable, const QString &sValue);
    void SetVariableUseCount(const QString &sVariable, qint32 sValues);
    QString ExpandVariables(const QString &sText, bool bSqlText) const;

    // Used by the window's own components (editor, insertion, paste).
    QString ActionCaption(qint16 type) const;
    void DrawActionPicture(qint32 Index);
    bool AddActionNode(qint16 Index, qint16 Mode);
    void RedrawScriptTree();
    qint16 InsertAsFirstChild(const QString &Key) const;
    int AddChildAction(int AnchorIndex, qint16 AsFirstChild, const QString &Description, qint16 ActionType,
        qint16 CanInsert, qint16 CanDelete);
    void SelectNode(QTreeWidgetItem *Node);
    void RedrawNodeInfo(const QString &Key);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // Reads a script file into the window; false, with the reason, leaving the window as it
    // was, when the file cannot be read or is damaged.
    bool readScriptFile(const QString &path, QString *error);
    void sizeWindowTwips(int height, int width);
    void bindPortIndex(qint16 portIndex);
    void showDeviceInCaption(const QString &prefix);
    // After an insertion: selects the node created first (at position firstNew in the
    // order of creation), or the one created last before when none was, shows it in the
    // property panel and sets the edit buttons by its record.
    void selectInsertedNode(int firstNew);

    ScriptModel m_script;
    std::unique_ptr<ScriptEditor> m_editor;
    QLabel *m_statusPanel;
    std::unique_ptr<LineControl> m_line;
    QString m_tag;
};
