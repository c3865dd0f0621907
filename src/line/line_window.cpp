/*
 * Runs a line window by handing its work to components around one script model, m_script: the
 * editor shows it as a tree, LineControl connects and disconnects the line, and outside helpers
 * fill it, read it, write it and paste into it. A script comes from a built-in default, a chosen
 * file or quillon.bin and is then bound to a device, which in most cases also goes into the
 * caption. Files are read into local buffers first, so the actions and variables change only once
 * the content has been parsed. Open windows are kept in a registry that is searched by tag.
 */
#include "line/line_window.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/database.h"
#include "core/edition_and_units.h"
#include "core/port_record.h"
#include "core/routines.h"
#include "core/settings.h"
#include "core/timer.h"
#include "editor/node_option_form.h"
#include "editor/script_editor.h"
#include "line/line_control.h"
#include "line/line_slots.h"
#include "script/action_builders.h"
#include "script/action_clipboard.h"
#include "script/default_scripts.h"
#include "script/device_choice.h"
#include "script/script_file.h"
#include "shell/frm_status.h"
#include "shell/startup.h"
#include "shell/voice_file_form.h"
#include "widgets/forms.h"
#include "widgets/message_box.h"
#include "widgets/pictures.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

// The one list behind the constructor, the destructor and openWindows. As a function-local static
// it is built on first use, so it is there when the first window registers.
QList<QPointer<ScriptFrm>> &registry()
{
    static QList<QPointer<ScriptFrm>> windows;
    return windows;
}

// Shows the wait cursor for the length of a scope. Qt stacks override cursors, so each set needs
// exactly one restore, and the destructor gives it on early returns too. Methods that report an
// error close the scope first, so the message box appears with the normal cursor.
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
    // Copied out before the form is deleted. Callers test only for an empty string, so a cancelled
    // choice must not pass on a name left in VoiceFile.
    const QString chosen = chooser->cancel ? QString() : chooser->VoiceFile;
    delete chooser;
    return chosen;
}

// The picker's codes, or empty when the operator cancelled.
QString pickCodes(const QList<ActionBuilders::PickerEntry> &entries, const QString &caption, const QString &noneTicked)
{
    // One text per entry, in the order of the entries, so that what the operator ticks can be
    // traced back to a code.
    QStringList texts;
    for (const ActionBuilders::PickerEntry &entry : entries)
        texts.append(entry.text);
    return ActionBuilders::codesOfTicked(entries, pickAtLeastOne(caption, texts, noneTicked));
}

// Asks the operator what a type with a picker needs; false when cancelled.
bool pickBeforeBuilding(qint16 actionType, QString &picked)
{
    // A type without a picker leaves picked untouched and returns true, so an empty string means a
    // refusal only for digits and days. Callers must go by the return value.
    switch (ActionBuilders::pickerFor(actionType)) {
    case ActionBuilders::Picker::Digits:
        picked = pickCodes(ActionBuilders::digitEntries(), QStringLiteral("Select the digits that should be accepted"),
            QStringLiteral("You need to select at least 1 digit to accept"));
        return !picked.isEmpty();
    case ActionBuilders::Picker::Days:
        picked = pickCodes(ActionBuilders::dayEntries(), QStringLiteral("Select the days"),
            QStringLiteral("You need to select at least 1 day"));
        return !picked.isEmpty();
    case ActionBuilders::Picker::None:
        break;
    }
    return true;
}

} // namespace

