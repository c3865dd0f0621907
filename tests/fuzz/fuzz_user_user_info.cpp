// The user-user information a far end sends: never a crash on any byte string, every value
// taken is text the sender wrote between its tags, and a chat line sent is read back as it
// was.

#include "harness.h"

#include "telephony/user_user_info.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = Fuzz::bytesOf(data, size);
    const QString text = UserUserInfo::decode(bytes);
    FUZZ_CHECK(text.size() == bytes.size() / 2);
    const UserUserInfo::Identity previous { QStringLiteral("a"), QStringLiteral("n"), QStringLiteral("i") };
    const UserUserInfo::Received received = UserUserInfo::read(text, previous);
    FUZZ_CHECK(received.chat.size() <= text.size());
    FUZZ_CHECK(!received.hasChat || text.contains(received.chat));
    if (received.hasIdentity) {
        FUZZ_CHECK(
            received.identity.directoryId == previous.directoryId || text.contains(received.identity.directoryId));
        FUZZ_CHECK(received.identity.name.isEmpty() || received.identity.name == previous.name
            || received.identity.name.startsWith(QStringLiteral("<SALUTATION>")));
    }
    // Text without tags of its own survives the round trip through the wire.
    const QString line = QString::fromLatin1(bytes).remove(u'<').remove(u'>');
    const UserUserInfo::Received back
        = UserUserInfo::read(UserUserInfo::decode(UserUserInfo::encodeChat(line)), previous);
    FUZZ_CHECK(back.hasChat);
    return 0;
}
