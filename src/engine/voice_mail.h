#pragma once
// What the voice-mail steps of the call engine share beyond CallEngine's members.

#include <QString>
#include <QtGlobal>

namespace VoiceMail {

// The prompt list that announces a mailbox's counts and its main menu ("file," and "<ms>,"
// items, as CombineWaveFiles joins them), built from the prompts under sysvox/.
QString mailboxAnnouncement(qint32 newCount, qint32 oldCount);

} // namespace VoiceMail