ScriptFrm::ScriptFrm(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ScriptFrm"));
    setWindowTitle(QStringLiteral("Script Editor"));
    setWindowIcon(picture(QStringLiteral("script")));
    // The tag is passed as a callback because setTag can run only after construction: m_tag is
    // still empty here, and the editor gets the current value whenever it asks.
    m_editor = std::make_unique<ScriptEditor>(m_script, this, [this] { return m_tag; });
    ScriptWindow = m_editor->ScriptWindow;
    ActionList = m_editor->ActionList;
    Toolbar1 = m_editor->Toolbar1;

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Toolbar1);
    layout->addWidget(ScriptWindow, 1);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    m_statusPanel = new QLabel(StatusBar1);
    m_statusPanel->setObjectName(QStringLiteral("status"));
    StatusBar1->addWidget(m_statusPanel, 1);
    layout->addWidget(StatusBar1);
    FaxSendTimer = new Timer(QStringLiteral("FaxSendTimer"), this, 60000, false);
    // LineControl takes the editor and the status label by reference, so both must exist first.
    // Members are destroyed in reverse order of declaration: m_line goes before m_editor, and
    // m_script outlives both.
    m_line = std::make_unique<LineControl>(*m_editor, *m_statusPanel);
    resize(9225 / kTwipsPerPixel, 6810 / kTwipsPerPixel);

    // Both buttons share SaveScript: false writes to the known path and asks only when there is
    // none, true asks for a path each time.
    connect(m_editor->button(QStringLiteral("save")), &QAction::triggered, this, [this] { SaveScript(false); });
    connect(m_editor->button(QStringLiteral("saveas")), &QAction::triggered, this, [this] { SaveScript(true); });
    connect(m_editor->button(QStringLiteral("mcopy")), &QAction::triggered, this, &ScriptFrm::CopyToMemory);
    connect(m_editor->button(QStringLiteral("mcopytofile")), &QAction::triggered, this, &ScriptFrm::CopyToFile);
    connect(m_editor->button(QStringLiteral("mpaste")), &QAction::triggered, this, &ScriptFrm::PasteFromMemory);
    connect(m_editor->button(QStringLiteral("mpastefromfile")), &QAction::triggered, this, &ScriptFrm::PasteFromFile);
    // A new line window discards actions copied in another one.
    gClipActions.clear();

    registry().append(this);
}

ScriptFrm::~ScriptFrm()
{
    // Guarded pointers are cleared by the base class destructors, which run later, so the entry
    // still equals this here. The second call sweeps out entries that have become null.
    registry().removeAll(this);
    registry().removeAll(nullptr);
}

void ScriptFrm::Connect_Disconnect()
{
    m_line->Connect_Disconnect();
}

bool ScriptFrm::isLineActive() const
{
    return m_line->isActive();
}

// Gives up what is held under this window's tag before it closes: its line slots and its rows in
// do_cid_now. A refused close returns before any of that is touched.
void ScriptFrm::closeEvent(QCloseEvent *event)
{
    // An active line keeps its window open.
    if (isLineActive()) {
        event->ignore();
        return;
    }
    for (LineSlot &slot : gLineSlots) {
        // A window without a tag must match nothing here, as its empty tag would equal the empty
        // OwnerTag of a slot that nobody owns.
        if (!m_tag.isEmpty() && slot.OwnerTag == m_tag)
            slot.OwnerTag.clear();
    }
    // The tag gives each window its own connection name, for example "close Index 3". Db::close
    // below has to be given the same name.
    QSqlDatabase voice = Db::open(QStringLiteral("close ") + m_tag, Db::voicePath());
    Db::exec(voice, QStringLiteral("DELETE FROM do_cid_now WHERE formindex = ?"), { m_tag });
    Db::close(QStringLiteral("close ") + m_tag);
    QWidget::closeEvent(event);
}

QString ScriptFrm::caption() const
{
    return windowTitle();
}

void ScriptFrm::setCaption(const QString &caption)
{
    setWindowTitle(caption);
}

// Returns a separate list, so a caller can loop over it while windows open or close. Its pointers
// are plain ones and dangle once a window is deleted, so the list should not be stored.
QList<ScriptFrm *> ScriptFrm::openWindows()
{
    QList<ScriptFrm *> windows;
    for (const QPointer<ScriptFrm> &window : registry()) {
        if (window)
            windows.append(window.data());
    }
    return windows;
}

// Searches in creation order: if two windows shared a tag, the older one would be found. An empty
// tag matches the first window that has not been given one.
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
    // Height comes first in the parameters but second in QSize: sizeWindowTwips(5000, 8000) makes
    // a window that is wider than it is high.
    const QSize size(width / kTwipsPerPixel, height / kTwipsPerPixel);
    // Inside an MDI area the parent is the subwindow frame, and the size applies to that frame,
    // title bar and border included. A free window resizes itself.
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
        frame->resize(size);
    else
        resize(size);
}

void ScriptFrm::bindPortIndex(qint16 portIndex)
{
    DeviceChoice::bindPortIndex(m_script.LineDevice, portIndex);
}

void ScriptFrm::showDeviceInCaption(const QString &prefix)
{
    // Takes the address name from the model, so the device has to be bound before this is called.
    setCaption(prefix + QStringLiteral(" on ") + m_script.LineDevice.AddressName);
}

