/*
 * Follows a printed fax from the request for its page file to the place where the finished job
 * leaves it: parked in gPrintedFaxFile, handed to the dialer, or listed in a compose window.
 * Recorder installs the hooks that catch these outcomes and gathers them in a HandOver, which the
 * cases compare with what they expect. It has to exist before the job ends or the parked file is
 * opened, and its result is read afterwards.
 */
#include "core/app_state.h"
#include "fax/client/cover_pages.h"
#include "fax/client/frm_fax_printer.h"
#include "fax/client/sendfax_1.h"
#include "support/fixture.h"
#include "widgets/message_box.h"
#include "widgets/modal_hook.h"

#include <QTest>
#include <QTreeWidget>

#include <memory>
#include <optional>

namespace {

const QString kNotSupported = QStringLiteral("Sending of faxes is not supported in this version.");

// Reads the first column of the top-level rows in display order, so a comparison also checks the
// order of the attachments.
QStringList items(const Sendfax_1 &window)
{
    QStringList list;
    for (int i = 0; i < window.AttachmentList->topLevelItemCount(); ++i)
        list << window.AttachmentList->topLevelItem(i)->text(0);
    return list;
}

// What a job's end did with its file, seen from outside.
struct HandOver {
    QString parked;
    // Stays empty unless the dialer hook is called.
    QString toDialer;
    std::optional<QStringList> newWindowItems; // set when a compose window opened
    QStringList messages;
    // Counts calls of the faxQueued hook.
    int faxChecks = 0;
};

// Records the hooks and any compose window the bridge opens (closed at once, a fax queued).
class Recorder {
public:
    // The hooks capture this object, so it must outlive every call they can receive.
    Recorder()
    {
        frmFaxPrinter::setHooks({
            .faxQueued = [this] { ++m_result.faxChecks; },
            .handToDialer = [this](const QString &file) { m_result.toDialer = file; },
            .dialerWindow = [this]() -> QWidget * { return &m_dialer; },
        });
        ModalHook<Sendfax_1>::setDriver([this](Sendfax_1 &window) {
            // The items are copied while the window is still open; cancel is then set to false so
            // that the caller sees a queued fax.
            m_result.newWindowItems = items(window);
            window.cancel = false;
            window.hide();
        });
    }
    // Clears the hooks because they point into this object. Two recorders must not overlap: the
    // end of one would also remove the hooks of the other.
    ~Recorder()
    {
        frmFaxPrinter::setHooks({});
        ModalHook<Sendfax_1>::setDriver(nullptr);
    }
    HandOver result()
    {
        // The parked file and the messages are read at the time of this call, while the other
        // fields were filled in as the hooks ran.
        m_result.parked = gPrintedFaxFile;
        m_result.messages = Msg::Hook::shownTexts();
        return m_result;
    }

private:
    HandOver m_result;
    QWidget m_dialer;
};

// A bare widget tagged "mainform" stands in for the main window. The caller owns it and must hold
// the pointer for as long as the main window should count as loaded.
std::unique_ptr<QWidget> loadMainWindow()
{
    auto main = std::make_unique<QWidget>();
    main->setProperty("tag", QStringLiteral("mainform"));
    return main;
}

} // namespace

