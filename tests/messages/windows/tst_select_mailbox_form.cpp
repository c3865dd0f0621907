// The mailbox list as the operator uses it, in real modal loops: the rows it shows and in what
// order, the mailbox window it opens for New and Edit, and what a deletion leaves of a
// mailbox's rows, folders and greeting.

#include "core/app_state.h"
#include "core/database.h"
#include "core/schema.h"
#include "messages/message_store.h"
#include "messages/windows/mailbox_form.h"
#include "messages/windows/select_mailbox_form.h"
#include "support/fixture.h"
#include "support/voice_rows.h"
#include "widgets/message_box.h"

#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <optional>

namespace {

// The same bytes go into every file laid down here, the .txt and .eml ones too; the tests only
// compare them afterwards to see that a file was left as it was.
const QByteArray kWave("RIFF a message");

// The mailboxes most tests start from: numbers, names and PINs as the mailbox window stores them.
void addMailbox(const QString &number, const QVariant &first, const QVariant &last)
{
    // QVERIFY returns from this helper only. A failed insert marks the test as failed, but the
    // calling test carries on with its next line.
    QVERIFY(insertUserInfo(QStringLiteral("mailboxnr, Firstname, Lastname, pasword"), { number, first, last, "1234" }));
}

// Reads the table itself and not the list window, so a test can hold what the list shows against
// what is stored.
QStringList storedNumbers()
{
    QStringList numbers;
    QSqlQuery rows = Db::select(testVoice(), QStringLiteral("SELECT mailboxnr FROM UserInfo ORDER BY mailboxnr"));
    while (rows.next())
        numbers.append(rows.value(0).toString());
    return numbers;
}

// The table name is put into the text with arg() because an SQL placeholder can stand only for a
// value; the mailbox number is bound.
int rowsFor(const QString &table, const QString &number)
{
    return Db::scalar(testVoice(), QStringLiteral("SELECT count(*) FROM %1 WHERE mailboxnr = ?").arg(table), { number })
        .toInt();
}

// What the mailbox window was opened on, each time it opened.
struct MailboxWindowSeen {
    QString number;
    // Tells a window opened by Edit, or by a double click that edits, from one opened by New.
    bool editMode = false;
    QString caption;
};

// Opens the list as its callers do and runs the driver inside its modal loop; the driver
// closes the list with Ok or Cancel.
QString runList(const QString &option, const std::function<void(SelectMailboxForm &)> &driver,
    const QString &defaultBox = QString())
{
    // The driver has to be in place before showModal(), which does not return until the list is
    // closed; nothing after that call could press a button.
    SelectMailboxForm::setTestDriver(driver);
    auto list = std::make_unique<SelectMailboxForm>();
    // Set before the modal loop starts, so the driver finds the preselection already made when it
    // first looks at the current row.
    list->DefaultBox = defaultBox;
    list->ShowOptions(option);
    list->showModal();
    // The drivers capture locals of the calling test by reference, so the driver is dropped here
    // before those locals go out of scope.
    SelectMailboxForm::setTestDriver({});
    // Read while the list object still exists. After Ok it holds the chosen number, after Cancel
    // the text -1.
    return list->MailboxNumber;
}

// The operator selects the mailbox in the list, presses Delete and closes the list.
void deleteInList(const QString &number)
{
    // The confirmation comes up inside pressDelete(), so a caller that wants the deletion to go
    // through queues its Yes before calling this.
    runList(QStringLiteral("delete"), [&number](SelectMailboxForm &list) {
        list.selectMailbox(number);
        list.pressDelete();
        list.pressCancel();
    });
}

} // namespace

