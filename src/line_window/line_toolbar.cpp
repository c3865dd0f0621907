/*
 * Turns clicks on a line window's toolbar into calls on the window, its editor and its session.
 * connectHandlers links the buttons to buttonClick and the entries of their menus to
 * buttonMenuClick, with the object name of the clicked action as the key. Both first commit the
 * edit that is open and then look the key up in a table of functions; a key without an entry does
 * nothing.
 */
#include "line_window/line_toolbar.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "editor/notes_form.h"
#include "editor/script_editor.h"
#include "line_window/line_window.h"

#include <QAction>
#include <QHash>
#include <QMenu>
#include <QToolBar>

#include <functional>

namespace LineToolbar {

namespace {

using Command = std::function<void(ScriptFrm &)>;

// Built at the first call and shared by all line windows, so a command must not hold a window but
// gets it as its argument.
const QHash<QString, Command> &buttonCommands()
{
    static const QHash<QString, Command> commands = {
        { QStringLiteral("save"), [](ScriptFrm &w) { w.SaveScript(false); } },
        { QStringLiteral("mAction"),
            [](ScriptFrm &w) {
                // Under the button: its left edge, the toolbar's bottom.
                QAction *insert = w.editor().button(QStringLiteral("mAction"));
                // Null when the toolbar has no widget for the action; the menu is then placed by
                // the whole toolbar.
                const QWidget *button = w.Toolbar1->widgetForAction(insert);
                QRect area(w.Toolbar1->mapToGlobal(QPoint(0, 0)), w.Toolbar1->size());
                if (button) {
                    // setLeft moves the left edge alone, so the width has to be set after it. With
                    // a toolbar from 100, 400 wide, and a button at 180, 24 wide, the area first
                    // becomes 320 wide and then 24, still starting at 180.
                    area.setLeft(button->mapToGlobal(QPoint(0, 0)).x());
                    area.setWidth(button->width());
                }
                w.editor().popupActionMenu(area);
            } },
        { QStringLiteral("deleteaction"), [](ScriptFrm &w) { w.editor().deleteAction(); } },
        { QStringLiteral("mcopy"), [](ScriptFrm &w) { w.editor().copyToMemory(); } },
        { QStringLiteral("mpaste"), [](ScriptFrm &w) { w.editor().pasteFromMemory(); } },
        // On Ok the dialog has stored the list already; the name picked is not needed.
        { QStringLiteral("variables"), [](ScriptFrm &w) { w.DisplayUserVariables(false, QString()); } },
        { QStringLiteral("connect_disconnect"), activationButton },
        { QStringLiteral("modem"), [](ScriptFrm &w) { w.SelectTapiPort(); } },
        { QStringLiteral("notes"), editNotes },
    };
    return commands;
}

// Apart from the buttons' table, as a key may occur in both. Keys starting with "insert" are
// handled before this table is asked.
const QHash<QString, Command> &menuCommands()
{
    static const QHash<QString, Command> commands = {
        { QStringLiteral("save"), [](ScriptFrm &w) { w.SaveScript(false); } },
        { QStringLiteral("saveas"), [](ScriptFrm &w) { w.SaveScript(true); } },
        { QStringLiteral("lconnect"), [](ScriptFrm &w) { w.session().activate(); } },
        { QStringLiteral("lstopcall"), [](ScriptFrm &w) { w.session().stopCall(); } },
        { QStringLiteral("ldisconnect"), [](ScriptFrm &w) { w.session().deactivateAfterCall(); } },
        { QStringLiteral("mcopytofile"), [](ScriptFrm &w) { w.editor().copyToFile(); } },
        { QStringLiteral("mpastefromfile"), [](ScriptFrm &w) { w.editor().pasteFromFile(); } },
        { QStringLiteral("lcancelfax"), [](ScriptFrm &w) { w.session().cancelFax(); } },
        { QStringLiteral("lcancelfaxdeactivate"), [](ScriptFrm &w) { w.session().cancelFaxAndDeactivate(); } },
    };
    return commands;
}

} // namespace

// To be called once, when the toolbar has its buttons and menus: a button added later is not
// connected, and a second call would run each command twice per click.
void connectHandlers(ScriptFrm &window)
{
    for (QAction *action : window.Toolbar1->actions()) {
        QObject::connect(
            action, &QAction::triggered, &window, [&window, action] { buttonClick(window, action->objectName()); });
        if (QMenu *menu = action->menu()) {
            QObject::connect(menu, &QMenu::triggered, &window,
                [&window](QAction *entry) { buttonMenuClick(window, entry->objectName()); });
        }
    }
}

void buttonClick(ScriptFrm &window, const QString &key)
{
    // When the edit cannot be committed the click is dropped, so that a save, for one, does not
    // run without it.
    if (!window.editor().commitOpenEdit())
        return;
    const auto command = buttonCommands().constFind(key);
    if (command != buttonCommands().cend())
        (*command)(window);
}

void buttonMenuClick(ScriptFrm &window, const QString &key)
{
    if (!window.editor().commitOpenEdit())
        return;
    if (key.left(6) == u"insert") {
        // The action type follows "insert" and one separating character, hence position 7: with 12
        // after the separator, action type 12 is inserted.
        window.InsertAction(qint16(Conv::roundHalfEven(Conv::val(key.mid(7)))));
        return;
    }
    const auto command = menuCommands().constFind(key);
    if (command != menuCommands().cend())
        (*command)(window);
}

void activationButton(ScriptFrm &window)
{
    // What the button offers is the session's state, whatever its caption reads; a fax it
    // cancels takes the button away until the fax has ended.
    LineSession &session = window.session();
    // Read before the press, which may itself change the state asked for.
    const bool cancelsFax = session.isFaxRunning();
    session.pressActivation();
    if (cancelsFax)
        window.editor().button(QStringLiteral("connect_disconnect"))->setEnabled(false);
}

// The dialog works on its own text, and the script's notes change only when it was not cancelled.
void editNotes(ScriptFrm &window)
{
    frmNotes notes(&window);
    notes.setNotes(window.script().ScriptNotes);
    notes.showModal();
    if (!notes.cancel)
        window.script().ScriptNotes = notes.text();
}

} // namespace LineToolbar