// --- default scripts -------------------------------------------------------------------

void ScriptFrm::InitScript()
{
    DefaultScripts::fillAnsweringScript(m_script);
    sizeWindowTwips(5000, 8000);
    // Row 1 is read only when the table has entries; without ports an empty name is passed on.
    const QString rowOne = gPortTable.isEmpty() ? QString() : gPortTable[1].AddressName;
    bindPortIndex(DeviceChoice::portIndexFor(QStringLiteral("defaultdevice"), rowOne, 1, true));
    // Extends the caption the window already has: "Script Editor" becomes "Script Editor on "
    // followed by the address name.
    showDeviceInCaption(caption());
}

void ScriptFrm::InitDialerScript()
{
    DefaultScripts::fillDialerScript(m_script);
    sizeWindowTwips(7000, 7000);
    // InitScript and InitFaxScript go on to name the device in the caption; this method leaves the
    // caption as it is.
    bindPortIndex(DeviceChoice::portIndexFor(QStringLiteral("zodeduvuvardevice"), QString(), 2, false));
}

void ScriptFrm::InitFaxScript(bool Receiving)
{
    // Assigned in both cases, so preparing the window with Receiving false also clears an earlier
    // request to receive.
    IWantAFaxNow = Receiving;
    DefaultScripts::fillFaxScript(
        m_script, Settings::read(QStringLiteral("fax"), QStringLiteral("onlyfaxrings"), QStringLiteral("4")));
    sizeWindowTwips(7000, 7000);
    bindPortIndex(DeviceChoice::portIndexFor(QStringLiteral("faxdevice"), QString(), 2, false));
    const int edition = editionCode();
    // Comes after the port is bound, so these editions end up without voice whatever the binding
    // put into HasVoice.
    if (edition == 5 || edition == 9)
        m_script.LineDevice.HasVoice = kFalse;
    showDeviceInCaption(QStringLiteral("Fax Script"));
}

// --- script files ----------------------------------------------------------------------

bool ScriptFrm::readScriptFile(const QString &path, QString *error)
{
    QByteArray bytes;
    ScriptFileContent content;
    // The checks run in order, bytes, then content, then the tree of actions, and the first
    // failure skips the rest. The model is still untouched at this point.
    if (!ScriptFile::readFile(path, bytes, error) || !ScriptFile::parse(bytes, content, error)
        || !ScriptFile::checkTree(content.Actions, error))
        return false;

    m_script.Spare1 = content.Spare1;
    m_script.Spare2 = content.Spare2;
    m_script.NextNodeNumber = ScriptFile::nextNodeNumberAfter(content.Actions, m_script.NextNodeNumber);
    m_script.Actions.replaceAll(content.Actions);
    m_script.replaceVariables(content.Variables);
    // A file without notes keeps the notes already in the window, although its actions and
    // variables replace the old ones.
    if (content.HasNotes)
        m_script.ScriptNotes = content.Notes;
    sizeWindowTwips(7000, 7000);
    // The tree is derived from the actions, so it can be rebuilt only after they have been
    // replaced.
    RedrawScriptTree();
    return true;
}

bool ScriptFrm::LoadScript(const QString &ScriptFile, const QString &DeviceIndex, bool Sample)
{
    // Cancelling the chooser keeps the old file name. A file that is missing or cannot be read
    // clears it, so the next SaveScript asks for a path instead of writing over the file that
    // failed to load.
    if (!ScriptFile.isEmpty()) {
        m_script.ScriptFileName = ScriptFile;
    } else {
        QString start = gProgramDir + QStringLiteral("scripts/");
        if (Sample) {
            // The folder is created if needed, so that the chooser has a place to start in.
            start = gProgramDir + QStringLiteral("scripts/samples");
            QDir().mkpath(start);
        }
        const QString chosen = chooseFile(QStringLiteral("open"), start);
        if (chosen.isEmpty())
            return false;
        m_script.ScriptFileName = chosen;
    }

    if (FileExists(m_script.ScriptFileName) != kTrue) {
        Msg::messageBox(QStringLiteral("File does not exist"));
        m_script.ScriptFileName.clear();
        return false;
    }
    QString error;
    bool read = false;
    {
        BusyCursor busy;
        read = readScriptFile(m_script.ScriptFileName, &error);
    }
    if (!read) {
        Msg::messageBox(QStringLiteral("The script file ") + m_script.ScriptFileName
                + QStringLiteral(" cannot be loaded:\r\n") + error,
            Msg::OkOnly, Msg::Exclamation);
        m_script.ScriptFileName.clear();
        return false;
    }

    // An empty name means that no device is to be bound: the line keeps the one it has, and the
    // caption shows that one.
    const QString device = DeviceChoice::addressNameForLoad(DeviceIndex);
    if (!device.isEmpty())
        DeviceChoice::bindAddressName(m_script.LineDevice, device);
    showDeviceInCaption(FileNameOf(m_script.ScriptFileName));
    return true;
}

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
    // Set after the file is read, because reading replaces the actions and this parameter with
    // them. The stored setting therefore wins over the value in the file.
    m_script.Actions[1].Param[1]
        = Settings::read(QStringLiteral("answerphone"), QStringLiteral("rings"), QStringLiteral("4"));
    bindPortIndex(DeviceChoice::portIndexFor(QStringLiteral("answerphonedevice"), QString(), 2, false));
    // Taken from the model after the binding, so other code sees the port this line is bound to.
    gDialerPort = m_script.LineDevice.PortIndex;
}