// Qt Test runs init() and cleanup() around every test function and every data row, so each case
// starts with a fresh fixture and only the mailbox that a new database brings, number 100. The
// drivers and hooks are static and outlive a test, which is why both functions reset them.
class TestSelectMailboxForm : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramFolderFixture> m_fixture;
    // Filled by the mailbox window drivers, one entry per opening, so its size also proves that no
    // window opened when none should.
    QList<MailboxWindowSeen> m_windows;

    // The mailbox window's operator: notes what it was opened on and presses Ok (edit) or Cancel.
    void watchMailboxWindow()
    {
        // Stays installed until another driver replaces it or cleanup() clears it, and so serves
        // any number of openings within a test. The values are noted before a button is pressed,
        // since pressing one ends the window's loop.
        mailboxform::setTestDriver([this](mailboxform &window) {
            m_windows.append({ window.MailboxNumber, window.isEditMode(), window.windowTitle() });
            if (window.isEditMode())
                window.pressOk();
            else
                window.pressCancel();
        });
    }

    // Mailbox 330 with messages in both its folders, a greeting, a recycled message and
    // rows in every table that names it.
    void layDownMailbox330()
    {
        addMailbox(QStringLiteral("330"), "Ann", "Lee");
        // The paths are relative to the fixture's program folder. The first five belong to the
        // live mailbox and go with it; the copy under the recycle bin is there to show that a
        // deletion leaves it alone.
        for (const char *file : { "messages/box330/v11.wav", "messages/box330/v11.txt", "messages/box330/v11.new",
                 "messages/box330e/e11.eml", "uservox/grt330.wav", "messages/recycle bin/box330/v121.wav" })
            m_fixture->writeFile(QString::fromLatin1(file), kWave);
        // The tables do not share one fate: deleting the mailbox clears user_internal and
        // User_group, while the user_email row is expected to stay.
        for (const char *table : { "user_internal", "User_group", "user_email" })
            QVERIFY(Db::exec(testVoice(), QStringLiteral("INSERT INTO %1 (mailboxnr) VALUES ('330')").arg(table)));
    }

