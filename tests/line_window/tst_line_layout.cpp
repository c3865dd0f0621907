// The line window's layout in twips: the size corrections, the two splitters and the ".."
// button; and inside the main window, two new windows that show every toolbar button and
// stay inside the main window's area.

#include "core/schema.h"
#include "line_window/line_window.h"
#include "shell/frm_status.h"
#include "shell/main_form.h"
#include "support/fixture.h"
#include "widgets/forms.h"

#include <QFrame>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

namespace {

// Calls the script window's resize and splitter handlers directly and compares the resulting
// positions in twips, taken as 15 to the pixel. The geometry tests size a ScriptFrm that is not
// shown, call Form_Resize and read positions back through twips(). Two tests need real frames: one
// maximises a window inside a small QMdiArea, the other opens two windows in the main form and
// waits for the layout to settle. The value 1 is the left mouse button as the handlers take it.
constexpr int kLeft = 1;

// Drags a splitter with the left button to a left edge in twips and releases it there.
void dragDividerBar(ScriptFrm &window, int left)
{
    // X in MouseMove is a distance from the bar's own left edge, so the target is converted: for a
    // bar at 2000, a target of 2600 passes 600. The position is read before the handler shifts the
    // bar.
    window.DividerBar_MouseMove(kLeft, 0, left - window.twips(window.DividerBar).Left, 0);
    window.DividerBar_MouseUp(kLeft, 0, 0, 0);
}

void dragLVDivider(ScriptFrm &window, int left)
{
    window.LVDivider_MouseMove(kLeft, 0, left - window.twips(window.LVDivider).Left, 0);
    window.LVDivider_MouseUp(kLeft, 0, 0, 0);
}

} // namespace

