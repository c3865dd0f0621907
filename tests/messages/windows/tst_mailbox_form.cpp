// The mailbox window driven as its user drives it: typing into the pages and pressing Create,
// Ok and Cancel; the rows, folders, greetings and messages it leaves.

#include "core/app_state.h"
#include "core/database.h"
#include "core/pin_hash.h"
#include "core/schema.h"
#include "messages/windows/mailbox_form.h"
#include "messages/windows/recorder_interface_form.h"
#include "support/fixture.h"
#include "support/voice_rows.h"
#include "widgets/message_box.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

namespace {

// Both sides of the greeting check use these bytes: start() writes them as sysvox/grt.wav, and the
// create test expects them back in uservox/grt300.wav. They must stay different from the leftover
// text that test plants there.
const QByteArray kDefaultGreeting("RIFF default greeting");

// The column name is pasted into the SQL because SQLite can bind values but not identifiers; the
// mailbox number is bound. Ordering by rowid keeps the answer steady if a number ever has more
// than one row.
QVariant column(const QString &mailbox, const QString &name)
{
    return Db::scalar(
        testVoice(), QStringLiteral("SELECT %1 FROM UserInfo WHERE mailboxnr = ? ORDER BY rowid").arg(name), { mailbox });
}

int rowsOf(const QString &mailbox)
{
    return Db::scalar(testVoice(), QStringLiteral("SELECT count(*) FROM UserInfo WHERE mailboxnr = ?"), { mailbox }).toInt();
}

// setText replaces the whole content without key events, so textChanged fires but textEdited does
// not. It also works on a box that is on the page not showing, which lets tests fill both pages
// without switching tabs.
void type(QLineEdit *box, const QString &text)
{
    box->setText(text);
}

// Fills the four fields that Create refuses to leave empty, so a test using it gets past the field
// checks and can look at what comes after them.
void typeRequired(mailboxform &form, const QString &number, const QString &pin)
{
    type(form.mailboxnr, number);
    type(form.pasword, pin);
    type(form.firstname, QStringLiteral("Ann"));
    type(form.lastname, QStringLiteral("Lee"));
}

// A window as its caller opens it, shown so that pages and focus behave as on a screen.
struct OpenWindow {
    mailboxform form;
    // The number is set before ShowOptions, so the edit option already has a mailbox to load; for
    // "add" it stays empty. QVERIFY expands to a bare return, which a constructor allows.
    explicit OpenWindow(const QString &option, const QString &number = {})
    {
        form.MailboxNumber = number;
        form.ShowOptions(option);
        form.show();
        // Focus is asserted later through focusWidget(), so the window has to be really on screen
        // before a test starts pressing buttons.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.activateWindow();
    }
};

} // namespace

class TestMailboxForm : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramFolderFixture> m_fixture;

    // Gives a test a fresh program folder with its databases and the default greeting. The edition
    // number picks the variant of the program; only editionsHideOrKeepFields passes anything other
    // than 2.
    void start(int edition = 2)
    {
        // make_unique builds the new fixture before the assignment destroys the old one. Resetting
        // first makes the old one finish its teardown before the new one sets itself up.
        m_fixture.reset();
        m_fixture = std::make_unique<ProgramFolderFixture>(edition);
        QVERIFY(createMissingDatabases());
        // Create refuses when this file is missing, so it belongs to the normal starting state;
        // the "no default greeting" row removes it again.
        m_fixture->writeFile(QStringLiteral("sysvox/grt.wav"), kDefaultGreeting);
    }

