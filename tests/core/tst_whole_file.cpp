#include "core/timer.h"
#include "core/whole_file.h"
#include "support/fixture.h"

#include <QDir>
#include <QFile>
#include <QTest>

// A file that cannot be written yet (its folder is missing, as a full disk refuses it) is kept
// and written whole once it can be: by the next write or by the timer.
class TestWholeFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keptFileIsWrittenByTheNextWriteWithItsLastBytes()
    {
        ProgramFolderFixture fixture;
        const QString first = fixture.path(QStringLiteral("later/first.txt"));
        QVERIFY(!replaceWholeFileWhenPossible(first, "old"));
        QVERIFY(!replaceWholeFileWhenPossible(first, "Caller ID: 5550101\r\n"));
        QVERIFY(!QFile::exists(first));

        QVERIFY(QDir().mkpath(fixture.path(QStringLiteral("later"))));
        QVERIFY(replaceWholeFileWhenPossible(fixture.path(QStringLiteral("later/second.txt")), "second"));
        QCOMPARE(fixture.readFile(QStringLiteral("later/first.txt")), QByteArray("Caller ID: 5550101\r\n"));
        QCOMPARE(writeKeptFiles(), 0);
    }

    void keptFileIsWrittenByTheTimer()
    {
        ProgramFolderFixture fixture;
        Timer::setTimeScale(50);
        const QString path = fixture.path(QStringLiteral("later/comment.txt"));
        QVERIFY(!replaceWholeFileWhenPossible(path, "Caller ID: 5550102\r\n"));
        QVERIFY(QDir().mkpath(fixture.path(QStringLiteral("later"))));
        QTRY_COMPARE(fixture.readFile(QStringLiteral("later/comment.txt")), QByteArray("Caller ID: 5550102\r\n"));
        QCOMPARE(writeKeptFiles(), 0);
        Timer::setTimeScale(1);
    }
};

QTEST_MAIN(TestWholeFile)
#include "tst_whole_file.moc"
