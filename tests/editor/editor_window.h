#pragma once
// Helpers of the editor tests: a shown line window with a new answering script, and the
// texts of a property list.

#include "editor/node_option_form.h"
#include "line/line_window.h"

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

inline QStringList column(const QTreeWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        texts.append(list->topLevelItem(i)->text(0));
    return texts;
}
