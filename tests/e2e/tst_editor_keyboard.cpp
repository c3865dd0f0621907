// Editing a script in the installed program on a display of its own: a new script built,
// given its line and activated at the keyboard alone, the focus read over AT-SPI as a screen
// reader hears it; and with the mouse, the root of an auto-loaded script survives Home and
// Delete, and a value typed in place is in the file the toolbar's Save writes.
//
// The points to click come from the same windows laid out offscreen in this process, over
// the same script and auto-run row, on a screen of the display's size.

#include "core/app_state.h"
#include "core/schema.h"
#include "editor/script_editor.h"
#include "line_window/line_window.h"
#include "script/action_builders.h"
#include "script/action_types.h"
#include "script/default_scripts.h"
#include "script/script_file.h"
#include "script/script_model.h"
#include "shell/autorun_table.h"
#include "shell/main_form.h"
#include "support/fixture.h"
#include "support/main_window.h"

#include "accessibility_bus.h"
#include "keyboard_session.h"
#include "keyboard_steps.h"
#include "xwd_screen.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

namespace {

const QString kScriptName = QStringLiteral("scripts/edit.cfe");

// The answering script with a Delay of one second as its first action.
bool writeScript(const QString &path, QString *error)
{
    ScriptModel script;
    DefaultScripts::fillAnsweringScript(script);
    const int delay = ActionBuilders::buildAction(script, ActionDelay, 1, QString());
    script.Actions[delay].Param[1] = QStringLiteral("1");
    QDir().mkpath(QFileInfo(path).absolutePath());
    QByteArray bytes;
    return ScriptFile::encode(ScriptFile::contentOf(script), bytes, error) && ScriptFile::writeFile(path, bytes, error);
}

// Opened, not activated, on line 1 when the program starts.
bool addAutoLoadRow(const QString &path)
{
    AutorunRow row;
    row.filename = path;
    row.tapidevice = QStringLiteral("Simulated Board Line 1");
    row.autoload = 1;
    row.autoactivate = 0;
    return insertAutorunRow(row);
}

bool readScript(const QString &path, ScriptFileContent &content)
{
    QByteArray bytes;
    return ScriptFile::readFile(path, bytes, nullptr) && ScriptFile::parse(bytes, content, nullptr);
}

QString delayValue(const ScriptFileContent &content)
{
    for (const ScriptAction &record : content.Actions) {
        if (record.Type == ActionDelay)
            return record.Param[1];
    }
    return QStringLiteral("no delay");
}

// Where the operator clicks, in the main window's pixels.
struct Points {
    QString title;
    QPoint firstAction;
    QPoint deleteButton;
    QPoint saveButton;
    QPoint secondsDelay;
};

// A new script's line window as it lays out in the edition's main window.
struct InsertButton {
    QString title;
    QPoint point; // where the operator clicks
    QPoint arrow; // the arrow half, which opens the button's own menu
    QRect area; // the whole button
};

bool measureInsertButton(int edition, InsertButton *measured, QString *why)
{
    ProgramFolderFixture mirror(edition);
    if (!createMissingDatabases()) {
        *why = QStringLiteral("the offscreen copy cannot be set up");
        return false;
    }
    MainForm *main = loadMainWindow();
    main->show();
    if (!QTest::qWaitForWindowExposed(main)) {
        *why = QStringLiteral("the offscreen main window is not shown");
        return false;
    }
    main->CMenuFileNew_Click();
    ScriptFrm &line = *ScriptFrm::openWindows().first();
    const QWidget *button = line.Toolbar1->widgetForAction(line.editor().button(QStringLiteral("mAction")));
    if (!button || !QTest::qWaitFor([button] { return button->isVisible(); })) {
        *why = QStringLiteral("the new script's window shows no Insert button");
        return false;
    }
    measured->title = main->windowTitle();
    // Left of the centre: the button keeps its menu's arrow on the right.
    measured->point = button->mapTo(main, QPoint(button->width() / 3, button->height() / 2));
    QStyleOptionToolButton option;
    option.initFrom(button);
    option.features = QStyleOptionToolButton::MenuButtonPopup | QStyleOptionToolButton::HasMenu;
    option.subControls = QStyle::SC_ToolButton | QStyle::SC_ToolButtonMenu;
    measured->arrow = button->mapTo(main,
        button->style()->subControlRect(QStyle::CC_ToolButton, &option, QStyle::SC_ToolButtonMenu, button).center());
    measured->area = QRect(button->mapTo(main, QPoint(0, 0)), button->size());
    unloadMainWindows();
    return true;
}

// The Down presses from the first entry of the main window's Action menu to Leave Message,
// with the window's title, as a new script's window fills the menu.
struct LeaveMessageEntry {
    QString title;
    QString root; // the new script's root as its tree shows it
    int downs = -1;
};

bool measureLeaveMessage(LeaveMessageEntry *measured, QString *why)
{
    ProgramFolderFixture mirror(2);
    if (!createMissingDatabases()) {
        *why = QStringLiteral("the offscreen copy cannot be set up");
        return false;
    }
    MainForm *main = loadMainWindow();
    main->show();
    main->CMenuFileNew_Click();
    measured->title = main->windowTitle();
    measured->root = ScriptFrm::openWindows().first()->ScriptWindow->topLevelItem(0)->text(0);
    int reachable = 0;
    for (QAction *entry : main->mAction->actions()) {
        if (entry->data().toInt() == ActionLeaveMessage && entry->isVisible()) {
            measured->downs = reachable;
            break;
        }
        if (entry->isVisible() && entry->isEnabled() && !entry->isSeparator())
            ++reachable;
    }
    unloadMainWindows();
    if (measured->downs < 0)
        *why = QStringLiteral("the Action menu has no Leave Message");
    return measured->downs >= 0;
}

// The screen as the display shows it, kept as a picture to look at.
void keepScreen(KeyboardSession &session, const QString &name)
{
    XwdScreen::keep(session.screenFile(), QStringLiteral("/tmp/shots-script"), name);
}

QString describe(const QRect &area)
{
    return QStringLiteral("%1,%2 %3x%4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height());
}

QPoint buttonPoint(MainForm &main, ScriptFrm &line, const char *key)
{
    const QWidget *button = line.Toolbar1->widgetForAction(line.editor().button(QString::fromLatin1(key)));
    // Left of the centre: a button with a menu keeps its arrow on the right.
    return button ? button->mapTo(&main, QPoint(button->width() / 3, button->height() / 2)) : QPoint();
}

} // namespace

class TestEditorKeyboard : public QObject {
    Q_OBJECT
private:
    InstalledProgram m_installed;
    Points m_points;

