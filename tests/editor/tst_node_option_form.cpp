// The option dialog shown modally, as its callers show it.

#include "support/fixture.h"

#include "editor/node_option_form.h"

#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

// The tests drive one dialog at a time, either through runModal(), which plays the operator from
// timers, or by calling the dialog's own members without showing it. The last test uses the
// dialog's test driver instead.
class TestNodeOptionForm : public QObject {
    Q_OBJECT

private:
    // Qt Test calls init() and cleanup() around every data row too, so no two rows share a folder.
    std::unique_ptr<ProgramFolderFixture> m_folder;

    // Shows the dialog modally and does what the operator does once it is up; a dialog still
    // open a second later is ended and counts as a failure.
    static bool runModal(NodeOptionForm &dialog, const std::function<void()> &operatorDoes)
    {
        // Set only by the one-second timer, so the return value can tell a dialog the step closed
        // from one that had to be hidden.
        bool stuck = false;
        // exec() blocks, so the step is queued first; a zero timer fires once the dialog's own
        // event loop runs.
        QTimer::singleShot(0, &dialog, operatorDoes);
        // Hiding a dialog ends its exec() loop, so a step that fails to close it yields false
        // instead of hanging the test run.
        QTimer::singleShot(1000, &dialog, [&dialog, &stuck] {
            if (dialog.isVisible()) {
                stuck = true;
                dialog.hide();
            }
        });
        dialog.exec();
        return !stuck && !dialog.isVisible();
    }

private Q_SLOTS:
    void init() { m_folder = std::make_unique<ProgramFolderFixture>(); }
    void cleanup() { m_folder.reset(); }

    void layoutAtLoad()
    {
        // The expected sizes are twips at 15 to the pixel: 6030 by 3195 gives a dialog of 402 by
        // 213 pixels.
        NodeOptionForm dialog;
        QCOMPARE(dialog.Tag, QStringLiteral("cancel"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Dialog Caption"));
        QCOMPARE(dialog.size(), QSize(6030 / 15, 3195 / 15));
        QCOMPARE(dialog.NodeOptions->geometry(), QRect(135 / 15, 90 / 15, 4320 / 15, 2400 / 15));
        // Both lists fill the same rectangle, so exactly one may show at a time; showCheckList()
        // swaps them.
        QCOMPARE(dialog.NodeCheckOptions->geometry(), dialog.NodeOptions->geometry());
        // The dialog has not been shown, so isVisible() would be false for both lists; isHidden()
        // tells which one is switched off.
        QVERIFY(dialog.NodeCheckOptions->isHidden() && !dialog.NodeOptions->isHidden());
        QCOMPARE(dialog.NodeOptions->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(dialog.OKButton->text(), QStringLiteral("OK"));
        QCOMPARE(dialog.CancelButton->text(), QStringLiteral("Cancel"));
        // A push button in a QDialog is auto-default unless told otherwise, and Enter would then
        // press it.
        QVERIFY(!dialog.OKButton->isDefault() && !dialog.OKButton->autoDefault());
        QVERIFY(!dialog.CancelButton->isDefault() && !dialog.CancelButton->autoDefault());
        QCOMPARE(dialog.NodeOptions->accessibleName(), QStringLiteral("NodeOptions"));
        QCOMPARE(dialog.NodeCheckOptions->accessibleName(), QStringLiteral("NodeCheckOptions"));

        dialog.showCheckList();
        QVERIFY(!dialog.NodeCheckOptions->isHidden() && dialog.NodeOptions->isHidden());
    }

    // Each showing ends by the step given; the tag reports the last one, whatever came before.
    void tagFollowsTheLastButton_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("tag");
        QTest::newRow("OK") << QStringList { "ok" } << "ok";
        QTest::newRow("Cancel") << QStringList { "cancel" } << "cancel";
        QTest::newRow("Cancel after an OK") << QStringList { "ok", "cancel" } << "cancel";
        // The first showing leaves "ok" in Tag, so the close box has to write "cancel" itself.
        QTest::newRow("close box after an OK") << QStringList { "ok", "close" } << "cancel";
        QTest::newRow("OK after a Cancel") << QStringList { "cancel", "ok" } << "ok";
        // The second step sends Escape, checks that the dialog is still up and then clicks Cancel,
        // which is what sets the tag.
        QTest::newRow("Escape does nothing") << QStringList { "ok", "escape cancel" } << "cancel";
    }
    void tagFollowsTheLastButton()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, tag);
        NodeOptionForm dialog;
        dialog.showCheckList();
        dialog.addCheckOption(QStringLiteral("Monday"));
        // The same dialog is shown again for each step, so a tag left by an earlier showing would
        // be noticed.
        for (const QString &step : steps) {
            QVERIFY(runModal(dialog, [&dialog, step] {
                if (step.startsWith(QLatin1String("escape"))) {
                    QTest::keyClick(&dialog, Qt::Key_Escape);
                    // A failed check here leaves only the lambda, but the test still counts as
                    // failed.
                    QVERIFY(dialog.isVisible());
                }
                // Only the ending is compared, so "escape cancel" goes on to the Cancel click
                // after its key press.
                if (step.endsWith(QLatin1String("ok")))
                    QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
                else if (step.endsWith(QLatin1String("cancel")))
                    QTest::mouseClick(dialog.CancelButton, Qt::LeftButton);
                else
                    dialog.pressCloseBox();
            }));
        }
        QCOMPARE(dialog.Tag, tag);
        // The entry added before the first showing is neither lost nor doubled by the later ones.
        QCOMPARE(dialog.NodeCheckOptions->count(), 1);
    }

