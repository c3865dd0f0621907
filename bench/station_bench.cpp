// The fax server's station link on loopback, a server and a workstation in one process.
// one_page_fax: a logged-in workstation uploads a 60 KB page (WRITE FAX) and queues the fax
// (SEND FAX): median at most 20 ms. big_upload: a 16 MiB WRITE FAX collected and written to
// faxout, against a plain loopback transfer of the same bytes into a file in the same run:
// at most twice its time (counter ratio_to_plain). The workstation's end (items per second):
// broadcast_upload, a two-page fax (2 x 60 KB) to 10 recipients through the workstation's
// client, at most 40 ms a recipient; log_reply, a FAX LOG reply of 1,000 rows into tempfaxes,
// at most 0.5 ms a row. A missed limit marks the benchmark with an error.
// login_during_hostile_upload: a second workstation's LOGIN answered while a 16 MiB page whose
// directory loops and names a million strips arrives on another connection, in pieces that
// each end in the terminator: within 50 ms on a quiet machine (printed, not enforced).

#include "support/fixture.h"

#include "core/app_state.h"
#include "core/database.h"
#include "core/pin_hash.h"
#include "core/schema.h"
#include "fax/client/sendfax_1.h"
#include "fax/client/station_client.h"
#include "fax/queue/fax_queue.h"
#include "fax/queue/fax_submission.h"
#include "fax/station/station_bodies.h"
#include "fax/station/station_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include "bench_stats.h"
#include "offscreen_main.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using Station::Tag;

namespace {

constexpr double kOnePageLimitMs = 20.0;
constexpr double kBigUploadRatio = 2.0;
constexpr double kRecipientLimitMs = 40.0;
constexpr double kLogRowLimitMs = 0.5;
constexpr int kRecipients = 10;
constexpr int kLogRows = 1000;
// Counted in decimal thousands: 60,000 bytes and not 61,440. The big page below is counted in
// binary units, 16,777,216 bytes.
constexpr qsizetype kPageBytes = 60 * 1000;
constexpr qsizetype kBigBytes = 16 * 1024 * 1024;
// How long waitFor pumps events before it gives up, so a reply that never comes ends in a failed
// comparison after a minute and not in a hang.
constexpr int kWaitMs = 60000;
constexpr double kHostileLoginMs = 50.0;
// 1,048,576 strips. Each needs a 4-byte offset and a 4-byte length, so the two tables fill 8 MiB,
// about half of the 16 MiB message.
constexpr quint32 kHostileStrips = 1024 * 1024;
// Both the spacing of the terminators in the message and the size of each write. A quarter of the
// message has to be a multiple of it, or the login in the middle of the upload is never sent.
constexpr qsizetype kHostilePiece = 64 * 1024;

// Runs the event loop until done() holds. Both ends of the connection live in this process, so
// sleeping here would stall the sockets that the condition waits for. done() is tested before the
// clock and again on each round, so it may gather data as a side effect; a condition that already
// holds returns true without running an event.
template <typename Done> bool waitFor(Done done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > kWaitMs)
            return false;
        // The 5 ms is an upper bound on one round of events. With nothing pending the call returns
        // at once, so the loop polls and a reply is noticed soon after it arrives.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Page bytes without the terminator in them.
QByteArray pageBytes(qsizetype size)
{
    QByteArray bytes(size, '\0');
    // Neighbouring bytes differ by 7, or by 8 at each multiple of 251, modulo 128. The replies'
    // ending starts with '[' (91) and 'E' (69), a step of 106 modulo 128, so that sequence can't
    // occur at any page size.
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0x7f);
    return bytes;
}

// A fax server in a program folder of its own, and one workstation logged in as mailbox 105.
struct StationRig {
    // Members are destroyed in reverse order: the peer goes first, then the server, then the
    // listener whose pointer the server was given, and the program folder last. Keep this order
    // when adding members.
    ProgramFolderFixture fixture { 9 };
    QTcpServer listener;
    std::unique_ptr<StationServer> server;
    QTcpSocket peer;
    QByteArray received;

