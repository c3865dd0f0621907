/*
 * Checks how settings are kept in an INI file and how trace lines and error entries reach the log
 * files of the program folder. The settings tests write the file by hand or through Settings, then
 * compare what Settings reads with the bytes on disk. The log tests block the target, log into it,
 * free it again and check which entries were held back and in what order they arrive. They steer
 * the code through globals such as gProgramDir and gDebugTime, which have to be set after the
 * ProgramFolderFixture is built and before the first log call.
 */
#include "core/app_state.h"
#include "core/conversions.h"
#include "core/debug_log.h"
#include "core/settings.h"
#include "support/fixture.h"
#include "support/kept_writes_timer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

namespace {
// Gives empty bytes for a file that cannot be opened, which would satisfy a check that some text
// is absent. Such checks therefore stand beside another one showing that the file was written.
QByteArray fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

// Has no fields; what the slots share is the global state of the program, so each one builds its
// own fixture first.
class TestSettingsAndLog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The file is read straight after the write, with nothing closed or flushed in between, so a
    // write held back in memory would fail here.
    void settingsCompareWithoutCaseAndLandOnDiskAtOnce()
    {
        ProgramFolderFixture fixture;
        QCOMPARE(Settings::read(QStringLiteral("settings"), QStringLiteral("debuglines"), QStringLiteral("0")),
            QStringLiteral("0"));
        Settings::write(QStringLiteral("Options"), QStringLiteral("ShowTips"), QStringLiteral("1"));
        QCOMPARE(Settings::read(QStringLiteral("options"), QStringLiteral("SHOWTIPS"), QStringLiteral("0")),
            QStringLiteral("1"));
        QCOMPARE(Settings::filePath(), fixture.configHome() + QStringLiteral("/ombreldialogic/settings.ini"));
        // Written as "ShowTips" but stored in lower case.
        QVERIFY(fileText(Settings::filePath()).contains("showtips=1"));

        Settings::remove(QStringLiteral("OPTIONS"), QStringLiteral("showtips"));
        QCOMPARE(Settings::read(QStringLiteral("Options"), QStringLiteral("ShowTips"), QStringLiteral("dflt")),
            QStringLiteral("dflt"));
    }

