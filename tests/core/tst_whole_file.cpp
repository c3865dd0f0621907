#include "core/whole_file.h"
#include "support/fixture.h"
#include "support/kept_writes_timer.h"

#include <QDir>
#include <QFile>
#include <QTest>

// A file that cannot be written yet (its folder is missing, as a full disk refuses it) is kept
// and written whole once it can be: by the next write or by the timer, under the rule of its
// first write.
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

    // A file the user wrote while the kept bytes waited: a default written only where there was
    // none leaves it, a file replaced whole replaces it as its first write would have.
    void keptFileFollowsTheRuleOfItsFirstWrite_data()
    {
        QTest::addColumn<bool>("onlyWhereNone");
        QTest::addColumn<QByteArray>("found");
        QTest::newRow("telephony.ini, written only where none is") << true << QByteArray("[user]\r\n");
        QTest::newRow("a comment, replaced whole") << false << QByteArray("[default]\r\n");
    }
    void keptFileFollowsTheRuleOfItsFirstWrite()
    {
        QFETCH(bool, onlyWhereNone);
        QFETCH(QByteArray, found);
        ProgramFolderFixture fixture;
        const QString path = fixture.path(QStringLiteral("later/telephony.ini"));
        QVERIFY(!(onlyWhereNone ? createWholeFileWhenPossible(path, "[default]\r\n")
                                : replaceWholeFileWhenPossible(path, "[default]\r\n")));
        QVERIFY(QDir().mkpath(fixture.path(QStringLiteral("later"))));
        fixture.writeFile(QStringLiteral("later/telephony.ini"), "[user]\r\n");
        QCOMPARE(writeKeptFiles(), 0);
        QCOMPARE(fixture.readFile(QStringLiteral("later/telephony.ini")), found);
        QCOMPARE(writeKeptFiles(), 0);
    }

    void aFailedReplacementSaysWhy()
    {
        ProgramFolderFixture fixture;
        QString reason;
        QVERIFY(!replaceWholeFile(fixture.path(QStringLiteral("missing/file.txt")), "bytes", &reason));
        QVERIFY2(!reason.isEmpty(), "no reason given");
        QVERIFY(replaceWholeFile(fixture.path(QStringLiteral("file.txt")), "bytes", &reason));
        QCOMPARE(fixture.readFile(QStringLiteral("file.txt")), QByteArray("bytes"));
    }

    // The kept writes' registry tries the file while it cannot be written and stops once it is.
    void keptFileIsWrittenByTheKeptWritesTimer()
    {
        ProgramFolderFixture fixture;
        const QString path = fixture.path(QStringLiteral("later/comment.txt"));
        QVERIFY(!replaceWholeFileWhenPossible(path, "Caller ID: 5550102\r\n"));
        QVERIFY(KeptWrites::isKept(KeptWrites::Kind::WholeFiles));
        QVERIFY(fireKeptWritesTimer());
        QVERIFY(KeptWrites::isKept(KeptWrites::Kind::WholeFiles));

        QVERIFY(QDir().mkpath(fixture.path(QStringLiteral("later"))));
        QVERIFY(fireKeptWritesTimer());
        QCOMPARE(fixture.readFile(QStringLiteral("later/comment.txt")), QByteArray("Caller ID: 5550102\r\n"));
        QVERIFY(!KeptWrites::isKept(KeptWrites::Kind::WholeFiles));
        QVERIFY(!armedKeptWritesTimer());
    }
};

QTEST_MAIN(TestWholeFile)
#include "tst_whole_file.moc"
