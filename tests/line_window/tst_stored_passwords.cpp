// Passwords of connect texts in saved scripts and copy files: sealed on disk, plain in the
// line window, and a sealed one this machine cannot open kept as it was stored.

#include "../script/script_bytes.h"
#include "support/answering_script.h"
#include "support/fixture.h"

#include "core/secret_box.h"
#include "editor/script_editor.h"
#include "line_window/line_window.h"
#include "script/action_clipboard.h"
#include "script/action_types.h"
#include "script/script_file.h"
#include "telephony/port_table.h"
#include "widgets/message_box.h"
#include "widgets/voice_file_form.h"

#include <QDir>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

// The password sits mid-text, with Database after it, so the comparisons below also catch a seal
// or an opening that loses what follows the password.
const QString kSqlConnect = QStringLiteral("ODBC;DSN=Sales;UID=sa;PWD=secret;Database=crm;");
const QString kCallerIdConnect = QStringLiteral("ODBC;DSN=;Driver=SQLite3;Server=db;UID=;PWD=secret;");
// A statement is no connect text: a "PWD=" in it is the author's text.
const QString kStatement = QStringLiteral("select pwd from staff where note = 'PWD=visible;'");

// Node keys read "ID 3" for 3, the form the script bytes below and the window's tree both use.
QString key(int number)
{
    return QStringLiteral("ID %1").arg(number);
}

// A script of an answer phone (with a caller-ID connect text), an SQL Query and an end node.
ScriptBytes scriptWithConnectTexts(const QByteArray &sqlConnect, const QByteArray &callerIdConnect = {})
{
    ScriptBytes file;
    // The values in braces come back as Param[1] onwards: the caller-ID text, third in its list,
    // is Param[3] of ID 1, and the SQL connect text is Param[1] of ID 3. The tests rely on these
    // positions and on the SQL Query being the second action.
    file.header(3, 0)
        .action(ActionAnswerPhone, "ID 1", "", "Answer", { "2", "", callerIdConnect }, -1, 0)
        .action(ActionSqlQuery, "ID 3", "ID 1", "Look up", { sqlConnect, "select 1", "a", "Result" }, 0, -1)
        .action(9999, "ID 2", "ID 1", "Hangup the line", {}, 0, 0);
    return file;
}

// Gives the connect text as another machine would have stored it. The fixed key is in force only
// for the one seal call and is cleared before returning, so whatever opens the text later works
// with a different key.
QString sealedUnderAnotherKey(const QString &connectText)
{
    SecretBox::setFixedKeyForTesting(QByteArray(SecretBox::KeyBytes, 'x'));
    QString stored;
    ConnectSecret::seal(connectText, stored);
    SecretBox::setFixedKeyForTesting({});
    return stored;
}

} // namespace

// Each test changes or lays out a script through a real line window, then looks at three places:
// the bytes on disk, the records in the window and the messages shown. init() gives every test its
// own program folder, so files and keys do not carry over from one test to the next.
class TestStoredPasswords : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ProgramFolderFixture> m_folder;

    // Returns null when the script does not load, so callers check the window before reading
    // records from it.
    std::unique_ptr<ScriptFrm> openedScript(const QString &name)
    {
        auto window = std::make_unique<ScriptFrm>();
        window->setTag(QStringLiteral("Index 9"));
        if (!window->LoadScript(m_folder->path(QStringLiteral("scripts/") + name), QString(), false))
            return nullptr;
        return window;
    }

    // The tree's tag for the key is the index into Actions. What comes back is a reference into
    // the window's own script, so assigning to a Param edits what the next save writes.
    static ScriptAction &record(ScriptFrm &window, int number)
    {
        return window.script().Actions[window.script().Tree.tagOf(key(number))];
    }

    static void select(ScriptFrm &window, int number)
    {
        window.ScriptWindow->setCurrentItem(window.editor().node(key(number)));
    }

    // Also moves the window to the new name, as the save takes its target from ScriptFileName.
    // Success is not reported here: callers look at the file or at the messages shown.
    void saveAs(ScriptFrm &window, const QString &name)
    {
        window.script().ScriptFileName = m_folder->path(QStringLiteral("scripts/") + name);
        window.SaveScript(false);
    }

    // Must be called before the copy or paste that opens the chooser. The driver runs after this
    // function has returned, which is why it captures the name and the mode by value.
    static void chooseFile(const QString &name, bool saving)
    {
        VoiceFileForm::setTestDriver([name, saving](VoiceFileForm &chooser) {
            if (saving)
                chooser.typeName(name);
            else
                chooser.clickFile(name);
            chooser.pressOk();
        });
    }