    // Builds everything the login needs, in order: databases and faxout, the user row, the
    // listening port, the server, and then the connection. It returns false at the first step that
    // reports failure, and the caller skips the benchmark.
    bool start()
    {
        if (!createMissingDatabases() || !QDir().mkpath(gProgramDir + QStringLiteral("faxout")))
            return false;
        {
            // The inner block ends the handle's life before the connection is closed by name; Qt
            // expects no QSqlDatabase copy to be in use when a connection is removed.
            const QSqlDatabase db = Db::open(QStringLiteral("bench users"), Db::voicePath());
            Db::exec(db, QStringLiteral("INSERT INTO UserInfo (mailboxnr, pasword) VALUES ('105', ?)"),
                { PinHash::hashPin(QStringLiteral("4242")) });
        }
        Db::close(QStringLiteral("bench users"));
        // Port 0 lets the system pick a free port, so runs don't collide. The number is known only
        // after listen(), which is why clients ask serverPort() for it.
        if (!listener.listen(QHostAddress::LocalHost, 0))
            return false;
        server = std::make_unique<StationServer>(&listener, 25);
        peer.connectToHost(QHostAddress::LocalHost, listener.serverPort());
        return waitFor([this] { return peer.state() == QAbstractSocket::ConnectedState; })
            && exchange(Tag::Login, StationBody::loginBody("105", "4242").toLatin1())
                   .startsWith("<LOGIN RESPONSE>AUTHORIZED");
    }

    QByteArray exchange(Tag tag, const QByteArray &body) { return exchangeFramed(Station::message(tag, body)); }
    // Sends one framed message and collects the reply, which may come in several reads, until it
    // ends in the terminator. The wait's result is not looked at: after a timeout the partial text
    // is returned and fails the caller's comparison. std::exchange empties the buffer for the next
    // reply, so only one request may be outstanding at a time.
    QByteArray exchangeFramed(const QByteArray &message)
    {
        peer.write(message);
        waitFor([this] { return (received += peer.readAll()).endsWith(Station::kTerminator); });
        return std::exchange(received, {});
    }
};

// A 16 MiB page whose one directory names itself as the next and kHostileStrips strips, all
// held but the last, which ends the page; its data ends every kHostilePiece bytes of the
// message in the terminator, so each piece can look like the end of the message.
QByteArray hostileMessage()
{
    // Writes the low byte first, as the II byte order requires: le(273, 2) gives 0x11 0x01.
    const auto le = [](quint32 value, int width) {
        QByteArray bytes;
        for (int i = 0; i < width; ++i)
            bytes += char((value >> (8 * i)) & 0xff);
        return bytes;
    };
    const QByteArrayView tag = Station::tagText(Tag::WriteFax);
    // The header takes 8 bytes, the entry count 2, two entries 12 each and the next-directory
    // field 4, so the offsets table starts at byte 38. The lengths table follows at 38 + 4 x
    // 1,048,576 = 4,194,342.
    const quint32 offsets = 8 + 2 + 2 * 12 + 4;
    const quint32 counts = offsets + 4 * kHostileStrips;
    // The page is shortened by the tag and the final terminator, so the whole message is exactly
    // 16 MiB, or 256 pieces of 64 KiB.
    const quint32 size = quint32(kBigBytes - tag.size() - Station::kTerminator.size());
    QByteArray page = QByteArray("II*\0", 4) + le(8, 4) + le(2, 2);
    // Each entry is tag, type, count and position. 273 is TIFF's strip offsets and 279 its strip
    // byte counts, both of type 4, 32-bit numbers.
    page += le(273, 2) + le(4, 2) + le(kHostileStrips, 4) + le(offsets, 4);
    // The closing le(8, 4) is the next-directory field. It points at byte 8, where this same
    // directory starts, and that makes the loop.
    page += le(279, 2) + le(4, 2) + le(kHostileStrips, 4) + le(counts, 4) + le(8, 4);
    page.reserve(size);
    // All strips but the last start at offset 0, and the second loop gives them 8 bytes each, so
    // they lie inside the page. The last starts 16 bytes before the page's end and is 16 long,
    // ending exactly with it.
    for (quint32 i = 0; i + 1 < kHostileStrips; ++i)
        page += le(0, 4);
    page += le(size - 16, 4);
    for (quint32 i = 0; i + 1 < kHostileStrips; ++i)
        page += le(8, 4);
    page += le(16, 4);
    QByteArray message = tag.toByteArray() + page;
    while (message.size() < qsizetype(size) + tag.size()) {
        // The next multiple of 64 KiB after the current length, or the page's end if that comes
        // first. The tables end a little past 8 MiB, so the first filler runs to 8,454,144, the
        // end of the 129th piece; from there each piece ends in the terminator.
        const qsizetype end
            = std::min<qsizetype>((message.size() / kHostilePiece + 1) * kHostilePiece, qsizetype(size) + tag.size());
        message += QByteArray(end - message.size() - Station::kTerminator.size(), '\x55');
        message += Station::kTerminator.toByteArray();
    }
    return message + Station::kTerminator.toByteArray();
}

