/*
 * Checks the fax station's wire format without any socket. Messages are built from tag, body and
 * terminator, cut into arrivals and fed to a StationReader, which must hand each one back once and
 * end up empty. Pages in TIFF form get the closest look, because their own bytes may hold the
 * terminator: their end is found by a walk through directories and strips, tried here on pages
 * made by hand. The remaining tests cover the text bodies, from login fields to queue and log
 * rows, mostly by writing a body and reading it back.
 */
#include "fax/queue/fax_submission.h"
#include "fax/station/station_bodies.h"
#include "fax/station/station_reader.h"
#include "tiff_page_bytes.h"

#include <QTest>

using Station::End;
using Station::Tag;

namespace {

// A fax page as a TIFF file: header, one strip, then the directory (as many writers put it),
// with `inside` in the middle of the strip.
QByteArray tiffPage(QByteArrayView inside)
{
    using TiffPageBytes::entry;
    using TiffPageBytes::little;
    QByteArray strip = QByteArray(40, '\x55') + inside.toByteArray() + QByteArray(40, '\xaa');
    // The strip starts right after the 8-byte header, so the directory's offset is 8 plus the
    // strip's length: 8 + 91 = 99 with the 11-byte terminator inside, 8 + 81 = 89 with a single
    // "x". With the directory last, a cut page lacks the very part that tells its extent.
    const quint32 directory = quint32(8 + strip.size());
    QByteArray page = QByteArray("II*\0", 4) + little(directory, 4) + strip;
    // Three entries: image width (256), strip offset (273) and strip byte count (279). With a
    // single strip, offset and count fit in the entries themselves, so no arrays are needed. The
    // closing zero says that no further directory follows.
    page += little(3, 2) + entry(256, 3, 1, 1728) + entry(273, 4, 1, 8) + entry(279, 4, 1, quint32(strip.size()))
        + little(0, 4);
    return page;
}

QList<Station::Message> feed(StationReader &reader, const QList<QByteArray> &arrivals)
{
    QList<Station::Message> messages;
    for (const QByteArray &arrival : arrivals) {
        if (std::optional<Station::Message> message = reader.add(arrival))
            messages << *message;
    }
    return messages;
}

} // namespace

