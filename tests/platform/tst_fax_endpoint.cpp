// Two fax endpoints back to back, and the fax TIFF check.
#include "platform/fax/fax_endpoint.h"
#include "platform/fax/fax_pages.h"
#include "support/fax_fixture.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using Fax::Endpoint;

namespace {

// Runs the two endpoints in lockstep until both have ended (or 10 minutes of line audio).
void exchange(Endpoint &a, Endpoint &b)
{
    // The buffers live outside the loop and are refilled each round, so one block per direction is
    // all that is in flight.
    qint16 fromA[Fax::kBlockSamples];
    qint16 fromB[Fax::kBlockSamples];
    // The cap keeps a stuck dialogue from hanging the test run: 30000 blocks for 10 minutes makes
    // 20 ms of audio per block. Reaching it raises no error here, so callers must check the
    // outcome themselves.
    for (int block = 0; block < 30000 && !(a.isFinished() && b.isFinished()); ++block) {
        // Both sides transmit before either receives. Each then hears the block its peer made in
        // the same round, and neither gets a reply one block ahead of the other.
        a.transmit(fromA);
        b.transmit(fromB);
        b.receive(fromA);
        a.receive(fromB);
    }
}

} // namespace

// The endpoints need no modem, call or event loop here: exchange() carries the audio between them
// by direct calls, and their signals reach the lambdas at once. initTestCase() writes the two-page
// image that most sending tests share, and each test writes its results under other names in the
// same folder.
class TestFaxEndpoint : public QObject {
    Q_OBJECT
private:
    // Removed with all its files when the test object is destroyed, so tests leave their images
    // behind without deleting them.
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Written once with the default pages. If this check fails, Qt Test runs none of the test
        // functions, so they can rely on the image being there.
        QVERIFY(FaxFixture::writeFaxTiff(path(QStringLiteral("two-fine.tif"))));
    }

    void sendsTwoPagesRowForRow_data()
    {
        QTest::addColumn<bool>("ecm");
        QTest::newRow("error correction") << true;
        QTest::newRow("no error correction") << false;
    }
    void sendsTwoPagesRowForRow()
    {
        QFETCH(bool, ecm);
        // The flag becomes 1 or 0 in the name, so the second row cannot pass by reading the image
        // the first row left.
        const QString received = path(QStringLiteral("received-%1.tif").arg(ecm));
        {
            // The inner block destroys both endpoints before the live count is taken and the
            // received image is read.
            Endpoint sender({ Endpoint::Role::Calling, QStringLiteral("+1 555 0188"), ecm,
                path(QStringLiteral("two-fine.tif")), {} });
            Endpoint receiver({ Endpoint::Role::Answering, QStringLiteral("5550199"), ecm, {}, received });
            // One list for several signals, because their order relative to each other is part of
            // what is checked.
            QStringList events;
            QObject::connect(&receiver, &Endpoint::remoteIdentReceived,
                [&](const QString &ident) { events << QStringLiteral("ident ") + ident; });
            QObject::connect(
                &receiver, &Endpoint::pageStarted, [&](int page) { events << QStringLiteral("start %1").arg(page); });
            QObject::connect(
                &receiver, &Endpoint::pageEnded, [&](int pages) { events << QStringLiteral("end %1").arg(pages); });
            QObject::connect(&receiver, &Endpoint::finished,
                [&](int code, const QString &) { events << QStringLiteral("finished %1").arg(code); });
            // Counted apart from the events, since the number of trace lines is only bounded, not
            // fixed.
            int traces = 0;
            QObject::connect(&receiver, &Endpoint::traceLine, [&] { ++traces; });
            exchange(sender, receiver);

            QCOMPARE(sender.completionCode(), 0);
            QCOMPARE(sender.pagesDone(), 2);
            QCOMPARE(sender.remoteIdent(), QStringLiteral("5550199"));
            // The ident must arrive before the first page, each page must end before the next one
            // starts, and the finish must come once, as the last event.
            QCOMPARE(events,
                QStringList({ "ident +1 555 0188", "start 1", "end 1", "start 2", "end 2", "finished 0" }));
            // The dialogue is traced frame by frame, not image frame by image frame.
            QVERIFY(traces > 5 && traces < 200);
        }
        // The count is static, so it shows that neither endpoint of this exchange is still alive.
        QCOMPARE(Endpoint::aliveCount(), 0);
        QString difference;
        QVERIFY2(FaxFixture::sameFaxRows(path(QStringLiteral("two-fine.tif")), received, &difference),
            qPrintable(difference));
    }

    // spandsp refuses an ident above 20 characters and then sends none at all; the far
    // end drops leading blanks.
    void stationIdentArrivesCut_data()
    {
        QTest::addColumn<QString>("ident");
        QTest::addColumn<QString>("arrives");
        QTest::newRow("plain") << "+1 555 0188" << "+1 555 0188";
        QTest::newRow("twenty") << "12345678901234567890" << "12345678901234567890";
        // The ident has 25 characters. Cutting it to the first 20 gives "+1 555 0188 and much", so
        // a long ident still arrives in part instead of being lost whole.
        QTest::newRow("too long") << "+1 555 0188 and much more" << "+1 555 0188 and much";
        QTest::newRow("leading blanks") << "   lead" << "lead";
    }
    void stationIdentArrivesCut()
    {
        QFETCH(QString, ident);
        QFETCH(QString, arrives);
        Endpoint sender({ Endpoint::Role::Calling, ident, false, path(QStringLiteral("two-fine.tif")), {} });
        // The receiver needs a target file even though only the ident it heard is compared.
        Endpoint receiver(
            { Endpoint::Role::Answering, QStringLiteral("x"), false, {}, path(QStringLiteral("ident.tif")) });
        exchange(sender, receiver);
        QCOMPARE(receiver.remoteIdent(), arrives);
    }

    // The sender meets a 2480 pixel page, where the accepted fax form in checksTheFaxForm_data()
    // is 1728 wide. It must end with its own completion code and count no page, not scale or cut
    // the image.
    void pageTooWideEndsTheFax()
    {
        const QString wide = path(QStringLiteral("wide.tif"));
        FaxFixture::Pages pages;
        pages.count = 1;
        pages.width = 2480;
        QVERIFY(FaxFixture::writeFaxTiff(wide, pages));
        Endpoint sender({ Endpoint::Role::Calling, QStringLiteral("a"), true, wide, {} });
        Endpoint receiver({ Endpoint::Role::Answering, QStringLiteral("b"), true, {}, path(QStringLiteral("w.tif")) });
        exchange(sender, receiver);
        QCOMPARE(sender.completionCode(), 12);
        // Only one word of the text is matched, so the rest of the wording may change freely.
        QVERIFY(sender.completionText().contains(QLatin1String("size")));
        QCOMPARE(sender.pagesDone(), 0);
    }

    // The call goes away after the first page: the fax ends at once as a dropped call.
    void terminateEndsAtOnce()
    {
        const QString received = path(QStringLiteral("dropped.tif"));
        Endpoint sender({ Endpoint::Role::Calling, QStringLiteral("a"), false, path(QStringLiteral("two-fine.tif")), {} });
        Endpoint receiver({ Endpoint::Role::Answering, QStringLiteral("b"), false, {}, received });
        // A list instead of the last code, so that a second finish would show up as a second
        // entry.
        QList<int> finished;
        QObject::connect(&receiver, &Endpoint::finished, [&](int code) { finished << code; });
        qint16 fromA[Fax::kBlockSamples];
        qint16 fromB[Fax::kBlockSamples];
        // exchange() would run to the end of the fax, so the same lockstep is written out here
        // with a stop as soon as the receiver has counted its first page.
        for (int block = 0; block < 30000 && receiver.pagesDone() < 1; ++block) {
            sender.transmit(fromA);
            receiver.transmit(fromB);
            receiver.receive(fromA);
            sender.receive(fromB);
        }
        QCOMPARE(receiver.pagesDone(), 1);
        receiver.terminate();
        // No event loop runs between the two lines, so the signal must be emitted inside
        // terminate() itself.
        QCOMPARE(finished, QList<int>({ 49 }));
        QVERIFY(receiver.isFinished());
        // Ending twice is allowed: the second call must not emit another finish.
        receiver.terminate();
        QCOMPARE(finished.size(), 1);
    }

    void aPageTheDiskCannotTakeIsNotConfirmed_data()
    {
        QTest::addColumn<bool>("ecm");
        QTest::newRow("error correction") << true;
        QTest::newRow("no error correction") << false;
    }
    // The disk fills while the third page of six arrives (here: the process may grow no file
    // any more, as a full disk allows none to grow). That page is never confirmed: the fax ends
    // before its answer, the sender counts two pages, and the image holds those two whole.
    void aPageTheDiskCannotTakeIsNotConfirmed()
    {
        QFETCH(bool, ecm);
        const QString six = path(QStringLiteral("six.tif"));
        FaxFixture::Pages pages;
        pages.count = 6;
        QVERIFY(FaxFixture::writeFaxTiff(six, pages));
        const QString received = path(QStringLiteral("full-%1.tif").arg(ecm));
        rlimit before {};
        // The limit holds for the whole process, not for one file, so the old value is kept to put
        // back afterwards.
        QVERIFY(getrlimit(RLIMIT_FSIZE, &before) == 0);
        // By default SIGXFSZ ends the process when a write passes the limit. With the signal
        // ignored, the write fails with an error instead, as it would on a full disk.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        // Runs on every way out, including a failed check that returns early. Otherwise the tests
        // that follow would run under the lowered limit.
        auto restore = qScopeGuard([&] {
            setrlimit(RLIMIT_FSIZE, &before);
            std::signal(SIGXFSZ, oldHandler);
        });
        {
            Endpoint sender({ Endpoint::Role::Calling, QStringLiteral("a"), ecm, six, {} });
            Endpoint receiver({ Endpoint::Role::Answering, QStringLiteral("b"), ecm, {}, received });
            QObject::connect(&receiver, &Endpoint::pageStarted, [&](int page) {
                // Pages are numbered from 1, so two whole pages are already stored when the limit
                // drops.
                if (page != 3)
                    return;
                // Starts as a copy so that the hard limit stays as it was. Only the soft limit is
                // lowered, and a process may raise that again up to the hard one without extra
                // rights.
                rlimit full = before;
                // The limit is the size the image has at this moment: if it holds 40000 bytes, no
                // write may go past byte 40000. Rewriting bytes already in the file is still
                // possible.
                full.rlim_cur = rlim_t(QFileInfo(received).size());
                setrlimit(RLIMIT_FSIZE, &full);
            });
            exchange(sender, receiver);
            // Put back before the checks, because their output may itself go to a file that has to
            // grow.
            setrlimit(RLIMIT_FSIZE, &before);
            QVERIFY(sender.isFinished() && receiver.isFinished());
            QVERIFY(sender.completionCode() != 0);
            QCOMPARE(sender.pagesDone(), 2);
            QCOMPARE(receiver.pagesDone(), 2);
            // The third page was received but could not be kept, so it is counted here and not in
            // pagesDone().
            QCOMPARE(receiver.pagesNotStored(), 1);
            QCOMPARE(receiver.storeProblem(), QString());
        }
        QString problem;
        // Read after the receiver is gone. The broken third page must leave no trace that makes
        // the file fail the form check.
        QVERIFY2(Fax::checkFaxTiff(received, &problem), qPrintable(problem));
        QCOMPARE(FaxFixture::faxPageRows(received), FaxFixture::faxPageRows(six).mid(0, 2));
    }

    void checksTheFaxForm_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("fine");
        // An empty problem means the file must be accepted; otherwise it is a part of the expected
        // reason.
        QTest::addColumn<QString>("problem");
        QTest::newRow("fine") << 1728 << true << "";
        QTest::newRow("standard") << 1728 << false << "";
        QTest::newRow("A4 at 300 dpi") << 2480 << true << "page 1: it is 2480 pixels wide";
    }
    void checksTheFaxForm()
    {
        QFETCH(int, width);
        QFETCH(bool, fine);
        QFETCH(QString, problem);
        const QString file = path(QStringLiteral("form-%1-%2.tif").arg(width).arg(fine));
        FaxFixture::Pages pages;
        pages.width = width;
        pages.fine = fine;
        QVERIFY(FaxFixture::writeFaxTiff(file, pages));
        QString reason;
        // One comparison serves both cases: the empty problem of the 1728 rows expects true, the
        // text of the 2480 row expects false.
        QCOMPARE(Fax::checkFaxTiff(file, &reason), problem.isEmpty());
        if (!problem.isEmpty()) {
            QVERIFY2(reason.contains(problem), qPrintable(reason));
            // A refusal must also tell the user which form is accepted, not only what is wrong.
            QVERIFY(reason.contains(Fax::faxTiffForm()));
        }
    }

    void refusesWhatIsNoTiff()
    {
        QFile text(path(QStringLiteral("notes.txt")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a picture\n");
        text.close();
        QString reason;
        QVERIFY(!Fax::checkFaxTiff(text.fileName(), &reason));
        // The message names the file without its folder.
        QVERIFY2(reason.startsWith(QLatin1String("notes.txt is not a fax TIFF")), qPrintable(reason));
        // The same string is passed again, so the next check also shows that the old reason was
        // replaced.
        QVERIFY(!Fax::checkFaxTiff(path(QStringLiteral("missing.tif")), &reason));
        QVERIFY(reason.contains(QLatin1String("no such file")));
    }
};

// A core application is enough, since nothing here opens a window.
QTEST_GUILESS_MAIN(TestFaxEndpoint)
#include "tst_fax_endpoint.moc"