    // The program's windows as they lay out on the display, built here offscreen.
    bool measure(QString *why)
    {
        ProgramFolderFixture mirror(2);
        QString error;
        const QString path = mirror.path(kScriptName);
        if (!writeScript(path, &error) || !createMissingDatabases() || !addAutoLoadRow(path)) {
            *why = QStringLiteral("the offscreen copy cannot be set up: ") + error;
            return false;
        }
        MainForm *main = loadMainWindow();
        main->show();
        if (!QTest::qWaitForWindowExposed(main)
            || !QTest::qWaitFor([] { return !ScriptFrm::openWindows().isEmpty(); })) {
            *why = QStringLiteral("the offscreen copy opens no line window");
            return false;
        }
        ScriptFrm &line = *ScriptFrm::openWindows().first();
        QTreeWidget *tree = line.ScriptWindow;
        QTreeWidgetItem *delay = tree->topLevelItem(0)->child(0);
        m_points.title = main->windowTitle();
        m_points.firstAction = tree->viewport()->mapTo(main, tree->visualItemRect(delay).center());
        m_points.deleteButton = buttonPoint(*main, line, "deleteaction");
        m_points.saveButton = buttonPoint(*main, line, "save");
        tree->setCurrentItem(delay);
        QTreeWidgetItem *seconds = line.LV2->topLevelItem(1);
        m_points.secondsDelay = line.LV2->viewport()->mapTo(main, line.LV2->visualItemRect(seconds).center());
        unloadMainWindows();
        return !m_points.title.isEmpty();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_installed.install(2));
        QString why;
        QVERIFY2(measure(&why), qPrintable(why));
        gProgramDir = m_installed.program();
        QVERIFY(createMissingDatabases());
        QString error;
        const QString path = gProgramDir + kScriptName;
        QVERIFY2(writeScript(path, &error), qPrintable(error));
        QVERIFY(addAutoLoadRow(path));
    }

