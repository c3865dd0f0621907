/*
 * Checks reading and writing of script files against bytes laid out by hand, so that a mistake
 * shared by the parser and the encoder cannot hide itself. Most tests start from the same two-node
 * script, parse it into a ScriptFileContent, change one thing and then look at the content, the
 * encoded bytes or the error text. Encoding is held to a fixed form, to refusing what the file
 * cannot store, and to giving no bytes when it refuses. One test goes on to the disk and checks
 * that a failed save keeps the previous file.
 */
#include "script_bytes.h"

#include "script/action_types.h"
#include "script/script_file.h"

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

class TestScriptFile : public QObject {
    Q_OBJECT

private:
    // The variable count goes only into the header; a caller that passes 1 has to append that
    // variable record itself to get a complete file. Notes, if wanted, come after the variables.
    static ScriptBytes twoNodeScript(int variables)
    {
        ScriptBytes file;
        file.header(2, variables)
            .action(0, "ID 1", "", "Answer", { "2" }, -1, 0)
            .action(9999, "ID 2", "ID 1", "Hangup the line", {}, 0, 0);
        return file;
    }

private Q_SLOTS:
    void notesAreTrimmedOfSpacesAndCut()
    {
        ScriptFileContent content;
        // Spaces go at both ends, two in front and ten behind, but the line break before the
        // trailing ones stays: only spaces are trimmed, not white space in general.
        QVERIFY(ScriptFile::parse(
            twoNodeScript(0).notes("  first line\r\n" + QByteArray(10, ' ')).bytes, content, nullptr));
        QVERIFY(content.HasNotes);
        QCOMPARE(content.Notes, QStringLiteral("first line\r\n"));

        // The text is longer than the limit even without its trailing spaces, so the length
        // compared below comes from the cut and not from the trimming.
        const QByteArray longNotes = QByteArray(25000, 'n') + QByteArray(10, ' ');
        QVERIFY(ScriptFile::parse(twoNodeScript(0).notes(longNotes).bytes, content, nullptr));
        QCOMPARE(content.Notes.size(), ScriptFile::MaxNotesLength);
    }

    // A file may stop right after its last variable record. Parsing still succeeds, and HasNotes
    // tells this case from a file with a notes part.
    void fileEndingAfterVariablesHasNoNotes()
    {
        ScriptFileContent content;
        QVERIFY(ScriptFile::parse(twoNodeScript(1).variable("A", "", 0).bytes, content, nullptr));
        QVERIFY(!content.HasNotes);
        QCOMPARE(content.Variables.size(), 1);
    }

    void headerOdditiesAreAccepted()
    {
        ScriptBytes file;
        // A format mark other than 1, filled reserved texts and no variable at all: parsing takes
        // all three, and encoding below brings them back to the usual form.
        file.i16(7).i16(2).i16(0);
        for (int i = 0; i < 10; ++i)
            file.text("reserved");
        file.text("spare one").text("spare two").action(0, "ID 1", "").action(9999, "ID 2", "ID 1");
        ScriptFileContent content;
        QVERIFY(ScriptFile::parse(file.bytes, content, nullptr));
        QCOMPARE(content.Spare1, QStringLiteral("spare one"));
        QCOMPARE(content.Spare2, QStringLiteral("spare two"));
        QVERIFY(content.Variables.isEmpty());

        QByteArray written;
        QVERIFY(ScriptFile::encode(content, written, nullptr));
        ScriptBytes expected;
        // The written form does not copy the oddities: the mark is 1 again, the reserved texts are
        // empty, and one empty variable is counted and written although the content has none. The
        // two spare texts are the part of the header that survives.
        expected.i16(1).i16(2).i16(1);
        for (int i = 0; i < 10; ++i)
            expected.text("");
        expected.text("spare one")
            .text("spare two")
            .action(0, "ID 1", "")
            .action(9999, "ID 2", "ID 1")
            .variable("", "", 0);
        // Content without notes is written with ten spaces in their place, which parsing would
        // trim away again.
        expected.notes(QByteArray(10, ' '));
        QCOMPARE(written, expected.bytes);
    }

