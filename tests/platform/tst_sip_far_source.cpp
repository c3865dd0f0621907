// Which packets a call's stream hears and where it sends, as senders come and go: the source
// the description names is taken when heard; another only after its packets in a row, and not
// after the described one spoke; RTCP the same way. One rule for sound and picture.

#include "platform/telephony/sip/sip_far_source.h"

#include <QTest>

using namespace Tel;

namespace {

// The senders by letter: D the described address and C its RTCP port; E and F those of a
// re-INVITE's description; T a phone behind a NAT and U the port after; O another port of the
// described address; 0 and 1 the address 0.0.0.0 of a description that names none.
struct sa addressOf(QChar letter)
{
    const struct {
        char letter;
        const char *address;
        uint16_t port;
    } senders[] = {
        { 'D', "127.0.0.1", 4000 },
        { 'C', "127.0.0.1", 4001 },
        { 'E', "127.0.0.9", 8000 },
        { 'F', "127.0.0.9", 8001 },
        { 'T', "127.0.0.2", 6000 },
        { 'U', "127.0.0.2", 6001 },
        { 'O', "127.0.0.1", 5000 },
        { '0', "0.0.0.0", 4000 },
        { '1', "0.0.0.0", 4001 },
    };
    struct sa address { };
    for (const auto &sender : senders) {
        if (letter == QLatin1Char(sender.letter))
            sa_set_str(&address, sender.address, sender.port);
    }
    return address;
}

// '-' for nowhere.
QChar letterOf(const struct sa *address)
{
    if (!address)
        return u'-';
    for (const QChar letter : QStringLiteral("DCEFTUO")) {
        const struct sa known = addressOf(letter);
        if (sa_cmp(address, &known, SA_ALL))
            return letter;
    }
    return u'?';
}

} // namespace

