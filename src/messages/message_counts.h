#pragma once
// New-message counters and the captions and pictures that show them.

#include <QString>
#include <QtGlobal>

extern qint32 gNewVoiceMessages;
extern qint32 gNewFaxMessages;
extern QString gCaptionShort;
extern QString gCaptionFull;

// Recounts the new voice messages and faxes of every mailbox, then updates the indicators.
void CountNewMessages();
// Rebuilds the captions from the counters and shows them with the mail pictures.
void UpdateMessageIndicator();
// A voice message is kept: its unheard marker is written, then it is counted. False, with
// nothing counted, when the marker cannot be written: no reader would ever find the message.
bool markNewVoiceMessage(const QString &setPath);
void resetMessageCounts();
