// Broadcast list files travel between users: never a crash, whatever a file holds, and a file
// the writer could have written reads back to the same rows and writes back to the same bytes.

#include "harness.h"

#include "fax/client/broadcast_list.h"

namespace {

// Values the written form keeps whole: up to 48 characters, so that with their quotes they
// stay within the 50 a value is cut to when read.
bool keptWhole(const BroadcastRecipient &recipient)
{
    for (const QString *value : { &recipient.number, &recipient.name, &recipient.company }) {
        if (value->size() > 48)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QList<BroadcastRecipient> rows = BroadcastList::read(Fuzz::bytesOf(data, size));
    rows.removeIf([](const BroadcastRecipient &row) { return !keptWhole(row); });
    const QByteArray written = BroadcastList::write(rows);
    const QList<BroadcastRecipient> reread = BroadcastList::read(written);
    FUZZ_CHECK(reread == rows);
    FUZZ_CHECK(BroadcastList::write(reread) == written);
    return 0;
}
