#pragma once
// Message recordings the program could not end (a kill, a crash, a power cut, the display's
// end): a line records a message into temp/rec<line tag>.avi, and beside it, from the
// recording's start until its message is stored or dropped, a details file
// (temp/rec<line tag>.msg, written whole) says whose message it is and where it goes. The
// next start, before any line records again, keeps what it finds there: as a new message of
// its mailbox, its comment file naming the caller and saying that the program ended during
// it, with its notice's note (the row is written by MessageNotices::writeOwed); or, where the
// mailbox is not known or gone, in unsaved/ (MessageStore::keepUnsavedRecording). The line's
// error log names each.

#include "messages/message_store.h"

#include <QString>

namespace LeftRecordings {

// What a message recording's details file holds.
struct Details {
    QString mailbox;
    QString messageFile; // the ".txt" path reserved for the message
    QString lineTag;
    QString windowNumber; // names a new message of the line ("v" + number + sequence)
    QString notifyNumber; // the mailbox's notification number; empty for none
    MessageStore::CallerDetails caller;
    QString providerFile;
};

// The last line of the comment file of a message the program ended during.
inline const QString kEndedLine
    = QStringLiteral("The program ended during this message; it was kept at the next start");

// The line's recording: gProgramDir + "temp/rec" + the trimmed tag + ".avi".
QString recordingPath(const QString &lineTag);
// The gain (AviToWave) its message is converted with: SIP lines keep the caller's level.
qint16 recordingGain(const QString &providerFile);
// Writes the details file of the line's message recording, replacing the one before; false
// when it could not be written (the recording goes on without it).
bool noteRecording(const Details &details);
// The line's message is stored or dropped: its details file goes.
void forgetRecording(const QString &lineTag);
// Keeps what the program before left of its message recordings in temp/ (see above). Only
// for the program that holds the program folder's lock, before any line starts.
void keepLeftRecordings();

} // namespace LeftRecordings