private slots:
    // Qt Test runs this after each test function and after each data row, also when one fails. The
    // voice connection closes first because its file lives in the folder the fixture owns.
    void cleanup()
    {
        closeTestVoice();
        m_fixture.reset();
    }

    void createRefusesAndKeepsWhatWasTyped_data();
    void createRefusesAndKeepsWhatWasTyped();
    void createMakesTheMailboxItsFolderAndGreeting();
    void aCreatedPinLeavesNoTraceInTheFile();
    void createThatCannotSaveStaysNew();
    void okChecksAndSaves_data();
    void okChecksAndSaves();
    void editionsHideOrKeepFields();
    void aMailboxThatIsGoneIsNotEdited();
    void pagesRecordGreetingAndCancel();
    void fieldsAreNamedByTheirCaptions_data();
    void fieldsAreNamedByTheirCaptions();
};

// Each row spoils one thing in an otherwise good mailbox, except "all empty", which shows that the
// number is asked for first. An empty text stands for the missing greeting message, whose path is
// known only at run time, and an empty focus skips the focus check.
void TestMailboxForm::createRefusesAndKeepsWhatWasTyped_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("change"); // "no greeting", "taken later" or ""
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("icon");
    QTest::addColumn<bool>("editionTitle");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("focus");
    // Converted to int because the icon column is declared as int, and Qt Test checks the type of
    // each value streamed into a row.
    const int excl = Msg::Exclamation;
    QTest::newRow("no default greeting")
        << "300" << "1" << "Ann" << "Lee" << "no greeting" << "" << 0 << false << 1 << "";
    QTest::newRow("all empty") << "" << "" << "" << "" << "" << "Please enter a mailbox number" << excl << true << 2
                               << "mailboxnr";
    // Forms that a lenient check could let through: a decimal, a sign, an inner blank, and
    // Arabic-Indic digits, which QChar::isDigit accepts. The inner blank also survives trimming,
    // so "1 2" must not turn into 12.
    for (const char *number : { "12.5", "+12", "1 2", "١٢" })
        QTest::newRow(qPrintable(QStringLiteral("number %1").arg(QString::fromUtf8(number))))
            << QString::fromUtf8(number) << "1" << "Ann" << "Lee" << ""
            << "Mailboxnumber may only contain digits" << 0 << false << 2 << "mailboxnr";
    QTest::newRow("pin with a letter") << "300" << "12a" << "Ann" << "Lee" << ""
                                       << "Password may only contain digits" << 0 << false << 2 << "pasword";
    // The test adds no mailbox 100 itself; the row relies on the one present in the freshly
    // created database.
    QTest::newRow("number in use") << "100" << "1" << "Ann" << "Lee" << ""
                                   << "This mailbox number is already in use" << excl << true << 2 << "mailboxnr";
    // 300 is free when the window opens and gets its row before Create is pressed, so a list of
    // numbers remembered from opening time would miss it. The lookup has to happen at the click.
    QTest::newRow("number taken after the window opened")
        << "300" << "1" << "Ann" << "Lee" << "taken later" << "This mailbox number is already in use" << excl << true
        << 2 << "mailboxnr";
    QTest::newRow("no pin") << "300" << "" << "Ann" << "Lee" << "" << "Please enter a password" << excl << true << 2
                            << "pasword";
    // Number and PIN sit on page 2, the names on page 1, so this refusal also has to bring the
    // window to the page with the field it focuses.
    QTest::newRow("no names: Firstname first") << "300" << "1" << "" << "" << "" << "Please enter a Firstname" << excl
                                               << true << 1 << "firstname";
    // Two blanks count as empty, so the name is trimmed before it is checked.
    QTest::newRow("no lastname") << "300" << "1" << "Ann" << "  " << "" << "Please enter a Lastname" << excl << true
                                 << 1 << "lastname";
}

