/*
 * Sends lines through DebugLog() with gDebugWindowOpen set by hand, then follows them into
 * DebugText: written, held to a limit, cleared, and the flag back at 0 after closing.
 */
#include "core/app_state.h"
#include "core/debug_log.h"
#include "shell/debug_form.h"
#include "support/fixture.h"
#include "widgets/forms.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QTest>

class TestDebugForm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void debugWindowMirrorsLinesAndKeepsItsLimit()
    {
        ProgramFolderFixture fixture;
        auto *window = form<DebugForm>();
        gDebugWindowOpen = kTrue;
        DebugLog(QStringLiteral("main"), QStringLiteral("hello"));
        QCOMPARE(window->DebugText->toPlainText(), QStringLiteral("\n hello"));
        // 300 lines of 102 characters make 30,600, well past 20,000; the bound allows one whole
        // line more.
        for (int i = 0; i < 300; ++i)
            DebugLog(QStringLiteral("main"), QString(100, u'x'));
        QVERIFY(window->DebugText->toPlainText().size() <= 20000 + 102);
        window->mClear->trigger();
        QVERIFY(window->DebugText->toPlainText().isEmpty());
        window->close();
        QCOMPARE(gDebugWindowOpen, qint16(0));
        unloadForm<DebugForm>();
    }
};

QTEST_MAIN(TestDebugForm)
#include "tst_debug_form.moc"
