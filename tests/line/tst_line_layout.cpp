// The line window's layout inside the main window: two new windows show every toolbar
// button and stay inside the main window's area.

#include "core/schema.h"
#include "line/line_window.h"
#include "shell/frm_status.h"
#include "shell/main_form.h"
#include "support/fixture.h"
#include "widgets/forms.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QToolBar>

// Each test gets its own program folder and databases, drives the main form through its File New
// handler and measures the windows that result. The test reaches the forms through form<>() and
// does not own them, so cleanup must unload them itself.
class TestLineLayout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<ProgramFolderFixture>();
        QVERIFY(createMissingDatabases());
    }
    void cleanup()
    {
        // Unloaded before the fixture is reset, so the forms close while their program folder is
        // still held.
        unloadForm<MainForm>();
        unloadForm<frmStatus>();
        m_fixture.reset();
    }

    void twoNewWindowsFitTheMainWindow()
    {
        MainForm *main = form<MainForm>();
        main->resize(1200, 720);
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main));
        main->CMenuFileNew_Click();
        main->CMenuFileNew_Click();
        // Runs the event loop so that pending show and layout events are handled before anything
        // is measured.
        QTest::qWait(50);
        const QList<ScriptFrm *> windows = ScriptFrm::openWindows();
        QCOMPARE(windows.size(), 2);
        // A picture of the result for a person to look at.
        const QString shot = qEnvironmentVariable("PARLOMAX_SCREENSHOT");
        if (!shot.isEmpty())
            main->grab().save(shot);
        const QRect area = main->MdiArea->viewport()->rect();
        for (ScriptFrm *window : windows) {
            for (QAction *action : window->Toolbar1->actions()) {
                // A button that does not fit is hidden behind the toolbar's extension arrow, so
                // isVisible() fails for it.
                QWidget *button = window->Toolbar1->widgetForAction(action);
                QVERIFY2(button && button->isVisible(), qPrintable(action->objectName()));
            }
            // The parent is the MDI frame, whose geometry is in viewport coordinates like area.
            QVERIFY2(area.contains(window->parentWidget()->geometry()), qPrintable(window->Tag()));
        }
    }

private:
    std::unique_ptr<ProgramFolderFixture> m_fixture;
};

QTEST_MAIN(TestLineLayout)
#include "tst_line_layout.moc"
