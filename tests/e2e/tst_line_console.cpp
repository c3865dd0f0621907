// Installs the program, starts it offscreen with no line active and drives its simulated
// lines with the line console, as a person trying the console would: every command's exit
// status and text, in the order a person meets them.

#include "installed_program.h"
#include "support/fax_fixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

namespace {

struct Step {
    QStringList arguments;
    int exitCode;
    QString text; // on standard output for 0 and the outcomes 3 and 4, else on standard error
};

} // namespace

class TestLineConsole : public QObject {
    Q_OBJECT
private:
    InstalledProgram m_installed;

    ConsoleRun console(const QStringList &arguments) const { return m_installed.console(arguments); }

    static void expect(const ConsoleRun &run, const Step &step)
    {
        const QString where = step.arguments.join(u' ') + QStringLiteral(": ") + run.out + run.err;
        QVERIFY2(run.exitCode == step.exitCode, qPrintable(where));
        const bool onStandardOutput = step.exitCode == 0 || step.exitCode == 3 || step.exitCode == 4;
        QVERIFY2((onStandardOutput ? run.out : run.err).contains(step.text), qPrintable(where));
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_installed.install(2)); }

    void everyCommandTellsItsOutcome()
    {
        QProcess program;
        QVERIFY(m_installed.start(program));
        // The console reaches the program once its lines are up.
        QTRY_VERIFY_WITH_TIMEOUT(console({ QStringLiteral("watch"), QStringLiteral("99") }).exitCode == 1, 30000);

        QProcess watch;
        QVERIFY(m_installed.startConsole(watch, { QStringLiteral("watch"), QStringLiteral("1") }));
        QByteArray watched;
        QTRY_VERIFY_WITH_TIMEOUT((watched += watch.readAllStandardError()).contains("watching line 1"), 10000);

        const QString wave = m_installed.program() + QStringLiteral("sysvox/0.wav");
        QVERIFY(QFile::exists(wave));
        // No line is active: nobody answers, and the calls are the far end's to end.
        const QList<Step> steps = {
            { { "ring", "1", "--no-wait", "--from", "5551234" }, 0, "ringing line 1" },
            { { "ring", "1", "--rings", "1" }, 4, "busy" },
            { { "keys", "1", "12#" }, 2, "the call on line 1 is not answered yet" },
            { { "say", "1", wave }, 2, "the call on line 1 is not answered yet" },
            { { "answer", "1" }, 1, "there is no call from the program ringing on line 1" },
            { { "hangup", "7" }, 1, "there is no line 7" },
            { { "hangup", "1" }, 0, "hung up line 1" },
            { { "hangup", "1" }, 0, "line 1: the call has already ended" },
            { { "hangup", "2" }, 1, "there is no call on line 2" },
            { { "ring", "2", "--rings", "1" }, 3, "no answer" },
            { { "ring", "1", "--rings", "0" }, 2, "--rings takes a number from 1" },
            { { "far-end", "1", "answer-after", "5" }, 0, "line 1: the far end answers after 5 s" },
            { { "far-end", "1", "busy" }, 0, "line 1: the far end is busy" },
            { { "far-end", "1", "no-answer" }, 0, "line 1: the far end is not answering" },
            { { "far-end", "1", "answer-after", "soon" }, 2, "answer-after takes a number of seconds" },
            { { "far-end", "1", "sometimes" }, 1, "the far end can answer-after SECONDS, be busy or no-answer" },
        };
        for (const Step &step : steps)
            expect(console(step.arguments), step);

        QStringList events;
        QTRY_VERIFY_WITH_TIMEOUT(
            (events += QString::fromUtf8(watch.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
                .contains(QStringLiteral("disconnect normal")),
            10000);
        // The line rings on until the hang-up: a slow machine sees more than one ring first.
        while (events.size() > 1 && events.at(0) == QStringLiteral("ring") && events.at(1) == QStringLiteral("ring"))
            events.removeFirst();
        QCOMPARE(events, QStringList({ "ring", "hangup", "disconnect normal" }));

        // The program noted its socket in its folder: a console with another runtime folder,
        // or none, finds it there, and nothing warns of the missing one.
        QProcessEnvironment elsewhere = m_installed.environment();
        elsewhere.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_installed.root());
        expect(m_installed.console({ QStringLiteral("hangup"), QStringLiteral("1") }, elsewhere),
            { {}, 0, "line 1: the call has already ended" });
        QProcessEnvironment unset = m_installed.environment();
        unset.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        const ConsoleRun run = m_installed.console({ QStringLiteral("hangup"), QStringLiteral("1") }, unset);
        expect(run, { {}, 0, "line 1: the call has already ended" });
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));

        program.terminate();
        QVERIFY(program.waitForFinished(30000));
        QVERIFY(watch.waitForFinished(10000)); // the watch ends with the program
        QVERIFY(!QFile::exists(m_installed.program() + QStringLiteral("line-console.socket")));
    }

    // A fax machine's call: the file is checked before anything rings, and the console waits
    // for the fax's end, here a caller who gives up before the line answers.
    void sendFaxChecksTheFileAndWaitsForTheEnd()
    {
        const QString page = m_installed.root() + QStringLiteral("/page.tif");
        const QString notes = m_installed.root() + QStringLiteral("/notes.txt");
        QVERIFY(FaxFixture::writeFaxTiff(page, { 1, 1728, 200, false }));
        QFile text(notes);
        QVERIFY(text.open(QIODevice::WriteOnly) && text.write("a note\n") > 0);
        text.close();
        // Files that lie about their size or are cut: refused for what is wrong with them.
        const QString root = m_installed.root() + QLatin1Char('/');
        const FaxFixture::RawPage onePage;
        const std::pair<const char *, QByteArray> lying[] = {
            { "long.tif", FaxFixture::rawTiff({ { 1728, 0x7FFFFFFF, 1, 204, 196, 16 } }) },
            { "cut.tif", FaxFixture::rawTiff({ onePage, onePage }).left(FaxFixture::rawTiff({ onePage }).size() + 20) },
            { "big.png", FaxFixture::pngClaiming(20000, 20000) }
        };
        for (const auto &[name, bytes] : lying) {
            QFile file(root + QLatin1String(name));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        }
        QProcess program;
        QVERIFY(m_installed.start(program));
        QTRY_VERIFY_WITH_TIMEOUT(console({ QStringLiteral("watch"), QStringLiteral("99") }).exitCode == 1, 30000);

        const QList<Step> steps = {
            { { "send-fax", "1", notes }, 2,
                "notes.txt is not a fax TIFF (it is not a TIFF file): every page must be 1728 pixels wide" },
            { { "send-fax", "1", root + "long.tif" }, 2,
                "page 1 of long.tif is 2147483647 rows, more than the 9168 rows" },
            { { "send-fax", "1", root + "cut.tif" }, 2, "page 2 of cut.tif cannot be read" },
            { { "send-fax", "1", root + "big.png" }, 2, "big.png is too large to send: it is 20000 x 20000 pixels" },
            { { "send-fax", "9", page }, 1, "there is no line 9" },
            { { "ring", "1", "--no-wait" }, 0, "ringing line 1" },
            { { "send-fax", "1", page, "--from", "5550166" }, 1, "line 1 is busy" },
            { { "hangup", "1" }, 0, "hung up line 1" },
        };
        for (const Step &step : steps)
            expect(console(step.arguments), step);

        QProcess fax;
        QVERIFY(m_installed.startConsole(fax, { QStringLiteral("send-fax"), QStringLiteral("2"), page }));
        QTRY_COMPARE_WITH_TIMEOUT(console({ QStringLiteral("hangup"), QStringLiteral("2") }).exitCode, 0, 10000);
        QVERIFY(fax.waitForFinished(30000));
        QCOMPARE(fax.exitCode(), 1);
        QVERIFY(QString::fromUtf8(fax.readAllStandardError()).contains(QStringLiteral("line 2 did not answer")));

        program.terminate();
        QVERIFY(program.waitForFinished(30000));
    }

    void noProgramRunningNamesWhereTheConsoleLooked()
    {
        ConsoleRun run = console({ QStringLiteral("ring"), QStringLiteral("1") });
        QCOMPARE(run.exitCode, 5);
        QVERIFY2(
            run.err.contains(QStringLiteral("no program is running in ") + QDir(m_installed.program()).absolutePath()),
            qPrintable(run.err));
        QVERIFY2(run.err.contains(
                     QStringLiteral("no socket at ") + m_installed.root() + QStringLiteral("/runtime/parlomax-line-")),
            qPrintable(run.err));
        // Another installation's folder names another socket.
        run = console(
            { QStringLiteral("--program-folder"), m_installed.root(), QStringLiteral("ring"), QStringLiteral("1") });
        QCOMPARE(run.exitCode, 5);
    }
};

QTEST_GUILESS_MAIN(TestLineConsole)
#include "tst_line_console.moc"
