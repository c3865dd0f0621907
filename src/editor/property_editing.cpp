#include "editor/script_editor.h"

#include "core/app_state.h"
#include "core/debug_log.h"
#include "doors/main_window_calls.h"
#include "editor/property_rows.h"
#include "widgets/message_box.h"
#include "widgets/popup_menus.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidget>

// Editing in the property panel and the tree: clicks on value rows, the in-place edit with
// its checks, the tree's popup menu and the deletion of an action.

namespace {

constexpr int kRightButton = 2;
// How often an edit closed by a press looks again whether the button is up.
constexpr int kPressPollMs = 50;
const QString kClick = QStringLiteral("click");

int positionOf(const QTreeWidget *list, const QTreeWidgetItem *item)
{
    return item ? list->indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(item)) : -1;
}

} // namespace

// The value list's editor hands the typed text to the window and writes nothing itself. An
// editor closed by a loss of focus is checked after it has closed, so a refusal box never
// opens inside the commit that the loss of focus starts; a command ends an open editor
// itself (commitOpenEdit). Escape closes the editor without a commit.
class ValueDelegate : public QStyledItemDelegate {
public:
    ValueDelegate(ScriptEditor &editor)
        : QStyledItemDelegate(editor.LV2)
        , m_editor(&editor)
    {
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (m_editor)
            m_editor->m_openRow = index.row();
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

    void setModelData(QWidget *widget, QAbstractItemModel *, const QModelIndex &index) const override
    {
        const auto *line = qobject_cast<QLineEdit *>(widget);
        // An editor still open while the window closes commits after the editor part is gone.
        if (!line || !m_editor)
            return;
        m_editor->editorClosed({ index.row(), m_editor->m_panel, line->text() });
    }

    // Closes an editor without a commit: the caller checks its text.
    void closeWithoutCommit(QWidget *editor) { emit closeEditor(editor, NoHint); }

private:
    QPointer<ScriptEditor> m_editor;
};

void ScriptEditor::installPanelHandlers()
{
    LV2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LV2->setItemDelegate(new ValueDelegate(*this));
    LV2->viewport()->installEventFilter(this);
    ScriptWindow->viewport()->installEventFilter(this);
    ScriptWindow->installEventFilter(this);
    ScriptWindow->setContextMenuPolicy(Qt::PreventContextMenu);
    connect(SelectButton, &QPushButton::clicked, this, &ScriptEditor::SelectButton_Click);
}

bool ScriptEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == LV2->viewport()) {
        const auto *mouse = dynamic_cast<QMouseEvent *>(event);
        switch (mouse ? event->type() : QEvent::None) {
        case QEvent::MouseButtonPress:
            m_releaseEndsDoubleClick = false;
            break;
        case QEvent::MouseButtonDblClick:
            if (mouse->button() != Qt::LeftButton)
                break;
            m_releaseEndsDoubleClick = true;
            LV2_DblClick();
            return true;
        case QEvent::MouseButtonRelease:
            if (mouse->button() != Qt::LeftButton)
                break;
            if (m_releaseEndsDoubleClick) {
                m_releaseEndsDoubleClick = false;
                return false;
            }
            // Before the click moves the selected row away from the edited one.
            if (!commitOpenEdit())
                return false;
            if (QTreeWidgetItem *item = LV2->itemAt(mouse->position().toPoint()))
                LV2_ItemClick(item);
            LV2_Click();
            return false;
        default:
            break;
        }
    }
    if (watched == ScriptWindow && menuKeyOnTree(event))
        return true;
    if (watched == ScriptWindow->viewport()) {
        // The node under the pointer is not selected first, and the menu opens on release.
        if (event->type() == QEvent::ContextMenu)
            return true;
        if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            m_currentAtPress = ScriptWindow->currentItem();
        const bool press = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
        const bool release = event->type() == QEvent::MouseButtonRelease;
        if ((press || release) && static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
            if (release)
                ScriptWindow_MouseUp(kRightButton);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

bool ScriptEditor::scriptEditable() const
{
    const QAction *modem = button(QStringLiteral("modem"));
    return modem && modem->isEnabled();
}

void ScriptEditor::LV2_ItemClick(QTreeWidgetItem *Item)
{
    const int position = positionOf(LV2, Item);
    if (QTreeWidgetItem *name = LV1->topLevelItem(position))
        LV1->setCurrentItem(name);
}

void ScriptEditor::LV2_Click()
{
    if (!commitOpenEdit())
        return;
    const int position = positionOf(LV1, LV1->currentItem());
    QTreeWidgetItem *value = LV2->topLevelItem(position);
    if (!value)
        return;
    LV2->setCurrentItem(value);
    if (!scriptEditable())
        return;
    if (value->data(0, Qt::UserRole).toString() == kClick) {
        SelectButton->show();
        if (m_placeSelectButton)
            m_placeSelectButton();
        return;
    }
    SelectButton->hide();
    LV2->editItem(value, 0);
}

void ScriptEditor::LV2_DblClick()
{
    LV2_Click();
    if (SelectButton->isVisible() && scriptEditable())
        SelectButton_Click();
}

void ScriptEditor::SelectButton_Click()
{
    if (!commitOpenEdit())
        return;
    if (m_selectButtonClick)
        m_selectButtonClick();
}

void ScriptEditor::editorClosed(const PendingEdit &edit)
{
    m_pendingEdit = edit;
    finishPendingEditLater();
}

void ScriptEditor::finishPendingEditLater()
{
    QTimer::singleShot(0, this, [this] {
        // A press that took the focus ends in a click whose handler runs the checks first,
        // and stops its own command when they refuse.
        if (QGuiApplication::mouseButtons() != Qt::NoButton) {
            if (m_pendingEdit)
                QTimer::singleShot(kPressPollMs, this, [this] { finishPendingEditLater(); });
            return;
        }
        finishPendingEdit(false);
    });
}

bool ScriptEditor::finishPendingEdit(bool reopen)
{
    if (!m_pendingEdit)
        return true;
    const PendingEdit edit = *m_pendingEdit;
    m_pendingEdit.reset();
    return finishEdit(edit.row, edit.panel, edit.typed, reopen);
}

bool ScriptEditor::commitOpenEdit()
{
    // A refusal box of an edit is open: nothing runs until the operator has read it.
    if (m_committing)
        return false;
    if (!finishPendingEdit(true))
        return false;
    QTreeWidgetItem *value = LV2->topLevelItem(m_openRow);
    auto *line = value ? qobject_cast<QLineEdit *>(LV2->itemWidget(value, 0)) : nullptr;
    if (!line)
        return true;
    const QString typed = line->text();
    static_cast<ValueDelegate *>(LV2->itemDelegate())->closeWithoutCommit(line);
    return finishEdit(m_openRow, m_panel, typed, true);
}

bool ScriptEditor::finishEdit(int row, int panel, const QString &typed, bool reopen)
{
    // A redraw since the edit started shows other rows: the edit is void.
    if (panel != m_panel)
        return true;
    QTreeWidgetItem *value = LV2->topLevelItem(row);
    QTreeWidgetItem *name = LV1->topLevelItem(row);
    if (!value || !name)
        return true;
    LV1->setCurrentItem(name);
    LV2->setCurrentItem(value);
    qint16 cancel = 0;
    QString newText = typed;
    {
        const QScopedValueRollback checking(m_committing, true);
        LV2_AfterLabelEdit(cancel, newText);
    }
    if (panel != m_panel)
        return cancel == 0;
    if (cancel == 0) {
        value->setText(0, newText);
        value->setToolTip(0, newText);
        return true;
    }
    if (reopen) {
        LV2->editItem(value, 0);
        if (auto *line = qobject_cast<QLineEdit *>(LV2->itemWidget(value, 0)))
            line->setText(typed);
    }
    return false;
}

void ScriptEditor::LV2_AfterLabelEdit(qint16 &Cancel, QString &NewText)
{
    const int index = m_model.Actions.indexOfKey(SelectedNodeKey);
    const QTreeWidgetItem *name = LV1->currentItem();
    if (index == 0 || !name)
        return;
    const QString label = name->text(0);
    ScriptAction &record = m_model.Actions[index];
    if (label == u"Description") {
        record.Description = NewText;
        if (!AddActionNode(qint16(index), 0) && gDebugOn == 1)
            LogError(
                m_windowTag(), 35601, QStringLiteral("Element not found"), QStringLiteral("ScriptForm:AfterLabelEdit"));
        return;
    }
    const PropertyRows::Row *row = PropertyRows::find(record.Type, label);
    if (!row || row->click || row->slot == 0)
        return;
    QStringList otherLabels;
    for (int i = 1; i <= m_model.Actions.count(); ++i) {
        if (i != index && m_model.Actions[i].Type == 19)
            otherLabels.append(m_model.Actions[i].Param[1]);
    }
    const PropertyRows::EditResult result = PropertyRows::edit(*row, NewText, otherLabels);
    if (!result.refusal.isEmpty()) {
        Msg::messageBox(result.refusal, Msg::OkOnly, Msg::NoIcon, QString(), m_window);
        Cancel = 1;
        return;
    }
    record.Param[row->slot] = result.written;
    NewText = result.shown;
}

void ScriptEditor::ScriptWindow_MouseUp(int Button)
{
    const QAction *insert = button(QStringLiteral("mAction"));
    if (Button != kRightButton || !insert || !insert->isEnabled())
        return;
    popupActionMenu(QRect(QCursor::pos(), QSize(1, 1)));
}

void ScriptEditor::popupActionMenu(const QRect &globalArea)
{
    // Without the main window the toolbar's Insert menu, with the same entries, stands in.
    if (mainWindowPopupActionMenu(globalArea))
        return;
    if (QMenu *menu = button(QStringLiteral("mAction"))->menu())
        popUpMenuUnder(menu, globalArea);
}

void ScriptEditor::deleteAction()
{
    const QString key = selectedKey();
    const int removedIndex = m_model.Tree.contains(key) ? m_model.Tree.tagOf(key) : 0;
    // The root, a branch and an end node stay, whatever asked for their removal.
    if (!m_model.Actions.contains(removedIndex) || m_model.Actions[removedIndex].CanDelete != kTrue)
        return;
    if (Msg::messageBox(QStringLiteral("Delete current action?"), Msg::YesNo, Msg::NoIcon, QString(), m_window)
        != Msg::Yes)
        return;
    if (!m_model.Tree.contains(key))
        return;
    // Only the removed action's own variable is given back; the actions below it keep theirs.
    m_model.SetVariableUseCount(PropertyRows::namedVariable(m_model.Actions[removedIndex]), -1);
    const QString parentKey = m_model.Tree.parentOf(key);
    m_model.Tree.removeSubtree(key);

    QTreeWidgetItem *parent = node(parentKey);
    if (!parent)
        parent = ScriptWindow->topLevelItem(0);
    if (!parent)
        return;
    ScriptWindow->setCurrentItem(parent);
    RedrawNodeInfo(keyOf(parent));
    const int index = tagOf(parent);
    if (m_model.Actions.contains(index))
        setEditButtons(m_model.Actions[index]);
}
