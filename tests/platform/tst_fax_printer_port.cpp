#include "raster_pages.h"
#include "support/user_name.h"

#include "platform/faxprinter/fax_printer_port.h"
#include "platform/faxprinter/fax_printer_protocol.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QtEndian>

#include <cups/ppd.h>

#include <unistd.h>

#include <memory>

using FaxPrinter::FaxPrinterPort;
using TestSupport::userName;

namespace {

QByteArray chunk(const QByteArray &bytes)
{
    QByteArray framed(4, '\0');
    qToBigEndian(quint32(bytes.size()), framed.data());
    return framed + bytes;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct BackendRun {
    int exitCode = -1;
    QString err;
};

} // namespace

// A program folder with faxout, a private runtime folder and the port of that folder,
// whose owner names page files as the program does: the lowest free zrf number.
class TestFaxPrinterPort : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    QString m_program;
    std::unique_ptr<FaxPrinterPort> m_port;
    // For each name asked for: how many jobs had ended by then.
    QList<int> m_requests;
    std::unique_ptr<QSignalSpy> m_ended;

    QString pageFile(int number) const { return m_program + QStringLiteral("faxout/zrf%1.tif").arg(number); }

    void startPort()
    {
        m_port = std::make_unique<FaxPrinterPort>(m_program, [this](QString &name) {
            m_requests.append(int(m_ended->size()));
            int number = 0;
            while (QFile::exists(pageFile(number)))
                ++number;
            name = pageFile(number);
        });
        m_ended = std::make_unique<QSignalSpy>(m_port.get(), &FaxPrinterPort::jobEnded);
        QVERIFY(m_port->listen());
    }

    QString rasterOf(const QList<RasterPage> &pages)
    {
        const QString path = m_root.filePath(QStringLiteral("job.ras"));
        writeRaster(path, pages);
        return path;
    }

    // The installed backend as CUPS runs it: DEVICE_URI, job, user, title, copies, options
    // and the raster on standard input, or as a file when `asFile`.
    BackendRun runBackend(const QString &raster, bool asFile = false, const QString &deviceUri = QString(),
        const QString &user = userName())
    {
        QProcess backend;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(
            QStringLiteral("DEVICE_URI"), deviceUri.isNull() ? QStringLiteral("parlomaxfax:") + m_program : deviceUri);
        backend.setProcessEnvironment(environment);
        QStringList arguments { QStringLiteral("7"), user, QStringLiteral("memo"), QStringLiteral("1"), QString() };
        if (asFile)
            arguments.append(raster);
        backend.start(QStringLiteral(PARLOMAX_FAX_BACKEND), arguments);
        if (!backend.waitForStarted())
            return {};
        if (!asFile)
            backend.write(readAll(raster));
        backend.closeWriteChannel();
        // The port takes the job on this thread's event loop.
        if (!QTest::qWaitFor([&backend] { return backend.state() == QProcess::NotRunning; }, 30000))
            return {};
        return { backend.exitCode(), QString::fromLocal8Bit(backend.readAllStandardError()) };
    }