// Times the two exchanges together, since a fax counts as taken only when both the page and its
// queue entry are answered with OK. The limit applies to the median, so a few slow faxes out of 50
// don't fail it.
void BM_OnePageFax(benchmark::State &state)
{
    StationRig rig;
    if (!rig.start()) {
        state.SkipWithError("the workstation could not log in");
        return;
    }
    const QByteArray page = pageBytes(kPageBytes);
    FaxQueueRow row;
    row.tofax = QStringLiteral("5550196 ");
    row.total_tries = 1;
    const QByteArray sendFax = FaxSubmission::sendFaxText(row).toLatin1();
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const bool written = rig.exchange(Tag::WriteFax, page) == "<WRITE FAX RESPONSE>OK[EOFTAVRIK]";
        const bool queued = rig.exchange(Tag::SendFax, sendFax) == "<SEND FAX RESPONSE>OK[EOFTAVRIK]";
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (!written || !queued)
            state.SkipWithError("the server did not take the fax");
    }
    const double ms = percentile(times, 0.5);
    state.counters["median_ms"] = ms;
    std::fprintf(
        stderr, "one page fax of %lld bytes: median %.2f ms over %zu faxes\n", qlonglong(kPageBytes), ms, times.size());
    if (ms > kOnePageLimitMs)
        state.SkipWithError("a one-page fax takes longer than 20 ms");
}
BENCHMARK(BM_OnePageFax)->Name("one_page_fax")->Iterations(50)->Unit(benchmark::kMillisecond);

// The same bytes over a plain loopback connection into a file: the floor for an upload.
double plainTransferMs(const QByteArray &bytes, const QString &path)
{
    QTcpServer listener;
    listener.listen(QHostAddress::LocalHost, 0);
    QTcpSocket sender;
    sender.connectToHost(QHostAddress::LocalHost, listener.serverPort());
    waitFor([&] { return listener.hasPendingConnections(); });
    // nextPendingConnection() returns a child of the listener. The unique_ptr is declared later
    // and so deletes the socket first, which takes it off the listener's list of children and
    // avoids a second delete.
    std::unique_ptr<QTcpSocket> receiver(listener.nextPendingConnection());
    waitFor([&] { return sender.state() == QAbstractSocket::ConnectedState; });
    // The clock starts once both ends are connected, because the station's upload also runs over a
    // connection that is already open.
    QElapsedTimer timer;
    timer.start();
    sender.write(bytes);
    QByteArray collected;
    waitFor([&] { return (collected += receiver->readAll()).size() >= bytes.size(); });
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(collected);
    // Closing flushes the file's buffer, so the write is part of the measured time.
    file.close();
    return double(timer.nsecsElapsed()) / 1e6;
}