private Q_SLOTS:
    void init()
    {
        m_folder = std::make_unique<ProgramFolderFixture>();
        QDir().mkpath(m_folder->path(QStringLiteral("scripts")));
        BuildPortTable();
        // The tests count the messages shown, so those of an earlier test must not remain.
        Msg::Hook::clear();
    }
    void cleanup()
    {
        // Runs after a failed check too, so a test that stops halfway leaves no fixed key, port
        // table or folder to the next one.
        SecretBox::setFixedKeyForTesting({});
        gPortTable.clear();
        m_folder.reset();
    }

    void savedScriptAndCopyFileHoldNoPassword()
    {
        auto window = newAnsweringScript();
        select(*window, 1);
        window->InsertAction(ActionSqlQuery); // ID 3
        record(*window, 1).Param[3] = kCallerIdConnect;
        record(*window, 3).Param[1] = kSqlConnect;
        record(*window, 3).Param[2] = kStatement;
        saveAs(*window, QStringLiteral("sql.cfe"));
        QVERIFY(Msg::Hook::shown().isEmpty());
        // The window keeps the passwords plain.
        QCOMPARE(record(*window, 3).Param[1], kSqlConnect);

        const QByteArray saved = m_folder->readFile(QStringLiteral("scripts/sql.cfe"));
        QVERIFY(!saved.contains("secret"));
        // Two seals, one for the caller-ID text and one for the SQL connect text; the statement's
        // "PWD=" must not be a third.
        QCOMPARE(saved.count("PWD=$sbox1$"), 2);
        QVERIFY(saved.contains(kStatement.toLatin1()));

        // A second window reads the file back, so these values come from opening the seals and not
        // from the first window's memory.
        auto reopened = openedScript(QStringLiteral("sql.cfe"));
        QVERIFY(reopened);
        QCOMPARE(record(*reopened, 1).Param[3], kCallerIdConnect);
        QCOMPARE(record(*reopened, 3).Param[1], kSqlConnect);
        QCOMPARE(record(*reopened, 3).Param[2], kStatement);

        select(*window, 3);
        chooseFile(QStringLiteral("piece"), true);
        window->editor().copyToFile();
        const QByteArray copy = m_folder->readFile(QStringLiteral("scripts/piece.cfe"));
        QVERIFY(!copy.isEmpty());
        QVERIFY(!copy.contains("secret"));

        // The copied action is pasted under ID 1 of a fresh script, where it becomes ID 3 again.
        auto target = newAnsweringScript(2);
        select(*target, 1);
        chooseFile(QStringLiteral("piece.cfe"), false);
        target->editor().pasteFromFile();
        QVERIFY(Msg::Hook::shown().isEmpty());
        QCOMPARE(record(*target, 3).Param[1], kSqlConnect);
        QCOMPARE(record(*target, 3).Param[2], kStatement);
    }

    void plainPasswordInAFileIsReadAndSealedOnSave()
    {
        m_folder->writeFile(QStringLiteral("scripts/old.cfe"),
            scriptWithConnectTexts(kSqlConnect.toLatin1(), kCallerIdConnect.toLatin1()).bytes);
        auto window = openedScript(QStringLiteral("old.cfe"));
        QVERIFY(window);
        QCOMPARE(record(*window, 1).Param[3], kCallerIdConnect);
        QCOMPARE(record(*window, 3).Param[1], kSqlConnect);

        // Saving over the same name replaces the plain text on disk.
        saveAs(*window, QStringLiteral("old.cfe"));
        QVERIFY(!m_folder->readFile(QStringLiteral("scripts/old.cfe")).contains("secret"));
    }

    // Qt Test calls this before init(), while m_folder is still null, so the rows can't use the
    // program folder.
    void passwordThatCannotBeOpenedIsKeptAsStored_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("forEngine");
        QTest::newRow("sealed on another machine")
            << sealedUnderAnotherKey(kSqlConnect) << "ODBC;DSN=Sales;UID=sa;PWD=;Database=crm;";
        // Carries the seal's prefix but no valid sealed value after it. As in the row above, the
        // engine's text keeps every other key and an empty "PWD=".
        QTest::newRow("damaged") << "ODBC;DSN=Sales;UID=sa;PWD=$sbox1$not-a-sealed-value;"
                                 << "ODBC;DSN=Sales;UID=sa;PWD=;";
    }
    void passwordThatCannotBeOpenedIsKeptAsStored()
    {
        QFETCH(QString, stored);
        QFETCH(QString, forEngine);
        const ScriptBytes file = scriptWithConnectTexts(stored.toLatin1());

        ScriptFileContent content;
        QVERIFY(ScriptFile::parse(file.bytes, content, nullptr));
        // Only the SQL Query is listed: the answer phone's caller-ID text is empty in this file.
        QCOMPARE(content.UnreadablePasswordKeys, QStringList { key(3) });
        QCOMPARE(content.Actions.at(1).Param[1], stored);

        // Loaded and saved again by a line window: the bytes of the value are unchanged.
        m_folder->writeFile(QStringLiteral("scripts/foreign.cfe"), file.bytes);
        auto window = openedScript(QStringLiteral("foreign.cfe"));
        QVERIFY(window);
        QCOMPARE(record(*window, 3).Param[1], stored);
        saveAs(*window, QStringLiteral("foreign.cfe"));
        QVERIFY(Msg::Hook::shown().isEmpty());
        QVERIFY(m_folder->readFile(QStringLiteral("scripts/foreign.cfe")).contains(stored.toLatin1()));

        // The engine gets the connect text without the password, and is told so.
        bool unreadable = false;
        // The record keeps the stored text; only the returned copy has its password emptied.
        QCOMPARE(ConnectSecret::forUse(record(*window, 3).Param[1], &unreadable), forEngine);
        QVERIFY(unreadable);

        // A copy file says so too.
        QList<ScriptAction> records;
        QList<ScriptVariable> variables;
        bool copyUnreadable = false;
        QVERIFY(ActionClipboard::parseCopyFile(file.bytes, records, variables, nullptr, &copyUnreadable));
        QVERIFY(copyUnreadable);
        QCOMPARE(records.first().Param[1], stored);
        // The flag is still true from the first parse, so this passes only if parsing a readable
        // file sets it back to false.
        QVERIFY(ActionClipboard::parseCopyFile(
            scriptWithConnectTexts(kSqlConnect.toLatin1()).bytes, records, variables, nullptr, &copyUnreadable));
        QVERIFY(!copyUnreadable);
    }

    void saveWithoutAUsableKeyWritesNothing()
    {
        m_folder->writeFile(QStringLiteral("scripts/kept.cfe"), scriptWithConnectTexts("DSN=x;PWD=;").bytes);
        auto window = openedScript(QStringLiteral("kept.cfe"));
        QVERIFY(window);
        // The file on disk has an empty password; this edit gives the save something it must seal.
        record(*window, 3).Param[1] = kSqlConnect;
        // With a directory at that path, no key file can be read or written there.
        QDir().mkpath(SecretBox::keyFilePath()); // a folder where the key file goes

        saveAs(*window, QStringLiteral("kept.cfe"));
        QCOMPARE(Msg::Hook::shown().size(), 1);
        const QString message = Msg::Hook::shownTexts().first();
        QVERIFY2(message.contains(key(3)) && message.contains(SecretBox::keyFilePath()), qPrintable(message));
        // The earlier script must survive the failed save byte for byte, neither emptied nor
        // partly rewritten.
        QCOMPARE(m_folder->readFile(QStringLiteral("scripts/kept.cfe")), scriptWithConnectTexts("DSN=x;PWD=;").bytes);
    }
};

QTEST_MAIN(TestStoredPasswords)
#include "tst_stored_passwords.moc"