    QStringList faxout() const { return QDir(m_program + QStringLiteral("faxout")).entryList(QDir::Files); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        const QString runtime = m_root.filePath(QStringLiteral("runtime"));
        QVERIFY(QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        m_program = m_root.filePath(QStringLiteral("program/"));
        QVERIFY(QDir().mkpath(m_program + QStringLiteral("faxout")));
    }

    void init()
    {
        m_requests.clear();
        startPort();
    }

    void cleanup()
    {
        m_ended.reset();
        m_port.reset();
        QDir(m_program + QStringLiteral("faxout")).removeRecursively();
        QDir().mkpath(m_program + QStringLiteral("faxout"));
    }

    // A job printed through the backend becomes the first free page file, row for row; the
    // backend exits 0 and the job's end names the file without the failure flag.
    void backendHandsAJobToTheProgram_data()
    {
        QTest::addColumn<QList<RasterPage>>("pages");
        QTest::addColumn<bool>("fine");
        QTest::addColumn<bool>("asFile");
        // The installer percent-encodes the folder in the queue's URI (a folder with blanks).
        QTest::addColumn<bool>("encodedUri");
        QTest::newRow("two fine pages, the second narrower")
            << QList<RasterPage> { {}, { 1600, 30, 196, 1 } } << true << false << false;
        QTest::newRow("98 dpi is standard") << QList<RasterPage> { { 1728, 20, 98, 1 } } << false << false << false;
        QTest::newRow("the job as a file") << QList<RasterPage> { {} } << true << true << false;
        QTest::newRow("an encoded folder") << QList<RasterPage> { {} } << true << false << true;
    }

    void backendHandsAJobToTheProgram()
    {
        QFETCH(QList<RasterPage>, pages);
        QFETCH(bool, fine);
        QFETCH(bool, asFile);
        QFETCH(bool, encodedUri);
        QFile(pageFile(0)).open(QIODevice::WriteOnly); // an earlier fax still waiting
        const QString uri = encodedUri
            ? QStringLiteral("parlomaxfax:") + QString::fromLatin1(QUrl::toPercentEncoding(m_program, "/", "p"))
            : QString();
        const BackendRun run = runBackend(rasterOf(pages), asFile, uri);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.err.contains(QStringLiteral("INFO: the fax is ") + pageFile(1)), qPrintable(run.err));
        QTRY_COMPARE(m_ended->size(), 1);
        QCOMPARE(m_ended->at(0), (QVariantList { pageFile(1), QVariant::fromValue(qint16(0)) }));
        verifyFaxPages(pageFile(1), pages, fine);
        QCOMPARE(faxout(), (QStringList { QStringLiteral("zrf0.tif"), QStringLiteral("zrf1.tif") }));
    }

    // Only its owner may connect, and the program folder notes where.
    void socketIsTheOwnersAlone()
    {
        const QFileInfo socket(m_port->socketPath());
        QVERIFY(socket.exists());
        QCOMPARE(socket.ownerId(), ::getuid());
        QCOMPARE(socket.permissions()
                & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
            QFileDevice::Permissions());
        QCOMPARE(readAll(FaxPrinter::socketNotePath(m_program)), m_port->socketPath().toUtf8() + '\n');
    }

    // What the backend tells CUPS when it cannot deliver: retry while no program runs,
    // failure for a job the program refuses or a job it must not run.
    void backendOutcomes_data()
    {
        QTest::addColumn<QString>("deviceUri");
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("programRuns");
        QTest::addColumn<bool>("raster");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("error");
        const QString noUri; // the program folder
        QTest::newRow("no program") << noUri << userName() << false << true << 6
                                    << QStringLiteral("ERROR: no program is running in ");
        QTest::newRow("not raster") << noUri << userName() << true << false << 1
                                    << QStringLiteral("ERROR: the program refused the job: the job is not CUPS raster");
        QTest::newRow("another scheme") << QStringLiteral("file:/tmp/") << userName() << true << true << 1
                                        << QStringLiteral("ERROR: DEVICE_URI is not parlomaxfax:");
        QTest::newRow("unknown user") << noUri << QStringLiteral("no-such-user-here") << true << true << 1
                                      << QStringLiteral("ERROR: the job's user no-such-user-here is not known");
    }