    // A file edited by hand spells sections and keys as it likes; the program finds them in
    // any case and writes its own lower-case form over them.
    void aMixedCaseSettingsFileIsReadAsWritten()
    {
        // The file is written by hand before Settings has made anything, so its folder has to be
        // created first.
        ProgramFolderFixture fixture;
        QDir().mkpath(QFileInfo(Settings::filePath()).absolutePath());
        QFile file(Settings::filePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Holds one setting in three spellings across two sections: Retries=5, RETRIES=6 and
        // retries=7. The all lower-case one must win, so reading gives 7.
        file.write("[Messages]\nDeleteMessage=0\nBeepTime=3\n[FAX]\nRetries=5\n[fax]\nRETRIES=6\nretries=7\n");
        file.close();

        QCOMPARE(Settings::read(QStringLiteral("messages"), QStringLiteral("deletemessage"), QStringLiteral("-1")),
            QStringLiteral("0"));
        QCOMPARE(Settings::read(QStringLiteral("MESSAGES"), QStringLiteral("beeptime"), QStringLiteral("2")),
            QStringLiteral("3"));
        // The program's own spelling wins over another.
        QCOMPARE(Settings::read(QStringLiteral("fax"), QStringLiteral("Retries"), QString()), QStringLiteral("7"));
        const auto faxRows = Settings::readSection(QStringLiteral("Fax"));
        // The three spellings from [FAX] and [fax] have to merge into one row under the lower-case
        // key.
        QCOMPARE(faxRows.size(), 1);
        QCOMPARE(faxRows.first(), qMakePair(QStringLiteral("retries"), QStringLiteral("7")));
        QCOMPARE(Settings::readSection(QStringLiteral("messages")).size(), 2);

        Settings::write(QStringLiteral("messages"), QStringLiteral("deletemessage"), QStringLiteral("-1"));
        QCOMPARE(Settings::read(QStringLiteral("Messages"), QStringLiteral("DeleteMessage"), QString()),
            QStringLiteral("-1"));
        const QByteArray written = fileText(Settings::filePath());
        QVERIFY(written.contains("deletemessage=-1"));
        // contains() minds the case, so this shows that the old spelling is gone and not merely
        // hidden behind the new one.
        QVERIFY(!written.contains("DeleteMessage"));

        // The file has this key as BeepTime=3. If only the lower-case spelling were removed, the
        // read below would still find 3 and not the default.
        Settings::remove(QStringLiteral("messages"), QStringLiteral("beeptime"));
        QCOMPARE(Settings::read(QStringLiteral("messages"), QStringLiteral("beeptime"), QStringLiteral("2")),
            QStringLiteral("2"));
        // Both [FAX] and [fax] have to go, or one of their values would turn up again.
        Settings::removeSection(QStringLiteral("fax"));
        QCOMPARE(Settings::read(QStringLiteral("fax"), QStringLiteral("retries"), QStringLiteral("none")),
            QStringLiteral("none"));
    }

    // QSettings takes a hand-written [General] section for its top level; the program's
    // section "general" is found there too, and a write replaces it.
    void aHandWrittenGeneralSectionIsRead()
    {
        ProgramFolderFixture fixture;
        QDir().mkpath(QFileInfo(Settings::filePath()).absolutePath());
        QFile file(Settings::filePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[general]\nScreenCalls=1\n");
        file.close();
        QCOMPARE(Settings::read(QStringLiteral("general"), QStringLiteral("screencalls"), QStringLiteral("0")),
            QStringLiteral("1"));
        Settings::write(QStringLiteral("general"), QStringLiteral("screencalls"), QStringLiteral("2"));
        QCOMPARE(Settings::read(QStringLiteral("General"), QStringLiteral("ScreenCalls"), QStringLiteral("0")),
            QStringLiteral("2"));
        // The hand-written key must be replaced, or the file would hold two values for one
        // setting.
        QVERIFY(!fileText(Settings::filePath()).contains("ScreenCalls"));
    }

    // QSettings takes a slash in a key as the start of a subgroup and uses the percent sign in its
    // own escapes, so a device name holding such characters has to be stored in an escaped form
    // and come back whole.
    void keysWithSeparatorsStayOneKey()
    {
        ProgramFolderFixture fixture;
        const QString device = QStringLiteral("Line 1/2 \\ Board 50%");
        Settings::write(QStringLiteral("fax"), device, QStringLiteral("value"));
        QCOMPARE(Settings::read(QStringLiteral("FAX"), device.toUpper(), QString()), QStringLiteral("value"));
        const auto rows = Settings::readSection(QStringLiteral("fax"));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().first, device.toLower());
        // The part before the slash must not have become a key or group of its own.
        QCOMPARE(Settings::read(QStringLiteral("fax"), QStringLiteral("Line 1"), QStringLiteral("none")),
            QStringLiteral("none"));
    }

    // A line is the debug time, a blank, the text and CR LF, added to the file named "debug" plus
    // the channel. The second call must append and not overwrite.
    void debugLogWritesOneLinePerCallToTheChannelFile()
    {
        ProgramFolderFixture fixture;
        gDebugTime = QStringLiteral("12/14/2026 1:00:00 PM.50");
        DebugLog(QStringLiteral("Index 3"), QStringLiteral("first"));
        DebugLog(QStringLiteral("Index 3"), QStringLiteral("second"));
        QCOMPARE(fixture.readFile(QStringLiteral("debugIndex 3.txt")),
            QByteArray("12/14/2026 1:00:00 PM.50 first\r\n12/14/2026 1:00:00 PM.50 second\r\n"));
    }

    // No debug time is set here, so the entry starts with the blank that would follow it. The
    // blanks around the channel are left out of the file name, and the plain trace file of the
    // channel is not created.
    void errorEntryGoesToTheTrimmedErrorChannel()
    {
        ProgramFolderFixture fixture;
        LogError(QStringLiteral(" Index 2 "), 91, QStringLiteral("Object variable not set"),
            QStringLiteral("Scriptform:DoNext"));
        QCOMPARE(fixture.readFile(QStringLiteral("debugerrIndex 2.txt")),
            QByteArray(" Scriptform:DoNext\r\nError number:91\r\nError Description:Object variable not "
                       "set------------------------\r\n"));
        QVERIFY(!QFile::exists(fixture.path(QStringLiteral("debugIndex 2.txt"))));
    }

    // A trace line that cannot be written is passed over; an error entry is written once the
    // file can be: before the next line, or by the kept writes' timer when no line comes.
    void unwritableLogKeepsOnlyItsErrorEntries_data()
    {
        QTest::addColumn<bool>("byTheTimer");
        QTest::newRow("before the next line") << false;
        QTest::newRow("by the kept writes' timer") << true;
    }
    // First both kinds of line fail because the folder is missing, then the folder is made and the
    // kept entry has to arrive in either of two ways. The expected files are the same for both.
    void unwritableLogKeepsOnlyItsErrorEntries()
    {
        QFETCH(bool, byTheTimer);
        ProgramFolderFixture fixture;
        gProgramDir = fixture.path(QStringLiteral("no/such/folder/"));
        gDebugTime = QStringLiteral("12/14/2026 1:00:00 PM.50");
        DebugLog(QStringLiteral("main"), QStringLiteral("lost"));
        LogError(QStringLiteral("main"), 1, QStringLiteral("x"), QStringLiteral("y"));
        // Logging must not create the missing folder itself.
        QVERIFY(!QDir(gProgramDir).exists());
        QVERIFY(KeptWrites::isKept(KeptWrites::Kind::ErrorLogs));

        QVERIFY(QDir().mkpath(gProgramDir));
        if (byTheTimer) {
            // Stands in for waiting on the timer. The entry has to be on disk before any further
            // line is logged.
            QVERIFY(fireKeptWritesTimer());
            QVERIFY(!KeptWrites::isKept(KeptWrites::Kind::ErrorLogs));
            QVERIFY(QFile::exists(gProgramDir + QStringLiteral("debugerrmain.txt")));
        }
        // Without the timer, this call is what writes the kept entry. The trace file must then
        // hold only "next", since "lost" was never kept.
        DebugLog(QStringLiteral("main"), QStringLiteral("next"));
        QCOMPARE(fileText(gProgramDir + QStringLiteral("debugerrmain.txt")),
            QByteArray(
                "12/14/2026 1:00:00 PM.50 y\r\nError number:1\r\nError Description:x------------------------\r\n"));
        QCOMPARE(
            fileText(gProgramDir + QStringLiteral("debugmain.txt")), QByteArray("12/14/2026 1:00:00 PM.50 next\r\n"));
        QVERIFY(KeptWrites::writeAllNow());
    }

    // A log the program cannot append to (a folder stands in its place, which root cannot write
    // either) holds back its own error entries only: the other logs go on, and its entries
    // are written in order once it can be, by the next entry or by the kept writes' timer.
    void anUnwritableLogHoldsBackOnlyItsOwnEntries_data()
    {
        QTest::addColumn<bool>("byTheTimer");
        QTest::newRow("by its next entry") << false;
        QTest::newRow("by the kept writes' timer") << true;
    }
    // Entries for the blocked log and for a free one are mixed on purpose: 1 and 3 must wait while
    // 2 and 4 are written at once.
    void anUnwritableLogHoldsBackOnlyItsOwnEntries()
    {
        QFETCH(bool, byTheTimer);
        ProgramFolderFixture fixture;
        gDebugTime = QStringLiteral("12/14/2026 1:00:00 PM.50");
        // The error log of a channel is the trace log of "err" plus that channel, so this is the
        // path LogError uses for "main".
        const QString blocked = DebugLogFile(QStringLiteral("errmain"));
        QVERIFY(QDir().mkpath(blocked));
        LogError(QStringLiteral("main"), 1, QStringLiteral("msgwaiting insert failed"), QStringLiteral("a"));
        LogError(QStringLiteral("Index 2"), 2, QStringLiteral("second line"), QStringLiteral("b"));
        LogError(QStringLiteral("main"), 3, QStringLiteral("kept too"), QStringLiteral("c"));
        DebugLog(QStringLiteral("Index 2"), QStringLiteral("trace"));
        LogError(QStringLiteral("Index 2"), 4, QStringLiteral("still written"), QStringLiteral("d"));
        QCOMPARE(fixture.readFile(QStringLiteral("debugerrIndex 2.txt")),
            QByteArray("12/14/2026 1:00:00 PM.50 b\r\nError number:2\r\nError Description:second "
                       "line------------------------\r\n12/14/2026 1:00:00 PM.50 d\r\nError number:4\r\nError "
                       "Description:still written------------------------\r\n"));
        QCOMPARE(
            fixture.readFile(QStringLiteral("debugIndex 2.txt")), QByteArray("12/14/2026 1:00:00 PM.50 trace\r\n"));
        QVERIFY(KeptWrites::isKept(KeptWrites::Kind::ErrorLogs));

        // Frees the path, so that a file can be made where the folder stood.
        QVERIFY(QDir(blocked).removeRecursively());
        if (byTheTimer)
            QVERIFY(fireKeptWritesTimer());
        else
            LogError(QStringLiteral("main"), 5, QStringLiteral("last"), QStringLiteral("e"));
        static const QRegularExpression number(QStringLiteral("Error number:(\\d+)"));
        QList<int> numbers;
        for (auto it = number.globalMatch(QString::fromUtf8(fileText(blocked))); it.hasNext();)
            numbers.append(it.next().captured(1).toInt());
        // The entries kept earlier come before the new one: 1 and 3, then 5 when an entry and not
        // the timer sets off the writing.
        QCOMPARE(numbers, byTheTimer ? QList<int>({ 1, 3 }) : QList<int>({ 1, 3, 5 }));
        QVERIFY(KeptWrites::writeAllNow());
    }

    // A line tag read from a file names a log: whatever it holds, the log is one file of the
    // program folder.
    void aChannelFromAFileNamesAFileOfTheProgramFolder_data()
    {
        // Slashes, backslashes and line breaks each turn into an underscore. Dots stay, as they
        // lead nowhere once no separator is left.
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("file");
        QTest::newRow("a way out of the folder")
            << QStringLiteral("../../outside/x") << QStringLiteral("debugerr.._.._outside_x.txt");
        QTest::newRow("a folder below that does not exist")
            << QStringLiteral("no/such/folder") << QStringLiteral("debugerrno_such_folder.txt");
        QTest::newRow("back slashes and a line break")
            << QStringLiteral("a\\b\nc") << QStringLiteral("debugerra_b_c.txt");
        // 45 of the 300 letters are kept. Each takes two bytes in UTF-8, so that is 90 bytes,
        // while the full 600 would pass the usual limit of 255 for one file name.
        QTest::newRow("a tag longer than a file name may be")
            << QString(300, u'\u00e9') << QStringLiteral("debugerr") + QString(45, u'\u00e9') + QStringLiteral(".txt");
    }
    void aChannelFromAFileNamesAFileOfTheProgramFolder()
    {
        QFETCH(QString, tag);
        QFETCH(QString, file);
        ProgramFolderFixture fixture;
        // The program folder lies two levels below "a", so a tag that climbed two folders would
        // leave its traces inside the fixture, where the listings below would show them.
        gProgramDir = fixture.path(QStringLiteral("a/b/program/"));
        QVERIFY(QDir().mkpath(gProgramDir));
        LogError(tag, 7, QStringLiteral("message not saved"), QStringLiteral("LeftRecordings:keep"));
        // The entry must be written at the first try and not be held back because of an impossible
        // name.
        QVERIFY(!KeptWrites::isKept(KeptWrites::Kind::ErrorLogs));
        QCOMPARE(QDir(gProgramDir).entryList(QDir::Files), QStringList({ file }));
        QVERIFY(fileText(gProgramDir + file).contains("Error number:7"));
        QCOMPARE(QDir(fixture.path(QStringLiteral("a"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList({ QStringLiteral("b") }));
        QCOMPARE(QDir(fixture.path(QStringLiteral("a/b"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList({ QStringLiteral("program") }));
    }

    // A disk that stays full keeps the first error entries up to a bound; the ones past it
    // are counted, and once there is room one line says how many were lost and when, between
    // the last entry kept and the next one written.
    void errorEntriesPastTheBoundAreCountedAsLost()
    {
        // The folder "full/" is not made until after the loop, so every write before that fails as
        // it would on a full disk.
        ProgramFolderFixture fixture;
        gProgramDir = fixture.path(QStringLiteral("full/"));
        const QDateTime start(QDate(2026, 12, 14), QTime(13, 0, 0));
        int entry = 0;
        // The clock reads entry by reference, so entry n is stamped n seconds after the start and
        // the times in the loss line can be worked out.
        Conv::setClock([&entry, &start] { return start.addSecs(entry); });
        // 360 characters for each entry: 6000 of them come to 2,160,000 bytes, more than twice the
        // bound of about 1 MiB checked at the end, so some are sure to be lost.
        const QString description = QStringLiteral("The message could not be kept ") + QString(330, u'x');
        for (entry = 1; entry <= 6000; ++entry)
            LogError(QStringLiteral("main"), entry, description, QStringLiteral("MessageStore:keep"));

        QVERIFY(QDir().mkpath(gProgramDir));
        // The loop has left entry at 6001, so this is the first entry that finds room.
        LogError(QStringLiteral("main"), entry, description, QStringLiteral("MessageStore:keep"));
        const QByteArray log = fileText(gProgramDir + QStringLiteral("debugerrmain.txt"));
        // Finds either an entry's number, in group 1, or the loss line with its count and two
        // times, in groups 2 to 4.
        static const QRegularExpression numberOrLost(
            QStringLiteral("Error number:(\\d+)\r\n|(\\d+) error entries from (.*) to (.*) were lost"));
        QList<int> numbers;
        QStringList lost;
        for (auto it = numberOrLost.globalMatch(QString::fromUtf8(log)); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            if (match.hasCaptured(1)) {
                numbers.append(match.captured(1).toInt());
            } else {
                lost = { match.captured(2), match.captured(3), match.captured(4) };
                // Marks the place of the loss line among the numbers, so its position can be
                // checked as well.
                numbers.append(-1);
            }
        }
        const qsizetype kept = numbers.indexOf(-1);
        QVERIFY2(kept > 1000 && kept < 6000, qPrintable(QString::number(kept)));
        // The entries kept, one loss line and the entry written last; a second loss line would
        // make the count too high.
        QCOMPARE(numbers.size(), kept + 2);
        // The entries kept must be the earliest ones, without a gap.
        for (qsizetype i = 0; i < kept; ++i)
            QCOMPARE(numbers.at(i), int(i + 1));
        QCOMPARE(numbers.last(), 6001);
        // With 2500 kept, for example, the line has to say 3500 lost, from second 2501 to second
        // 6000.
        QCOMPARE(lost,
            QStringList({ QString::number(6000 - kept), Conv::generalDateAndTime(start.addSecs(kept + 1)),
                Conv::generalDateAndTime(start.addSecs(6000)) }));
        // The 2000 bytes over 1 MiB leave room for the loss line and the last entry.
        QVERIFY(log.size() < 1024 * 1024 + 2000);
    }

    void debugClockCountsInFiftiesAndStopsWhenOff()
    {
        ProgramFolderFixture fixture;
        gDebugOn = 1;
        QList<int> seen;
        // Going from 0 to 950 in fifties takes 19 steps, so 60 ticks are enough to reach the cap
        // or to see the count start again.
        for (int i = 0; i < 60; ++i) {
            QVERIFY(tickDebugClock());
            seen.append(gDebugMillis);
            QVERIFY(gDebugTime.endsWith(u'.' + QString::number(gDebugMillis)));
        }
        // Starts at 1 because each value is checked against the one before: it is either 0 again
        // or 50 more, held at 950.
        for (int i = 1; i < seen.size(); ++i)
            QVERIFY(seen[i] == 0 || seen[i] == qMin(seen[i - 1] + 50, 950));
        gDebugOn = 0;
        const QString frozen = gDebugTime;
        // With debugging off, the tick returns false and leaves the last time standing.
        QVERIFY(!tickDebugClock());
        QCOMPARE(gDebugTime, frozen);
    }
};

QTEST_MAIN(TestSettingsAndLog)
#include "tst_settings_log.moc"