void TestMailboxForm::createRefusesAndKeepsWhatWasTyped()
{
    QFETCH(QString, number);
    QFETCH(QString, pin);
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(QString, change);
    QFETCH(QString, text);
    QFETCH(int, icon);
    QFETCH(bool, editionTitle);
    QFETCH(int, page);
    QFETCH(QString, focus);
    start();
    if (change == QLatin1String("no greeting"))
        QVERIFY(QFile::remove(m_fixture->path(QStringLiteral("sysvox/grt.wav"))));
    // The new database already holds mailboxes, so the later check compares with this count and
    // not with zero.
    const int rowsBefore = Db::scalar(testVoice(), QStringLiteral("SELECT count(*) FROM UserInfo")).toInt();
    OpenWindow window(QStringLiteral("add"));
    mailboxform &form = window.form;
    // Runs after the window has been built and shown; moving it up would turn this case into the
    // plain "number in use" one.
    if (change == QLatin1String("taken later"))
        insertUserInfo(QStringLiteral("mailboxnr"), { QStringLiteral("300") });
    type(form.mailboxnr, number);
    type(form.pasword, pin);
    type(form.firstname, first);
    type(form.lastname, last);
    form.CreateMailBoxButton->click();

    // One message exactly: Create stops at the first problem it finds. The size is checked before
    // first(), which must not be called on an empty list.
    QCOMPARE(Msg::Hook::shown().size(), 1);
    const Msg::Shown shown = Msg::Hook::shown().first();
    if (text.isEmpty())
        text = QStringLiteral("Cannot create mailbox\r\nfile ") + m_fixture->path(QStringLiteral("sysvox/grt.wav"))
            + QStringLiteral(" does not exist");
    QCOMPARE(shown.text, text);
    QCOMPARE(int(shown.icon), icon);
    QCOMPARE(shown.buttons, Msg::OkOnly);
    QCOMPARE(shown.title, editionTitle ? gEditionName : QStringLiteral("Parlomax"));
    QCOMPARE(form.currentPage(), page);
    // Pages count from 1 and tabs from 0, so page 2 goes with tab index 1.
    QCOMPARE(form.TabStrip1->currentIndex(), page - 1);
    if (!focus.isEmpty())
        QCOMPARE(form.focusWidget() ? form.focusWidget()->objectName() : QString(), focus);
    QCOMPARE(form.mailboxnr->text(), number.trimmed());
    QCOMPARE(form.pasword->text(), pin);
    QCOMPARE(form.firstname->text(), first);
    QVERIFY(form.CreateMailBoxButton->isEnabled());
    QVERIFY(!form.ButtonOk->isEnabled());
    QCOMPARE(form.windowTitle(), QStringLiteral("New Mailbox"));
    // The "taken later" row was inserted by the test itself and must not be mistaken for one made
    // by the refused Create.
    const int added = change == QLatin1String("taken later") ? 1 : 0;
    QCOMPARE(Db::scalar(testVoice(), QStringLiteral("SELECT count(*) FROM UserInfo")).toInt(), rowsBefore + added);
    QVERIFY(!QFileInfo::exists(m_fixture->path(QStringLiteral("messages/box300"))));
    QVERIFY(!QFileInfo::exists(m_fixture->path(QStringLiteral("uservox/grt300.wav"))));
}

