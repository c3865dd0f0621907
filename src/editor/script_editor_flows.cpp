/*
 * Carries out the editor commands that need an answer from the operator or have to report a
 * failure. Each command checks the selected node or the file name, asks through a modal dialog
 * where needed, then hands the work to ScriptFile, ActionBuilders or ActionClipboard, which act on
 * the shared script model. Files are decoded in full before the model is changed and encoded in
 * full before one is written, so a failure on the way leaves the script or the file alone. The
 * wait cursor is held in an inner block that ends before a message box opens.
 */
#include "editor/script_editor.h"

#include "core/app_state.h"
#include "core/routines.h"
#include "editor/node_option_form.h"
#include "script/action_builders.h"
#include "script/action_clipboard.h"
#include "script/script_file.h"
#include "widgets/voice_file_form.h"
#include "widgets/message_box.h"

#include <QApplication>
#include <QDir>
#include <QTreeWidget>

// The editor's flows that talk to the operator: choosing files, picking digits and days,
// saving and loading the script, inserting, copying and pasting, each with its messages.

namespace {

// Shows the wait cursor for as long as the object lives. Qt keeps override cursors on a stack, so
// each set needs exactly one restore, and the destructor gives it on every way out of the block,
// early returns included.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

// The file chooser, modally; the chosen path, or empty when cancelled.
QString chooseFile(const QString &mode, const QString &startDirectory)
{
    auto *chooser = new VoiceFileForm();
    chooser->DisplayOptions(mode, QStringLiteral("cfe"), startDirectory);
    chooser->showModal();
    const QString chosen = chooser->cancel ? QString() : chooser->VoiceFile;
    delete chooser;
    return chosen;
}

// The picker's codes, or empty when the operator cancelled.
QString pickCodes(const QList<ActionBuilders::PickerEntry> &entries, const QString &caption, const QString &noneTicked,
    QWidget *owner)
{
    // The texts keep the order of the entries, because the ticks that come back are matched to the
    // codes by position.
    QStringList texts;
    for (const ActionBuilders::PickerEntry &entry : entries)
        texts.append(entry.text);
    return ActionBuilders::codesOfTicked(entries, pickAtLeastOne(caption, texts, noneTicked, owner));
}

// Asks the operator what a type with a picker needs; false when cancelled.
bool pickBeforeBuilding(qint16 actionType, QString &picked, QWidget *owner)
{
    // For a type without a picker, picked stays as the caller passed it and the answer is true, so
    // building goes ahead without a dialog. For the other types an empty result means the operator
    // cancelled.
    switch (ActionBuilders::pickerFor(actionType)) {
    case ActionBuilders::Picker::Digits:
        picked = pickCodes(ActionBuilders::digitEntries(), QStringLiteral("Select the digits that should be accepted"),
            QStringLiteral("You need to select at least 1 digit to accept"), owner);
        return !picked.isEmpty();
    case ActionBuilders::Picker::Days:
        picked = pickCodes(ActionBuilders::dayEntries(), QStringLiteral("Select the days"),
            QStringLiteral("You need to select at least 1 day"), owner);
        return !picked.isEmpty();
    case ActionBuilders::Picker::None:
        break;
    }
    return true;
}

} // namespace

bool ScriptEditor::readScriptFile(const QString &path, QString *error)
{
    // Everything is read into local variables first. The three steps stop at the first failure, so
    // the reason in error comes from the step that failed and the model has not been touched yet.
    QByteArray bytes;
    ScriptFileContent content;
    if (!ScriptFile::readFile(path, bytes, error) || !ScriptFile::parse(bytes, content, error)
        || !ScriptFile::checkTree(content.Actions, error))
        return false;

    m_model.Spare1 = content.Spare1;
    m_model.Spare2 = content.Spare2;
    // The next number is worked out from both the loaded records and the number the model already
    // has.
    m_model.NextNodeNumber = ScriptFile::nextNodeNumberAfter(content.Actions, m_model.NextNodeNumber);
    m_model.Actions.replaceAll(content.Actions);
    m_model.replaceVariables(content.Variables);
    // A file that carries no notes leaves the model's notes as they are.
    if (content.HasNotes)
        m_model.ScriptNotes = content.Notes;
    // The tree is built from the records, so this has to follow replaceAll; the widgets are then
    // brought up to date through the listener.
    m_model.rebuildTree();
    return true;
}