class TestLineLayout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // The fixture comes first so that the program folder is in place when the databases are
        // created; a failed QVERIFY here makes Qt Test skip the test function.
        m_fixture = std::make_unique<ProgramFolderFixture>();
        QVERIFY(createMissingDatabases());
    }
    void cleanup()
    {
        // Forms go before the fixture, so none outlives the program folder it was opened with.
        unloadForm<MainForm>();
        unloadForm<frmStatus>();
        m_fixture.reset();
    }

    void sizeCorrections()
    {
        ScriptFrm window;
        window.resize(9225 / 15, 2000 / 15);
        // A hidden widget gets its resize event only once it is shown, so the handler is called by
        // hand. 2000 / 15 gives 133 pixels, or 1995 twips, which must be raised to 3000.
        window.Form_Resize();
        QCOMPARE(window.outerHeightTwips(), 3000);
        QCOMPARE(window.windowState() & Qt::WindowMaximized, Qt::WindowStates());

        window.resize(150, 6810 / 15);
        window.Form_Resize();
        QCOMPARE(window.outerWidthTwips(), window.minimumWidthTwips());
        QVERIFY(window.minimumWidthTwips() >= window.modemRightTwips() + 600);
    }

    void maximisedInATooSmallAreaDoesNotLoop()
    {
        QMdiArea area;
        // 120 pixels are 1800 twips, below the 3000 the window insists on. The maximised state and
        // the height correction cannot both hold, so the state has to give way.
        area.resize(300, 120);
        auto *window = new ScriptFrm();
        QMdiSubWindow *frame = area.addSubWindow(window);
        area.show();
        frame->showMaximized();
        window->Form_Resize();
        QVERIFY(!frame->isMaximized());
        QCOMPARE(window->outerHeightTwips(), 3000);
        QCOMPARE(window->outerWidthTwips(), window->minimumWidthTwips());
    }

    void frameAndTreeFollowTheDividerBar_data()
    {
        QTest::addColumn<int>("fromRight");
        QTest::addColumn<int>("releasedAt");
        QTest::addColumn<int>("expected");
        QTest::newRow("too far left") << 0 << 500 << 2000;
        QTest::newRow("within the limits") << 0 << 2600 << 2600;
        // A negative expectation counts from the right: release at inner - 100, end at inner -
        // 2000. A zero in the first column means that the release position is absolute.
        QTest::newRow("100 short of the right edge") << 100 << 0 << -2000;
    }
    void frameAndTreeFollowTheDividerBar()
    {
        QFETCH(int, fromRight);
        QFETCH(int, releasedAt);
        QFETCH(int, expected);
        ScriptFrm window;
        window.resize(9225 / 15, 6810 / 15);
        window.Form_Resize();
        const int inner = window.scaleWidthTwips();
        dragDividerBar(window, fromRight ? inner - fromRight : releasedAt);
        const int left = expected < 0 ? inner + expected : expected;
        QCOMPARE(window.twips(window.DividerBar).Left, left);
        QCOMPARE(window.twips(window.InfoFrame).Width, left);
        QCOMPARE(window.twips(window.ScriptWindow).Left, left + window.twips(window.DividerBar).Width);
        QCOMPARE(window.twips(window.InfoFrame).Height, window.twips(window.DividerBar).Height);
    }

    void namesAndValuesFollowTheLVDivider()
    {
        ScriptFrm window;
        window.resize(9225 / 15, 6810 / 15);
        window.Form_Resize();
        dragLVDivider(window, 200);
        QCOMPARE(window.twips(window.LVDivider).Left, 1000);
        QCOMPARE(window.twips(window.LV1).Width, 1000);
        QCOMPARE(window.twips(window.LV2).Left, 1015);

        // The upper limit lies 1000 twips inside the right edge of the value list, so that edge is
        // read before the drag.
        const int valuesRight = window.twips(window.LV2).right();
        dragLVDivider(window, valuesRight + 500);
        QCOMPARE(window.twips(window.LVDivider).Left, valuesRight - 1000);

        // The frame narrowed left of the names/values splitter halves it.
        dragLVDivider(window, 2300);
        QCOMPARE(window.twips(window.LVDivider).Left, 2300);
        // 500 is held at the bar's limit of 2000, which makes the frame narrower than 2300; the
        // splitter then goes to 2000 / 2 = 1000.
        dragDividerBar(window, 500);
        QCOMPARE(window.twips(window.LVDivider).Left, 1000);
        QCOMPARE(window.twips(window.LV1).Width, 1000);

        // Other buttons move nothing.
        window.LVDivider_MouseMove(2, 0, 900, 0);
        window.DividerBar_MouseMove(2, 0, 900, 0);
        QCOMPARE(window.twips(window.LVDivider).Left, 1000);
        QCOMPARE(window.twips(window.DividerBar).Left, 2000);
    }

    void selectButtonBesideTheSelectedRow()
    {
        ScriptFrm window;
        window.resize(9225 / 15, 6810 / 15);
        window.Form_Resize();
        const QRect before = window.SelectButton->geometry();
        window.Form_Resize();
        QCOMPARE(window.SelectButton->geometry(), before);

        for (int row = 1; row <= 5; ++row)
            new QTreeWidgetItem(window.LV2, { QString::number(row) });
        window.LV2->setCurrentItem(window.LV2->topLevelItem(2));
        window.Form_Resize();
        const TwipsRect values = window.twips(window.LV2);
        QCOMPARE(window.twips(window.SelectButton).Top, values.Top + 430);
        QCOMPARE(window.twips(window.SelectButton).Left, values.right() - 300);
    }

    void twoNewWindowsFitTheMainWindow()
    {
        MainForm *main = form<MainForm>();
        main->resize(1200, 720);
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main));
        main->CMenuFileNew_Click();
        main->CMenuFileNew_Click();
        QTRY_COMPARE(ScriptFrm::openWindows().size(), 2);
        // The first button hidden or window outside the area, once the layout has settled.
        const auto misfit = [main] {
            const QRect area = main->MdiArea->viewport()->rect();
            for (ScriptFrm *window : ScriptFrm::openWindows()) {
                for (QAction *action : window->Toolbar1->actions()) {
                    QWidget *button = window->Toolbar1->widgetForAction(action);
                    // QToolBar hides the widgets that do not fit, so an invisible button means
                    // that the bar is too short.
                    if (!button || !button->isVisible())
                        return QStringLiteral("button ") + action->objectName();
                }
                if (!area.contains(window->parentWidget()->geometry()))
                    return QStringLiteral("window ") + window->Tag();
            }
            return QString();
        };
        // The lambda runs anew at each poll, and on a timeout the comparison prints the name of
        // the button or window that did not fit.
        QTRY_COMPARE(misfit(), QString());
        // A picture of the result for a person to look at.
        const QString shot = qEnvironmentVariable("PARLOMAX_SCREENSHOT");
        if (!shot.isEmpty())
            main->grab().save(shot);
    }

private:
    std::unique_ptr<ProgramFolderFixture> m_fixture;
};

QTEST_MAIN(TestLineLayout)
#include "tst_line_layout.moc"