void TestMailboxForm::createMakesTheMailboxItsFolderAndGreeting()
{
    start();
    // A stale greeting for the same number, to show that Create replaces an existing file with the
    // default one.
    m_fixture->writeFile(QStringLiteral("uservox/grt300.wav"), "left from an earlier mailbox");
    OpenWindow window(QStringLiteral("add"));
    mailboxform &form = window.form;
    QVERIFY(!form.ButtonRecordGreeting->isEnabled());
    // Outer blanks are typed into the number, both names and the town on purpose; the stored
    // values and the title "Mailbox 300" must come out without them.
    type(form.mailboxnr, QStringLiteral(" 300 "));
    // The leading zeros matter: a PIN handled as a number would become 42, which is checked
    // further down as a PIN that must not match.
    type(form.pasword, QStringLiteral("0042"));
    type(form.firstname, QStringLiteral(" Ann"));
    type(form.lastname, QStringLiteral("Lee "));
    type(form.Town, QStringLiteral("  Leeds  "));
    form.notes->setPlainText(QStringLiteral("one\ntwo"));
    form.CreateMailBoxButton->click();

    QCOMPARE(Msg::Hook::shown().size(), 0);
    QCOMPARE(rowsOf(QStringLiteral("300")), 1);
    QCOMPARE(column(QStringLiteral("300"), QStringLiteral("Firstname")).toString(), QStringLiteral("Ann"));
    QCOMPARE(column(QStringLiteral("300"), QStringLiteral("Lastname")).toString(), QStringLiteral("Lee"));
    QCOMPARE(column(QStringLiteral("300"), QStringLiteral("Town")).toString(), QStringLiteral("Leeds"));
    // The edit box separates lines with a bare line feed, while the column holds carriage return
    // plus line feed.
    QCOMPARE(column(QStringLiteral("300"), QStringLiteral("Notes")).toString(), QStringLiteral("one\r\ntwo"));
    QCOMPARE(column(QStringLiteral("300"), QStringLiteral("extra1")).toString(), QString(""));
    QCOMPARE(column(QStringLiteral("300"), QStringLiteral("extra2")).toString(), QStringLiteral("no"));
    QCOMPARE(column(QStringLiteral("300"), QStringLiteral("leavemessage_enabled")).toInt(), 1);
    QCOMPARE(column(QStringLiteral("300"), QStringLiteral("retrievemessage_enabled")).toInt(), 1);
    QCOMPARE(column(QStringLiteral("300"), QStringLiteral("DaysDeleteNotPlayed")).toInt(), 0);
    // These columns must stay NULL, which isNull() can tell from an empty string or 0. The row
    // count above has shown that the row exists. The column name doubles as the failure message,
    // since the loop would otherwise hide which one failed.
    for (const char *unwritten : { "forw_email", "forw_unallocated_email", "default_fax_box" })
        QVERIFY2(column(QStringLiteral("300"), QString::fromLatin1(unwritten)).isNull(), unwritten);
    const QString stored = column(QStringLiteral("300"), QStringLiteral("pasword")).toString();
    QVERIFY(PinHash::isHashed(stored));
    QVERIFY(PinHash::pinMatchesInFile(Db::voicePath(), QStringLiteral("300"), QStringLiteral("0042")));
    QVERIFY(!PinHash::pinMatchesInFile(Db::voicePath(), QStringLiteral("300"), QStringLiteral("42")));
    QVERIFY(QFileInfo(m_fixture->path(QStringLiteral("messages/box300"))).isDir());
    QCOMPARE(m_fixture->readFile(QStringLiteral("uservox/grt300.wav")), kDefaultGreeting);

    // Create leaves the window open and turns it into an edit window: the number is locked, Create
    // gives way to Ok, and the PIN box is emptied because only a hash is kept.
    QCOMPARE(form.MailboxNumber, QStringLiteral("300"));
    QCOMPARE(form.windowTitle(), QStringLiteral("Mailbox 300"));
    QVERIFY(!form.CreateMailBoxButton->isEnabled());
    QVERIFY(form.ButtonOk->isEnabled());
    QVERIFY(!form.mailboxnr->isEnabled());
    QVERIFY(form.ButtonRecordGreeting->isEnabled());
    QCOMPARE(form.pasword->text(), QString());
    QVERIFY(form.isVisible());

    // Cancel after Create only closes the window; the mailbox was saved by Create and stays.
    form.ButtonCancel->click();
    QVERIFY(!form.isVisible());
    QCOMPARE(rowsOf(QStringLiteral("300")), 1);
    QCOMPARE(Db::scalar(testVoice(), QStringLiteral("SELECT count(*) FROM user_email")).toInt(), 0);
}

