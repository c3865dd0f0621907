// Arrivals on a station connection, at both ends: the input cut into arrivals where its
// first bytes say, fed to the server's and the workstation's readers, and every message's
// body read by the body rules. Never a crash or a read beyond a buffer; a message read is
// read again the same when framed anew; the fields taken are what the rules promise; a page
// walked as it grows is found whole exactly when it is found whole at once.

#include "harness.h"

#include "fax/station/station_bodies.h"
#include "fax/station/station_reader.h"

#include "core/cp1252.h"

#include <algorithm>

namespace {

// A page that is hostile to the completeness walk (a loop, millions of strips) takes more than
// the 64 KiB every target gets.
[[maybe_unused]] const bool kLongInputs = Fuzz::setLongestInput(1024 * 1024);

bool isDigits(const QString &text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

void readBody(const Station::Message &message)
{
    const QString text = Cp1252::decode(message.body);
    const StationBody::LoginFields login = StationBody::readLogin(text);
    FUZZ_CHECK(isDigits(login.mailbox) && isDigits(login.password));
    const StationBody::Identity identity = StationBody::readIdentity(text);
    FUZZ_CHECK(identity.name.size() <= text.size() && identity.phone.size() <= text.size());
    const StationBody::FaxLogRequest request = StationBody::readFaxLogRequest(text);
    FUZZ_CHECK(isDigits(request.mailbox) && (request.everyRow || isDigits(request.faxid)));
    if (const std::optional<StationBody::QueueRowText> row = StationBody::readQueueRowText(text))
        FUZZ_CHECK(!row->columns.isEmpty() && row->columns.size() <= 29 && row->columns.last() == u"attachments");
    for (const QStringList &fields : StationBody::readLogRows(text))
        FUZZ_CHECK(fields.size() == 30);
    StationBody::isFileNotFound(message.body);
    Station::tiffHeldWhole(message.body);
}

void walkInPieces(const QByteArray &body, const QList<qsizetype> &cuts)
{
    Station::TiffWalk walk;
    for (qsizetype cut : cuts)
        walk.heldWhole(QByteArrayView(body).first(std::clamp<qsizetype>(cut, 0, body.size())));
    FUZZ_CHECK(walk.heldWhole(body) == Station::tiffHeldWhole(body));
}

void feed(Station::End end, const QByteArray &stream, const QList<qsizetype> &cuts)
{
    StationReader reader(end);
    qsizetype from = 0;
    for (qsizetype cut : cuts) {
        const qsizetype to = std::clamp(cut, from, stream.size());
        if (std::optional<Station::Message> message = reader.add(QByteArrayView(stream).sliced(from, to - from))) {
            FUZZ_CHECK(message->body.size() <= stream.size());
            readBody(*message);
            walkInPieces(message->body, cuts);
            StationReader again(end);
            const std::optional<Station::Message> reread = again.add(Station::message(message->tag, message->body));
            FUZZ_CHECK(reread && reread->tag == message->tag && reread->body == message->body);
        }
        from = to;
    }
    FUZZ_CHECK(reader.size() <= stream.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = Fuzz::bytesOf(data, size);
    // The first four bytes give the arrival sizes; the rest is the stream.
    const int head = std::min<int>(4, int(bytes.size()));
    const QByteArray stream = bytes.sliced(head);
    QList<qsizetype> cuts;
    qsizetype at = 0;
    for (int i = 0; i < head; ++i)
        cuts << (at += quint8(bytes[i]));
    cuts << stream.size();
    feed(Station::End::Server, stream, cuts);
    feed(Station::End::Workstation, stream, cuts);
    return 0;
}
