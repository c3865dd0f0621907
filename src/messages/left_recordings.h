#pragma once
// Recordings the program could not end (a kill, a crash, a power cut, the display's end).
//
// Messages: a line records a message into temp/rec<line tag>.avi, and beside it, from the
// recording's start until its message is stored or dropped, a details file
// (temp/rec<line tag>.msg, written whole) says whose message it is and where it goes; while a
// call's first message waits to be joined by its later recordings, the details file names it
// too. The next start, before any line records again, keeps what it finds there: as a new
// message of its mailbox (a later part joined onto the call's first message, or each its own
// message where they cannot be joined), its comment file naming the caller and saying that the
// program ended during it, with its notice's note (the row is written by
// MessageNotices::writeOwed); or, where the mailbox is not known or gone, in unsaved/
// (MessageStore::keepUnsavedRecording).
//
// Greetings: from the start of a greeting's recording (by telephone, or in the greeting
// editor at the desk) until it is saved or dropped, a details file temp/rec<line tag>.grt
// (temp/rec.grt at the desk) says whose greeting it is and where its recording is. The next
// start keeps what was recorded in unsaved/ as a wave file, with a comment file saying whose
// greeting it was and that the program ended during it; the greeting in use stays as it was.
//
// The line's error log (the desk's: "main") names each. The same start removes the playback
// copies the lines left.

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
    // The call's first message, which this recording joins; empty for none.
    QString firstMessage;
    QString firstNotifyNumber;
};

// What a greeting recording's details file holds.
struct GreetingDetails {
    QString greeting; // the file the recording is to replace
    QString lineTag; // empty at the desk
    // In temp/: the recording as it is written (a line's ".avi", or the desk's raw samples),
    // the wave whose format the desk's samples have, and the wave a line's recording is
    // converted into before it is kept. Empty where there is none.
    QString recording;
    QString formatWave;
    QString scratch;
    QString providerFile;
};

// The last line of the comment file of a message the program ended during.
inline const QString kEndedLine
    = QStringLiteral("The program ended during this message; it was kept at the next start");
// The last line of the comment file of a greeting the program ended during.
inline const QString kGreetingEndedLine = QStringLiteral(
    "The program ended during this greeting; it was kept at the next start, and the greeting in use is unchanged");

// The line's recording: gProgramDir + "temp/rec" + the trimmed tag + ".avi".
QString recordingPath(const QString &lineTag);
// A line's copy of a prompt made for playback: gProgramDir + "temp/templay" + the trimmed
// tag + number + ".wav".
QString playbackCopyPath(const QString &lineTag, qint32 number);
// The gain (AviToWave) its message is converted with: SIP lines keep the caller's level.
qint16 recordingGain(const QString &providerFile);
// Writes the details file of the line's message recording, replacing the one before; false
// when it could not be written (the recording goes on without it).
bool noteRecording(const Details &details);
// The line's message is stored or dropped: its details file goes.
void forgetRecording(const QString &lineTag);
// The same for a greeting's recording (lineTag empty at the desk).
bool noteGreetingRecording(const GreetingDetails &details);
void forgetGreetingRecording(const QString &lineTag);
// Keeps what the program before left of its message and greeting recordings in temp/ (see
// above) and removes its playback copies. Only for the program that holds the program
// folder's lock, before any line starts.
void keepLeftRecordings();

} // namespace LeftRecordings