bool ScriptEditor::openScriptFile(const QString &ScriptFile, bool Sample)
{
    // A given name is taken as it is, while an empty one opens the chooser. Cancelling the chooser
    // keeps the old file name, but a missing or unreadable file clears it, so the next save asks
    // the operator for a name.
    if (!ScriptFile.isEmpty()) {
        m_model.ScriptFileName = ScriptFile;
    } else {
        QString start = gProgramDir + QStringLiteral("scripts/");
        if (Sample) {
            start = gProgramDir + QStringLiteral("scripts/samples");
            // Creates the samples folder, with any missing parents, so the chooser has a directory
            // to open in; an existing folder is left alone.
            QDir().mkpath(start);
        }
        const QString chosen = chooseFile(QStringLiteral("open"), start);
        if (chosen.isEmpty())
            return false;
        m_model.ScriptFileName = chosen;
    }

    if (FileExists(m_model.ScriptFileName) != kTrue) {
        Msg::messageBox(QStringLiteral("File does not exist"));
        m_model.ScriptFileName.clear();
        return false;
    }
    QString error;
    bool read = false;
    {
        // The block restores the cursor before the message box below can open.
        BusyCursor busy;
        read = readScriptFile(m_model.ScriptFileName, &error);
    }
    if (!read) {
        Msg::messageBox(QStringLiteral("The script file ") + m_model.ScriptFileName
                + QStringLiteral(" cannot be loaded:\r\n") + error,
            Msg::OkOnly, Msg::Exclamation);
        m_model.ScriptFileName.clear();
        return false;
    }
    return true;
}

bool ScriptEditor::saveScriptFile(bool Showbox)
{
    // The path is kept in a local until the write succeeds. A cancelled chooser or a failed write
    // therefore leaves the model with its former file name.
    QString path = m_model.ScriptFileName;
    if (path.isEmpty() || Showbox) {
        path = chooseFile(QStringLiteral("saveas"), gProgramDir + QStringLiteral("scripts/"));
        if (path.isEmpty())
            return false;
    }

    // Pruning comes after the chooser, so a cancelled save does not prune, and before contentOf,
    // so the file gets the pruned list.
    m_model.pruneActionList();
    QByteArray bytes;
    QString error;
    // The script is encoded in memory first; if that fails, writeFile is not called and a file
    // already at the path keeps its content.
    if (!ScriptFile::encode(ScriptFile::contentOf(m_model), bytes, &error)) {
        Msg::messageBox(error, Msg::OkOnly, Msg::Exclamation);
        return false;
    }
    bool written = false;
    {
        BusyCursor busy;
        written = ScriptFile::writeFile(path, bytes, &error);
    }
    if (!written) {
        Msg::messageBox(QStringLiteral("The script was not saved to ") + path + QStringLiteral(":\r\n") + error,
            Msg::OkOnly, Msg::Exclamation);
        return false;
    }
    // The path changes only once the file is on disk.
    m_model.ScriptFileName = path;
    return true;
}

void ScriptEditor::insertAction(qint16 ActionType)
{
    // Positions in Actions start at 1 and 0 means that the key was not found, so anchor is tested
    // before it is used as an index.
    const QString selected = selectedKey();
    const int anchor = m_model.Actions.indexOfKey(selected);
    // Nothing goes below an end node, whatever asked for the insertion.
    if (anchor == 0 || !m_model.Tree.contains(selected) || m_model.Actions[anchor].CanInsert != kTrue)
        return;
    // The position the first new node will take in the order of creation. With 10 nodes in the
    // tree this is 11: if the build adds three, node 11 is selected and not 13; if the picker is
    // cancelled, the count stays 10 and node 10 is selected.
    const int firstNew = m_model.Tree.count() + 1;
    QString picked;
    if (pickBeforeBuilding(ActionType, picked, m_window))
        ActionBuilders::buildAction(m_model, ActionType, anchor, picked);
    selectInsertedNode(firstNew);
}