void ScriptFrm::SaveScript(bool Showbox)
{
    QString path = m_script.ScriptFileName;
    if (path.isEmpty() || Showbox) {
        path = chooseFile(QStringLiteral("saveas"), gProgramDir + QStringLiteral("scripts/"));
        if (path.isEmpty())
            return;
    }

    // Prunes the model itself and not a copy, so the list stays pruned even when encoding or
    // writing fails afterwards.
    m_script.pruneActionList();
    QByteArray bytes;
    QString error;
    // The whole file is encoded in memory before the disk is touched, so a script that cannot be
    // encoded leaves an existing file as it was.
    if (!ScriptFile::encode(ScriptFile::contentOf(m_script), bytes, &error)) {
        Msg::messageBox(error, Msg::OkOnly, Msg::Exclamation);
        return;
    }
    bool written = false;
    {
        BusyCursor busy;
        written = ScriptFile::writeFile(path, bytes, &error);
    }
    if (!written) {
        Msg::messageBox(QStringLiteral("The script was not saved to ") + path + QStringLiteral(":\r\n") + error,
            Msg::OkOnly, Msg::Exclamation);
        return;
    }
    // The path and the caption change only once the file is on disk.
    m_script.ScriptFileName = path;
    showDeviceInCaption(FileNameOf(path));
    form<frmStatus>()->ChangeScript(m_script.ScriptFileName, m_script.LineDevice.PortIndex);
}

// --- insertion, copy and paste ---------------------------------------------------------

void ScriptFrm::InsertAction(qint16 ActionType)
{
    const QString selected = m_editor->selectedKey();
    // Index 0 stands for a key without an action. The selection needs both a record and a place in
    // the tree before anything is built on it.
    const int anchor = m_script.Actions.indexOfKey(selected);
    if (anchor == 0 || !m_script.Tree.contains(selected))
        return;
    // Positions count from 1, so this is where the next node will go. With 12 nodes it is 13: if
    // the builder adds three, node 13 is selected and not 15; if the picker is cancelled the count
    // stays 12 and node 12 is selected.
    const int firstNew = m_script.Tree.count() + 1;
    QString picked;
    if (pickBeforeBuilding(ActionType, picked))
        ActionBuilders::buildAction(m_script, ActionType, anchor, picked);
    selectInsertedNode(firstNew);
}

void ScriptFrm::selectInsertedNode(int firstNew)
{
    const int created = m_script.Tree.count();
    const QString key = m_script.Tree.nodeAt(created >= firstNew ? firstNew : created);
    QTreeWidgetItem *node = m_editor->node(key);
    const int index = m_script.Tree.tagOf(key);
    // Without a tree item or a record for the key, the selection, the property panel and the
    // buttons stay as they were.
    if (!node || !m_script.Actions.contains(index))
        return;
    ScriptWindow->setCurrentItem(node);
    RedrawNodeInfo(key);
    m_editor->setEditButtons(m_script.Actions[index]);
}

void ScriptFrm::CopyToMemory()
{
    ActionClipboard::copyToMemory(m_script, m_editor->selectedKey());
}

