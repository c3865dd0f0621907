/*
 * Checks what a ValidationLock does to a line window's controls over its lifetime, using a bare
 * tree, toolbar, label and progress bar instead of a real window. The constructor takes the
 * controls over, showProgress moves the label and bar, and the destructor gives everything back.
 * The checks therefore sit in two groups, inside the block that holds the lock and after it. Both
 * data rows run the same steps and differ only in whether the edit buttons were enabled
 * beforehand.
 */
#include "line_window/script_check_window.h"

#include <QAction>
#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

using namespace ScriptValidation;

class TestValidationLock : public QObject {
    Q_OBJECT

private slots:
    void theLockHoldsTheWindowAndGivesItBack_data()
    {
        QTest::addColumn<bool>("editable");
        QTest::newRow("insert and delete enabled") << true;
        QTest::newRow("insert and delete disabled") << false;
    }
    void theLockHoldsTheWindowAndGivesItBack()
    {
        QFETCH(bool, editable);
        QTreeWidget tree;
        QToolBar toolbar;
        QLabel status(QStringLiteral("Status: whatever"));
        QProgressBar progress;
        const QStringList keys { "save", "variables", "connect_disconnect", "modem", "mAction", "mpaste",
            "deleteaction", "mcopy", "notes" };
        QHash<QString, QAction *> buttons;
        for (const QString &key : keys)
            buttons.insert(key, toolbar.addAction(key));
        // These four get their state before the lock exists, so the lock has something to
        // remember.
        for (const char *key : { "mAction", "mpaste", "deleteaction", "mcopy" })
            buttons[QString::fromLatin1(key)]->setEnabled(editable);
        auto button = [&buttons](const QString &key) { return buttons.value(key); };

        {
            ValidationLock lock(&tree, button, &status, &progress, 7);
            QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
            QVERIFY(!tree.isEnabled());
            // Only "notes" stays usable, although the lookup also offers that button to the lock.
            for (const QString &key : keys)
                QCOMPARE(buttons[key]->isEnabled(), key == u"notes");
            QCOMPARE(progress.maximum(), 7);
            QCOMPARE(progress.value(), 1);
            lock.showProgress(QStringLiteral("Status: Checking Delay"), 4);
            QCOMPARE(status.text(), QStringLiteral("Status: Checking Delay"));
            QCOMPARE(progress.value(), 4);
        }
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QVERIFY(tree.isEnabled());
        for (const QString &key : keys) {
            // The edit buttons must return to their earlier state: in the disabled row, a lock
            // that simply enabled everything would fail here.
            const bool editButton = QStringList { "mAction", "mpaste", "deleteaction", "mcopy" }.contains(key);
            QCOMPARE(buttons[key]->isEnabled(), editButton ? editable : true);
        }
        QCOMPARE(status.text(), QStringLiteral("Status: Not Active"));
        QCOMPARE(progress.value(), 0);
    }
};

QTEST_MAIN(TestValidationLock)
#include "tst_validation_lock.moc"
