/*
 * Checks the routines that split paths, test folders, tidy text and times, look for files, show
 * file error boxes and open help pages. Qt Test runs each private slot as one test; a slot whose
 * name has a twin ending in _data runs once per row of that twin's table, and QFETCH reads the
 * columns by name. Tests that need files or message boxes build a ProgramFolderFixture first and
 * work with paths inside it. The box takes an answer set beforehand and the URL opener is replaced
 * by one that records, so the results can be read back after the call.
 */
#include "core/file_rule.h"
#include "core/routines.h"
#include "support/fixture.h"
#include "widgets/message_box.h"

#include <QFile>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

// Has no fields, so a slot takes its inputs from its own table or locals. Q_OBJECT and the Q_SLOTS
// section are what let Qt Test find the slots by name.
class TestRoutines : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Name and directory are split after the last separator of either kind, so directory plus name
    // gives back the path in each row.
    void pathParts_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("directory");
        QTest::addColumn<QString>("drive");
        QTest::newRow("windows path") << "C:\\dir\\a.wav"
                                      << "a.wav"
                                      << "C:\\dir\\"
                                      << "C:";
        // For a path that starts with a slash, the slash itself is expected as the drive.
        QTest::newRow("unix path") << "/opt/pmx/a.wav"
                                   << "a.wav"
                                   << "/opt/pmx/"
                                   << "/";
        // With neither a colon nor a leading slash, the whole path is expected as the drive. The
        // split falls at the backslash here because it comes after the forward slash.
        QTest::newRow("mixed") << "uservox/default\\x.wav"
                               << "x.wav"
                               << "uservox/default\\"
                               << "uservox/default\\x.wav";
        QTest::newRow("name only") << "a.wav"
                                   << "a.wav"
                                   << ""
                                   << "a.wav";
        // A trailing separator leaves the name empty and makes the directory the whole path.
        QTest::newRow("folder") << "C:\\dir\\"
                                << ""
                                << "C:\\dir\\"
                                << "C:";
        QTest::newRow("empty") << ""
                               << ""
                               << ""
                               << "";
    }
    void pathParts()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(QString, directory);
        QFETCH(QString, drive);
        // Both name functions are held to the same column, so they must agree on each row.
        QCOMPARE(FileNameOf(path), name);
        QCOMPARE(FileNamePart(path), name);
        QCOMPARE(DirectoryOf(path), directory);
        QCOMPARE(DriveOf(path), drive);
    }

    // The test creates none of these folders, so the answers have to follow from the path text.
    void insideFolder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("inside");
        QTest::newRow("file of the folder") << "/p/messages/m1.wav"
                                            << "/p/messages/" << true;
        QTest::newRow("folder without its slash") << "/p/messages/m1.wav"
                                                  << "/p/messages" << true;
        QTest::newRow("deeper") << "/p/messages/old/m1.wav"
                                << "/p/messages" << true;
        // A folder does not count as inside itself.
        QTest::newRow("the folder itself") << "/p/messages"
                                           << "/p/messages/" << false;
        // A bare prefix test would accept this one, since the path does begin with "/p/messages";
        // the match has to end at a separator.
        QTest::newRow("name that only begins alike") << "/p/messages2/m1.wav"
                                                     << "/p/messages" << false;
        // The prefix fits here too, but with the ".." resolved the path is /p/uservox/a.wav.
        QTest::newRow("climbs out") << "/p/messages/../uservox/a.wav"
                                    << "/p/messages" << false;
        QTest::newRow("climbs in") << "/p/uservox/../messages/m1.wav"
                                   << "/p/messages" << true;
        // Both arguments need cleaning: they come to /p/messages/m1.wav and /p/messages.
        QTest::newRow("doubled and dot parts") << "/p//messages/./m1.wav"
                                               << "/p/./messages//" << true;
        QTest::newRow("relative") << "messages/m1.wav"
                                  << "messages" << true;
        QTest::newRow("other folder") << "/p/uservox/a.wav"
                                      << "/p/messages/" << false;
    }
    // The paths are compared as cleaned, whether or not they come clean.
    void insideFolder()
    {
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QFETCH(bool, inside);
        QCOMPARE(isInsideFolder(path, folder), inside);
    }

    // SqlQuote doubles a single quote but adds none around the text. StripQuotes takes out inner
    // double quotes as well as outer ones. ZeroPad trims first and then fills to the width: " 7"
    // at width 2 becomes "07", while "123" is longer than the width and is not cut.
    void textHelpers()
    {
        QCOMPARE(SqlQuote(QStringLiteral("O'Brien")), QStringLiteral("O''Brien"));
        QCOMPARE(SqlQuote(QString()), QString());
        QCOMPARE(StripQuotes(QStringLiteral("\"a\" b\"")), QStringLiteral("a b"));
        QCOMPARE(ZeroPad(QStringLiteral(" 7"), 2), QStringLiteral("07"));
        QCOMPARE(ZeroPad(QStringLiteral("123"), 2), QStringLiteral("123"));
        QCOMPARE(ZeroPad(QStringLiteral(" 5 "), 0), QStringLiteral("5"));
    }

    // A text that is no valid time is expected to give an empty string, not a corrected time.
    void normaliseTime_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("short parts") << "9:5"
                                     << "09:05";
        QTest::newRow("already normal") << "12:30"
                                        << "12:30";
        // A missing hour counts as 0 and is padded like any other.
        QTest::newRow("leading colon") << ":30"
                                       << "00:30";
        QTest::newRow("blanks") << " 7:15 "
                                << "07:15";
        QTest::newRow("hour 24") << "24:00"
                                 << "";
        QTest::newRow("minute 60") << "7:60"
                                   << "";
        QTest::newRow("long hour") << "123:00"
                                   << "";
        QTest::newRow("no colon") << "1230"
                                  << "";
        // Too many minute digits are refused; cutting "12:300" down to 12:30 would be wrong.
        QTest::newRow("long minute") << "12:300"
                                     << "";
        // What follows a second colon is dropped: "1:2:3" leaves 1 and 2, padded to "01:02".
        QTest::newRow("extra colon") << "1:2:3"
                                     << "01:02";
        QTest::newRow("negative") << "-1:00"
                                  << "";
    }
    void normaliseTime()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(NormaliseTime(text), expected);
    }

    // The answer is a qint16 with -1 for yes and 0 for no, so comparing it with 1 would miss a
    // file that is there.
    void fileExists()
    {
        ProgramFolderFixture fixture;
        fixture.writeFile(QStringLiteral("a.wav"), "x");
        // This file and b.ab exist but are expected to count as missing: their extensions have
        // four and two letters, while the three of .wav are accepted.
        fixture.writeFile(QStringLiteral("a.tiff"), "x");
        fixture.writeFile(QStringLiteral("b.ab"), "x");
        QCOMPARE(FileExists(fixture.path(QStringLiteral("a.wav"))), qint16(-1));
        // Blanks around the path are ignored.
        QCOMPARE(
            FileExists(QStringLiteral("  ") + fixture.path(QStringLiteral("a.wav")) + QStringLiteral(" ")), qint16(-1));
        QCOMPARE(FileExists(fixture.path(QStringLiteral("a.tiff"))), qint16(0));
        QCOMPARE(FileExists(fixture.path(QStringLiteral("b.ab"))), qint16(0));
        QCOMPARE(FileExists(fixture.path(QStringLiteral("missing.wav"))), qint16(0));
        QCOMPARE(FileExists(QString()), qint16(0));
        // Writing the inner file brings dir.abc into being as a folder. Its extension has three
        // letters, so only its being a folder can rule it out.
        fixture.writeFile(QStringLiteral("dir.abc/inner.txt"), "x");
        QCOMPARE(FileExists(fixture.path(QStringLiteral("dir.abc"))), qint16(0));
        fixture.writeFile(QStringLiteral("locked.wav"), "x");
        QFile::setPermissions(fixture.path(QStringLiteral("locked.wav")), QFileDevice::WriteOwner);
        // A name opened in its folder is judged as its full path.
        const int folder = ::open(QFile::encodeName(fixture.path(QString())).constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(folder >= 0);
        // The two functions are compared with each other and not with constants, so a change to
        // the rule in one of them shows up here.
        for (const char *name : { "a.wav", "a.wav  ", "a.tiff", "b.ab", "missing.wav", "dir.abc", "locked.wav" }) {
            const int fd = FileRule::openExistingIn(folder, name);
            QCOMPARE(fd >= 0, FileExists(fixture.path(QString::fromLatin1(name))) == qint16(-1));
            // A descriptor of 0 or more belongs to the caller and has to be closed.
            if (fd >= 0)
                ::close(fd);
        }
        ::close(folder);
        // Root can read the file in spite of its rights, and the check below would then fail for
        // no fault of the routine. It stands last so that skipping loses nothing else.
        if (QFile(fixture.path(QStringLiteral("locked.wav"))).open(QIODevice::ReadOnly))
            QSKIP("running as a user who can read any file");
        QCOMPARE(FileExists(fixture.path(QStringLiteral("locked.wav"))), qint16(0));
    }

    void fileErrorBox_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("result");
        // An empty text means that no box may appear; the result is then 3.
        QTest::newRow("not a file error") << 53 << int(Msg::Ok) << "" << 3;
        QTest::newRow("illegal name 52") << 52 << int(Msg::Ok) << "That file name is illegal" << 0;
        QTest::newRow("illegal name 64") << 64 << int(Msg::Ok) << "That file name is illegal" << 0;
        // The same error gives 2 or 0 depending on the button, so the answer is a column of its
        // own.
        QTest::newRow("disk full cancelled") << 61 << int(Msg::Cancel) << "Disk is full. Continue?" << 2;
        QTest::newRow("disk full yes") << 61 << int(Msg::Yes) << "Disk is full. Continue?" << 0;
        QTest::newRow("end of file") << 62 << int(Msg::Ok)
                                     << "This file has a nonstandard end-of-file marker or an attempt was made to "
                                        "read beyond the end-of-file marker"
                                     << 0;
    }
    void fileErrorBox()
    {
        QFETCH(int, error);
        QFETCH(int, answer);
        QFETCH(QString, text);
        QFETCH(int, result);
        ProgramFolderFixture fixture;
        // The answer must be set before the call, because the box is shown and answered inside
        // FileErrorBox.
        Msg::Hook::setNextAnswer(Msg::Answer(answer));
        QCOMPARE(int(FileErrorBox(qint16(error))), result);
        if (text.isEmpty()) {
            QVERIFY(Msg::Hook::shown().isEmpty());
        } else {
            // The count is checked before first() is used, which is not allowed on an empty list.
            QCOMPARE(Msg::Hook::shown().size(), 1);
            QCOMPARE(Msg::Hook::shown().first().text, text);
            QCOMPARE(Msg::Hook::shown().first().icon, Msg::Exclamation);
            QCOMPARE(Msg::Hook::shown().first().title, Msg::executableTitle());
        }
    }

    // The pages are looked up in help/ under the base name of the help file. The .chm file itself
    // is never created here, so the lookup cannot depend on it.
    void showHelpOpensThePageOfTheHelpFile()
    {
        ProgramFolderFixture fixture;
        QStringList opened;
        setUrlOpener([&](const QString &url) { opened.append(url); });
        fixture.writeFile(QStringLiteral("help/ombreldialogic/messages.htm"), "<html></html>");
        fixture.writeFile(QStringLiteral("help/ombreldialogic/index.htm"), "<html></html>");
        ShowHelp(fixture.path(QStringLiteral("ombreldialogic.chm")), QStringLiteral("messages.htm"));
        ShowHelp(fixture.path(QStringLiteral("ombreldialogic.chm")));
        // A page that has no file falls back to index.htm, just as a call without a page does.
        ShowHelp(fixture.path(QStringLiteral("ombreldialogic.chm")), QStringLiteral("nosuchpage.htm"));
        QCOMPARE(opened.size(), 3);
        QVERIFY(opened[0].endsWith(QStringLiteral("/help/ombreldialogic/messages.htm")));
        QVERIFY(opened[1].endsWith(QStringLiteral("/help/ombreldialogic/index.htm")));
        QVERIFY(opened[2].endsWith(QStringLiteral("/help/ombreldialogic/index.htm")));
    }
};

// The .moc include below is needed because a class with Q_OBJECT is defined in a .cpp file; it has
// to come after the class.
QTEST_MAIN(TestRoutines)
#include "tst_routines.moc"