    void editingAtTheKeyboardLosesNothing()
    {
        KeyboardSession session(m_installed);
        QVERIFY2(session.start(), qPrintable(session.error()));
        // The tip of the day comes first after the splash; Escape closes it.
        const qulonglong main = KeyboardSteps::closeTipOfTheDay(session, m_points.title);
        QVERIFY2(main, qPrintable(session.error()));
        const QString path = gProgramDir + kScriptName;

        // The root cannot go: Home selects it, and Delete (answered Yes) removes nothing.
        QVERIFY2(session.click(main, m_points.firstAction), qPrintable(session.error()));
        QVERIFY(session.key({ QStringLiteral("Home") }));
        QVERIFY(session.click(main, m_points.deleteButton));
        QVERIFY(session.key({ QStringLiteral("Return") }));
        QVERIFY(QFile::remove(path));
        QVERIFY(session.click(main, m_points.saveButton));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path), 30000);
        ScriptFileContent saved;
        QTRY_VERIFY_WITH_TIMEOUT(readScript(path, saved), 10000);
        QString error;
        QVERIFY2(ScriptFile::checkRoot(saved.Actions, &error), qPrintable(error));
        QCOMPARE(saved.Actions.size(), 3);
        {
            ProgramFolderFixture elsewhere;
            ScriptFrm reread;
            QVERIFY(reread.LoadScript(path, QString(), false));
            QCOMPARE(reread.script().Tree.count(), 3);
        }

        // A value typed in place, then Save without Enter: the file holds the typed value.
        QVERIFY(session.click(main, m_points.firstAction));
        QVERIFY(session.click(main, m_points.secondsDelay));
        QVERIFY(session.type(QStringLiteral("7")));
        QVERIFY(QFile::remove(path));
        QVERIFY(session.click(main, m_points.saveButton));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path) && readScript(path, saved), 30000);
        QCOMPARE(delayValue(saved), QStringLiteral("7"));
        QVERIFY(session.programRunning());
    }

    // README's first steps at the keyboard alone: File > New Script, Leave Message inserted
    // with the Insert key at the selected root, the line chosen with Ctrl+M, the script
    // activated with F5; Tab reaches the toolbar, whose buttons say what they are.
    void aNewScriptIsBuiltAndActivatedAtTheKeyboard()
    {
        LeaveMessageEntry entry;
        QString why;
        QVERIFY2(measureLeaveMessage(&entry, &why), qPrintable(why));
        InstalledProgram installed;
        QVERIFY(installed.install(2));
        AccessibilityBus bus;
        QVERIFY2(bus.start(), qPrintable(bus.error()));
        bus.reach(installed);
        KeyboardSession session(installed);
        session.useWindowManager();
        QTemporaryDir screen;
        session.keepScreenIn(screen.path());
        QVERIFY2(session.start(), qPrintable(session.error()));
        const qulonglong main = KeyboardSteps::closeTipOfTheDay(session, entry.title);
        QVERIFY2(main, qPrintable(session.error()));
        const auto focusIs = [&bus](const QString &name) {
            return bus.waitForFocus(name) ? QString() : QStringLiteral("the focus is on ") + bus.lastFocus();
        };
        const auto check = [](const QString &failure) { return failure.isEmpty(); };

        // File > New Script: the window's tree has the focus on its root.
        QVERIFY(session.key({ QStringLiteral("alt+f"), QStringLiteral("Return") }));
        QString failure = focusIs(entry.root);
        QVERIFY2(check(failure), qPrintable(failure));

        // Insert: the Action menu under the button; Leave Message inserted at the root.
        QVERIFY(session.key({ QStringLiteral("Insert") }));
        QVERIFY(session.key(KeyboardSteps::presses(QStringLiteral("Down"), entry.downs + 1)));
        // The menu's entries are not told over AT-SPI: the new node with the focus shows the entry.
        keepScreen(session, QStringLiteral("action-menu"));
        QVERIFY(session.key({ QStringLiteral("Return") }));
        QVERIFY2(QTest::qWaitFor([&bus] {
            const std::optional<AccessibilityBus::Control> control = bus.focused();
            return control && control->name.startsWith(ScriptEditor::ActionCaption(ActionLeaveMessage));
        }),
            qPrintable(bus.lastFocus()));
        keepScreen(session, QStringLiteral("leave-message-inserted"));

        // Tab: the property panel, then the toolbar's buttons by their captions.
        QStringList reached;
        for (int tabs = 0; tabs < 12 && !reached.contains(QStringLiteral("Notes")); ++tabs) {
            QVERIFY(session.key({ QStringLiteral("Tab") }));
            QVERIFY(QTest::qWaitFor([&] { return bus.focused().has_value(); }));
            reached.append(bus.focused()->name);
            if (reached.last() == u"Save")
                keepScreen(session, QStringLiteral("focus-on-save"));
        }
        for (const char *button : { "Save", "Insert", "Delete", "Copy", "Paste", "Variables", "Not Active", "Modem" })
            QVERIFY2(reached.contains(QString::fromLatin1(button)), qPrintable(reached.join(u',')));

        // Ctrl+M: the line, chosen by typing its name in the list.
        QVERIFY(session.key({ QStringLiteral("ctrl+m") }));
        const qulonglong chooser = session.waitForWindow(QStringLiteral("Select a TAPI Device for this script"));
        QVERIFY2(chooser, qPrintable(session.error()));
        // Typed once the dialog has the keyboard (the script's nodes start with "<").
        QVERIFY2(QTest::qWaitFor([&bus] {
            const std::optional<AccessibilityBus::Control> control = bus.focused();
            return control && !control->name.startsWith(u'<');
        }),
            "the device list never takes the focus");
        QVERIFY(session.type(QStringLiteral("Simulated Board Line 1")));
        failure = focusIs(QStringLiteral("Simulated Board Line 1"));
        QVERIFY2(check(failure), qPrintable(failure));
        QVERIFY(session.key({ QStringLiteral("Return") }));
        QVERIFY(session.waitUntilGone(chooser));

        // F5: the line activates; Shift+Tab from the tree reaches the button that says so.
        QVERIFY(session.key({ QStringLiteral("F5") }));
        QVERIFY(session.key({ QStringLiteral("shift+Tab") }));
        QVERIFY(session.key({ QStringLiteral("shift+Tab") }));
        failure = focusIs(QStringLiteral("Active"));
        keepScreen(session, QStringLiteral("focus-on-active"));
        QVERIFY2(check(failure), qPrintable(failure));
        QVERIFY(session.programRunning());
    }

    // A click on a new script's Insert button pops the Action menu up under it; on a desktop
    // of 800 x 600 the menu has no room there and comes up beside the button, never over it,
    // where the click's release or the next click would choose an entry. A click on the
    // button's arrow half opens its own menu, placed the same way.
    void theInsertButtonPopsUpTheActionMenuClearOfIt_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<bool>("arrow");
        for (int edition : { 2, 8 })
            QTest::addRow("edition %d", edition) << edition << QSize(800, 600) << false;
        QTest::newRow("edition 8, 1280 x 1024") << 8 << QSize(1280, 1024) << false;
        QTest::newRow("edition 8, arrow") << 8 << QSize(800, 600) << true;
        QTest::newRow("edition 8, arrow, 1280 x 1024") << 8 << QSize(1280, 1024) << true;
    }
    void theInsertButtonPopsUpTheActionMenuClearOfIt()
    {
        QFETCH(int, edition);
        QFETCH(QSize, screen);
        QFETCH(bool, arrow);
        InsertButton insert;
        QString why;
        QVERIFY2(measureInsertButton(edition, &insert, &why), qPrintable(why));
        InstalledProgram installed;
        QVERIFY(installed.install(edition));
        KeyboardSession session(installed);
        session.setScreenSize(QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height()));
        session.useWindowManager();
        QVERIFY2(session.start(), qPrintable(session.error()));
        const qulonglong main = KeyboardSteps::closeTipOfTheDay(session, insert.title);
        QVERIFY2(main, qPrintable(session.error()));
        // File > New Script, its first entry.
        QVERIFY(session.key({ QStringLiteral("alt+f") }));
        QVERIFY(session.key({ QStringLiteral("Return") }));
        const QPoint point = arrow ? insert.arrow : insert.point;
        QVERIFY2(session.click(main, point), qPrintable(session.error()));

        // The menu: the program's one shown window besides the main window (it has no title).
        const auto shownMenu = [&session, main] {
            const QStringList shown = session
                                          .displayTool(QStringLiteral("xdotool"),
                                              { QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                  QStringLiteral("--classname"), QStringLiteral("^parlomax$") })
                                          .split(u'\n', Qt::SkipEmptyParts);
            for (const QString &id : shown) {
                if (id.toULongLong() != main)
                    return id.toULongLong();
            }
            return qulonglong(0);
        };
        qulonglong menu = 0;
        QVERIFY2(QTest::qWaitFor([&] { return (menu = shownMenu()) != 0; }, KeyboardSession::kWindowWaitMs),
            "no menu comes up");
        const QRect shown = session.windowArea(menu);
        const QPoint clicked = session.pointer();
        QVERIFY(!shown.isEmpty() && !clicked.isNull());
        const QRect button = insert.area.translated(clicked - point);
        QVERIFY2(!shown.intersects(button),
            qPrintable(
                QStringLiteral("the menu at %1 covers the button at %2").arg(describe(shown), describe(button))));
        // Under the button where the screen has room for it.
        if (button.bottom() + shown.height() < screen.height())
            QVERIFY2(shown.top() > button.bottom() && shown.left() <= button.left() + 1,
                qPrintable(describe(shown) + QStringLiteral(" is not under ") + describe(button)));
        QVERIFY(session.key({ QStringLiteral("Escape") }));
        QVERIFY(QTest::qWaitFor([&] { return shownMenu() == 0; }, KeyboardSession::kWindowWaitMs));
    }
};

QTEST_MAIN(TestEditorKeyboard)
#include "tst_editor_keyboard.moc"