private slots:
    void init()
    {
        m_fixture = std::make_unique<ProgramFolderFixture>(2);
        // Mailbox 100 comes from here; no test adds it, yet the expected lists count on it. If
        // this check fails in init(), Qt Test skips the test function.
        QVERIFY(createMissingDatabases());
        // Forgets boxes and queued answers from before, so that the counts of shown messages start
        // at zero.
        Msg::Hook::clear();
        Msg::Hook::setEnabled(true);
        m_windows.clear();
        // The default operator. A test that needs other key presses installs its own driver over
        // this one.
        watchMailboxWindow();
    }

    void cleanup()
    {
        // This driver holds a pointer to the test object and the list's driver may hold references
        // to test locals, so neither may stay behind for a later window.
        mailboxform::setTestDriver({});
        SelectMailboxForm::setTestDriver({});
        // Without this a removal made to fail in one test could still fail in the next.
        MessageStore::FaultHook::clear();
        Msg::Hook::clear();
        // The database is closed before the fixture is destroyed, so that no open connection
        // outlasts the folder it belongs to.
        closeTestVoice();
        m_fixture.reset();
    }

    void rowsLineUpInTheirColumns_data()
    {
        // Names travel as QVariant so that a row can pass a null, which is stored as NULL and not
        // as an empty text.
        QTest::addColumn<QVariant>("first");
        QTest::addColumn<QVariant>("last");
        QTest::addColumn<int>("lastAt"); // 1-based columns
        QTest::addColumn<int>("numberAt");
        // A last name of 16 leaves exactly one blank before the number: starting at column 18 it
        // ends at 33, 34 is blank and the number begins at 35.
        const QString last16(16, u'L');
        QTest::newRow("first name of 16") << QVariant(QString(16, u'F')) << QVariant(last16) << 18 << 35;
        // A first name of 17 fills columns 1 to 17 and touches the last name at 18. This is the
        // longest one that moves nothing.
        QTest::newRow("first name of 17") << QVariant(QString(17, u'F')) << QVariant(last16) << 18 << 35;
        // A longer first name is not cut but pushes the rest along: 20 letters end at column 20,
        // the last name starts at 21 and the number at 21 + 17 = 38.
        QTest::newRow("first name of 20") << QVariant(QString(20, u'F')) << QVariant(last16) << 21 << 38;
        QTest::newRow("no first name") << QVariant() << QVariant(last16) << 18 << 35;
        QTest::newRow("no last name") << QVariant(QStringLiteral("Ann")) << QVariant() << 18 << 35;
    }
    void rowsLineUpInTheirColumns()
    {
        QFETCH(QVariant, first);
        QFETCH(QVariant, last);
        QFETCH(int, lastAt);
        QFETCH(int, numberAt);
        addMailbox(QStringLiteral("4711"), first, last);
        SelectMailboxForm list;
        list.FillMailboxList();
        const int at = int(list.rowNumbers().indexOf(QStringLiteral("4711")));
        // Must come before item(at): a number that is not listed gives -1, for which item()
        // returns a null pointer.
        QVERIFY(at >= 0);
        const QString row = list.List->item(at)->text();
        // indexOf() counts from 0 and the expected columns from 1. The names hold no digits, so
        // the first hit is the number itself.
        QCOMPARE(row.indexOf(QStringLiteral("4711")) + 1, numberAt);
        // With 18 and 35 this cuts 17 characters from index 17: the 16 letters and the blank. A
        // null name compares as an empty text against a field of blanks.
        QCOMPARE(row.mid(lastAt - 1, numberAt - lastAt).trimmed(), last.toString());
        QCOMPARE(row.left(lastAt - 1).trimmed(), first.toString());
        // The columns are made with blanks, so they line up on screen only in a fixed-pitch font.
        // QFontInfo reports the font really in use, which can differ from the one asked for.
        QVERIFY(QFontInfo(list.List->font()).fixedPitch());
    }

    void theWindowOffersItsButtonsInOneColumn()
    {
        SelectMailboxForm list;
        list.show();
        // Positions are compared below, and the layout has placed the widgets only once the window
        // is on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // Listed from top to bottom; the loop checks that each button shares the first one's left
        // edge and lies below the one before it.
        const QList<QPushButton *> column { list.NewButton, list.EditButton, list.DeleteButton, list.sortnamebutton,
            list.SortMailboxnr, list.OkButton, list.CancelButton };
        QStringList texts;
        for (int i = 0; i < column.size(); ++i) {
            texts.append(column[i]->text());
            QVERIFY(column[i]->isVisible());
            QCOMPARE(column[i]->x(), column[0]->x());
            if (i > 0)
                QVERIFY(column[i]->y() > column[i - 1]->y());
        }
        // The ampersands are part of text() and mark each button's shortcut letter, so a changed
        // shortcut fails here as well.
        QCOMPARE(texts, QStringList({ "&New", "&Edit", "&Delete", "By &Name", "By &Mailbox", "&Ok", "&Cancel" }));
        QVERIFY(list.OkButton->isDefault());
        QStringList headings;
        for (const QLabel *label : list.findChildren<QLabel *>())
            headings.append(label->text());
        // Compares the whole list, so an additional label in the window fails the test just like a
        // changed heading.
        QCOMPARE(headings, QStringList({ "Mailbox Name", "Mailbox Number" }));
        QVERIFY(list.NewButton->x() > list.List->geometry().right());
    }

    void defaultBoxPreselectsByText_data()
    {
        QTest::addColumn<QString>("defaultBox");
        QTest::addColumn<QString>("selected");
        // 100 is the fallback for a default that matches no row; here it is also the first row.
        QTest::newRow("zero") << "0"
                              << "100";
        QTest::newRow("empty") << ""
                               << "100";
        QTest::newRow("minus one") << "-1"
                                   << "100";
        QTest::newRow("missing") << "999"
                                 << "100";
        QTest::newRow("leading zero is another text") << "0100"
                                                      << "100";
        // The one case whose answer is not the fallback, so it shows that the default is really
        // looked up.
        QTest::newRow("a stored number") << "205"
                                         << "205";
    }
    void defaultBoxPreselectsByText()
    {
        QFETCH(QString, defaultBox);
        QFETCH(QString, selected);
        addMailbox(QStringLiteral("205"), "Bo", "Berg");
        QString shown;
        const QString answer = runList(
            QStringLiteral("select"),
            [&](SelectMailboxForm &list) {
                // value() returns an empty text when the current row is -1, so a list without a
                // selection fails the comparison below instead of reading out of range.
                shown = list.rowNumbers().value(list.List->currentRow());
                list.pressOk();
            },
            defaultBox);
        QCOMPARE(shown, selected);
        QCOMPARE(answer, selected);
    }

    // Numbers sort as text; names by last name alone, equal ones in the table's order.
    void sortsByNumberAndByName()
    {
        // 99 goes in before 101 and both are named Berg. First names (Al before Zoe) or numbers as
        // text (101 before 99) would turn the pair around, so 99 coming first shows the table's
        // order.
        addMailbox(QStringLiteral("99"), "Zoe", "Berg");
        addMailbox(QStringLiteral("1000"), "Al", "Adams");
        addMailbox(QStringLiteral("101"), "Al", "Berg");
        addMailbox(QStringLiteral("200"), "Cy", "Cole");
        QStringList byName, byNumber;
        runList(QStringLiteral("edit"), [&](SelectMailboxForm &list) {
            list.pressSortByName();
            byName = list.rowNumbers();
            list.pressSortByNumber();
            byNumber = list.rowNumbers();
            list.pressCancel();
        });
        // As values the order would be 99, 100, 101, 200, 1000; as text 1000 comes before 101 and
        // 99 comes last.
        QCOMPARE(byNumber, QStringList({ "100", "1000", "101", "200", "99" }));
        // Mailbox 100 has no last name and sorts before Adams, then come the two Bergs and Cole.
        QCOMPARE(byName, QStringList({ "100", "1000", "99", "101", "200" }));
    }

    void aMailboxWindowReturnsToNumberOrder()
    {
        addMailbox(QStringLiteral("205"), "Bo", "Lee");
        addMailbox(QStringLiteral("330"), "Ann", "Adams");
        QStringList before, after;
        runList(QStringLiteral("edit"), [&](SelectMailboxForm &list) {
            list.pressSortByName();
            before = list.rowNumbers();
            list.selectMailbox(QStringLiteral("330"));
            // Returns only after the mailbox window's driver has pressed Ok, so the next line
            // already sees the refilled list.
            list.pressEdit();
            after = list.rowNumbers();
            list.pressCancel();
        });
        // By name 330 (Adams) stands before 205 (Lee), by number after it. The two orders differ,
        // so the return to number order is visible.
        QCOMPARE(before, QStringList({ "100", "330", "205" }));
        QCOMPARE(m_windows.size(), 1);
        QCOMPARE(m_windows[0].number, QStringLiteral("330"));
        QCOMPARE(m_windows[0].caption, QStringLiteral("Mailbox 330"));
        QCOMPARE(after, QStringList({ "100", "205", "330" }));
        QCOMPARE(storedNumbers(), after);
    }

    void newOpensTheMailboxWindowAndListsWhatItMade()
    {
        m_fixture->writeFile(QStringLiteral("sysvox/grt.wav"), kWave);
        // Replaces the driver from init(), which would merely cancel a new mailbox. The window is
        // noted before the fields are filled, so the caption is the one it opened with.
        mailboxform::setTestDriver([this](mailboxform &window) {
            m_windows.append({ window.MailboxNumber, window.isEditMode(), window.windowTitle() });
            window.mailboxnr->setText(QStringLiteral("300"));
            window.pasword->setText(QStringLiteral("42"));
            window.firstname->setText(QStringLiteral("Ann"));
            window.lastname->setText(QStringLiteral("Lee"));
            window.pressCreate();
            window.pressCancel();
        });
        QStringList listed;
        runList(QStringLiteral("delete"), [&](SelectMailboxForm &list) {
            list.pressNew();
            // Read straight after New returns, with no sort button pressed: the list has to pick
            // up the new mailbox by itself.
            listed = list.rowNumbers();
            list.pressCancel();
        });
        QCOMPARE(m_windows.size(), 1);
        QCOMPARE(m_windows[0].caption, QStringLiteral("New Mailbox"));
        QCOMPARE(listed, QStringList({ "100", "300" }));
    }

    // A double click chooses only when choosing; in every other mode it edits.
    void doubleClickEditsUnlessChoosing_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<bool>("chooses");
        QTest::newRow("delete") << "delete" << false;
        QTest::newRow("edit") << "edit" << false;
        QTest::newRow("no mode") << "" << false;
        QTest::newRow("select") << "select" << true;
        QTest::newRow("justselect") << "justselect" << true;
    }
    void doubleClickEditsUnlessChoosing()
    {
        QFETCH(QString, option);
        QFETCH(bool, chooses);
        addMailbox(QStringLiteral("205"), "Bo", "Berg");
        const QString answer = runList(option, [&](SelectMailboxForm &list) {
            // Rows count from 0, so row 1 is mailbox 205, behind 100.
            list.doubleClickRow(1);
            // When choosing, the double click has already closed the list with its answer, and
            // Cancel is pressed only if the list is still open.
            if (list.isVisible())
                list.pressCancel();
        });
        QCOMPARE(answer, chooses ? QStringLiteral("205") : QStringLiteral("-1"));
        QCOMPARE(m_windows.size(), chooses ? 0 : 1);
        if (!chooses) {
            QCOMPARE(m_windows[0].number, QStringLiteral("205"));
            QVERIFY(m_windows[0].editMode);
        }
        // The edit driver presses Ok without changing a field, so the same mailboxes must still be
        // stored.
        QCOMPARE(storedNumbers(), QStringList({ "100", "205" }));
        QVERIFY(Msg::Hook::shown().isEmpty());
    }

    void cancelAnswersMinusOne()
    {
        addMailbox(QStringLiteral("205"), "Bo", "Berg");
        const QString answer = runList(QStringLiteral("select"), [](SelectMailboxForm &list) {
            // A row is selected first, so the -1 shows that Cancel discards a selection and not
            // merely that there was none.
            list.selectMailbox(QStringLiteral("205"));
            list.pressCancel();
        });
        QCOMPARE(answer, QStringLiteral("-1"));
    }

    void deleteRemovesRowsFoldersAndGreeting()
    {
        layDownMailbox330();
        addMailbox(QStringLiteral("205"), "Bo", "Adams");
        addMailbox(QStringLiteral("340"), "Cy", "Berg");
        QStringList remaining;
        // Queued ahead because the question appears inside pressDelete(), where the test cannot
        // step in.
        Msg::Hook::setNextAnswer(Msg::Yes);
        runList(QStringLiteral("delete"), [&](SelectMailboxForm &list) {
            list.pressSortByName();
            list.selectMailbox(QStringLiteral("330"));
            list.pressDelete();
            remaining = list.rowNumbers();
            list.pressCancel();
        });
        QCOMPARE(Msg::Hook::shown().size(), 1);
        const Msg::Shown question = Msg::Hook::shown().first();
        QCOMPARE(question.text, QStringLiteral("Are you sure?"));
        QCOMPARE(question.buttons, Msg::YesNo);
        QCOMPARE(question.icon, Msg::Critical);
        // No is the default button, so pressing Enter out of habit does not delete a mailbox.
        QCOMPARE(question.defaultAnswer, Msg::No);
        QCOMPARE(question.title, gEditionName);
        // The name order stays after a deletion (mailbox 100 has no last name).
        QCOMPARE(remaining, QStringList({ "100", "205", "340" }));

        QCOMPARE(storedNumbers(), QStringList({ "100", "205", "340" }));
        QCOMPARE(rowsFor(QStringLiteral("user_internal"), QStringLiteral("330")), 0);
        QCOMPARE(rowsFor(QStringLiteral("User_group"), QStringLiteral("330")), 0);
        // The one row naming the mailbox that outlives it.
        QCOMPARE(rowsFor(QStringLiteral("user_email"), QStringLiteral("330")), 1);
        QVERIFY(!QFileInfo::exists(m_fixture->path(QStringLiteral("messages/box330"))));
        QVERIFY(!QFileInfo::exists(m_fixture->path(QStringLiteral("messages/box330e"))));
        QVERIFY(!QFileInfo::exists(m_fixture->path(QStringLiteral("uservox/grt330.wav"))));
        // Only the live folders go; the recycled message keeps its place and its bytes.
        QCOMPARE(m_fixture->readFile(QStringLiteral("messages/recycle bin/box330/v121.wav")), kWave);
    }

    // Answers other than Yes, mailbox 100, and a list with nothing to act on leave every row.
    void deleteThatStopsChangesNothing_data()
    {
        QTest::addColumn<QString>("mailbox"); // "" for an empty list
        QTest::addColumn<QString>("message");
        // No answer is queued for this case, and the mailbox is expected to survive: a question
        // without a queued answer must not count as Yes.
        QTest::newRow("No") << "330"
                            << "Are you sure?";
        QTest::newRow("mailbox 100") << "100"
                                     << "You cannot delete mailbox 100";
        QTest::newRow("empty list") << ""
                                    << "";
    }
    void deleteThatStopsChangesNothing()
    {
        QFETCH(QString, mailbox);
        QFETCH(QString, message);
        layDownMailbox330();
        // Removes mailbox 100 too and runs before the list is filled, so the list opens without a
        // single row. The files of 330 stay and are still checked at the end.
        if (mailbox.isEmpty())
            QVERIFY(Db::exec(testVoice(), QStringLiteral("DELETE FROM UserInfo")));
        // Taken after the table may have been emptied, so it is the state right before the
        // operator acts.
        const QStringList before = storedNumbers();
        runList(QStringLiteral("delete"), [&](SelectMailboxForm &list) {
            list.selectMailbox(mailbox);
            list.pressDelete();
            if (mailbox.isEmpty())
                list.pressEdit();
            list.pressCancel();
        });
        const QStringList shown = Msg::Hook::shownTexts();
        // value(0) gives an empty text when nothing was shown, which matches the empty message of
        // the last data row.
        QCOMPARE(shown.value(0), message);
        QCOMPARE(shown.size(), message.isEmpty() ? 0 : 1);
        if (message == u"You cannot delete mailbox 100") {
            // The refusal is a plain notice with a fixed title and Ok alone, unlike the question,
            // which takes its title from gEditionName.
            QCOMPARE(Msg::Hook::shown().first().title, QStringLiteral("Parlomax"));
            QCOMPARE(Msg::Hook::shown().first().buttons, Msg::OkOnly);
        }
        // Also covers the Edit press in the empty list: without a current row no mailbox window
        // opens.
        QVERIFY(m_windows.isEmpty());
        QCOMPARE(storedNumbers(), before);
        QCOMPARE(m_fixture->readFile(QStringLiteral("messages/box330/v11.wav")), kWave);
        QCOMPARE(m_fixture->readFile(QStringLiteral("uservox/grt330.wav")), kWave);
    }

    // Another station removed the mailbox after the list was filled: nothing is asked or
    // deleted, and the list shows what is left.
    void aMailboxGoneMeanwhileIsNotDeleted()
    {
        layDownMailbox330();
        QStringList listed;
        runList(QStringLiteral("delete"), [&](SelectMailboxForm &list) {
            list.selectMailbox(QStringLiteral("330"));
            // Goes past the window straight to the table, so the list still shows 330 when Delete
            // is pressed.
            QVERIFY(Db::exec(testVoice(), QStringLiteral("DELETE FROM UserInfo WHERE mailboxnr = '330'")));
            list.pressDelete();
            listed = list.rowNumbers();
            list.pressCancel();
        });
        // Not even the question appears, so the mailbox has to be looked up again before the
        // operator is asked.
        QVERIFY(Msg::Hook::shown().isEmpty());
        QCOMPARE(listed, QStringList({ "100" }));
        // What the vanished mailbox left in other tables and in its folder is not cleared up on
        // this path.
        QCOMPARE(rowsFor(QStringLiteral("user_internal"), QStringLiteral("330")), 1);
        QCOMPARE(m_fixture->readFile(QStringLiteral("messages/box330/v11.wav")), kWave);
    }

    // The rows go together or not at all; files are touched only once they are gone.
    void aFailedRowDeletionKeepsEverything()
    {
        layDownMailbox330();
        // The trigger makes the delete on User_group fail. SQLite fires it per deleted row, so it
        // depends on the User_group row that layDownMailbox330() put there.
        QVERIFY(Db::exec(testVoice(),
            QStringLiteral(
                "CREATE TRIGGER refuse BEFORE DELETE ON User_group BEGIN SELECT RAISE(ABORT, 'locked'); END")));
        Msg::Hook::setNextAnswer(Msg::Yes);
        deleteInList(QStringLiteral("330"));
        QCOMPARE(Msg::Hook::shownTexts(),
            QStringList(
                { "Are you sure?", QStringLiteral("The mailbox could not be deleted from ") + Db::voicePath() }));
        QCOMPARE(storedNumbers(), QStringList({ "100", "330" }));
        // This table has no trigger, so its row being there shows that the failure in User_group
        // kept or brought back the other rows too.
        QCOMPARE(rowsFor(QStringLiteral("user_internal"), QStringLiteral("330")), 1);
        QCOMPARE(m_fixture->readFile(QStringLiteral("messages/box330/v11.wav")), kWave);
        QCOMPARE(m_fixture->readFile(QStringLiteral("uservox/grt330.wav")), kWave);
    }

    void aFileThatResistsKeepsItsFolderQuietly()
    {
        layDownMailbox330();
        MessageStore::FaultHook::setEnabled(true);
        // Only removing this one file fails; the other files of the mailbox can still be deleted.
        MessageStore::FaultHook::failOn(
            MessageStore::FaultHook::Operation::Remove, m_fixture->path(QStringLiteral("messages/box330/v11.txt")));
        Msg::Hook::setNextAnswer(Msg::Yes);
        deleteInList(QStringLiteral("330"));
        // The operator gets no message about the file that stayed; the deletion counts as done
        // because the rows are gone.
        QCOMPARE(Msg::Hook::shownTexts(), QStringList({ "Are you sure?" }));
        QCOMPARE(storedNumbers(), QStringList({ "100" }));
        // v11.wav and v11.new are gone, so one failure does not stop the rest of the folder, and
        // the folder stays because it is not empty.
        QCOMPARE(QDir(m_fixture->path(QStringLiteral("messages/box330"))).entryList(QDir::Files),
            QStringList({ "v11.txt" }));
        QVERIFY(!QFileInfo::exists(m_fixture->path(QStringLiteral("messages/box330e"))));
        QVERIFY(!QFileInfo::exists(m_fixture->path(QStringLiteral("uservox/grt330.wav"))));
    }

    // A number that would name a folder outside the store deletes its rows and no file.
    void aStoredNumberNeverLeavesTheStore()
    {
        m_fixture->writeFile(QStringLiteral("sysvox/grt.wav"), kWave);
        m_fixture->writeFile(QStringLiteral("sysvox/beep.wav"), kWave);
        // The folder must exist for the path to lead anywhere on systems that resolve it step by
        // step: messages/box followed by /../../sysvox climbs out of box and messages and ends in
        // sysvox.
        QVERIFY(QDir().mkpath(m_fixture->path(QStringLiteral("messages/box"))));
        const QString number = QStringLiteral("/../../sysvox");
        addMailbox(number, "Eve", "Hack");
        Msg::Hook::setNextAnswer(Msg::Yes);
        deleteInList(number);
        QCOMPARE(storedNumbers(), QStringList({ "100" }));
        // entryList() sorts by name, so beep.wav comes before grt.wav although it was written
        // second.
        QCOMPARE(QDir(m_fixture->path(QStringLiteral("sysvox"))).entryList(QDir::Files),
            QStringList({ "beep.wav", "grt.wav" }));
        QVERIFY(QFileInfo(m_fixture->path(QStringLiteral("messages/box"))).isDir());
    }

    void aLinkInTheFolderGoesAndItsTargetStays()
    {
        layDownMailbox330();
        m_fixture->writeFile(QStringLiteral("keep/target.wav"), kWave);
        // One link to a file and, below, one to a whole folder: the second would lead a deletion
        // that follows links into keep.
        QVERIFY(QFile::link(m_fixture->path(QStringLiteral("keep/target.wav")),
            m_fixture->path(QStringLiteral("messages/box330/v12.wav"))));
        QVERIFY(QFile::link(
            m_fixture->path(QStringLiteral("keep")), m_fixture->path(QStringLiteral("messages/box330/dir"))));
        Msg::Hook::setNextAnswer(Msg::Yes);
        deleteInList(QStringLiteral("330"));
        QVERIFY(!QFileInfo::exists(m_fixture->path(QStringLiteral("messages/box330"))));
        // Both links lead to this file, directly or through its folder, so its unchanged bytes
        // answer for both.
        QCOMPARE(m_fixture->readFile(QStringLiteral("keep/target.wav")), kWave);
    }
};

// Builds a main() with the application object that widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestSelectMailboxForm)
#include "tst_select_mailbox_form.moc"