    void encodeRoundTripsWindows1252()
    {
        ScriptFileContent content;
        // The bytes E9, 80, 93 and 94 are é, € and the two curly quotes in Windows-1252. A hex
        // escape takes in every hex digit that follows it, so the character after each one here
        // must not be such a digit.
        QVERIFY(ScriptFile::parse(
            twoNodeScript(1).variable("Caf\xe9", "\x80 5", 3).notes("Notes \x93quoted\x94          ").bytes, content,
            nullptr));
        QCOMPARE(content.Variables.first().Name, QString::fromUtf8("Café"));
        QCOMPARE(content.Variables.first().Value, QString::fromUtf8("€ 5"));
        QCOMPARE(content.Notes, QString::fromUtf8("Notes “quoted”"));
        QByteArray first;
        QVERIFY(ScriptFile::encode(content, first, nullptr));
        ScriptFileContent again;
        QVERIFY(ScriptFile::parse(first, again, nullptr));
        QByteArray second;
        QVERIFY(ScriptFile::encode(again, second, nullptr));
        // Writing what was just read changes nothing more, so repeated saves of a script do not
        // drift.
        QCOMPARE(second, first);
    }

    void unstorableTextsNameTheirPlace_data()
    {
        // The first column picks the text to spoil, the second is what the error must mention so
        // that the user finds the place: the key of the action, the name of the variable, or the
        // word notes.
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("named");
        QTest::newRow("parameter outside the code page") << "param"
                                                         << "ID 2";
        QTest::newRow("description too long") << "description"
                                              << "ID 2";
        QTest::newRow("variable name") << "variable"
                                       << "Zähler✓";
        QTest::newRow("notes") << "notes"
                               << "notes";
    }
    void unstorableTextsNameTheirPlace()
    {
        QFETCH(QString, where);
        QFETCH(QString, named);
        ScriptFileContent content;
        QVERIFY(ScriptFile::parse(twoNodeScript(0).bytes, content, nullptr));
        // Each branch spoils one text. The description is one character over the limit; the others
        // hold characters that Windows-1252 lacks. In the variable name that is the check mark
        // alone, as ä has a code there.
        if (where == "param")
            content.Actions[1].Param[3] = QString::fromUtf8("Ω");
        else if (where == "description")
            content.Actions[1].Description = QString(ScriptFile::MaxTextLength + 1, u'x');
        else if (where == "variable")
            content.Variables = { ScriptVariable { QString::fromUtf8("Zähler✓"), QString(), 0 } };
        else
            content.Notes = QString::fromUtf8("日本");
        QByteArray bytes;
        QString error;
        QVERIFY(!ScriptFile::encode(content, bytes, &error));
        QVERIFY2(error.contains(named), qPrintable(error));
        QVERIFY(bytes.isEmpty());
    }

    // A whole script is written only with its root and the end node below it; a copy file,
    // which holds neither, is written as it is.
    void aScriptWithoutItsRootIsNotWritten_data()
    {
        QTest::addColumn<QString>("removed");
        QTest::addColumn<bool>("wholeScript");
        QTest::addColumn<bool>("written");
        QTest::newRow("whole script") << "" << true << true;
        QTest::newRow("no root") << "ID 1" << true << false;
        QTest::newRow("no end node") << "ID 2" << true << false;
        QTest::newRow("copy file without its root") << "ID 1" << false << true;
    }
    void aScriptWithoutItsRootIsNotWritten()
    {
        QFETCH(QString, removed);
        QFETCH(bool, wholeScript);
        QFETCH(bool, written);
        ScriptFileContent content;
        QVERIFY(ScriptFile::parse(twoNodeScript(0).bytes, content, nullptr));
        // An empty key matches neither record, so the first row encodes the script complete.
        content.Actions.removeIf([&removed](const ScriptAction &record) { return record.Key == removed; });
        QByteArray bytes;
        QString error;
        QCOMPARE(ScriptFile::encode(content, bytes, &error, wholeScript), written);
        // The output is filled exactly when encoding succeeds, so a refused script leaves nothing
        // that could be written by mistake.
        QCOMPARE(bytes.isEmpty(), !written);
        if (!written)
            QCOMPARE(error, QStringLiteral("This script has no root action and cannot be saved"));
    }

