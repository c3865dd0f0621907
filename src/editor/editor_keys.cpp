// The editor's commands at the keyboard: the toolbar's shortcuts and tab stops, and the Action
// menu that the tree's menu keys open where a right click would.

#include "editor/script_editor.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace {

bool isMenuKey(const QKeyEvent &key)
{
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    return (key.key() == Qt::Key_Menu && modifiers == Qt::NoModifier)
        || (key.key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier);
}

bool opensDropDown(const QKeyEvent &key)
{
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    return (key.key() == Qt::Key_Down && modifiers == Qt::AltModifier)
        || (key.key() == Qt::Key_F4 && modifiers == Qt::NoModifier);
}

// Opens the drop-down of a focused toolbar button, as a click on its arrow does; Space runs
// the button's own command.
class DropDownKeys : public QObject {
public:
    explicit DropDownKeys(QToolButton *button)
        : QObject(button)
        , m_button(button)
    {
        button->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_button || event->type() != QEvent::KeyPress
            || !opensDropDown(*static_cast<QKeyEvent *>(event)))
            return false;
        if (m_button->menu() || (m_button->defaultAction() && m_button->defaultAction()->menu()))
            m_button->showMenu();
        return true;
    }

private:
    QToolButton *m_button;
};

} // namespace

void ScriptEditor::giveShortcut(QWidget *window, QAction *action, const char *shortcut)
{
    if (!shortcut)
        return;
    action->setShortcut(QKeySequence::fromString(QString::fromLatin1(shortcut), QKeySequence::PortableText));
    // Each line window has its own: the key belongs to the window the focus is in.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    window->addAction(action);
}

void ScriptEditor::showShortcutInToolTip(QAction *button)
{
    QString tip = button->text();
    tip.remove(u'&');
    if (!button->shortcut().isEmpty())
        tip += QStringLiteral(" (%1)").arg(button->shortcut().toString(QKeySequence::NativeText));
    button->setToolTip(tip);
}

void ScriptEditor::reachFromTheKeyboard(QWidget *button)
{
    auto *toolButton = qobject_cast<QToolButton *>(button);
    if (!toolButton)
        return;
    // By Tab only: a click on a button leaves the focus where the operator works.
    toolButton->setFocusPolicy(Qt::TabFocus);
    new DropDownKeys(toolButton);
}

void ScriptEditor::orderTabStops()
{
    QList<QWidget *> stops { ScriptWindow, LV1, LV2, SelectButton };
    for (QAction *action : Toolbar1->actions()) {
        if (QWidget *button = Toolbar1->widgetForAction(action))
            stops.append(button);
    }
    for (qsizetype i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1], stops[i]);
}

bool ScriptEditor::menuKeyOnTree(QEvent *event)
{
    const bool key = event->type() == QEvent::KeyPress && isMenuKey(*static_cast<QKeyEvent *>(event));
    // The X platform sends the Menu key as a context menu request too, before the key itself.
    const bool request = event->type() == QEvent::ContextMenu
        && static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Keyboard;
    if (!key && !request)
        return false;
    if (!QApplication::activePopupWidget())
        popupActionMenuAtSelectedNode();
    return true;
}

void ScriptEditor::popupActionMenuAtSelectedNode()
{
    const QAction *insert = button(QStringLiteral("mAction"));
    if (!insert || !insert->isEnabled())
        return;
    QRect area(ScriptWindow->viewport()->mapToGlobal(QPoint(0, 0)), QSize(1, 1));
    if (QTreeWidgetItem *current = ScriptWindow->currentItem()) {
        const QRect node = ScriptWindow->visualItemRect(current);
        if (node.isValid())
            area = QRect(ScriptWindow->viewport()->mapToGlobal(node.topLeft()), node.size());
    }
    popupActionMenu(area);
}