class TestSipFarSource : public QObject {
    Q_OBJECT

private slots:
    // A script of what comes, apart by spaces: "T4" RTP from T with sequence number 4 (a
    // trailing b: another SSRC, x: a payload type not agreed), "rU" an RTCP report from U (of
    // the stream's SSRC; "rUb" of another, "rUs" a message of the packet that is no report),
    // "4rO" four of them, "!E" a re-INVITE's description naming E and F ("!DC" D and C, "!01"
    // no address); a script that starts with one has it for the call's first description, else
    // that names D and C. For each packet + heard or - dropped; then where RTP and RTCP go (-
    // nowhere).
    void packetsAreHeardFromTheFarEndOnly_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("heard");
        QTest::addColumn<QString>("destinations");
        QTest::newRow("the described source, at once") << "D1 D2"
                                                       << "++"
                                                       << "DC";
        QTest::newRow("a phone behind a NAT, after its packets in a row") << "T1 T2 T3 T4 T5"
                                                                          << "---++"
                                                                          << "TU";
        QTest::newRow("a gap in the sequence starts over") << "T1 T2 T4 T5 T6 T7"
                                                           << "-----+"
                                                           << "TU";
        QTest::newRow("another SSRC starts over") << "T1 T2 T3 T4b T5b T6b T7b"
                                                  << "------+"
                                                  << "TU";
        QTest::newRow("a payload type not agreed starts over") << "T1 T2 T3x T4 T5 T6 T7"
                                                               << "------+"
                                                               << "TU";
        QTest::newRow("two senders by turns: neither") << "T1 O1 T2 O2 T3 O3 T4 O4"
                                                       << "--------"
                                                       << "DC";
        QTest::newRow("the described source wins from a taken one") << "T1 T2 T3 T4 D1 T5 D2"
                                                                    << "---++-+"
                                                                    << "DC";
        QTest::newRow("after the described source, nobody else") << "D1 T1 T2 T3 T4 T5 D2"
                                                                 << "+-----+"
                                                                 << "DC";
        QTest::newRow("a taken source keeps others out") << "T1 T2 T3 T4 O1 O2 O3 O4 O5"
                                                         << "---+-----"
                                                         << "TU";
        QTest::newRow("a payload type not agreed, from the described source") << "D1x D2"
                                                                              << "-+"
                                                                              << "DC";
        QTest::newRow("a re-INVITE starts learning again") << "D1 !E T1 T2 T3 T4 D2"
                                                           << "+---+-"
                                                           << "TU";
        QTest::newRow("a re-INVITE: what the source heard before sent on the way is heard until E speaks")
            << "D1 !E D2 D3 E1 D4"
            << "++++-"
            << "EF";
        QTest::newRow("a re-INVITE: the source heard before, with another SSRC, is not") << "D1 !E D2b"
                                                                                         << "+-"
                                                                                         << "EF";
        QTest::newRow("a re-INVITE sends to its description") << "D1 !E"
                                                              << "+"
                                                              << "EF";
        QTest::newRow("a re-INVITE that moves the stream answers the phone behind a NAT until E speaks")
            << "T1 T2 T3 T4 !E T5 E1 T6"
            << "---+++-"
            << "EF";
        QTest::newRow("a re-INVITE that moves the stream: the phone behind a NAT answered until another is taken")
            << "T1 T2 T3 T4 !E T5 O1 O2 O3 O4 T6"
            << "---++---+-"
            << "O?";
        QTest::newRow("an identical re-INVITE keeps the phone behind a NAT, and a stranger out")
            << "T1 T2 T3 T4 !DC T5 O1 O2 O3 O4 O5 T6"
            << "---++-----+"
            << "TU";
        QTest::newRow("an identical re-INVITE keeps the described source, and a stranger out")
            << "D1 !DC T1 T2 T3 T4 T5 D2"
            << "+-----+"
            << "DC";
        QTest::newRow("an identical re-INVITE before anyone spoke: as at the start") << "!DC T1 T2 T3 T4"
                                                                                     << "---+"
                                                                                     << "TU";
        QTest::newRow("a hold names no address: nothing sent, the learned source still heard")
            << "T1 T2 T3 T4 !01 T5 O1 O2 O3 O4 O5"
            << "---++-----"
            << "--";
        QTest::newRow("resumed as before the hold: the phone behind a NAT answered again")
            << "T1 T2 T3 T4 !01 T5 !DC T6 O1 O2 O3 O4"
            << "---+++----"
            << "TU";
        QTest::newRow("resumed elsewhere: learned again") << "D1 !01 !E D2 E1"
                                                          << "+++"
                                                          << "EF";
        QTest::newRow("an offer naming no address: nothing sent until a source is taken") << "!01 T1 T2 T3"
                                                                                          << "---"
                                                                                          << "--";
        QTest::newRow("an offer naming no address: sent to the source taken") << "!01 T1 T2 T3 T4"
                                                                              << "---+"
                                                                              << "TU";
        QTest::newRow("RTCP before anything: the described port only") << "rU rO rC"
                                                                       << "--+"
                                                                       << "DC";
        QTest::newRow("RTCP from the port after the taken source's") << "T1 T2 T3 T4 rU rUs"
                                                                     << "---+++"
                                                                     << "TU";
        QTest::newRow("RTCP from another port of the taken source's address, after reports in a row")
            << "T1 T2 T3 T4 rO 4rT rTs"
            << "---+----++"
            << "TT";
        QTest::newRow("one RTCP report from another port of the caller's address takes nothing") << "D1 rO D2 rO rOs"
                                                                                                 << "+-+--"
                                                                                                 << "DC";
        QTest::newRow("RTCP reports of another SSRC take nothing") << "D1 4rOb"
                                                                   << "+----"
                                                                   << "DC";
        QTest::newRow("reports from two ports by turns: neither") << "D1 rO rD rO rD rO rD rO rD"
                                                                  << "+--------"
                                                                  << "DC";
        QTest::newRow("the described RTCP port is final") << "rC T1 T2 T3 T4 rU"
                                                          << "+---+-"
                                                          << "TC";
        QTest::newRow("RTCP learned from a source given up is forgotten") << "T1 T2 T3 T4 4rT D1"
                                                                          << "---+---++"
                                                                          << "DC";
    }
    void packetsAreHeardFromTheFarEndOnly()
    {
        QFETCH(QString, script);
        QFETCH(QString, heard);
        QFETCH(QString, destinations);
        SipFarSource far;
        if (!script.startsWith(u'!'))
            far.expect(addressOf(u'D'), addressOf(u'C'));
        QString outcome;
        QStringList steps;
        for (const QString &step : script.split(u' ')) {
            const bool repeated = step.front().isDigit();
            for (int i = 0; i < (repeated ? step.front().digitValue() : 1); ++i)
                steps.append(repeated ? step.mid(1) : step);
        }
        for (const QString &step : std::as_const(steps)) {
            if (step.startsWith(u'!')) {
                far.expect(
                    addressOf(step.at(1)), addressOf(step.size() > 2 ? step.at(2) : QChar(step.at(1).unicode() + 1)));
                continue;
            }
            if (step.startsWith(u'r')) {
                const std::optional<uint32_t> reporter = step.endsWith(u's') ? std::nullopt
                    : step.endsWith(u'b')                                    ? std::optional<uint32_t>(2)
                                                                             : std::optional<uint32_t>(1);
                outcome += far.admitRtcp(addressOf(step.at(1)), reporter) ? u'+' : u'-';
                continue;
            }
            SipFarSource::Packet packet;
            packet.ssrc = step.endsWith(u'b') ? 2 : 1;
            packet.agreedType = !step.endsWith(u'x');
            packet.sequence = uint16_t(step.mid(1).remove(u'b').remove(u'x').toUInt());
            outcome += far.admit(addressOf(step.at(0)), packet) ? u'+' : u'-';
        }
        QCOMPARE(outcome, heard);
        QCOMPARE(QString(letterOf(far.destination())) + letterOf(far.rtcpDestination()), destinations);
        QCOMPARE(far.dropped(), quint64(heard.count(u'-')));
    }

    // Each source taken is told, and a source given up with it.
    void eachSourceTakenIsTraced()
    {
        SipFarSource far;
        QStringList told;
        far.setTrace([&told](const QString &line) { told.append(line); });
        far.expect(addressOf(u'D'), addressOf(u'C'));
        bool moved = false;
        for (uint16_t sequence = 1; sequence <= 5; ++sequence)
            far.admit(addressOf(u'T'), { 1, sequence, true }, &moved);
        QVERIFY(!moved); // the fifth packet only is heard from the source already taken
        QVERIFY(far.admit(addressOf(u'D'), { 7, 1, true }, &moved));
        QVERIFY(moved);
        QCOMPARE(told,
            (QStringList { QStringLiteral("media from 127.0.0.2:6000, not 127.0.0.1:4000 as described: sent there "
                                          "from now on"),
                QStringLiteral("media from 127.0.0.1:4000 as described: 127.0.0.2:6000 given up") }));
    }
};

QTEST_GUILESS_MAIN(TestSipFarSource)
#include "tst_sip_far_source.moc"