    // A save that the disk cannot take says so and leaves the script saved before: Qt's commit
    // alone put an empty file in its place and reported success when the last bytes it held back
    // found no room. Needs a small tmpfs, which only a privileged test can mount.
    void aScriptSavedOnAFullDiskLeavesTheOldOne()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        if (QProcess::execute(QStringLiteral("mount"),
                { QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"), QStringLiteral("size=64k"),
                    QStringLiteral("tmpfs"), folder.path() })
            != 0)
            QSKIP("no tmpfs can be mounted here");
        // Locals are destroyed in reverse order: the files below close first, then this unmounts,
        // and only then does the temporary folder remove itself.
        const auto unmount = qScopeGuard([&folder] {
            QProcess::execute(QStringLiteral("umount"), { QStringLiteral("-l"), folder.path() });
        });
        const QString path = folder.filePath(QStringLiteral("answer.cfe"));
        const QByteArray saved = twoNodeScript(0).bytes;
        QString error;
        // The first save has to come before the disk is filled, as it provides the old file that
        // must survive.
        QVERIFY(ScriptFile::writeFile(path, saved, &error));
        QFile ballast(folder.filePath(QStringLiteral("ballast")));
        // Without a buffer each write reaches the file system at once, so a short count shows that
        // the disk is full. Blocks of 1024 bytes fill most of it and single bytes take the rest.
        QVERIFY(ballast.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        while (ballast.write(QByteArray(1024, 'x')) == 1024) { }
        while (ballast.write("x", 1) == 1) { }

        // The new bytes differ from the saved ones only in the variable count of the header, which
        // is enough for the comparison below to tell the old file from the new.
        QVERIFY(!ScriptFile::writeFile(path, twoNodeScript(1).bytes, &error));
        QVERIFY(!error.isEmpty());
        QFile kept(path);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), saved);
    }

    // The accepted side of the limit: exactly MaxTextLength characters are stored and read back
    // whole, while one more is refused in unstorableTextsNameTheirPlace.
    void longestTextIsStored()
    {
        ScriptFileContent content;
        QVERIFY(ScriptFile::parse(twoNodeScript(0).bytes, content, nullptr));
        content.Actions[0].Param[4] = QString(ScriptFile::MaxTextLength, u'x');
        QByteArray bytes;
        QVERIFY(ScriptFile::encode(content, bytes, nullptr));
        ScriptFileContent again;
        QVERIFY(ScriptFile::parse(bytes, again, nullptr));
        QCOMPARE(again.Actions[0].Param[4].size(), ScriptFile::MaxTextLength);
    }

    void nextNodeNumberFollowsTheHighestKey()
    {
        QList<ScriptAction> actions(3);
        actions[0].Key = "ID 5";
        actions[1].Key = "ID 37";
        actions[2].Key = "IDx";
        // The result is one more than the largest of the key numbers and the given number: 37
        // gives 38 wherever it stands in the list, and 50 outweighs it and gives 51. A key without
        // a number, like the third, adds nothing.
        QCOMPARE(ScriptFile::nextNodeNumberAfter(actions, 1), 38);
        QCOMPARE(ScriptFile::nextNodeNumberAfter(actions, 50), 51);
    }
};

QTEST_GUILESS_MAIN(TestScriptFile)
#include "tst_script_file.moc"