void ScriptEditor::selectInsertedNode(int firstNew)
{
    const int created = m_model.Tree.count();
    const QString key = m_model.Tree.nodeAt(created >= firstNew ? firstNew : created);
    QTreeWidgetItem *item = node(key);
    const int index = m_model.Tree.tagOf(key);
    if (!item || !m_model.Actions.contains(index))
        return;
    // Qt signals no change when the item is already the current one, so the panel and the buttons
    // are also set directly here.
    ScriptWindow->setCurrentItem(item);
    RedrawNodeInfo(key);
    setEditButtons(m_model.Actions[index]);
}

void ScriptEditor::copyToMemory()
{
    ActionClipboard::copyToMemory(m_model, selectedKey());
}

void ScriptEditor::pasteFromMemory()
{
    const QString selected = selectedKey();
    if (gClipActions.isEmpty() || !ActionClipboard::acceptsPaste(m_model, selected))
        return;
    BusyCursor busy;
    // Pasted nodes are not scrolled into view.
    const ScriptEditor::FollowNewNodes still(*this, false);
    // Variables are merged only once the records are in. No error string is passed, so a refused
    // paste from memory ends without a message.
    if (ActionClipboard::pasteRecords(m_model, selected, gClipActions.rows(), nullptr))
        ActionClipboard::mergeVariables(m_model, gClipVariables.rows());
}

void ScriptEditor::copyToFile()
{
    const QString selected = selectedKey();
    if (!m_model.Tree.contains(selected))
        return;
    const QString path = chooseFile(QStringLiteral("saveas"), gProgramDir + QStringLiteral("scripts/"));
    if (path.isEmpty())
        return;
    QByteArray bytes;
    QString error;
    bool written = false;
    {
        BusyCursor busy;
        // The && keeps a failed encoding from reaching the disk, and error then holds the reason
        // of whichever step failed.
        written = ActionClipboard::encodeCopyFile(m_model, ActionClipboard::copiedRun(m_model, selected), bytes, &error)
            && ScriptFile::writeFile(path, bytes, &error);
    }
    if (!written) {
        Msg::messageBox(QStringLiteral("The copy was not written to ") + path + QStringLiteral(":\r\n") + error,
            Msg::OkOnly, Msg::Exclamation);
    }
}

void ScriptEditor::pasteFromFile()
{
    const QString selected = selectedKey();
    // Asked before the chooser opens, so the operator does not pick a file for a node that takes
    // no paste.
    if (!ActionClipboard::acceptsPaste(m_model, selected))
        return;
    const QString path = chooseFile(QStringLiteral("open"), gProgramDir + QStringLiteral("scripts/"));
    if (path.isEmpty())
        return;
    if (FileExists(path) != kTrue) {
        Msg::messageBox(QStringLiteral("File does not exist"));
        return;
    }
    QByteArray bytes;
    QList<ScriptAction> records;
    QList<ScriptVariable> variables;
    QString error;
    bool pasted = false;
    {
        BusyCursor busy;
        const ScriptEditor::FollowNewNodes still(*this, false);
        // The file is parsed completely before pasteRecords touches the model; the variables
        // follow only when all three steps succeed.
        pasted = ScriptFile::readFile(path, bytes, &error)
            && ActionClipboard::parseCopyFile(bytes, records, variables, &error)
            && ActionClipboard::pasteRecords(m_model, selected, records, &error);
        if (pasted)
            ActionClipboard::mergeVariables(m_model, variables);
    }
    if (!pasted) {
        Msg::messageBox(QStringLiteral("The file ") + path + QStringLiteral(" cannot be pasted:\r\n") + error,
            Msg::OkOnly, Msg::Exclamation);
    }
}
