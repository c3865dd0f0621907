#pragma once
// Helpers of the editor tests: a shown line window with a new answering script, and the
// texts of a property list.

#include "core/port_record.h"
#include "core/schema.h"
#include "editor/node_option_form.h"
#include "line/line_control.h"
#include "line_window/line_window.h"
#include "script/action_types.h"
#include "script/device_choice.h"
#include "support/fixture.h"
#include "telephony/port_table.h"

#include <QTest>
#include <QTreeWidget>

#include <memory>

// A new answering script in a shown line window, its root selected; the pickers of the
// actions that have one tick their first entry.
inline std::unique_ptr<ScriptFrm> newAnsweringWindow()
{
    auto window = std::make_unique<ScriptFrm>();
    window->setTag(QStringLiteral("Index 1"));
    window->InitScript();
    window->resize(700, 500);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    window->ScriptWindow->setCurrentItem(window->ScriptWindow->topLevelItem(0));
    NodeOptionForm::setTestDriver([](NodeOptionForm &dialog) {
        dialog.tick(0);
        dialog.pressOk();
    });
    return window;
}

// Makes the window's line one that activates: the databases, the first line of the device table (built
// when empty) and, for a script of fewer than three nodes, a Delay at the selected node;
// the line timers run ten times faster. With activate, activates it and waits until it is.
inline bool prepareLine(ScriptFrm &window, bool activate = false)
{
    // The lines coordinate through voice.mdb.
    createMissingDatabases();
    if (gPortTable.count() < 2)
        BuildPortTable();
    DeviceChoice::bindPortIndex(window.script().LineDevice, 1);
    if (window.script().Tree.count() < 3)
        window.InsertAction(ActionDelay);
    setSimulationSpeed(10);
    if (!activate)
        return true;
    window.Connect_Disconnect();
    return QTest::qWaitFor([&window] { return window.lineControl().isActive(); });
}

inline QStringList column(const QTreeWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        texts.append(list->topLevelItem(i)->text(0));
    return texts;
}
