// A received fax becomes a new message of its mailbox. The receiving control's events are
// raised by hand on a line window that owns slot 1, then a driver fax machine rings a line
// running the default fax script and the files, counts and texts it leaves are checked.

#include "support/fax_fixture.h"
#include "support/fixture.h"
#include "support/session_watch.h"
#include "support/sim_lines.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/settings.h"
#include "core/timer.h"
#include "dialer/dialer_form.h"
#include "editor/script_editor.h"
#include "fax/engine/fax_controls.h"
#include "fax/engine/received_fax_printer.h"
#include "fax/printing/printer_device.h"
#include "line/call_state.h"
#include "line/line_slots.h"
#include "line/line_state.h"
#include "line_window/line_window.h"
#include "line_window/status_display.h"
#include "messages/message_counts.h"
#include "messages/windows/message_probe.h"
#include "platform/telephony/sim_driver.h"
#include "script/default_scripts.h"
#include "widgets/forms.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using Fax::EngineControl;
using Fax::FaxStatus;
using SimLines::address;

namespace {

constexpr int kFaxWaitMs = 60000;

// A line window that owns slot 1, its receiving control and the image the control reports.
struct ReceiveEvents {
    explicit ReceiveEvents(int edition)
        : lines(edition, address("Modem A", "unimdm.tsp", 3))
    {
        FaxControls::create();
        window = &lines.answeringWindow(1, 1, 1);
        told = std::make_unique<SessionWatch>(window->session());
        gLineSlots[1].OwnerTag = window->Tag();
        control = FaxControls::receiveItMan(1);
        QDir().mkpath(lines.folder.path(QStringLiteral("messages/box100")));
        image = lines.folder.path(QStringLiteral("messages/box100/f0001.tif"));
    }
    ~ReceiveEvents()
    {
        unloadForm<DialerForm>();
        FaxControls::destroy();
    }

    void status(int code, int pagesDone = 0, const QString &text = QStringLiteral("status"))
    {
        FaxStatus fax;
        fax.statusCode = code;
        fax.statusText = text;
        fax.pagesDone = pagesDone;
        emit control->status(1, fax);
    }
    void remote(const QString &identifier)
    {
        FaxStatus fax;
        fax.remoteIdentifier = identifier;
        emit control->remoteIdentifier(1, fax);
    }
    // The control names its image when it starts; a reception that got no page removes it.
    void receivedFile(bool imageKept = true)
    {
        QFile file(image);
        if (!imageKept)
            file.remove();
        else if (!file.exists())
            file.open(QIODevice::WriteOnly);
        FaxStatus fax;
        fax.receivedFile = image;
        emit control->receivedFile(1, fax);
    }
    void completion(int code, int pages, const QString &remoteId = QStringLiteral("+1 555 0177"))
    {
        FaxStatus fax;
        fax.completionCode = code;
        fax.completionText = code == 0 ? QStringLiteral("OK") : QStringLiteral("hung up after 1 page");
        fax.pagesDone = pages;
        fax.remoteIdentifier = remoteId;
        emit control->completion(1, fax);
    }

    QByteArray companion(const char *extension) const
    {
        QFile file(image.chopped(3) + QLatin1String(extension));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }
    // What the window shows once it painted: the session's last word on the panel, else the
    // window's first text.
    QString panel(const char *key) const
    {
        const QString shown = window->statusDisplay().panel(QString::fromLatin1(key))->text();
        return told->panels.value(qstrcmp(key, "status") == 0 ? PanelStatus : PanelCaller, shown);
    }
    QAction *button(const char *key) const { return window->editor().button(QString::fromLatin1(key)); }
    bool restartArmed() const { return window->RestartTimer->Enabled(); }

    SimLines::Lines lines;
    ScriptFrm *window = nullptr;
    std::unique_ptr<SessionWatch> told;
    EngineControl *control = nullptr;
    QString image;
};

} // namespace