class TestStationReader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void messageCutAtEveryOffsetIsReadOnce_data()
    {
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("tag");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("login") << int(End::Server) << int(Tag::Login)
                               << QByteArray("<MAILBOX=0204><PASSWORD=7391></LOGIN>");
        QTest::newRow("page with bytes 0 and 1")
            << int(End::Server) << int(Tag::WriteFax) << QByteArray("\0\1\2[EOF", 7);
        QTest::newRow("tiff page with the terminator inside")
            << int(End::Server) << int(Tag::WriteFax) << tiffPage("[EOFTAVRIK]");
        // The literal is split because "\x017" would be read as one hex escape. The body is three
        // bytes: 1, the digit 7 and 1.
        QTest::newRow("fax log reply") << int(End::Workstation) << int(Tag::FaxLogResponse)
                                       << QByteArray("\x01"
                                                     "7\x01");
        QTest::newRow("read file reply, tiff")
            << int(End::Workstation) << int(Tag::ReadFileResponse) << tiffPage("[EOFTAVRIK]x");
        QTest::newRow("write fax reply") << int(End::Workstation) << int(Tag::WriteFaxResponseOk) << QByteArray();
    }
    void messageCutAtEveryOffsetIsReadOnce()
    {
        QFETCH(int, end);
        QFETCH(int, tag);
        QFETCH(QByteArray, body);
        const QByteArray whole = Station::message(Tag(tag), body);
        // Both ends are included: cut 0 makes the first arrival empty and the last cut the second
        // one, and an empty arrival must neither yield a message nor spoil the other part.
        for (qsizetype cut = 0; cut <= whole.size(); ++cut) {
            StationReader reader { End(end) };
            const QList<Station::Message> messages = feed(reader, { whole.first(cut), whole.sliced(cut) });
            QCOMPARE(messages.size(), 1);
            QCOMPARE(int(messages[0].tag), tag);
            QCOMPARE(messages[0].body, body);
            QVERIFY(reader.isEmpty());
        }
        // One byte per arrival shows the reader each prefix of the message in turn, also those
        // that end in a terminator inside a page.
        StationReader byteByByte { End(end) };
        QList<QByteArray> bytes;
        for (const char c : whole)
            bytes << QByteArray(1, c);
        QCOMPARE(feed(byteByByte, bytes).size(), 1);
    }

    // The reading rules' edge cases: what a buffer that ends with the terminator yields.
    void completeBuffers_data()
    {
        QTest::addColumn<int>("end");
        QTest::addColumn<QByteArray>("buffer");
        QTest::addColumn<int>("tag"); // -1: dropped
        QTest::addColumn<QByteArray>("body");
        const int dropped = -1;
        QTest::newRow("empty body") << int(End::Server) << QByteArray("<WRITE FAX>[EOFTAVRIK]") << int(Tag::WriteFax)
                                    << QByteArray();
        QTest::newRow("unknown tag") << int(End::Server) << QByteArray("<HELLO>x[EOFTAVRIK]") << dropped
                                     << QByteArray();
        QTest::newRow("tag in lower case")
            << int(End::Server) << QByteArray("<login>x[EOFTAVRIK]") << dropped << QByteArray();
        QTest::newRow("reply tag at the server")
            << int(End::Server) << QByteArray("<LOGIN RESPONSE>FAILED[EOFTAVRIK]") << dropped << QByteArray();
        // The body runs up to the terminator that ends the buffer, not to the first one found, so
        // two requests arriving in one piece become a single FAX LOG with the READ FILE as text in
        // its body. unreadRepliesStayBounded() in the request tests allows for this same reading.
        QTest::newRow("second message stays in the body")
            << int(End::Server) << QByteArray("<FAX LOG>204,*[EOFTAVRIK]<READ FILE>x[EOFTAVRIK]") << int(Tag::FaxLog)
            << QByteArray("204,*[EOFTAVRIK]<READ FILE>x");
        QTest::newRow("write fax reply without OK")
            << int(End::Workstation) << QByteArray("<WRITE FAX RESPONSE>[EOFTAVRIK]") << dropped << QByteArray();
        QTest::newRow("send fax reply") << int(End::Workstation) << QByteArray("<SEND FAX RESPONSE>OK[EOFTAVRIK]")
                                        << int(Tag::SendFaxResponseOk) << QByteArray();
        // Here the OK is body text, while in the WRITE FAX and SEND FAX replies it is part of what
        // makes the tag and leaves the body empty.
        QTest::newRow("store settings reply")
            << int(End::Workstation) << QByteArray("<STORE SETTINGS RESPONSE>OK[EOFTAVRIK]")
            << int(Tag::StoreSettingsResponse) << QByteArray("OK");
        QTest::newRow("a page not in tiff form ends at the terminator")
            << int(End::Server) << QByteArray("<WRITE FAX>ab[EOFTAVRIK]") << int(Tag::WriteFax) << QByteArray("ab");
    }
    void completeBuffers()
    {
        QFETCH(int, end);
        QFETCH(QByteArray, buffer);
        QFETCH(int, tag);
        QFETCH(QByteArray, body);
        StationReader reader { End(end) };
        const std::optional<Station::Message> message = reader.add(buffer);
        QCOMPARE(message.has_value(), tag >= 0);
        if (message) {
            QCOMPARE(int(message->tag), tag);
            QCOMPARE(message->body, body);
        }
        // Holds for dropped buffers too: an unknown message is thrown away whole, so it can't
        // become the start of the next one.
        QVERIFY(reader.isEmpty());
    }

    void pageCutRightAfterAnInnerTerminatorWaitsForTheRest()
    {
        const QByteArray page = tiffPage("[EOFTAVRIK]");
        const QByteArray whole = Station::message(Tag::WriteFax, page);
        // The first terminator in the message is the one inside the page, so this cut leaves the
        // rest of the strip, the directory and the real terminator for the second arrival.
        const qsizetype cut = whole.indexOf("[EOFTAVRIK]") + Station::kTerminator.size();
        StationReader reader { End::Server };
        QVERIFY(!reader.add(whole.first(cut)));
        QCOMPARE(reader.size(), cut);
        const std::optional<Station::Message> message = reader.add(whole.sliced(cut));
        QVERIFY(message);
        QCOMPARE(message->body, page);
    }

    void tiffHeldWholeOnlyWithEveryDirectoryAndStrip()
    {
        const QByteArray page = tiffPage("x");
        QVERIFY(Station::tiffHeldWhole(page));
        // Sizes below 4 are excused: so few bytes can't hold the whole "II*" mark with its zero
        // byte, and the answer for them is left open. From 4 on, a prefix that lacks even the last
        // byte of the next-directory field must not count as whole.
        for (qsizetype size = 0; size < page.size(); ++size)
            QVERIFY2(!Station::tiffHeldWhole(page.first(size)) || size < 4, qPrintable(QString::number(size)));
        // A directory chain that loops can never be completed by more bytes.
        QByteArray loop = page;
        const qsizetype directory = 8 + 81;
        // Skips the 2-byte entry count and three 12-byte entries to reach the next-directory field
        // at 89 + 2 + 36 = 127, and writes 0x59 = 89 there, the directory's own offset. The page
        // must count as whole, or a reader would wait for an end that can't come.
        loop.replace(directory + 2 + 3 * 12, 4, QByteArray("\x59\0\0\0", 4));
        QVERIFY(Station::tiffHeldWhole(loop));
    }

    // A page is whole when its last strip lies in its bytes, but not when it names more strips
    // than its bytes can hold as a page: the walk stops there, however the page was cut.
    void tiffWalkIsBoundedByTheBytes_data()
    {
        QTest::addColumn<quint32>("strips");
        QTest::addColumn<bool>("lastHeld");
        QTest::addColumn<bool>("whole");
        QTest::newRow("last strip beyond") << quint32(1000) << false << false;
        QTest::newRow("last strip held") << quint32(1000) << true << true;
        QTest::newRow("too many strips") << quint32(100000) << true << false;
    }
    void tiffWalkIsBoundedByTheBytes()
    {
        QFETCH(quint32, strips);
        QFETCH(bool, lastHeld);
        QFETCH(bool, whole);
        using TiffPageBytes::entry;
        using TiffPageBytes::little;
        // Offsets (4 bytes each) and counts (2 bytes each) after the directory.
        const quint32 offsets = 8 + 2 + 2 * 12 + 4;
        // The directory follows the header at 8 and the arrays follow the directory. `offsets` is
        // 8 + 2 + 24 + 4 = 38, so with 1000 strips the counts begin at 4038 and the page is 6038
        // bytes long.
        QByteArray page = QByteArray("II*\0", 4) + little(8, 4) + little(2, 2);
        page += entry(273, 4, strips, offsets) + entry(279, 3, strips, offsets + 4 * strips) + little(0, 4);
        for (quint32 i = 0; i + 1 < strips; ++i)
            page += little(0, 4);
        // Only the last strip's offset tells the first two rows apart: 0 lies in the page,
        // 0xffffff00 far beyond its end. The counts below are zero, so the offset alone decides.
        page += little(lastHeld ? 0 : 0xffffff00, 4);
        page += QByteArray(2 * qsizetype(strips), '\0');
        QCOMPARE(Station::tiffHeldWhole(page), whole);
        // Walked as it arrives, the answer is the same.
        Station::TiffWalk walk;
        // One walk object gets growing prefixes of the same page, as a connection would. The
        // 6038-byte page is tried at 4 and 4097 bytes, the one with 100000 strips at 147 sizes. No
        // prefix may count as whole, not even in the row whose full page does.
        for (qsizetype size = 4; size < page.size(); size += 4093)
            QVERIFY(!walk.heldWhole(page.first(size)));
        QCOMPARE(walk.heldWhole(page), whole);
    }

    void loginFieldsAreTheirLeadingDigits_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("mailbox");
        QTest::addColumn<QString>("password");
        QTest::newRow("typed") << StationBody::loginBody("0204", "7391") << "204"
                               << "7391";
        QTest::newRow("leading zeros of the PIN go") << StationBody::loginBody("105", "0042") << "105"
                                                     << "42";
        // Twenty digits are more than a 64-bit integer can hold, so the number has to stay text
        // all the way through.
        QTest::newRow("a long PIN keeps every digit") << StationBody::loginBody("105", "98765432109876543210") << "105"
                                                      << "98765432109876543210";
        QTest::newRow("no number") << StationBody::loginBody("abc", "") << "0"
                                   << "0";
        QTest::newRow("blanks, then digits up to the first other character")
            << StationBody::loginBody(" 12x3", "  5 6") << "12"
            << "5";
        QTest::newRow("no fields") << "<LOGIN>"
                                   << "0"
                                   << "0";
    }
    void loginFieldsAreTheirLeadingDigits()
    {
        QFETCH(QString, body);
        const StationBody::LoginFields fields = StationBody::readLogin(body);
        QTEST(fields.mailbox, "mailbox");
        QTEST(fields.password, "password");
    }

    void identityBlockRoundTripsAndTaggedValuesTrim()
    {
        // Name, company, fax and phone, in the order of the block below. The & has to pass
        // unescaped: the block only looks like XML.
        const StationBody::Identity identity { "Ann Lee", "Lee & Co", "5550100", "5550101" };
        QCOMPARE(StationBody::identityBlock(identity),
            QStringLiteral("<FAX_NAME>Ann Lee</FAX_NAME><FAX_COMPANY>Lee & Co</FAX_COMPANY><FAX_FAX>5550100</FAX_FAX>"
                           "<FAX_PHONE>5550101</FAX_PHONE>"));
        const StationBody::Identity read = StationBody::readIdentity(StationBody::identityBlock(identity));
        QCOMPARE(read.name, identity.name);
        QCOMPARE(read.phone, identity.phone);
        QCOMPARE(StationBody::taggedValue(QStringLiteral("<fax_name>  Bo  </FAX_NAME>"), QStringLiteral("FAX_NAME")),
            QStringLiteral("Bo"));
        QCOMPARE(
            StationBody::taggedValue(QStringLiteral("</FAX_NAME>x<FAX_NAME>"), QStringLiteral("FAX_NAME")), QString());
        QVERIFY(StationBody::authorizedBody(identity, 2).startsWith(QStringLiteral("AUTHORIZED<FAX_NAME>Ann Lee<")));
        QVERIFY(StationBody::authorizedBody(identity, 2)
                    .endsWith(QStringLiteral("</FAX_PHONE><FAX_RETRIES>2<FAX_RETRIES>")));
    }

    void faxLogRequestSelectsAllOrOneFax()
    {
        const StationBody::FaxLogRequest all = StationBody::readFaxLogRequest(StationBody::faxLogBody("0204", "*"));
        QCOMPARE(all.mailbox, QStringLiteral("204"));
        QVERIFY(all.everyRow);
        const StationBody::FaxLogRequest one = StationBody::readFaxLogRequest(QStringLiteral("204,17x"));
        QVERIFY(!one.everyRow);
        QCOMPARE(one.faxid, QStringLiteral("17"));
    }

    void queueRowTextKeepsApostrophesLineBreaksAndAddresses()
    {
        FaxQueueRow row;
        row.faxmailbox = 204;
        // The texts hold what could upset the reading of a value list: an apostrophe, a semicolon,
        // a comma, quotes and a line break. Their trailing blanks must survive too.
        row.toname = QStringLiteral("O'Brien ");
        row.tofax = QStringLiteral("sip:fax@pbx.example.com;transport=tcp ");
        row.comments = QStringLiteral("first line\r\nsecond, with 'quotes' ");
        row.use_callingcard = 1;
        row.total_tries = 3;
        const QString text = FaxSubmission::sendFaxText(row);
        QString why;
        const std::optional<StationBody::QueueRowText> read = StationBody::readQueueRowText(text, &why);
        QVERIFY2(read, qPrintable(why));
        // One fewer than the 30 columns of a log row: faxid is left out, and the next test shows
        // that a text naming it is refused.
        QCOMPARE(read->columns.size(), 29);
        QCOMPARE(read->row.toname, row.toname);
        QCOMPARE(read->row.tofax, row.tofax);
        QCOMPARE(read->row.comments, row.comments);
        QCOMPARE(read->row.use_callingcard, 1);
        QCOMPARE(read->row.total_tries, 3);
        QCOMPARE(read->row.faxmailbox, 204);
    }

    void queueRowTextsThatAreRefused_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("reason");
        // Ends right after the opening apostrophe of ATTACHMENTS, the last column. That value is
        // left open because the server fills in the pages it stored for the connection; a sender
        // who goes on writing there is refused.
        const QString good
            = QStringLiteral("INSERT INTO faxes (faxmailbox,TONAME,TOTAL_TRIES,ATTACHMENTS) VALUES (204,'a',1,'");
        QTest::newRow("the good one") << good << QString();
        QTest::newRow("a DROP column") << QString(good).replace("TONAME", "DROP TABLE faxes") << "unknown column";
        QTest::newRow("faxid") << QString(good).replace("TONAME", "faxid") << "unknown column";
        QTest::newRow("a column twice") << QString(good).replace("TOTAL_TRIES", "toname") << "named twice";
        QTest::newRow("text after the apostrophe") << good + "/etc/passwd+"
                                                   << "text after the apostrophe";
        QTest::newRow("fewer values") << QStringLiteral(
            "INSERT INTO faxes (TONAME,TOTAL_TRIES,ATTACHMENTS) VALUES ('a','")
                                      << "does not end";
        QTest::newRow("more values") << QString(good).replace("'a',", "'a','b',") << "not a text";
        QTest::newRow("an expression for a number") << QString(good).replace(",1,", ",1+1,") << "not a plain number";
        QTest::newRow("a text for a number") << QString(good).replace(",1,", ",'1',") << "not a text";
        // The reason follows how the value is written: a quoted one in a number column is "not a
        // text", while an unquoted one in a text column is "not a plain number".
        QTest::newRow("a number for a text") << QString(good).replace("'a'", "7") << "not a plain number";
        QTest::newRow("a text that never ends")
            << QStringLiteral("x (toname, attachments) VALUES ('a") << "does not end";
        QTest::newRow("attachments not last") << QStringLiteral("x (attachments, toname) VALUES ('") << "not the last";
        QTest::newRow("no lists") << QStringLiteral("INSERT") << "no column list";
    }
    void queueRowTextsThatAreRefused()
    {
        QFETCH(QString, body);
        QFETCH(QString, reason);
        QString why;
        const bool read = StationBody::readQueueRowText(body, &why).has_value();
        QCOMPARE(read, reason.isEmpty());
        // For the accepted row `reason` is empty, and a string always contains the empty one, so
        // this check has effect only for refusals.
        QVERIFY2(why.contains(reason), qPrintable(why));
    }

    void logRowsRoundTrip()
    {
        FaxQueueRow first;
        first.faxid = 7;
        first.toname = QStringLiteral("Ann ");
        first.faxmailbox = 204;
        const FaxQueueRow empty;
        const QString body = StationBody::logRows({ first, empty });
        // Two rows of 30 columns give 60 separators, so each value is followed by one, the last of
        // a row included.
        QCOMPARE(body.count(QChar(1)), 60);
        const QList<QStringList> rows = StationBody::readLogRows(body);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].size(), 30);
        QCOMPARE(rows[0][0], QStringLiteral("7"));
        QCOMPARE(rows[0][2], QStringLiteral("Ann "));
        QCOMPARE(rows[0][29], QStringLiteral("204"));
        QCOMPARE(rows[1][29], QStringLiteral("0"));
        QCOMPARE(StationBody::logRows({}), QStringLiteral("EOF"));
        QVERIFY(StationBody::readLogRows(QStringLiteral("EOF")).isEmpty());
    }

    void readFileReplyNamingNotFoundIsMissing()
    {
        QVERIFY(StationBody::isFileNotFound("FILE NOT FOUND"));
        // The words count wherever they stand in the body, so a page that happens to hold them
        // reads as missing too. The length 25 is needed to get past the zero byte: 4 + 1 + 3 + 14
        // + 3.
        QVERIFY(StationBody::isFileNotFound(QByteArray("II*\0 ...FILE NOT FOUND...", 25)));
        QVERIFY(!StationBody::isFileNotFound(QByteArray("II*\0 page", 9)));
    }
};

// A core application is enough, as nothing here opens a window. The .moc include is needed because
// the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestStationReader)
#include "tst_station_reader.moc"