void BM_BigUpload(benchmark::State &state)
{
    StationRig rig;
    if (!rig.start()) {
        state.SkipWithError("the workstation could not log in");
        return;
    }
    const QByteArray page = pageBytes(kBigBytes);
    // Framed once, outside the loop. Both sides then send the same bytes, tag and terminator
    // included, and the copying is in neither time.
    const QByteArray framed = Station::message(Tag::WriteFax, page);
    std::vector<double> station;
    std::vector<double> plain;
    std::size_t turn = 0;
    for (auto _ : state) {
        runInTurn(
            turn++,
            [&] {
                QElapsedTimer timer;
                timer.start();
                if (rig.exchangeFramed(framed) != "<WRITE FAX RESPONSE>OK[EOFTAVRIK]")
                    state.SkipWithError("the server did not take the page");
                station.push_back(double(timer.nsecsElapsed()) / 1e6);
            },
            [&] { plain.push_back(plainTransferMs(framed, gProgramDir + QStringLiteral("plain.bin"))); });
        // Sent faxes make room: the slots hold 15 pages.
        rig.exchange(Tag::SendFax, FaxSubmission::sendFaxText(FaxQueueRow()).toLatin1());
    }
    const double stationMs = percentile(station, 0.5);
    const double plainMs = percentile(plain, 0.5);
    // Guards the division; a plain time of 0 gives a ratio of 0. As an example, 30 ms against 20
    // ms is 1.5 and passes, while 50 ms against 20 ms is 2.5 and is marked.
    const double ratio = plainMs > 0 ? stationMs / plainMs : 0;
    state.counters["station_ms"] = stationMs;
    state.counters["plain_ms"] = plainMs;
    state.counters["ratio_to_plain"] = ratio;
    std::fprintf(stderr, "16 MiB upload: station %.1f ms, plain %.1f ms, ratio %.2f\n", stationMs, plainMs, ratio);
    if (ratio > kBigUploadRatio)
        state.SkipWithError("a 16 MiB upload takes more than twice a plain transfer");
}
BENCHMARK(BM_BigUpload)->Name("big_upload")->Iterations(9)->Unit(benchmark::kMillisecond);

// Sends the big page piece by piece on the rig's connection and slips a login in on a second one,
// then repeats that login with the line idle. The two medians show how much the upload adds to the
// answer.
void BM_LoginDuringHostileUpload(benchmark::State &state)
{
    StationRig rig;
    if (!rig.start()) {
        state.SkipWithError("the workstation could not log in");
        return;
    }
    const QByteArray hostile = hostileMessage();
    const QByteArray login = Station::message(Tag::Login, StationBody::loginBody("105", "4242").toLatin1());
    std::vector<double> times;
    std::vector<double> quiet;
    for (auto _ : state) {
        QTcpSocket other;
        other.connectToHost(QHostAddress::LocalHost, rig.listener.serverPort());
        if (!waitFor([&] { return other.state() == QAbstractSocket::ConnectedState; })) {
            state.SkipWithError("the second workstation could not connect");
            return;
        }
        QByteArray answer;
        QElapsedTimer timer;
        // Negative means not answered yet; it stops further reads once the time has been taken.
        double loginMs = -1;
        for (qsizetype at = 0; at < hostile.size(); at += kHostilePiece) {
            rig.peer.write(hostile.sliced(at, std::min(kHostilePiece, hostile.size() - at)));
            // Runs events after each piece, so both connections get a turn during the upload and
            // the 16 MiB isn't queued in one go.
            QCoreApplication::processEvents();
            // 16 MiB / 4 is 4,194,304, or 64 pieces, so the login goes out just after the 65th
            // piece. The test is for equality and works only while the quarter falls on a piece
            // boundary.
            if (at == hostile.size() / 4) {
                other.write(login);
                timer.start();
            }
            // The timer is invalid until the login is sent, so nothing is read before that.
            if (timer.isValid() && loginMs < 0 && (answer += other.readAll()).endsWith(Station::kTerminator))
                loginMs = double(timer.nsecsElapsed()) / 1e6;
        }
        // The answer may still be on its way when the last piece has been written. If it never
        // comes, loginMs stays -1 and the check of the answer's text reports it.
        if (loginMs < 0 && waitFor([&] { return (answer += other.readAll()).endsWith(Station::kTerminator); }))
            loginMs = double(timer.nsecsElapsed()) / 1e6;
        if (!answer.startsWith("<LOGIN RESPONSE>AUTHORIZED"))
            state.SkipWithError("the second workstation's login was not answered");
        times.push_back(loginMs);
        // The page's own reply has to be taken off the connection here. Otherwise the quiet login
        // would overlap with the upload, and the next exchange would take this reply for its own.
        waitFor([&rig] { return (rig.received += rig.peer.readAll()).endsWith(Station::kTerminator); });
        rig.received.clear();
        // The same login with nothing else arriving: most of its time is the PIN's hash.
        other.write(login);
        timer.start();
        answer.clear();
        waitFor([&] { return (answer += other.readAll()).endsWith(Station::kTerminator); });
        quiet.push_back(double(timer.nsecsElapsed()) / 1e6);
        // Sent faxes make room: the slots hold 15 pages.
        rig.exchange(Tag::SendFax, FaxSubmission::sendFaxText(FaxQueueRow()).toLatin1());
    }
    const double ms = percentile(times, 0.5);
    const double quietMs = percentile(quiet, 0.5);
    state.counters["login_ms"] = ms;
    state.counters["quiet_login_ms"] = quietMs;
    std::fprintf(stderr,
        "login during a hostile 16 MiB upload: median %.1f ms, without it %.1f ms (at most %.0f ms on a quiet "
        "machine)\n",
        ms, quietMs, kHostileLoginMs);
}
BENCHMARK(BM_LoginDuringHostileUpload)
    ->Name("login_during_hostile_upload")
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// The workstation's client logged in to the rig's server as mailbox 105.
class NoWindows : public StationClientHost {
public:
    // The client's notices are dropped, so no window work enters the measured times.
    void showServerConnected() override { }
    void showServerLost() override { }
    void handPrintedFaxToDialer() override { }
    void settingsStored() override { }
};