class TestFaxReceivedMessages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The panel and the files keep the identifier as received; the dialer trims it.
    void theRemoteIdentifierKeepsItsBlanksButOnTheDialer()
    {
        ReceiveEvents events(5);
        DialerForm *dialer = form<DialerForm>();
        events.window->state().cCallerID = QStringLiteral("5550177");
        events.remote(QStringLiteral("  ACME  "));
        QCOMPARE(events.panel("callerid"), QStringLiteral("Remote ID:   ACME  "));
        QCOMPARE(dialer->NumberToDial->toPlainText(), QStringLiteral("Rem.ID: ACME"));
        events.remote(QString());
        QCOMPARE(events.panel("callerid"), QStringLiteral("Remote ID:   ACME  "));

        events.receivedFile();
        events.completion(0, 2, QStringLiteral("  ACME  "));
        QCOMPARE(events.companion("vif"), QByteArray("5550177\r\n  ACME  \r\n 2 \r\n"));
        QCOMPARE(events.companion("txt"),
            QByteArray("Caller ID: 5550177\r\nRemote ID :   ACME  \r\nNumber of Pages : 2\r\n"));
        QCOMPARE(events.companion("new"), QByteArray());
    }

    // The far machine's identifier cannot add lines to the fax's files: its control
    // characters are dropped before it is shown or stored, and the page count stays its own.
    void controlCharactersOfTheIdentifierAreDropped()
    {
        ReceiveEvents events(5);
        const struct {
            QString identifier;
            QString printable;
        } cases[] = {
            { QStringLiteral("X\r\n 98 \r\n"), QStringLiteral("X 98 ") },
            { QStringLiteral("\tACME\x7f\x1b[2J"), QStringLiteral("ACME[2J") },
            { QStringLiteral("\u0085ACME\u009b 1"), QStringLiteral("ACME 1") },
        };
        for (const auto &row : cases) {
            events.remote(row.identifier);
            QCOMPARE(events.panel("callerid"), QStringLiteral("Remote ID: ") + row.printable);
            events.receivedFile();
            events.completion(0, 2, row.identifier);
            const QByteArray vif = events.companion("vif");
            QCOMPARE(vif, "\r\n" + row.printable.toLatin1() + "\r\n 2 \r\n");
            QCOMPARE(faxPagesText(vif), QStringLiteral("02"));
            QCOMPARE(
                events.companion("txt"), "Remote ID : " + row.printable.toLatin1() + "\r\nNumber of Pages : 2\r\n");
        }
    }

    // Nor can the caller's number: each line break or control character in it is a blank in the
    // details file kept while the fax comes in and in the stored fax's files, and the mailbox
    // list reads the page count from its own line.
    void aCallerWithALineBreakKeepsToItsLine()
    {
        ReceiveEvents events(5);
        const struct {
            QString callerId;
            QByteArray kept;
        } cases[] = {
            { QStringLiteral("5550166\n42"), "5550166 42" },
            { QStringLiteral("5550166\r\n42"), "5550166  42" },
            { QStringLiteral("\t5550166\u2028"), " 5550166 " },
        };
        for (const auto &row : cases) {
            events.window->state().cCallerID = row.callerId;
            events.receivedFile();
            FaxStatus handshake;
            handshake.statusCode = 21;
            handshake.receivedFile = events.image;
            emit events.control->status(1, handshake);
            QCOMPARE(events.companion("rcv"), row.kept + "\r\n\r\n");
            events.completion(0, 2);
            const QByteArray vif = events.companion("vif");
            QCOMPARE(vif, row.kept + "\r\n+1 555 0177\r\n 2 \r\n");
            QCOMPARE(faxPagesText(vif), QStringLiteral("02"));
            QCOMPARE(events.companion("txt"),
                "Caller ID: " + row.kept + "\r\nRemote ID : +1 555 0177\r\nNumber of Pages : 2\r\n");
        }
    }

    // Handshaking and each page show on the line and on the dialer; other codes change nothing.
    void statusesShowOnTheLineAndTheDialer()
    {
        ReceiveEvents events(5);
        DialerForm *dialer = form<DialerForm>();
        events.button("ldisconnect")->setEnabled(true);
        events.status(21);
        QCOMPARE(events.panel("status"), QStringLiteral("Status: Receiving Fax, handshaking"));
        QCOMPARE(events.button("connect_disconnect")->text(), QStringLiteral("Cancel Fax"));
        QVERIFY(events.button("connect_disconnect")->isEnabled());
        QVERIFY(events.button("lcancelfax")->isEnabled());
        QVERIFY(events.button("lcancelfaxdeactivate")->isEnabled());
        QVERIFY(!events.button("ldisconnect")->isEnabled());
        QVERIFY(!events.button("lstopcall")->isEnabled());
        QCOMPARE(dialer->DialStatus->text(), QStringLiteral("Rec. Fax, Handshaking"));
        QCOMPARE(dialer->DialHangupButton->property("tag").toString(), QStringLiteral("receivefax"));
        QCOMPARE(dialer->DialHangupButton->property("imageKey").toString(), QStringLiteral("hangup"));
        QCOMPARE(dialer->DialHangupButton->text(), QStringLiteral("Cancel Fax"));
        QVERIFY(dialer->toolbarButton(QStringLiteral("cancelfax"))->isEnabled());

        events.status(23, 1);
        QCOMPARE(events.panel("status"), QStringLiteral("Status: Receiving Fax, page 2"));
        QCOMPARE(dialer->DialStatus->text(), QStringLiteral("Rec. fax, page 2"));
        for (int other : { 0, 22, 24, 5 }) {
            events.status(other, 3);
            QCOMPARE(events.panel("status"), QStringLiteral("Status: Receiving Fax, page 2"));
            QCOMPARE(dialer->DialStatus->text(), QStringLiteral("Rec. fax, page 2"));
        }

        events.receivedFile();
        events.completion(0, 2);
        QCOMPARE(events.button("connect_disconnect")->text(), QStringLiteral("Active"));
        QVERIFY(!events.button("lcancelfax")->isEnabled());
        QVERIFY(!events.button("lcancelfaxdeactivate")->isEnabled());
        QVERIFY(dialer->DialHangupButton->isEnabled());
        QCOMPARE(dialer->DialHangupButton->property("tag").toString(), QStringLiteral("Dial"));
        QCOMPARE(dialer->DialHangupButton->property("imageKey").toString(), QStringLiteral("dial"));
        QCOMPARE(dialer->DialHangupButton->text(), QStringLiteral("Dial"));
        QVERIFY(!dialer->toolbarButton(QStringLiteral("cancelfax"))->isEnabled());
        QVERIFY(events.restartArmed());
    }

    // One reported file is stored once, whatever the code; without one nothing is stored, yet
    // the call still ends.
    void aCompletionStoresTheReportedFileOnce()
    {
        ReceiveEvents events(4);
        events.completion(0, 2);
        QCOMPARE(events.companion("txt"), QByteArray("(missing)"));
        QCOMPARE(gNewFaxMessages, 0);
        QVERIFY(events.restartArmed());

        events.window->RestartTimer->setEnabled(false);
        events.receivedFile();
        events.completion(101, 1);
        QCOMPARE(events.companion("vif"), QByteArray("\r\n+1 555 0177\r\n 1 \r\n"));
        QCOMPARE(events.companion("txt"), QByteArray("Remote ID : +1 555 0177\r\nNumber of Pages : 1\r\n"));
        QCOMPARE(gNewFaxMessages, 1);
        QCOMPARE(gCaptionFull, QStringLiteral("Parlomax Pro   0 Voice, 1 Fax"));
        QVERIFY(gReceivedFaxFile[1].isEmpty());
        QVERIFY(events.restartArmed());

        QFile::remove(events.image.chopped(3) + QStringLiteral("txt"));
        events.completion(0, 2);
        QCOMPARE(events.companion("txt"), QByteArray("(missing)"));
        QCOMPARE(gNewFaxMessages, 1);

        // A reception that got no page left no image: no message without its fax.
        for (const char *extension : { "new", "vif" })
            QFile::remove(events.image.chopped(3) + QLatin1String(extension));
        events.receivedFile(false);
        events.completion(101, 0);
        for (const char *extension : { "new", "vif", "txt" })
            QCOMPARE(events.companion(extension), QByteArray("(missing)"));
        QCOMPARE(gNewFaxMessages, 1);
        QVERIFY(gReceivedFaxFile[1].isEmpty());
    }

    // Without an owner the fax is still stored, with no caller, and no window or dialer is
    // touched; with the dialer switched off it stays as it was.
    void withoutOwnerOrDialerOnlyTheMessageChanges()
    {
        ReceiveEvents events(5);
        DialerForm *dialer = form<DialerForm>();
        events.window->state().cCallerID = QStringLiteral("5550177");
        gLineSlots[1].OwnerTag.clear();
        events.status(21);
        events.remote(QStringLiteral("ACME"));
        events.receivedFile();
        events.completion(0, 2);
        QCOMPARE(events.companion("vif"), QByteArray("\r\n+1 555 0177\r\n 2 \r\n"));
        QVERIFY(events.panel("status") != QStringLiteral("Status: Receiving Fax, handshaking"));
        QVERIFY(events.panel("callerid").isEmpty());
        QVERIFY(!events.restartArmed());
        QCOMPARE(dialer->DialHangupButton->property("tag").toString(), QStringLiteral("receivefax"));

        gLineSlots[1].OwnerTag = events.window->Tag();
        gDialerWindowEnabled = kFalse;
        const QString dialStatus = dialer->DialStatus->text();
        events.status(21);
        events.remote(QStringLiteral("OTHER"));
        events.status(23, 0);
        events.completion(0, 1);
        QCOMPARE(events.panel("status"), QStringLiteral("Status: Receiving Fax, page 1"));
        QCOMPARE(dialer->DialStatus->text(), dialStatus);
        QVERIFY(dialer->NumberToDial->toPlainText().isEmpty());
        QCOMPARE(dialer->DialHangupButton->property("tag").toString(), QStringLiteral("receivefax"));
        QVERIFY(dialer->toolbarButton(QStringLiteral("cancelfax"))->isEnabled());
    }

    // The print line goes in only once the printer has the job.
    void automaticPrintingAddsThePrintLine()
    {
        ReceiveEvents events(4);
        FaxFixture::writeFaxTiff(events.image, { 2 });
        Settings::write(QStringLiteral("fax"), QStringLiteral("enableautoprint"), QStringLiteral("1"));
        Settings::write(QStringLiteral("fax"), QStringLiteral("defaultprinter"), QStringLiteral("Front Desk"));
        const QDateTime printedAt(QDate(2026, 12, 15), QTime(14, 5, 9));
        Conv::setClock([printedAt] { return printedAt; });
        auto owned = std::make_unique<Fax::RecordingPrinterDevice>(
            QStringList { QStringLiteral("Office"), QStringLiteral("Front Desk") });
        Fax::RecordingPrinterDevice *printer = owned.get();
        Fax::setPrinterDevice(std::move(owned));
        events.receivedFile();
        events.completion(0, 2);
        QCOMPARE(events.companion("txt"),
            QByteArray("Remote ID : +1 555 0177\r\nNumber of Pages : 2\r\n"
                       "Automatically sent to printer on : 12/15/2026 2:05:09 PM\r\n"));
        QCOMPARE(printer->jobs().size(), 1);
        QCOMPARE(printer->jobs().first().printer, QStringLiteral("Front Desk"));
        QCOMPARE(printer->printedSheets().size(), 2);

        Fax::setPrinterDevice(std::make_unique<Fax::RecordingPrinterDevice>(QStringList()));
        events.receivedFile();
        events.completion(0, 2);
        QCOMPARE(events.companion("txt"), QByteArray("Remote ID : +1 555 0177\r\nNumber of Pages : 2\r\n"));
        QCOMPARE(gNewFaxMessages, 2);
        Fax::setPrinterDevice(nullptr);

        // An engine that was given no printer stores and counts the fax without printing it.
        Fax::setReceivedFaxPrinter({});
        events.receivedFile();
        events.completion(0, 2);
        QCOMPARE(events.companion("txt"), QByteArray("Remote ID : +1 555 0177\r\nNumber of Pages : 2\r\n"));
        QCOMPARE(gNewFaxMessages, 3);
        Conv::setClock({});
    }

    // A whole reception on the default fax script: the message set in box100, the count,
    // the progress on the line, and the line back to waiting with its ports let go.
    void aWholeReceptionLeavesAFaxMessage()
    {
        SimLines::Lines lines(4, address("Modem A", "unimdm.tsp", 3));
        FaxControls::create();
        const QString fixture = lines.folder.path(QStringLiteral("two-pages.tif"));
        FaxFixture::writeFaxTiff(fixture);
        ScriptFrm &line = lines.answeringWindow(1, 1, 1);
        DefaultScripts::fillFaxScript(line.script(), QStringLiteral("1"));
        QStringList panels;
        QStringList captions;
        EngineControl *control = FaxControls::receiveItMan(1);
        SessionWatch told(line.session());
        connect(control, &EngineControl::status, &line, [&](qint16, const FaxStatus &) {
            const QString panel = told.status();
            if (panels.isEmpty() || panels.last() != panel)
                panels << panel;
            captions << line.editor().button(QStringLiteral("connect_disconnect"))->text();
        });
        connect(control, &EngineControl::completion, &line, [&](qint16, const FaxStatus &) {
            captions << line.editor().button(QStringLiteral("connect_disconnect"))->text();
        });
        QVERIFY(SimLines::Lines::activate(line));
        Tel::SimDriver::ringWithFax(1, QStringLiteral("5550177"), fixture, QStringLiteral("+1 555 0177"));
        const QString box = lines.folder.path(QStringLiteral("messages/box100/"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(box + QStringLiteral("f0001.txt")), kFaxWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(line.GetStatus(), qint32(StateWaitingForCall), kFaxWaitMs);

        QVERIFY(FaxFixture::sameFaxRows(fixture, box + QStringLiteral("f0001.tif")));
        QCOMPARE(lines.folder.readFile(QStringLiteral("messages/box100/f0001.new")), QByteArray());
        QCOMPARE(lines.folder.readFile(QStringLiteral("messages/box100/f0001.vif")),
            QByteArray("5550177\r\n+1 555 0177\r\n 2 \r\n"));
        QCOMPARE(lines.folder.readFile(QStringLiteral("messages/box100/f0001.txt")),
            QByteArray("Caller ID: 5550177\r\nRemote ID : +1 555 0177\r\nNumber of Pages : 2\r\n"));
        QCOMPARE(gNewFaxMessages, 1);
        QCOMPARE(gCaptionFull, QStringLiteral("Parlomax Pro   0 Voice, 1 Fax"));
        QCOMPARE(panels,
            QStringList({ QStringLiteral("Status: Receiving Fax, handshaking"),
                QStringLiteral("Status: Receiving Fax, page 1"), QStringLiteral("Status: Receiving Fax, page 2") }));
        QCOMPARE(captions.first(), QStringLiteral("Cancel Fax"));
        QCOMPARE(captions.last(), QStringLiteral("Active"));
        // The line lets the data modem go when its restart timer runs, which can come after
        // the line already reads as waiting.
        QTRY_COMPARE_WITH_TIMEOUT(gLineSlots[1].PortHandle1, 0u, kFaxWaitMs);
        FaxControls::destroy();
    }

    // A fax machine calls while the caller's message is recorded: the recording stops, the
    // fax becomes the mailbox's message, and the machine's noise is no voice message.
    void aFaxToneDuringAMessageLeavesOnlyTheFax()
    {
        SimLines::Lines lines(4, address("Modem A", "unimdm.tsp", 3));
        FaxControls::create();
        SimLines::addMailbox(QStringLiteral("310"), QStringLiteral("7310"));
        const QString fixture = lines.folder.path(QStringLiteral("two-pages.tif"));
        FaxFixture::writeFaxTiff(fixture);
        ScriptFrm &line = lines.messageWindow(1, 1, QStringLiteral("310"), false);
        QVERIFY(SimLines::Lines::activate(line));
        bool recordingStopped = false;
        connect(FaxControls::receiveItMan(1), &EngineControl::status, &line,
            [&] { recordingStopped = recordingStopped || line.GetStatus() == StateRecordingMessage; });
        // The caller's machine starts once the message is being recorded: started at the answer,
        // its calling tone would race the greeting, and on a slow machine it gives up first.
        const Tel::CallPtr call = Tel::SimDriver::ring(1, QStringLiteral("5550177"));
        QVERIFY(call);
        QTRY_COMPARE_WITH_TIMEOUT(line.GetStatus(), qint32(StateRecordingMessage), kFaxWaitMs);
        QVERIFY(Tel::SimDriver::startFaxSending(call, fixture, QStringLiteral("+1 555 0177")));
        const QString box = lines.folder.path(QStringLiteral("messages/box310/"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(box + QStringLiteral("f0001.txt")), kFaxWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(line.GetStatus(), qint32(StateWaitingForCall), kFaxWaitMs);
        QVERIFY(recordingStopped);
        QCOMPARE(lines.folder.readFile(QStringLiteral("messages/box310/f0001.vif")),
            QByteArray("5550177\r\n+1 555 0177\r\n 2 \r\n"));
        QCOMPARE(QDir(box).entryList({ QStringLiteral("v*") }, QDir::Files), QStringList());
        QCOMPARE(gNewVoiceMessages, 0);
        QCOMPARE(gNewFaxMessages, 1);
        QCOMPARE(SimLines::msgwaitingRows(), QStringList());
        FaxControls::destroy();
    }
};

QTEST_MAIN(TestFaxReceivedMessages)
#include "tst_fax_received_messages.moc"
