// Each edition's executable installed into a fresh program folder and started offscreen with
// fresh settings, as a user would after installing it: the settings root, the lines written
// to a new telephony.ini, the windows it says it shows, and its end through the shut-down
// when it is asked to stop.

#include "installed_program.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

namespace {

struct EditionRow {
    int edition;
    const char *settingsRoot;
    const char *mainCaption; // the short caption while the main window is hidden
    bool mainShown;
    const char *dialerCaption; // nullptr: the edition loads no dialer at its start (it would be shown)
    const char *lineProvider;
};

// The edition table as a fresh start shows it (no messages yet).
const EditionRow kEditions[] = {
    { 1, "parlomaxworkstation", "Workstation", false, "Parlomax Workstation", "unimdm.tsp" },
    { 2, "ombreldialogic", "Parlomax Pro   0 Voice", true, nullptr, "d41mt.tsp" },
    { 3, "parlomaxfull", "Voice & Fax   0 Voice, 0 Fax", true, nullptr, "unimdm.tsp" },
    { 4, "ombrelmodem", "Parlomax Pro   0 Voice, 0 Fax", true, nullptr, "unimdm.tsp" },
    { 5, "parlomaxfax", "0 Fax", false, "Fax -  0 Fax", "unimdm.tsp" },
    { 6, "parlomaxvideophone", "VideoPhone", false, "Parlomax VideoPhone", "sip.tsp" },
    { 7, "ombrelipphone", "IP Phone", false, "Parlomax IP Phone", "sip.tsp" },
    { 8, "kelmorah323", "Parlomax IP   0 Voice", true, nullptr, "unimdm.tsp" },
    { 9, "parlomaxfaxserver", "0 Fax", false, "Fax Server -  0 Fax", "unimdm.tsp" },
    { 10, "ombrelisdn", "Parlomax Pro   0 Voice", true, nullptr, "avmtapi.tsp" },
    { 11, "parlomaxanswerphone", "0 V,0 F", false, "0 Voice, 0 Fax", "unimdm.tsp" },
};

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestProgramStart : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startsAsItsEdition_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<bool>("configured"); // the installed `parlomax` of this build, not an edition's copy
        for (const EditionRow &row : kEditions)
            QTest::addRow("edition %d", row.edition) << row.edition << false;
        QTest::newRow("configured") << PARLOMAX_CONFIGURED_EDITION << true;
    }
    void startsAsItsEdition()
    {
        QFETCH(int, edition);
        QFETCH(bool, configured);
        const EditionRow &row = kEditions[edition - 1];
        InstalledProgram installed;
        QVERIFY(installed.install(edition));
        if (configured) {
            QVERIFY(QFile::remove(installed.program() + QStringLiteral("parlomax")));
            QVERIFY(QFile::copy(QStringLiteral(PARLOMAX_EXECUTABLE), installed.program() + QStringLiteral("parlomax")));
        }

        QProcess program;
        QVERIFY(installed.start(program));
        QByteArray said;
        QByteArray complained;
        // A sanitizer build on a crowded machine may take minutes to start; what it said on its
        // error output tells what held it up.
        QTRY_VERIFY2_WITH_TIMEOUT((said += program.readAllStandardOutput()).contains("Stop it with")
                || program.state() == QProcess::NotRunning,
            (said + (complained += program.readAllStandardError())).constData(), 240000);
        QVERIFY2(said.contains("Stop it with"), (said + (complained += program.readAllStandardError())).constData());

        QVERIFY2(said.contains(" runs without a display.\nProgram folder: " + installed.program().toUtf8() + '\n'),
            said.constData());
        const QByteArray mainLine
            = QByteArray("Window \"") + row.mainCaption + "\": " + (row.mainShown ? "shown" : "hidden") + '\n';
        QVERIFY2(said.contains(mainLine), said.constData());
        if (row.dialerCaption)
            QVERIFY2(said.contains(QByteArray("\": hidden\nWindow \"") + row.dialerCaption + "\": shown\n"),
                said.constData());
        QVERIFY2(said.count("\": shown") == (row.mainShown || row.dialerCaption ? 1 : 0), said.constData());
        const QString config = installed.root() + QStringLiteral("/config/") + QLatin1String(row.settingsRoot);
        QVERIFY(readAll(config + QStringLiteral("/settings.ini")).contains("book=0"));
        QVERIFY(programFolderLocked(installed.program()));
        const QByteArray lines = readAll(installed.program() + QStringLiteral("telephony.ini"));
        // Four simulated lines of the edition's kind, or for the IP phones one SIP line.
        const int lineCount = QByteArray(row.lineProvider) == "sip.tsp" ? 1 : 4;
        QCOMPARE(lines.count("provider="), lineCount);
        QCOMPARE(lines.count(QByteArray("provider=") + row.lineProvider + "\r\n"), lineCount);

        program.terminate(); // as Ctrl+C or kill: through the shut-down
        QTRY_VERIFY_WITH_TIMEOUT(program.state() == QProcess::NotRunning, 60000);
        // What the program said on its way out tells why it did not end well.
        said += program.readAllStandardOutput();
        const QByteArray told = said + complained + program.readAllStandardError();
        QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0, told.constData());
        QVERIFY(!programFolderLocked(installed.program()));
    }
};

QTEST_GUILESS_MAIN(TestProgramStart)
#include "tst_program_start.moc"