    void singleChoice()
    {
        NodeOptionForm dialog;
        dialog.addOption(QStringLiteral("yes"));
        dialog.addOption(QStringLiteral("no"));
        // OK with nothing selected is accepted: the tag is "ok" and the chosen text is empty.
        QVERIFY(runModal(dialog, [&dialog] { dialog.pressOk(); }));
        QCOMPARE(dialog.Tag, QStringLiteral("ok"));
        QCOMPARE(dialog.selectedOption(), QString());

        // Puts the tag back so that the "ok" checked below can only come from the double click.
        dialog.Tag = QStringLiteral("cancel");
        QVERIFY(runModal(dialog, [&dialog] {
            // Item rectangles are in viewport coordinates, so the clicks go to the viewport and
            // not to the list itself.
            QListWidgetItem *no = dialog.NodeOptions->item(1);
            const QPoint centre = dialog.NodeOptions->visualItemRect(no).center();
            // A double click reaches an item view as press, release, double click.
            QTest::mouseClick(dialog.NodeOptions->viewport(), Qt::LeftButton, {}, centre);
            QTest::mouseDClick(dialog.NodeOptions->viewport(), Qt::LeftButton, {}, centre);
        }));
        QCOMPARE(dialog.Tag, QStringLiteral("ok"));
        QCOMPARE(dialog.selectedOption(), QStringLiteral("no"));
    }

    void checkList()
    {
        NodeOptionForm dialog;
        dialog.showCheckList();
        for (const char *day : { "Monday", "Tuesday", "Wednesday" })
            dialog.addCheckOption(QString::fromLatin1(day), QByteArray(day) == "Tuesday");
        // ticked() gives one value per entry in list order; only Tuesday was added ticked.
        QCOMPARE(dialog.ticked(), (QList<bool> { false, true, false }));
        dialog.tick(2);
        // Ticking entry 2 and clearing entry 1 turns false, true, false into false, false, true,
        // so one tick remains.
        dialog.tick(1, false);
        QCOMPARE(dialog.ticked(), (QList<bool> { false, false, true }));
        QCOMPARE(dialog.tickedCount(), 1);
        QVERIFY(dialog.NodeCheckOptions->item(0)->flags() & Qt::ItemIsUserCheckable);
    }

    void testDriverStandsInForTheOperator()
    {
        int shown = 0;
        // With a driver set, showModal() needs no timers: the driver ticks and presses OK, and the
        // call returns Accepted.
        NodeOptionForm::setTestDriver([&shown](NodeOptionForm &dialog) {
            ++shown;
            dialog.tick(0);
            dialog.pressOk();
        });
        NodeOptionForm dialog;
        dialog.showCheckList();
        dialog.addCheckOption(QStringLiteral("Monday"));
        QCOMPARE(dialog.showModal(), int(QDialog::Accepted));
        // The driver runs once for one showing.
        QCOMPARE(shown, 1);
        QCOMPARE(dialog.ticked(), QList<bool> { true });
        QVERIFY(!dialog.isVisible());
    }
};

QTEST_MAIN(TestNodeOptionForm)
#include "tst_node_option_form.moc"