// The client is declared after the server rig and is therefore destroyed first, while the server
// it talks to still exists.
struct WorkstationRig {
    StationRig server;
    std::unique_ptr<StationClient> client;

    bool start()
    {
        if (!server.start())
            return false;
        client
            = std::make_unique<StationClient>(std::make_unique<NoWindows>(), nullptr, StationClientLimits { 1, 60000 });
        // The client takes its server and login from these globals, so they are set before
        // ConnectToServer. The port comes from the running listener and can't be filled in
        // earlier.
        gServerName = QStringLiteral("127.0.0.1");
        gServerPort = QString::number(server.listener.serverPort());
        gUserMailbox = QStringLiteral("105");
        gUserPassword = QStringLiteral("4242");
        client->ConnectToServer(false);
        // Read straight after ConnectToServer returns, with no waitFor between, so the login has
        // to be settled within that call.
        return gConnectState == u"authorized";
    }
};

void BM_BroadcastUpload(benchmark::State &state)
{
    WorkstationRig rig;
    if (!rig.start()) {
        state.SkipWithError("the workstation could not log in");
        return;
    }
    Sendfax_1 compose;
    for (int page = 0; page < 2; ++page) {
        const QString path = gProgramDir + QStringLiteral("page%1.tif").arg(page);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(pageBytes(kPageBytes));
        // The tree takes ownership of the item, so nothing here deletes it. The file closes at the
        // end of each turn, before the upload reads it.
        compose.AttachmentList->addTopLevelItem(new QTreeWidgetItem(QStringList { path }));
    }
    compose.NetWorkBytesToSend = qint32(2 * kPageBytes);
    // A global list that outlives this function; clearing it keeps entries from elsewhere out of
    // the recipient count.
    gSendFaxSql.clear();
    for (int i = 0; i < kRecipients; ++i) {
        FaxQueueRow row;
        row.faxmailbox = 105;
        // Two digits padded with zeros give the numbers 5550100 to 5550109, one for each
        // recipient.
        row.tofax = QStringLiteral("55501%1 ").arg(i, 2, 10, QLatin1Char('0'));
        row.total_tries = 1;
        gSendFaxSql.append(FaxSubmission::sendFaxText(row));
    }
    std::vector<double> perRecipient;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (!StationClient::uploadFax(compose))
            state.SkipWithError("the upload did not finish");
        // The whole upload, pages included, is shared out over the recipients: 200 ms for 10 of
        // them counts as 20 ms each.
        perRecipient.push_back(double(timer.nsecsElapsed()) / 1e6 / kRecipients);
        // SetItemsProcessed replaces the total, so the earlier count is added back: 10, 20, and so
        // on up to 100 after ten iterations.
        state.SetItemsProcessed(state.items_processed() + kRecipients);
    }
    const double ms = percentile(perRecipient, 0.5);
    state.counters["ms_per_recipient"] = ms;
    std::fprintf(stderr, "broadcast upload of 2 x %lld bytes to %d recipients: median %.2f ms a recipient\n",
        qlonglong(kPageBytes), kRecipients, ms);
    if (ms > kRecipientLimitMs)
        state.SkipWithError("a recipient of a broadcast upload takes longer than 40 ms");
}
BENCHMARK(BM_BroadcastUpload)->Name("broadcast_upload")->Iterations(10)->Unit(benchmark::kMillisecond);

