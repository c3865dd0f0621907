// The switchboard's serial caller-ID feed: never a crash, whatever the port sends and however
// it is cut into reads; the text kept without a line end stays bounded, and every call shown
// names an extension of at most three characters. The first byte of an input sets the size
// of the reads, the rest is what the port sends.

#include "harness.h"

#include "telephony/caller_id_feed.h"

#include <QSerialPort>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Fuzz::programFolder();
    if (size < 1)
        return 0;
    const qsizetype readSize = data[0] % 97 + 1;
    const QByteArray sent = Fuzz::bytesOf(data + 1, size - 1);

    QSerialPort port;
    CallerIdFeed feed(&port);
    QObject::connect(&feed, &CallerIdFeed::callShown, [](const QString &panelText) {
        const qsizetype at = panelText.indexOf(QStringLiteral(" Extension: "));
        const qsizetype number = panelText.indexOf(QStringLiteral(" Caller ID: "), at);
        FUZZ_CHECK(at >= 0 && number >= 0);
        FUZZ_CHECK(number - (at + 12) <= 3);
    });
    for (qsizetype at = 0; at < sent.size(); at += readSize) {
        feed.consume(sent.mid(at, readSize));
        FUZZ_CHECK(feed.pendingText().size() <= CallerIdFeed::kMaxBufferLength);
        FUZZ_CHECK(!feed.pendingText().contains(QStringLiteral("\r\n")));
    }
    const QStringList lines = QString::fromLatin1(sent).split(QStringLiteral("\r\n"));
    for (const QString &line : lines) {
        const SwitchboardLine record = readSwitchboardLine(line);
        FUZZ_CHECK(record.extension.size() <= 3);
        FUZZ_CHECK(record.reportsCall || record.callerNumber.isEmpty());
    }
    return 0;
}
