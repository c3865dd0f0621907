#include "messages/new_message.h"

#include "core/debug_log.h"
#include "messages/message_counts.h"
#include "messages/message_notices.h"
#include "messages/message_store.h"

namespace NewMessage {

bool store(const QString &messageFile, const QString &notifyNumber, const QString &channel, const QString &place)
{
    // The note before the marker: a kill from here on leaves the notice owed, never lost.
    MessageNotices::writeNote(messageFile, notifyNumber);
    if (markNewVoiceMessage(messageFile))
        return true;
    MessageStore::removeFile(MessageNotices::noteOf(messageFile));
    LogError(channel, 0, QStringLiteral("message not counted: cannot mark it new: ") + messageFile, place);
    return false;
}

} // namespace NewMessage
