// The faxes a killed program left half received in its mailbox folders, completed at the next
// start from what their files hold.
#include "core/app_state.h"
#include "fax/engine/left_receptions.h"
#include "support/fax_fixture.h"
#include "support/fixture.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

const QByteArray kCompleted = "Caller ID: 5550101\r\nRemote ID : +1 555 0111\r\nNumber of Pages : 2\r\n"
                              "The program ended during this fax; it was kept at the next start\r\n";

} // namespace

class TestLeftReceptions : public QObject {
    Q_OBJECT

private slots:
    // Each image as a kill leaves it: with its details file, or with nothing beside it (the
    // caller then unknown), or with pages that do not read; and what goes untouched: a stored
    // fax, whose left details file goes, and a details file whose receive left no image.
    void eachLeftImageIsCompletedOrMovedAside()
    {
        ProgramFolderFixture fixture(4);
        const QString box = gMessagesDir + QStringLiteral("box100/");
        QVERIFY(QDir().mkpath(box));
        for (const char *name : { "f0001.tif", "f0002.tif", "f0004.tif" })
            QVERIFY(FaxFixture::writeFaxTiff(box + QLatin1String(name)));
        QVERIFY(LeftReceptions::noteReception(box + "f0001.tif", "5550101", "+1 555 0111"));
        fixture.writeFile("messages/box100/f0003.tif", "II*\0 not a whole page");
        QVERIFY(LeftReceptions::noteReception(box + "f0003.tif", "5550103", ""));
        // A fax stored whole before the kill, and a receive that ended before its first page.
        fixture.writeFile("messages/box100/f0004.txt", "Remote ID : x\r\nNumber of Pages : 2\r\n");
        fixture.writeFile("messages/box100/f0004.old", "");
        QVERIFY(LeftReceptions::noteReception(box + "f0004.tif", "5550104", ""));
        QVERIFY(LeftReceptions::noteReception(box + "f0005.tif", "5550105", ""));

        LeftReceptions::keepLeftReceptions();

        QCOMPARE(fixture.readFile("messages/box100/f0001.txt"), kCompleted);
        QCOMPARE(fixture.readFile("messages/box100/f0001.vif"), QByteArray("5550101\r\n+1 555 0111\r\n 2 \r\n"));
        QVERIFY(QFile::exists(box + "f0001.new"));
        QCOMPARE(fixture.readFile("messages/box100/f0002.txt"),
            QByteArray("Remote ID : \r\nNumber of Pages : 2\r\n"
                       "The program ended during this fax; it was kept at the next start\r\n"));
        QVERIFY(QFile::exists(box + "f0002.new"));

        QVERIFY(!QFile::exists(box + "f0003.tif"));
        const QStringList unsaved = QDir(gProgramDir + QStringLiteral("unsaved")).entryList(QDir::Files);
        QCOMPARE(unsaved.size(), 2);
        QVERIFY2(unsaved.first().startsWith(QLatin1String("box100-")) && unsaved.first().endsWith("-f0003.tif"),
            qPrintable(unsaved.join(u' ')));
        QCOMPARE(fixture.readFile(QStringLiteral("unsaved/") + unsaved.first().chopped(3) + QStringLiteral("txt")),
            QByteArray("Caller ID: 5550103\r\nRemote ID : \r\nThe program ended during this fax; it was kept at "
                       "the next start, but its pages cannot be read\r\n"));

        QVERIFY(!QFile::exists(box + "f0004.new"));
        QCOMPARE(fixture.readFile("messages/box100/f0004.txt"), QByteArray("Remote ID : x\r\nNumber of Pages : 2\r\n"));
        QCOMPARE(QDir(box).entryList({ QStringLiteral("*.rcv") }, QDir::Files), QStringList());

        const QString log = QString::fromUtf8(fixture.readFile("debugerrmain.txt"));
        QVERIFY2(log.contains("f0001.tif: it is kept with its 2 pages, Caller ID: 5550101"), qPrintable(log));
        QVERIFY2(log.contains("f0002.tif: it is kept with its 2 pages, the caller is not known"), qPrintable(log));
        QVERIFY2(log.contains("whose pages cannot be read: it is moved to"), qPrintable(log));
        QCOMPARE(log.count("The program ended during the receive"), 3);

        // What was completed is a fax like any other: the next start leaves it.
        LeftReceptions::keepLeftReceptions();
        QCOMPARE(QString::fromUtf8(fixture.readFile("debugerrmain.txt")), log);
    }

    // A caller's number with a line break keeps to its line in every file of the fax, whether
    // this program noted it or an older one left it with a bare line feed: the page count
    // stays the third line of the ".vif", and an image that does not read is described the same.
    void aCallerWithALineBreakKeepsToItsLine()
    {
        ProgramFolderFixture fixture(4);
        const QString box = gMessagesDir + QStringLiteral("box100/");
        QVERIFY(QDir().mkpath(box));
        for (const char *name : { "f0001.tif", "f0002.tif" })
            QVERIFY(FaxFixture::writeFaxTiff(box + QLatin1String(name)));
        QVERIFY(LeftReceptions::noteReception(box + "f0001.tif", "5550166\n42", "+1 555\r0177"));
        QCOMPARE(fixture.readFile("messages/box100/f0001.rcv"), QByteArray("5550166 42\r\n+1 555 0177\r\n"));
        fixture.writeFile("messages/box100/f0002.rcv", "5550166\n42\r\n+1 555 0177\r\n");
        fixture.writeFile("messages/box100/f0003.tif", "II*\0 not a whole page");
        fixture.writeFile("messages/box100/f0003.rcv", "5550166\n42\x0b\r\n\r\n");

        LeftReceptions::keepLeftReceptions();

        for (const char *stem : { "messages/box100/f0001", "messages/box100/f0002" }) {
            QCOMPARE(fixture.readFile(QLatin1String(stem) + QStringLiteral(".vif")),
                QByteArray("5550166 42\r\n+1 555 0177\r\n 2 \r\n"));
            QCOMPARE(fixture.readFile(QLatin1String(stem) + QStringLiteral(".txt")),
                QByteArray("Caller ID: 5550166 42\r\nRemote ID : +1 555 0177\r\nNumber of Pages : 2\r\n"
                           "The program ended during this fax; it was kept at the next start\r\n"));
        }
        const QStringList unsaved
            = QDir(gProgramDir + QStringLiteral("unsaved")).entryList({ QStringLiteral("*.txt") }, QDir::Files);
        QCOMPARE(unsaved.size(), 1);
        QCOMPARE(fixture.readFile(QStringLiteral("unsaved/") + unsaved.first()),
            QByteArray("Caller ID: 5550166 42 \r\nRemote ID : \r\nThe program ended during this fax; it was kept "
                       "at the next start, but its pages cannot be read\r\n"));
        const QString log = QString::fromUtf8(fixture.readFile("debugerrmain.txt"));
        QVERIFY2(log.contains("f0002.tif: it is kept with its 2 pages, Caller ID: 5550166 42"), qPrintable(log));
        QVERIFY2(!log.contains("5550166\n"), qPrintable(log));
    }
};

QTEST_MAIN(TestLeftReceptions)
#include "tst_left_receptions.moc"
