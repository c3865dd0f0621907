#include "editor/script_editor.h"

#include "core/app_state.h"
#include "core/debug_log.h"
#include "editor/property_rows.h"
#include "widgets/main_window_calls.h"
#include "widgets/message_box.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTreeWidget>

// Editing in the property panel and the tree: clicks on value rows, the in-place edit with
// its checks, the tree's popup menu and the deletion of an action.

namespace {

constexpr int kRightButton = 2;
const QString kClick = QStringLiteral("click");

int positionOf(const QTreeWidget *list, const QTreeWidgetItem *item)
{
    return item ? list->indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(item)) : -1;
}

} // namespace

// The value list's editor hands the typed text to the window's handler and writes nothing
// itself; the handler runs after the editor has closed, so a refusal box never opens inside
// the commit that a loss of focus starts. Escape closes the editor without a commit.
class ValueDelegate : public QStyledItemDelegate {
public:
    ValueDelegate(ScriptEditor &editor)
        : QStyledItemDelegate(editor.LV2)
        , m_editor(&editor)
    {
    }

    void setModelData(QWidget *widget, QAbstractItemModel *, const QModelIndex &index) const override
    {
        const auto *line = qobject_cast<QLineEdit *>(widget);
        // An editor still open while the window closes commits after the editor part is gone.
        if (!line || !m_editor)
            return;
        const QString typed = line->text();
        const int row = index.row();
        const int panel = m_editor->m_panel;
        ScriptEditor *editor = m_editor;
        QMetaObject::invokeMethod(
            editor, [editor, row, panel, typed] { editor->finishEdit(row, panel, typed); }, Qt::QueuedConnection);
    }

private:
    QPointer<ScriptEditor> m_editor;
};

void ScriptEditor::installPanelHandlers()
{
    LV2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LV2->setItemDelegate(new ValueDelegate(*this));
    LV2->viewport()->installEventFilter(this);
    ScriptWindow->viewport()->installEventFilter(this);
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
            if (QTreeWidgetItem *item = LV2->itemAt(mouse->position().toPoint()))
                LV2_ItemClick(item);
            LV2_Click();
            return false;
        default:
            break;
        }
    }
    if (watched == ScriptWindow->viewport()) {
        // The node under the pointer is not selected first, and the menu opens on release.
        if (event->type() == QEvent::ContextMenu)
            return true;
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
    if (m_selectButtonClick)
        m_selectButtonClick();
}

void ScriptEditor::finishEdit(int row, int panel, const QString &typed)
{
    // A redraw since the edit started shows other rows: the edit is void.
    if (panel != m_panel)
        return;
    QTreeWidgetItem *value = LV2->topLevelItem(row);
    QTreeWidgetItem *name = LV1->topLevelItem(row);
    if (!value || !name)
        return;
    LV1->setCurrentItem(name);
    LV2->setCurrentItem(value);
    qint16 cancel = 0;
    QString newText = typed;
    LV2_AfterLabelEdit(cancel, newText);
    if (cancel == 0 && panel == m_panel)
        value->setText(0, newText);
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
    popupActionMenu(QCursor::pos());
}

void ScriptEditor::popupActionMenu(const QPoint &globalPos)
{
    // Without the main window the toolbar's Insert menu, with the same entries, stands in.
    if (mainWindowPopupActionMenu(globalPos))
        return;
    if (QMenu *menu = button(QStringLiteral("mAction"))->menu())
        menu->popup(globalPos);
}

void ScriptEditor::deleteAction()
{
    if (Msg::messageBox(QStringLiteral("Delete current action?"), Msg::YesNo, Msg::NoIcon, QString(), m_window)
        != Msg::Yes)
        return;
    const QString key = selectedKey();
    if (key.isEmpty() || !m_model.Tree.contains(key))
        return;
    // Every removed action gives its variable back, so no count stays up for an action that
    // no longer exists.
    QStringList removed { key };
    for (int i = 0; i < removed.size(); ++i)
        removed.append(m_model.Tree.childrenOf(removed[i]));
    for (const QString &each : removed) {
        const int index = m_model.Tree.tagOf(each);
        if (m_model.Actions.contains(index))
            m_model.SetVariableUseCount(PropertyRows::namedVariable(m_model.Actions[index]), -1);
    }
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