// Looks for the typed PIN in the raw bytes of the database file. That also covers space SQLite has
// freed, so a PIN written in clear and then overwritten by its hash could still be found.
void TestMailboxForm::aCreatedPinLeavesNoTraceInTheFile()
{
    start();
    {
        OpenWindow window(QStringLiteral("add"));
        typeRequired(window.form, QStringLiteral("301"), QStringLiteral("73914"));
        window.form.CreateMailBoxButton->click();
        // Proves the mailbox was really created; without it, a refused Create would also leave no
        // PIN in the file.
        QCOMPARE(window.form.windowTitle(), QStringLiteral("Mailbox 301"));
    }
    // In write-ahead mode recent changes may still sit in the separate log. The checkpoint moves
    // them into the main file, the one searched below.
    Db::exec(testVoice(), QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    closeTestVoice();
    QVERIFY(!m_fixture->readFile(QStringLiteral("voice.mdb")).contains("73914"));
}

void TestMailboxForm::createThatCannotSaveStaysNew()
{
    start();
    // The trigger aborts inserts into UserInfo while reads go on working, so the checks before
    // saving pass and only the save fails.
    QVERIFY(Db::exec(testVoice(),
        QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON UserInfo BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    OpenWindow window(QStringLiteral("add"));
    typeRequired(window.form, QStringLiteral("300"), QStringLiteral("1"));
    window.form.CreateMailBoxButton->click();
    QCOMPARE(Msg::Hook::shownTexts(), QStringList({ QStringLiteral("The mailbox could not be saved in ") + Db::voicePath() }));
    QCOMPARE(window.form.windowTitle(), QStringLiteral("New Mailbox"));
    QVERIFY(window.form.CreateMailBoxButton->isEnabled());
    QVERIFY(!window.form.isEditMode());
    // A failed save must leave neither folder nor greeting behind, or a later mailbox 300 would
    // find them.
    QVERIFY(!QFileInfo::exists(m_fixture->path(QStringLiteral("messages/box300"))));
    QVERIFY(!QFileInfo::exists(m_fixture->path(QStringLiteral("uservox/grt300.wav"))));
}

// The page and focus columns count only for refusals, as a saved window is closed. An empty box
// name means nothing is typed before Ok.
void TestMailboxForm::okChecksAndSaves_data()
{
    QTest::addColumn<QString>("prepare"); // how the stored row differs
    QTest::addColumn<QString>("box"); // the control typed into
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text"); // the refusal, "" when saved
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("focus");
    // An empty PIN box means "keep the stored one", which is why this passes while the "no PIN
    // stored" row is refused.
    QTest::newRow("untouched keeps the hash") << "" << "" << "" << "" << 1 << "";
    QTest::newRow("a new PIN") << "" << "pasword" << "777" << "" << 1 << "";
    QTest::newRow("no PIN stored, none typed") << "no pin" << "" << "" << "Please enter a password" << 2 << "pasword";
    QTest::newRow("exchange without its mailbox")
        << "exchange" << "" << ""
        << "If you want to have the messages delivered by Exchange, you need to fill in an Exchange Mailboxname" << 1
        << "";
    QTest::newRow("firstname cleared") << "" << "firstname" << " " << "Please enter a Firstname" << 1 << "firstname";
    QTest::newRow("PIN with a letter") << "" << "pasword" << "4a" << "Password may only contain digits" << 2
                                       << "pasword";
    QTest::newRow("lastname cleared") << "" << "lastname" << "" << "Please enter a Lastname" << 1 << "lastname";
    QTest::newRow("null switches are saved ticked") << "null switches" << "" << "" << "" << 1 << "";
    QTest::newRow("row that cannot be written")
        << "refuse update" << "" << "" << "The mailbox could not be saved in " << 1 << "";
}

void TestMailboxForm::okChecksAndSaves()
{
    QFETCH(QString, prepare);
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, text);
    QFETCH(int, page);
    QFETCH(QString, focus);
    start();
    const QString hash = PinHash::hashPin(QStringLiteral("555"));
    const QVariant pin = prepare == QLatin1String("no pin") ? QVariant(QString("")) : QVariant(hash);
    const QVariant enabled = prepare == QLatin1String("null switches") ? QVariant() : QVariant(0);
    // Several values are planted to show whether a save happened: Town " Leeds " becomes "Leeds"
    // and DaysDeletePlayed 7 becomes 0. extra1 holds only blanks, which counts as no Exchange
    // mailbox. With extra2 "yes" that is refused, but "Yes" is not taken as switched on and is
    // saved as "no".
    insertUserInfo(QStringLiteral("mailboxnr, pasword, Firstname, Lastname, Town, extra1, extra2, leavemessage_enabled, "
                             "retrievemessage_enabled, DaysDeletePlayed, forw_email"),
        { QStringLiteral("300"), pin, QStringLiteral("Ann"), QStringLiteral("Lee"), QStringLiteral(" Leeds "),
            QStringLiteral("  "), prepare == QLatin1String("exchange") ? "yes" : "Yes", enabled, enabled, 7,
            QVariant() });
    Db::exec(testVoice(), QStringLiteral("INSERT INTO user_email (mailboxnr, emailaddress, forw_email) VALUES ('300', 'a@b.c', 1)"));
    if (prepare == QLatin1String("refuse update"))
        QVERIFY(Db::exec(testVoice(), QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON UserInfo BEGIN SELECT "
                                                 "RAISE(ABORT, 'refused'); END")));
    OpenWindow window(QStringLiteral("edit"), QStringLiteral("300"));
    mailboxform &form = window.form;
    QCOMPARE(form.windowTitle(), QStringLiteral("Mailbox 300"));
    QCOMPARE(form.mailboxnr->text(), QStringLiteral("300"));
    QCOMPARE(form.pasword->text(), QString());
    // A stored 0 shows unticked, while NULL shows ticked and is then saved as 1.
    QCOMPARE(form.LeaveMessage_Enabled->isChecked(), prepare == QLatin1String("null switches"));
    if (!box.isEmpty())
        type(form.findChild<QLineEdit *>(box), typed);
    form.ButtonOk->click();

    if (!text.isEmpty()) {
        QCOMPARE(Msg::Hook::shown().size(), 1);
        // Only the start is compared because the message for a failed save goes on with the
        // database path.
        QVERIFY2(Msg::Hook::shown().first().text.startsWith(text), qPrintable(Msg::Hook::shown().first().text));
        QVERIFY(form.isVisible());
        QCOMPARE(form.currentPage(), page);
        if (!focus.isEmpty())
            QCOMPARE(form.focusWidget() ? form.focusWidget()->objectName() : QString(), focus);
        // The blanks around Leeds are still there, so the refusal wrote nothing, not even the
        // fields that were in order.
        QCOMPARE(column(QStringLiteral("300"), QStringLiteral("Town")).toString(), QStringLiteral(" Leeds "));
        QCOMPARE(column(QStringLiteral("300"), QStringLiteral("pasword")), pin);
        return;
    }
    QCOMPARE(Msg::Hook::shown().size(), 0);
    QVERIFY(!form.isVisible());
    QCOMPARE(column(QStringLiteral("300"), QStringLiteral("Town")).toString(), QStringLiteral("Leeds"));
    QCOMPARE(column(QStringLiteral("300"), QStringLiteral("extra2")).toString(), QStringLiteral("no"));
    QCOMPARE(column(QStringLiteral("300"), QStringLiteral("DaysDeletePlayed")).toInt(), 0);
    const int switches = prepare == QLatin1String("null switches") ? 1 : 0;
    QCOMPARE(column(QStringLiteral("300"), QStringLiteral("leavemessage_enabled")).toInt(), switches);
    QCOMPARE(column(QStringLiteral("300"), QStringLiteral("retrievemessage_enabled")).toInt(), switches);
    // Compared as a variant because toInt() would turn a NULL left in place into 0 as well.
    QCOMPARE(column(QStringLiteral("300"), QStringLiteral("forw_email")), QVariant(0));
    QCOMPARE(Db::scalar(testVoice(), QStringLiteral("SELECT forw_email FROM user_email WHERE mailboxnr = '300'")).toInt(), 0);
    const QString stored = column(QStringLiteral("300"), QStringLiteral("pasword")).toString();
    // In the rows that save, the only text ever typed is a PIN. With none typed the hash must be
    // the very same string; otherwise the new hash has to match the typed PIN.
    if (typed.isEmpty())
        QCOMPARE(stored, hash);
    else
        QVERIFY(PinHash::matchesStored(stored, typed));
}

// Two editions in one test: in 10 a disabled field must keep its stored value through Ok, and in 9
// hidden switches must still be saved as on.
void TestMailboxForm::editionsHideOrKeepFields()
{
    start(10);
    insertUserInfo(QStringLiteral("mailboxnr, pasword, Firstname, Lastname, msgwaiting"),
        { QStringLiteral("300"), QStringLiteral("1"), QStringLiteral("Ann"), QStringLiteral("Lee"),
            QStringLiteral("5551234") });
    {
        OpenWindow window(QStringLiteral("edit"), QStringLiteral("300"));
        QVERIFY(!window.form.MsgWaiting->isEnabled());
        QVERIFY(!window.form.Label9->isEnabled());
        window.form.ButtonOk->click();
        QVERIFY(!window.form.isVisible());
    }
    QCOMPARE(column(QStringLiteral("300"), QStringLiteral("msgwaiting")).toString(), QStringLiteral("5551234"));
    // start() is about to drop the first fixture, so the connection to its database has to be
    // closed before that, as in cleanup().
    closeTestVoice();

    start(9);
    OpenWindow window(QStringLiteral("add"));
    // isHidden() reports the control's own hidden state; isVisible() would also be false just
    // because its page is not the one showing.
    QVERIFY(window.form.ButtonRecordGreeting->isHidden());
    QVERIFY(window.form.LeaveMessage_Enabled->isHidden());
    QVERIFY(window.form.Retrievemessage_enabled->isHidden());
    typeRequired(window.form, QStringLiteral("300"), QStringLiteral("1"));
    window.form.CreateMailBoxButton->click();
    QCOMPARE(column(QStringLiteral("300"), QStringLiteral("leavemessage_enabled")).toInt(), 1);
    QCOMPARE(column(QStringLiteral("300"), QStringLiteral("retrievemessage_enabled")).toInt(), 1);
}

void TestMailboxForm::aMailboxThatIsGoneIsNotEdited()
{
    start();
    {
        mailboxform form;
        form.MailboxNumber = QStringLiteral("999");
        form.ShowOptions(QStringLiteral("edit"));
        // Nothing here closes the window, so showModal has to return by itself once the mailbox
        // turns out to be missing.
        QCOMPARE(form.showModal(), int(QDialog::Rejected));
        QCOMPARE(Msg::Hook::shownTexts(), QStringList({ QStringLiteral("Mailbox : 999 Does not exist") }));
    }
    QCOMPARE(rowsOf(QStringLiteral("999")), 0);
    closeTestVoice();
    // Drops the message from the first half, so the count of 1 below covers the second half alone.
    Msg::Hook::clear();

    // A run of x lacks the header SQLite expects, so the file exists but cannot be opened as a
    // database. The connection was closed above so that it is opened anew from these bytes.
    m_fixture->writeFile(QStringLiteral("voice.mdb"), QByteArray(4096, 'x'));
    mailboxform form;
    form.ShowOptions(QStringLiteral("add"));
    QCOMPARE(form.showModal(), int(QDialog::Rejected));
    QCOMPARE(Msg::Hook::shown().size(), 1);
    QVERIFY(Msg::Hook::shown().first().text.contains(Db::voicePath()));
}

void TestMailboxForm::pagesRecordGreetingAndCancel()
{
    start();
    insertUserInfo(QStringLiteral("mailboxnr, pasword, Firstname, Lastname"),
        { QStringLiteral("300"), QStringLiteral("1"), QStringLiteral("Ann"), QStringLiteral("Lee") });
    OpenWindow window(QStringLiteral("edit"), QStringLiteral("300"));
    mailboxform &form = window.form;
    QCOMPARE(form.currentPage(), 1);
    QVERIFY(form.UserSetup->isVisible());
    QCOMPARE(form.TabStrip1->tabData(1).toString(), QStringLiteral("mailboxsetup"));
    form.TabStrip1->setCurrentIndex(1);
    QCOMPARE(form.currentPage(), 2);
    QVERIFY(form.MailBoxSetup->isVisible());
    QVERIFY(!form.UserSetup->isVisible());

    QString file;
    QString caption;
    // Has to be registered before the click, which does not return until the modal dialog closes.
    // For the same reason hide() stands outside the if: an unexpected dialog is closed too, and
    // the empty file name then fails the comparison.
    onNextModalDialog([&](QDialog *dialog) {
        if (auto *recorder = qobject_cast<recorderinterfaceform *>(dialog)) {
            file = recorder->Filename;
            caption = recorder->windowTitle();
        }
        dialog->hide();
    });
    form.ButtonRecordGreeting->click();
    QCOMPARE(file, m_fixture->path(QStringLiteral("uservox/grt300.wav")));
    QCOMPARE(caption, QStringLiteral("Greeting Editor - grt300.wav"));

    type(form.firstname, QStringLiteral("Changed"));
    // Escape works as Cancel: the changed first name is dropped and the row still says Ann.
    QTest::keyClick(&form, Qt::Key_Escape);
    QVERIFY(!form.isVisible());
    QCOMPARE(column(QStringLiteral("300"), QStringLiteral("Firstname")).toString(), QStringLiteral("Ann"));
}

// Supplies main() with the application object that widgets need. The moc include after it is
// required because the Q_OBJECT class is declared in a .cpp file; the members defined further down
// still belong to the same class.
QTEST_MAIN(TestMailboxForm)
#include "tst_mailbox_form.moc"

// A screen reader names each field by the caption before it, on both pages.
void TestMailboxForm::fieldsAreNamedByTheirCaptions_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("name");
    // The first text of each pair is an object name passed to findChild, so it must match the form
    // letter for letter, odd spellings included; the second is the caption to be announced.
    const char *const fields[][2] = { { "Salution", "Sal." }, { "firstname", "Firstname" }, { "lastname", "Lastname" },
        { "CompanyName", "Comp. Name" }, { "Department", "Department" }, { "Building", "Building" },
        { "Street", "Street" }, { "Town", "Town" }, { "County", "County" }, { "Postcode", "Postcode" },
        { "Country", "Country" }, { "WorkPhone", "Work Phone" }, { "WorkFax", "Work Fax" },
        { "HomePhone", "Home Phone" }, { "MobilePhone", "Mobile Phone" }, { "EMail", "E-Mail Address" },
        { "MsgWaiting", "Msg Waiting" }, { "notes", "Notes" }, { "mailboxnr", "Mailbox Number" },
        { "pasword", "Password" } };
    for (const auto &[field, name] : fields)
        QTest::newRow(field) << QString::fromLatin1(field) << QString::fromLatin1(name);
}

void TestMailboxForm::fieldsAreNamedByTheirCaptions()
{
    QFETCH(QString, field);
    QFETCH(QString, name);
    start();
    OpenWindow window(QStringLiteral("new"));
    // Searched as QWidget because notes is a multi-line edit and the others are single-line.
    // findChild looks through all descendants, so fields on the page not showing are found as
    // well.
    auto *box = window.form.findChild<QWidget *>(field);
    QVERIFY(box);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(box);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), name);
    QCOMPARE(accessible->role(), QAccessible::EditableText);
}
