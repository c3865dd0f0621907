// Which packets a call's stream hears and where it sends, as senders come and go: the source
// the description names is taken when heard; another on the call's hosts after its packets in a
// row, one on another host only after a longer run while nobody on the call's hosts speaks; the
// caller's own stream is followed to a new port; RTCP the same way. One rule for sound and
// picture.

#include "platform/telephony/sip/sip_far_source.h"

#include <QTest>

using namespace Tel;
using State = SipFarSource::State;
using From = SipFarSource::From;
using Does = SipFarSource::Does;
using Rtcp = SipFarSource::Rtcp;
using RtcpFrom = SipFarSource::RtcpFrom;

Q_DECLARE_METATYPE(SipFarSource::State)
Q_DECLARE_METATYPE(std::optional<SipFarSource::From>)
Q_DECLARE_METATYPE(SipFarSource::Rtcp)
Q_DECLARE_METATYPE(SipFarSource::RtcpFrom)

namespace {

// The call's signalling comes from 127.0.0.2, the host of the phone behind a NAT.
constexpr const char *kSignallingHost = "127.0.0.2";

// The senders by letter: D the described address and C its RTCP port; E and F those of a
// re-INVITE's description, G another port of their host; T a phone behind a NAT on the
// signalling's host and U the port after, N and V the ports its NAT gives it next; O another
// port of the described address; S a stranger on a host the call never named, R the port
// after; 0 and 1 the address 0.0.0.0 of a description that names none.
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
        { 'G', "127.0.0.9", 8100 },
        { 'T', "127.0.0.2", 6000 },
        { 'U', "127.0.0.2", 6001 },
        { 'N', "127.0.0.2", 6100 },
        { 'V', "127.0.0.2", 6101 },
        { 'O', "127.0.0.1", 5000 },
        { 'S', "127.0.0.5", 7000 },
        { 'R', "127.0.0.5", 7001 },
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
    for (const QChar letter : QStringLiteral("DCEFGTUNVOSR")) {
        const struct sa known = addressOf(letter);
        if (sa_cmp(address, &known, SA_ALL))
            return letter;
    }
    return u'?';
}

SipFarSource callFromTheSignallingHost()
{
    SipFarSource far;
    struct sa host { };
    sa_set_str(&host, kSignallingHost, 5060);
    far.setCallHosts({ host });
    return far;
}

// A script of what comes, apart by spaces: "T4" RTP from T with sequence number 4, "S1-25" 25 of
// them numbered on (a trailing b: another SSRC, x: a payload type not agreed), "rU" an RTCP
// report from U (of the stream's SSRC; "rUb" of another, "rUs" a message of the packet that is
// no report), "4rO" four of them, "!E" a re-INVITE's description naming E and F ("!DC" D and
// C, "!01" no address); a script that starts with one has it for the call's first description,
// else that names D and C. What was heard, a + or - a packet.
QString run(SipFarSource &far, const QString &script)
{
    if (!script.startsWith(u'!'))
        far.expect(addressOf(u'D'), addressOf(u'C'));
    QString outcome;
    for (QString step : script.split(u' ', Qt::SkipEmptyParts)) {
        int times = 1;
        if (step.front().isDigit()) {
            times = step.front().digitValue();
            step = step.mid(1);
        }
        for (int i = 0; i < times; ++i) {
            if (step.startsWith(u'!')) {
                far.expect(
                    addressOf(step.at(1)), addressOf(step.size() > 2 ? step.at(2) : QChar(step.at(1).unicode() + 1)));
            } else if (step.startsWith(u'r')) {
                const std::optional<uint32_t> reporter = step.endsWith(u's') ? std::nullopt
                    : step.endsWith(u'b')                                    ? std::optional<uint32_t>(2)
                                                                             : std::optional<uint32_t>(1);
                outcome += far.admitRtcp(addressOf(step.at(1)), reporter) ? u'+' : u'-';
            } else {
                SipFarSource::Packet packet;
                packet.ssrc = step.endsWith(u'b') ? 2 : 1;
                packet.agreedType = !step.endsWith(u'x');
                const QStringList numbers = step.mid(1).remove(u'b').remove(u'x').split(u'-');
                for (uint first = numbers.front().toUInt(), sequence = first; sequence <= numbers.back().toUInt();
                     ++sequence) {
                    packet.sequence = uint16_t(sequence);
                    outcome += far.admit(addressOf(step.at(0)), packet) ? u'+' : u'-';
                }
            }
        }
    }
    return outcome;
}