    void backendOutcomes()
    {
        QFETCH(QString, deviceUri);
        QFETCH(QString, user);
        QFETCH(bool, programRuns);
        QFETCH(bool, raster);
        QFETCH(int, exitCode);
        QFETCH(QString, error);
        if (!programRuns) {
            m_ended.reset();
            m_port.reset(); // it removes its note as it ends
            QVERIFY(!QFile::exists(FaxPrinter::socketNotePath(m_program)));
        }
        QString job = rasterOf({ {} });
        if (!raster) {
            QFile file(job);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("%!PS-Adobe-3.0\n");
        }
        const BackendRun run = runBackend(job, false, deviceUri, user);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(error), qPrintable(run.err));
        QCOMPARE(faxout(), QStringList());
        if (programRuns && raster)
            QCOMPARE(m_requests.size(), 0);
    }

    // The queue's printer description: 1-bit black raster passed to the backend as it is,
    // fine by default or standard, on A4 or Letter.
    void printerDescriptionAsksForFaxRaster()
    {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        ppd_file_t *ppd = ppdOpenFile(PARLOMAX_FAX_PPD);
        QVERIFY2(ppd, ppdErrorString(ppdLastError(nullptr)));
        QCOMPARE(ppd->num_filters, 1);
        QCOMPARE(QByteArray(ppd->filters[0]), QByteArray("application/vnd.cups-raster 0 -"));
        QCOMPARE(ppd->color_device, 0);
        const struct {
            const char *option;
            const char *byDefault;
            QList<QByteArray> choices;
        } options[] = {
            { "Resolution", "204x196dpi", { "204x196dpi", "204x98dpi" } },
            { "PageSize", "A4", { "A4", "Letter" } },
        };
        for (const auto &expected : options) {
            ppd_option_t *option = ppdFindOption(ppd, expected.option);
            QVERIFY2(option, expected.option);
            QCOMPARE(QByteArray(option->defchoice), QByteArray(expected.byDefault));
            QList<QByteArray> choices;
            for (int i = 0; i < option->num_choices; ++i)
                choices.append(option->choices[i].choice);
            QCOMPARE(choices, expected.choices);
        }
        for (int i = 0; i < 2; ++i)
            QVERIFY(QByteArray(ppdFindOption(ppd, "Resolution")->choices[i].code)
                        .contains("/cupsBitsPerColor 1/cupsColorOrder 0/cupsColorSpace 3"));
        ppdClose(ppd);
#pragma GCC diagnostic pop
    }

    // A job whose connection ends before its closing chunk, even between whole pages, or
    // that falls silent, is refused with the failure flag and leaves nothing in faxout.
    void cutJobLeavesNoFile_data()
    {
        QTest::addColumn<int>("sentBytes");
        QTest::addColumn<bool>("closes");
        QTest::newRow("inside the second page") << 12000 << true;
        // the sync word, a header and 40 rows of 216 bytes
        QTest::newRow("between the pages") << 4 + 1796 + 8640 << true;
        QTest::newRow("silent inside the second page") << 12000 << false;
    }

    void cutJobLeavesNoFile()
    {
        QFETCH(int, sentBytes);
        QFETCH(bool, closes);
        const QByteArray raster = readAll(rasterOf({ {}, {} }));
        FaxPrinterPort::setSilenceLimitMs(closes ? FaxPrinterPort::kSilenceLimitMs : 300);
        QLocalSocket backend;
        backend.connectToServer(m_port->socketPath());
        QVERIFY(backend.waitForConnected());
        backend.write(chunk(raster.left(sentBytes)));
        if (closes)
            backend.disconnectFromServer();
        QTRY_COMPARE(m_ended->size(), 1);
        FaxPrinterPort::setSilenceLimitMs(FaxPrinterPort::kSilenceLimitMs);
        QCOMPARE(m_ended->at(0), (QVariantList { pageFile(0), QVariant::fromValue(qint16(1)) }));
        QCOMPARE(faxout(), QStringList());
    }

    // One job at a time: the second is named only after the first has ended, so the two
    // never get one name.
    void secondJobWaitsForTheFirst()
    {
        const QByteArray raster = readAll(rasterOf({ {} }));
        QLocalSocket first;
        first.connectToServer(m_port->socketPath());
        QVERIFY(first.waitForConnected());
        first.write(chunk(raster.left(100)));
        QTRY_COMPARE(m_requests.size(), 1);

        QLocalSocket second;
        second.connectToServer(m_port->socketPath());
        QVERIFY(second.waitForConnected());
        second.write(chunk(raster) + chunk(QByteArray()));
        QTRY_COMPARE(second.bytesToWrite(), 0);
        QCOMPARE(m_requests.size(), 1);

        first.write(chunk(raster.mid(100)) + chunk(QByteArray()));
        QTRY_VERIFY(first.canReadLine());
        QCOMPARE(first.readLine(), QStringLiteral("ok %1\n").arg(pageFile(0)).toUtf8());
        QTRY_VERIFY(second.canReadLine());
        QCOMPARE(second.readLine(), QStringLiteral("ok %1\n").arg(pageFile(1)).toUtf8());
        QCOMPARE(m_requests, (QList<int> { 0, 1 }));
        QTRY_COMPARE(m_ended->size(), 2);
        QCOMPARE(m_ended->at(1).at(0).toString(), pageFile(1));
    }
};

QTEST_MAIN(TestFaxPrinterPort)
#include "tst_fax_printer_port.moc"