// A fake server's FAX LOG reply of 1,000 rows, read into tempfaxes by the workstation.
void BM_LogReply(benchmark::State &state)
{
    WorkstationRig rig;
    if (!rig.start()) {
        state.SkipWithError("the workstation could not log in");
        return;
    }
    {
        QSqlDatabase db = Db::open(QStringLiteral("bench log rows"), Db::faxPath());
        // One transaction for all 1,000 inserts; without it SQL would commit each row by itself
        // and the preparation would take far longer.
        db.transaction();
        for (int i = 0; i < kLogRows; ++i) {
            FaxQueueRow row;
            row.faxmailbox = 105;
            row.tofax = QStringLiteral("5550%1 ").arg(i, 3, 10, QLatin1Char('0'));
            row.toname = QStringLiteral("Recipient %1 ").arg(i);
            row.current_status = QStringLiteral("pending");
            row.attachments = gProgramDir + QStringLiteral("faxout/zrt1_%1.tif+ ").arg(i);
            FaxQueue::insertRow(db, row);
        }
        db.commit();
    }
    Db::close(QStringLiteral("bench log rows"));
    std::vector<double> perRow;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        StationClient::refreshLogCopy();
        perRow.push_back(double(timer.nsecsElapsed()) / 1e6 / kLogRows);
        state.SetItemsProcessed(state.items_processed() + kLogRows);
    }
    bool ok = false;
    qsizetype copied = 0;
    {
        const QSqlDatabase db = Db::open(QStringLiteral("bench log copy"), Db::faxPath());
        // The copy is counted after ten refreshes. Exactly 1,000 rows shows that each refresh
        // replaced the one before; had they been appended, there would be 10,000.
        copied = FaxQueue::allRows(db, FaxQueue::Table::TempFaxes, &ok).size();
    }
    Db::close(QStringLiteral("bench log copy"));
    if (!ok || copied != kLogRows)
        state.SkipWithError("tempfaxes does not hold the log");
    // Per row, so the limit of 0.5 ms allows 500 ms for a whole reply of 1,000 rows.
    const double ms = percentile(perRow, 0.5);
    state.counters["ms_per_row"] = ms;
    std::fprintf(stderr, "log reply of %d rows: median %.4f ms a row\n", kLogRows, ms);
    if (ms > kLogRowLimitMs)
        state.SkipWithError("a log row takes longer than 0.5 ms");
}
BENCHMARK(BM_LogReply)->Name("log_reply")->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

// The QTreeWidget in the compose form needs a QApplication, and waitFor needs an event loop to
// run, so the application object has to exist before a benchmark body starts.
int main(int argc, char **argv)
{
    return offscreenBenchmarkMain(argc, argv);
}