class TestFaxPrinter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each job gets the lowest free page file, a freed number again.
    void outputFileRequest()
    {
        ProgramFolderFixture fixture(4);
        QCOMPARE(frmFaxPrinter::outputFileRequest(QStringLiteral("passed")), fixture.path("faxout/zrf0.tif"));
        // Numbers 0 and 2 are taken, so the gap at 1 must be chosen rather than 3, the number
        // after the highest.
        fixture.writeFile(QStringLiteral("faxout/zrf0.tif"), "II*");
        fixture.writeFile(QStringLiteral("faxout/zrf2.tif"), "II*");
        QCOMPARE(frmFaxPrinter::outputFileRequest(QStringLiteral("passed")), fixture.path("faxout/zrf1.tif"));
    }

    void captionAndHidden()
    {
        ProgramFolderFixture fixture(4);
        frmFaxPrinter window;
        QCOMPARE(window.windowTitle(), QStringLiteral("Fax Printer Form - Hidden"));
        QVERIFY(!window.isVisible());
    }

    // Where a finished job's file goes when no compose window is open.
    void endOfJob_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<int>("faxEnabled");
        QTest::addColumn<QString>("mailbox");
        QTest::addColumn<bool>("mainLoaded");
        QTest::addColumn<int>("failed");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("where");

        // Apart from the flag this row equals "voice and fax: new window", so the failure alone
        // keeps the file from being offered.
        QTest::newRow("failure flag: nowhere") << 4 << -1 << "" << true << 1 << QByteArray("II*") << "nowhere";
        QTest::newRow("main window not loaded: parked") << 4 << -1 << "" << false << 0 << QByteArray("II*") << "parked";
        // Only the content differs from the row above: a job that printed nothing leaves nothing
        // to park.
        QTest::newRow("empty file is not parked") << 4 << -1 << "" << false << 0 << QByteArray() << "nowhere";
        QTest::newRow("workstation before login: parked")
            << 1 << -1 << "" << true << 0 << QByteArray("II*") << "parked";
        // The mailbox is the only change from the row above, and it turns parking into a hand-over
        // to the dialer.
        QTest::newRow("workstation logged in: dialer")
            << 1 << -1 << "100" << true << 0 << QByteArray("II*") << "dialer";
        QTest::newRow("fax edition: dialer") << 5 << -1 << "" << true << 0 << QByteArray("II*") << "dialer";
        QTest::newRow("fax server: dialer") << 9 << -1 << "" << true << 0 << QByteArray("II*") << "dialer";
        QTest::newRow("voice and fax: new window") << 4 << -1 << "" << true << 0 << QByteArray("II*") << "window";
        // The compose window still opens for an empty file, but its list stays empty.
        QTest::newRow("new window, empty file: no item") << 4 << -1 << "" << true << 0 << QByteArray() << "empty";
        QTest::newRow("no fax features: message") << 2 << 0 << "" << true << 0 << QByteArray("II*") << "message";
    }

    void endOfJob()
    {
        QFETCH(int, edition);
        QFETCH(int, faxEnabled);
        QFETCH(QString, mailbox);
        QFETCH(bool, mainLoaded);
        QFETCH(int, failed);
        QFETCH(QByteArray, content);
        QFETCH(QString, where);
        ProgramFolderFixture fixture(edition);
        gFaxEnabled = qint16(faxEnabled);
        gUserMailbox = mailbox;
        // The name is requested while the folder holds no page, so it is zrf0.tif, the file
        // written next.
        const QString file = frmFaxPrinter::outputFileRequest(QString());
        fixture.writeFile(QStringLiteral("faxout/zrf0.tif"), content);
        // Declared before the recorder and the printer, so it outlives both.
        const auto main = mainLoaded ? loadMainWindow() : nullptr;
        Recorder recorder;
        frmFaxPrinter printer;
        printer.endOfJob(file, qint16(failed));
        const HandOver result = recorder.result();

        // Every destination is compared in every row, so a file that reached two places at once
        // would fail.
        QCOMPARE(result.parked, where == u"parked" ? file : QString());
        QCOMPARE(result.toDialer, where == u"dialer" ? file : QString());
        QCOMPARE(result.messages, where == u"message" ? QStringList { kNotSupported } : QStringList());
        QCOMPARE(result.newWindowItems.has_value(), where == u"window" || where == u"empty");
        if (result.newWindowItems) {
            QCOMPARE(*result.newWindowItems, where == u"window" ? QStringList { file } : QStringList());
            // The driver left cancel false, so one queued fax is reported, even when the list was
            // empty.
            QCOMPARE(result.faxChecks, 1);
        }
        // The file is never removed, whatever became of it.
        QVERIFY(QFileInfo::exists(file));
    }

    // An open compose window takes the file as its last item, after the preview over it gave way.
    void appendedToOpenComposeWindow()
    {
        ProgramFolderFixture fixture(4);
        gFaxEnabled = -1;
        fixture.writeFile(QStringLiteral("faxout/zrf0.tif"), "II* earlier");
        Sendfax_1 compose;
        // Set before LoadFax so that the list already holds zrf0.tif when the printed page
        // arrives.
        compose.FaxFile = fixture.path("faxout/zrf0.tif");
        compose.LoadFax();
        compose.show();
        CoverCon preview;
        preview.show();
        // The preview is both shown and flagged as showing, the state in which it lies over the
        // compose window.
        gCoverConShowing = -1;
        // zrf0.tif exists by now, so this yields zrf1.tif, the file written next.
        const QString file = frmFaxPrinter::outputFileRequest(QString());
        fixture.writeFile(QStringLiteral("faxout/zrf1.tif"), "II* printed");
        const auto main = loadMainWindow();
        Recorder recorder;
        frmFaxPrinter printer;
        printer.endOfJob(file, 0);

        QVERIFY(!preview.isVisible());
        QCOMPARE(items(compose), QStringList({ fixture.path("faxout/zrf0.tif"), file }));
        // No value here means that no second compose window was opened.
        QVERIFY(!recorder.result().newWindowItems);
    }

    // The main window's timer opens the parked file and leaves it parked; a missing one opens
    // nothing.
    void parkedFileAtTheTimer()
    {
        ProgramFolderFixture fixture(4);
        // The path is parked before its file exists, which sets up the missing-file half of the
        // case.
        gPrintedFaxFile = fixture.path("faxout/zrf3.tif");
        {
            // The inner scope ends this recorder before the next one installs its hooks.
            Recorder recorder;
            openParkedPrintedFax();
            QVERIFY(!recorder.result().newWindowItems);
        }
        fixture.writeFile(QStringLiteral("faxout/zrf3.tif"), "II*");
        Recorder recorder;
        openParkedPrintedFax();
        const HandOver result = recorder.result();
        QCOMPARE(result.newWindowItems, std::optional(QStringList { gPrintedFaxFile }));
        // Compared with the path itself, since the check above takes its expected value from
        // gPrintedFaxFile.
        QCOMPARE(result.parked, fixture.path("faxout/zrf3.tif"));
    }
};

QTEST_MAIN(TestFaxPrinter)
#include "tst_fax_printer.moc"
