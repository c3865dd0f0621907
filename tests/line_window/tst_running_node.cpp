// The line window's script tree follows the call: the node the engine runs is painted red
// and gets its colour back when the engine moves on. The line is a fake and the timers are
// driven by firing them.

#include "core/schema.h"
#include "core/timer.h"
#include "editor/script_editor.h"
#include "engine/call_engine.h"
#include "line/line_state.h"
#include "line_window/line_window.h"
#include "script/action_builders.h"
#include "script/action_types.h"
#include "script/default_scripts.h"
#include "script/script_model.h"
#include "support/fake_line_media.h"
#include "support/fixture.h"

#include <QTest>
#include <QTreeWidget>

#include <memory>

class TestRunningNode : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theRunningNodeIsRedAndLeavesItsColourBehind()
    {
        ProgramFolderFixture folder;
        createMissingDatabases();
        ScriptFrm window;
        window.setTag(QStringLiteral("Index 1"));
        ScriptModel &script = window.script();
        DefaultScripts::fillAnsweringScript(script);
        script.LineDevice.ProviderFile = QStringLiteral("d41mt.tsp");
        script.LineDevice.AddressName = QStringLiteral("Board A");
        script.LineDevice.PortIndex = 1;
        FakeLineMedia fake(window.engine(), window.state(), window.DigitPauze);
        window.engine().setMedia(&fake);
        window.engine().SetStatus(StateWaitingForCall);

        const int greeting = ActionBuilders::buildAction(script, ActionPlayGreeting, 1, QString());
        script.Actions[greeting].Param[1] = QStringLiteral("file");
        script.Actions[greeting].Param[2] = QStringLiteral("menu.wav");
        const int delay = ActionBuilders::buildAction(script, ActionDelay, greeting, QString());
        const auto keyOf = [&](int index) { return script.Actions[index].Key; };
        const auto background = [&](int index) { return window.editor().node(keyOf(index))->background(0).color(); };
        fake.offerCall();
        window.state().CurrentNodeKey = keyOf(greeting);
        window.engine().SetStatus(StateIdle);
        window.engine().DoAction();
        QTRY_COMPARE(background(greeting), QColor(Qt::red));
        window.lineEvents().VoiceEventVoicePlayFinished();
        QTRY_COMPARE(background(greeting), QColor(Qt::white));

        // The node the operator selected keeps the selection's colour.
        window.editor().RedrawNodeInfo(keyOf(delay));
        QVERIFY(window.DoActionTimer->Enabled());
        window.DoActionTimer->fire();
        window.DelayTimer->fire();
        QTRY_COMPARE(background(delay), window.ScriptWindow->palette().color(QPalette::Highlight));
    }
};

QTEST_MAIN(TestRunningNode)
#include "tst_running_node.moc"
