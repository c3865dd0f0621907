// The script tree of a line window shows what its session runs: the node the session entered
// is red until the session leaves it, then white again.

#include "support/answering_script.h"
#include "support/fixture.h"

#include "core/schema.h"
#include "editor/script_editor.h"
#include "line_window/line_window.h"
#include "script/action_builders.h"
#include "script/action_types.h"
#include "session/line_session.h"

#include <QTest>
#include <QTreeWidget>

class TestLineNodePaint : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theRunningNodeIsRedUntilTheSessionLeavesIt()
    {
        ProgramFolderFixture folder(2);
        QVERIFY(createMissingDatabases());
        const auto window = newAnsweringScript();
        ScriptModel &script = window->script();
        const QString menu
            = script.Actions[ActionBuilders::buildAction(script, ActionGet1Digit, 1, QStringLiteral("12N"))].Key;
        const auto background
            = [&window](const QString &key) { return window->editor().node(key)->background(0).color(); };

        window->session().paintNode(menu, true);
        QCOMPARE(background(menu), QColor(Qt::red));
        window->session().paintNode(menu, false);
        QCOMPARE(background(menu), QColor(Qt::white));
    }
};

QTEST_MAIN(TestLineNodePaint)
#include "tst_line_node_paint.moc"
