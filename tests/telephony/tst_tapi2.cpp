/*
 * Checks two things: the text given for a TAPI error code, and the events that the per-slot line
 * callbacks raise for TAPI messages. Both tests are table driven, so Qt Test runs them once for
 * each row that the matching _data slot adds. The callback test installs a recorder as the
 * receiver, calls a slot's callback directly with made-up arguments and compares the recorded
 * lines.
 */
#include "telephony/tapi2.h"

#include "telephony/line_slot_events.h"

#include <QTest>

namespace {

// Writes down what the slots' callbacks report, one line per event.
class RecordedSlotEvents : public LineSlotEvents {
public:
    QStringList events;
    void callOffered(int slot, quint32 call) override { note("offered", slot, call); }
    void callBusy(int slot, quint32 call) override { note("busy", slot, call); }
    void callConnected(int slot, quint32 call) override { note("connected", slot, call); }
    void faxToneDetected(int slot) override { note("fax", slot, 0); }
    void requestCompleted(int slot) override { note("reply", slot, 0); }

private:
    // Events that carry no call pass 0 here, so a fax tone on slot 4 becomes "fax 4 0".
    void note(const char *what, int slot, quint32 call)
    {
        events.append(QStringLiteral("%1 %2 %3").arg(QLatin1String(what)).arg(slot).arg(call));
    }
};

} // namespace

class TestTapi2 : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void errorTexts_data()
    {
        QTest::addColumn<quint32>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("first") << 0x80000001u << "LINEERR_ALLOCATED [80000001]";
        QTest::newRow("in use") << 0x8000000Fu << "LINEERR_INUSE [8000000F]";
        // This row and the next sit on either side of the unused code 80000031. A name table that
        // overlooked the gap would give wrong names from there on.
        QTest::newRow("before the gap") << 0x80000030u << "LINEERR_INVALMESSAGEID [80000030]";
        QTest::newRow("after the gap") << 0x80000032u << "LINEERR_INVALPARAM [80000032]";
        QTest::newRow("reinit") << 0x80000052u << "LINEERR_REINIT [80000052]";
        QTest::newRow("last") << 0x8000005Cu << "LINEERR_DIALVOICEDETECT [8000005C]";
        QTest::newRow("unused 4") << 0x80000004u << "Unknown TAPI Error! [80000004]";
        QTest::newRow("unused 31") << 0x80000031u << "Unknown TAPI Error! [80000031]";
        QTest::newRow("past the last") << 0x8000005Du << "Unknown TAPI Error! [8000005D]";
        // The number is expected in upper-case hex without padding, so 5 gives [5] and not
        // [00000005].
        QTest::newRow("no sign bit") << 5u << "Unknown TAPI Error! [5]";
        QTest::newRow("success") << 0u << "Unknown TAPI Error! [0]";
        QTest::newRow("all bits") << 0xFFFFFFFFu << "Unknown TAPI Error! [FFFFFFFF]";
    }
    void errorTexts()
    {
        QFETCH(quint32, code);
        QFETCH(QString, text);
        QCOMPARE(TapiErrorText(code), text);
    }

    void slotCallbacksReportToLineControl_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<quint32>("message");
        QTest::addColumn<quint32>("param1");
        QTest::addColumn<QString>("event");
        QTest::newRow("offered") << 1 << quint32(Tel::LINE_CALLSTATE) << quint32(Tel::LINECALLSTATE_OFFERING)
                                 << "offered 1 77";
        QTest::newRow("busy") << 2 << quint32(Tel::LINE_CALLSTATE) << quint32(Tel::LINECALLSTATE_BUSY) << "busy 2 77";
        QTest::newRow("connected") << 3 << quint32(Tel::LINE_CALLSTATE) << quint32(Tel::LINECALLSTATE_CONNECTED)
                                   << "connected 3 77";
        // An empty event text means that the message must not be reported at all.
        QTest::newRow("other call state") << 3 << quint32(Tel::LINE_CALLSTATE) << quint32(Tel::LINECALLSTATE_IDLE)
                                          << "";
        QTest::newRow("fax tone") << 4 << quint32(Tel::LINE_MONITORMEDIA) << quint32(Tel::LINEMEDIAMODE_G3FAX)
                                  << "fax 4 0";
        QTest::newRow("other media") << 4 << quint32(Tel::LINE_MONITORMEDIA)
                                     << quint32(Tel::LINEMEDIAMODE_AUTOMATEDVOICE) << "";
        QTest::newRow("reply") << 2 << quint32(Tel::LINE_REPLY) << 1u << "reply 2 0";
    }
    void slotCallbacksReportToLineControl()
    {
        QFETCH(int, slot);
        QFETCH(quint32, message);
        QFETCH(quint32, param1);
        QFETCH(QString, event);
        RecordedSlotEvents recorded;
        setLineSlotEvents(&recorded);
        // The first argument, 77, is the call that comes back in the call events. The slot number
        // is not among the arguments; it comes from which callback was picked.
        lineSlotCallback(slot)(77, message, 0, param1, 0, 0);
        // The receiver is a local object, so it is taken out before the first QCOMPARE, which
        // returns from the function when it fails.
        setLineSlotEvents(nullptr);
        QCOMPARE(recorded.events, event.isEmpty() ? QStringList() : QStringList { event });
        // Without a receiver the events are dropped.
        lineSlotCallback(slot)(77, message, 0, param1, 0, 0);
        // The count is unchanged from the first call, which shows that the second one reached
        // nobody.
        QCOMPARE(recorded.events.size(), event.isEmpty() ? 0 : 1);
    }
};

QTEST_MAIN(TestTapi2)
#include "tst_tapi2.moc"