QString nameOf(State state)
{
    static const char *const names[]
        = { "Undescribed", "Learning", "Described", "Near", "Stranger", "MovedFromDescribed", "MovedFromTaken" };
    return QString::fromLatin1(names[int(state)]);
}

QString nameOf(Rtcp state)
{
    static const char *const names[] = { "Unheard", "Learned", "Described" };
    return QString::fromLatin1(names[int(state)]);
}

} // namespace

class TestSipFarSource : public QObject {
    Q_OBJECT

private slots:
    // For each packet + heard or - dropped; then where RTP and RTCP go (- nowhere).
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
        QTest::newRow("a taken source keeps others out") << "T1 T2 T3 T4 O1b O2b O3b O4b O5b"
                                                         << "---+-----"
                                                         << "TU";
        QTest::newRow("a payload type not agreed, from the described source") << "D1x D2"
                                                                              << "-+"
                                                                              << "DC";
        // The caller's own stream, its SSRC and numbers running on, comes from the new port its
        // NAT gave it: followed at once, also after a hold and its resume, across packets lost.
        QTest::newRow("the phone behind a NAT followed to its new port") << "T1 T2 T3 T4 N5 N6 T5"
                                                                         << "---+++-"
                                                                         << "NV";
        QTest::newRow("followed after a hold and its resume") << "T1 T2 T3 T4 !01 !DC N5 N6"
                                                              << "---+++"
                                                              << "NV";
        QTest::newRow("followed across packets lost") << "T1 T2 T3 T4 N90"
                                                      << "---++"
                                                      << "NV";
        QTest::newRow("numbers behind the stream's are not its own") << "T1 T2 T3 T4 T5 N3 N4"
                                                                     << "---++--"
                                                                     << "TU";
        QTest::newRow("numbers far ahead are not its own") << "T1 T2 T3 T4 N500 N501 N502 N503"
                                                           << "---+----"
                                                           << "TU";
        QTest::newRow("the described source is not left for its own stream elsewhere") << "D1 N2 N3"
                                                                                       << "+--"
                                                                                       << "DC";
        // A stranger on a host the call never named: taken only where nobody else speaks, and
        // given up for a source on the call's hosts.
        QTest::newRow("a stranger first, then the phone behind a NAT") << "S1-10b T1 T2 T3 T4 S11-40b"
                                                                       << "-------------+" + QString(30, u'-') << "TU";
        QTest::newRow("a stranger by turns with the phone: the phone") << "S1b T1 S2b T2 S3b T3 S4b T4 S5b"
                                                                       << "-------+-"
                                                                       << "TU";
        QTest::newRow("a stranger alone, after its longer run") << "S1-25b S26b" << QString(24, u'-') + "++"
                                                                << "SR";
        QTest::newRow("a stranger taken, then the phone wins")
            << "S1-25b T1 T2 T3 T4 S26b" << QString(24, u'-') + "+---+-"
            << "TU";
        QTest::newRow("a stranger taken keeps other strangers out") << "S1-25b O1 O2" << QString(24, u'-') + "+--"
                                                                    << "SR";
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
            << "T1 T2 T3 T4 !E G1b G2b G3b"
            << "---+---"
            << "TU";
        QTest::newRow("a re-INVITE that moves the stream: another on the call's hosts taken after its run")
            << "T1 T2 T3 T4 !E G1b G2b G3b G4b T5"
            << "---+---+-"
            << "G?";
        QTest::newRow("a re-INVITE that moves the stream: the phone behind a NAT taken again, a stranger kept out")
            << "T1 T2 T3 T4 !E T5 S1-30b T6"
            << "---++" + QString(30, u'-') + "+"
            << "TU";
        QTest::newRow("a re-INVITE that moves the stream: the phone followed to a new port") << "T1 T2 T3 T4 !E N5"
                                                                                             << "---++"
                                                                                             << "NV";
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
        QTest::newRow("RTCP follows the phone to its new port") << "T1 T2 T3 T4 4rT N5 rV"
                                                                << "---+---+++"
                                                                << "NV";
    }
    void packetsAreHeardFromTheFarEndOnly()
    {
        QFETCH(QString, script);
        QFETCH(QString, heard);
        QFETCH(QString, destinations);
        SipFarSource far = callFromTheSignallingHost();
        QCOMPARE(run(far, script), heard);
        QCOMPARE(QString(letterOf(far.destination())) + letterOf(far.rtcpDestination()), destinations);
        QCOMPARE(far.dropped(), quint64(heard.count(u'-')));
    }

    // Every move of the table as the stream makes it: each state reached as a call does, then
    // one packet from each kind of place, or a description that moves the stream. Heard or
    // dropped as the table says, a tried source dropped until its run in a row is long enough;
    // then in the state the cell names.
    void everyMoveOfTheTable_data()
    {
        QTest::addColumn<State>("state");
        QTest::addColumn<QString>("reach");
        QTest::addColumn<std::optional<From>>("from");
        // The script that reaches each state; the last packet heard is of SSRC 1.
        const QList<std::pair<State, QString>> states {
            { State::Undescribed, QString() },
            { State::Learning, QStringLiteral("!DC") },
            { State::Described, QStringLiteral("D4") },
            { State::Near, QStringLiteral("T1 T2 T3 T4") },
            { State::Stranger, QStringLiteral("S1-25") },
            { State::MovedFromDescribed, QStringLiteral("D4 !E") },
            { State::MovedFromTaken, QStringLiteral("T1 T2 T3 T4 !E") },
        };
        static const char *const places[] = { "described address", "source on a call host", "source on another host",
            "own stream on a call host", "own stream on another host", "call host", "other host" };
        for (const auto &[state, reach] : states) {
            for (int place = 0; place < int(std::size(places)); ++place) {
                const auto from = From(place);
                // Nothing heard yet has no source nor stream; the described source is the source.
                const bool nothingHeard = state == State::Undescribed || state == State::Learning;
                const bool fromSource = from == From::SourceOnCallHost || from == From::SourceOnOtherHost;
                const bool fromOwnStream = from == From::OwnStreamOnCallHost || from == From::OwnStreamOnOtherHost;
                if ((nothingHeard && (fromSource || fromOwnStream))
                    || (state == State::Undescribed && from == From::Described)
                    || (state == State::Described && fromSource))
                    continue;
                QTest::addRow("%s, from the %s", qPrintable(nameOf(state)), places[place])
                    << state << reach << std::optional<From>(from);
            }
            QTest::addRow("%s, a description moving the stream", qPrintable(nameOf(state)))
                << state << reach << std::optional<From>();
        }
    }
    void everyMoveOfTheTable()
    {
        QFETCH(State, state);
        QFETCH(QString, reach);
        QFETCH(std::optional<From>, from);
        SipFarSource far = callFromTheSignallingHost();
        if (!reach.isEmpty())
            run(far, reach);
        QCOMPARE(nameOf(far.state()), nameOf(state));
        const bool moved = state == State::MovedFromDescribed || state == State::MovedFromTaken;
        if (!from) {
            far.expect(addressOf(moved ? u'D' : u'E'), addressOf(moved ? u'C' : u'F'));
            QCOMPARE(nameOf(far.state()), nameOf(SipFarSource::afterMove(state)));
            return;
        }
        const uint16_t next = state == State::Stranger ? 26 : 5;
        // The place and the first packet of each kind; a run goes on from it.
        struct {
            QChar letter;
            uint32_t ssrc;
            uint16_t sequence;
        } sender {};
        switch (*from) {
        case From::Described:
            sender = { moved ? u'E' : u'D', 3, 1000 };
            break;
        case From::SourceOnCallHost:
        case From::SourceOnOtherHost:
            sender = { state == State::Stranger ? u'S' : state == State::MovedFromDescribed ? u'D' : u'T', 1, next };
            break;
        case From::OwnStreamOnCallHost:
        case From::OwnStreamOnOtherHost:
            sender = { u'N', 1, next };
            break;
        case From::CallHost:
            sender = { moved ? u'G' : u'O', 4, 500 };
            break;
        case From::OtherHost:
            sender = { u'R', 5, 500 };
            break;
        }
        // The call's signalling now comes from the sender's host, or from none but the
        // described one.
        const bool onCallHost
            = *from == From::SourceOnCallHost || *from == From::OwnStreamOnCallHost || *from == From::CallHost;
        if (*from != From::Described)
            far.setCallHosts(
                onCallHost ? std::vector<struct sa> { addressOf(sender.letter) } : std::vector<struct sa> {});
        const SipFarSource::Move<State> move = SipFarSource::moveOf(state, *from);
        const int run = move.does != Does::Try ? 1
            : move.next == State::Stranger     ? SipFarSource::kStrangerProbationPackets
                                               : SipFarSource::kProbationPackets;
        QString heard;
        for (int i = 0; i < run; ++i)
            heard += far.admit(addressOf(sender.letter), { sender.ssrc, uint16_t(sender.sequence + i), true }) ? u'+'
                                                                                                               : u'-';
        QCOMPARE(heard, QString(run - 1, u'-') + (move.does == Does::Drop ? u'-' : u'+'));
        QCOMPARE(nameOf(far.state()), nameOf(move.next));
    }

    // Every move of the RTCP table, a source taken on the call's hosts (the phone behind a
    // NAT): a message from each kind of place in each RTCP state, heard or dropped as the table
    // says, a report tried dropped until its row is long enough; then RTCP is sent where it was
    // heard, or where it went before a message dropped, in the state the cell names.
    void everyRtcpMoveOfTheTable_data()
    {
        QTest::addColumn<Rtcp>("state");
        QTest::addColumn<QString>("reach");
        QTest::addColumn<RtcpFrom>("from");
        QTest::addColumn<QChar>("sender");
        QTest::addColumn<bool>("report");
        // The scripts: RTCP to U, the port after the source's; to N, another port of its
        // address, learned from its reports; to C, the described port.
        const QList<std::pair<Rtcp, QString>> states {
            { Rtcp::Unheard, QStringLiteral("T1 T2 T3 T4") },
            { Rtcp::Learned, QStringLiteral("T1 T2 T3 T4 4rN") },
            { Rtcp::Described, QStringLiteral("T1 T2 T3 T4 rC") },
        };
        for (const auto &[state, reach] : states) {
            const auto add = [&, state = state, reach = reach](
                                 const char *place, RtcpFrom from, QChar sender, bool report = true) {
                QTest::addRow("%s, from %s", qPrintable(nameOf(state)), place)
                    << state << reach << from << sender << report;
            };
            add("the described port", RtcpFrom::Described, u'C');
            // Where RTCP goes is the described port once heard from there.
            if (state != Rtcp::Described)
                add("where it is sent", RtcpFrom::Destination, state == Rtcp::Learned ? u'N' : u'U');
            add("another port of the source's address", RtcpFrom::Report, u'V');
            add("another address", RtcpFrom::Other, u'R');
            add("another port of the source's address, no report", RtcpFrom::Other, u'V', false);
        }
    }
    void everyRtcpMoveOfTheTable()
    {
        QFETCH(Rtcp, state);
        QFETCH(QString, reach);
        QFETCH(RtcpFrom, from);
        QFETCH(QChar, sender);
        QFETCH(bool, report);
        SipFarSource far = callFromTheSignallingHost();
        run(far, reach);
        QCOMPARE(nameOf(far.rtcpState()), nameOf(state));
        const QChar before = letterOf(far.rtcpDestination());
        const SipFarSource::Move<Rtcp> move = SipFarSource::moveOf(state, from);
        const int run = move.does == Does::Try ? SipFarSource::kProbationPackets : 1;
        QString heard;
        for (int i = 0; i < run; ++i)
            heard += far.admitRtcp(addressOf(sender), report ? std::optional<uint32_t>(1) : std::nullopt) ? u'+' : u'-';
        QCOMPARE(heard, QString(run - 1, u'-') + (move.does == Does::Drop ? u'-' : u'+'));
        QCOMPARE(nameOf(far.rtcpState()), nameOf(move.next));
        QCOMPARE(letterOf(far.rtcpDestination()), move.does == Does::Drop ? before : sender);
    }

    // Each source taken is told, and a source given up with it.
    void eachSourceTakenIsTraced()
    {
        SipFarSource far = callFromTheSignallingHost();
        QStringList told;
        far.setTrace([&told](const QString &line) { told.append(line); });
        far.expect(addressOf(u'D'), addressOf(u'C'));
        SipFarSource::Change change = SipFarSource::Change::None;
        for (uint16_t sequence = 1; sequence <= 5; ++sequence)
            far.admit(addressOf(u'T'), { 1, sequence, true }, &change);
        QCOMPARE(change, SipFarSource::Change::None); // the fifth packet only is heard from the source already taken
        QVERIFY(far.admit(addressOf(u'N'), { 1, 6, true }, &change));
        QCOMPARE(change, SipFarSource::Change::SameStreamMoved);
        QVERIFY(far.admit(addressOf(u'D'), { 7, 1, true }, &change));
        QCOMPARE(change, SipFarSource::Change::NewSource);
        QCOMPARE(told,
            (QStringList { QStringLiteral("media from 127.0.0.2:6000, not 127.0.0.1:4000 as described: sent there "
                                          "from now on"),
                QStringLiteral("the far end's stream now comes from 127.0.0.2:6100: sent there from now on"),
                QStringLiteral("media from 127.0.0.1:4000 as described: 127.0.0.2:6100 given up") }));
    }
};

QTEST_GUILESS_MAIN(TestSipFarSource)
#include "tst_sip_far_source.moc"