void ScriptFrm::PasteFromMemory()
{
    const QString selected = m_editor->selectedKey();
    if (gClipActions.isEmpty() || !ActionClipboard::acceptsPaste(m_script, selected))
        return;
    BusyCursor busy;
    // The null pointer means that no reason is asked for: a refused paste shows no message.
    // Variables are merged only after the actions went in, so a failed paste brings none along.
    if (ActionClipboard::pasteRecords(m_script, selected, gClipActions.rows(), nullptr))
        ActionClipboard::mergeVariables(m_script, gClipVariables.rows());
}

void ScriptFrm::CopyToFile()
{
    const QString selected = m_editor->selectedKey();
    // Checked before the chooser opens, so that the operator is not asked for a file name when
    // there is nothing to copy.
    if (!m_script.Tree.contains(selected))
        return;
    const QString path = chooseFile(QStringLiteral("saveas"), gProgramDir + QStringLiteral("scripts/"));
    if (path.isEmpty())
        return;
    QByteArray bytes;
    QString error;
    bool written = false;
    {
        BusyCursor busy;
        // A failed encoding skips the write, so no file is begun for it, and either step leaves
        // its reason in error.
        written
            = ActionClipboard::encodeCopyFile(m_script, ActionClipboard::copiedRun(m_script, selected), bytes, &error)
            && ScriptFile::writeFile(path, bytes, &error);
    }
    if (!written) {
        Msg::messageBox(QStringLiteral("The copy was not written to ") + path + QStringLiteral(":\r\n") + error,
            Msg::OkOnly, Msg::Exclamation);
    }
}

void ScriptFrm::PasteFromFile()
{
    const QString selected = m_editor->selectedKey();
    if (!ActionClipboard::acceptsPaste(m_script, selected))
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
        // Each step needs the result of the one before, and the first failure ends the chain with
        // its reason in error. pasteRecords stands last, so nothing is inserted from a file that
        // could not be read or parsed.
        pasted = ScriptFile::readFile(path, bytes, &error)
            && ActionClipboard::parseCopyFile(bytes, records, variables, &error)
            && ActionClipboard::pasteRecords(m_script, selected, records, &error);
        if (pasted)
            ActionClipboard::mergeVariables(m_script, variables);
    }
    if (!pasted) {
        Msg::messageBox(QStringLiteral("The file ") + path + QStringLiteral(" cannot be pasted:\r\n") + error,
            Msg::OkOnly, Msg::Exclamation);
    }
}

// --- variables -------------------------------------------------------------------------

QString ScriptFrm::GetVariableValue(const QString &sVariable) const
{
    // The variable methods keep nothing in the window: values live in the model and are shared
    // with whatever else works through script().
    return m_script.GetVariableValue(sVariable);
}

void ScriptFrm::SetVariableValue(const QString &sVariable, const QString &sValue)
{
    m_script.SetVariableValue(sVariable, sValue);
}

void ScriptFrm::SetVariableUseCount(const QString &sVariable, qint32 sValues)
{
    m_script.SetVariableUseCount(sVariable, sValues);
}

QString ScriptFrm::ExpandVariables(const QString &sText, bool bSqlText) const
{
    return m_script.ExpandVariables(sText, bSqlText);
}

// --- tree ------------------------------------------------------------------------------

QString ScriptFrm::ActionCaption(qint16 type) const
{
    return ScriptEditor::ActionCaption(type);
}

void ScriptFrm::DrawActionPicture(qint32 Index)
{
    m_editor->DrawActionPicture(Index);
}

bool ScriptFrm::AddActionNode(qint16 Index, qint16 Mode)
{
    return m_editor->AddActionNode(Index, Mode);
}

void ScriptFrm::RedrawScriptTree()
{
    // Only the model is rebuilt here; the tree widget follows the model.
    m_script.rebuildTree();
}

qint16 ScriptFrm::InsertAsFirstChild(const QString &Key) const
{
    return m_script.InsertAsFirstChild(Key);
}

int ScriptFrm::AddChildAction(int AnchorIndex, qint16 AsFirstChild, const QString &Description, qint16 ActionType,
    qint16 CanInsert, qint16 CanDelete)
{
    return m_script.AddChildAction(AnchorIndex, AsFirstChild, Description, ActionType, CanInsert, CanDelete);
}

void ScriptFrm::SelectNode(QTreeWidgetItem *Node)
{
    m_editor->SelectNode(Node);
}

void ScriptFrm::RedrawNodeInfo(const QString &Key)
{
    m_editor->RedrawNodeInfo(Key);
}
