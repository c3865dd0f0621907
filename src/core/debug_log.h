#pragma once
// Trace and error files of the program folder: "debug" + channel + ".txt".

#include <QString>
#include <QtGlobal>

#include <functional>

extern QString gDebugTime;
extern qint32 gDebugSecond;
extern qint32 gDebugMillis;
extern qint16 gDebugWindowOpen;

// Appends the timestamp, a blank and the text as one line to the channel's file, whole or not
// at all. A trace line that cannot be written is passed over (logging runs inside error
// handlers); an error entry ("err" channels) is kept and written before the next line and
// every few seconds until it is, and only the entries of its own log wait behind it (standard
// error says once that the log cannot be written). Once the program folder's path names another
// folder than the one the program holds, nothing is written there: error entries go to
// standard error.
void DebugLog(const QString &Channel, const QString &Text);
// Writes the three-line error entry on the channel "err" + Channel (outer blanks removed).
void LogError(const QString &Channel, qint32 Number, const QString &Description, const QString &Where);
// One tick of the 50 ms debug clock; false once the clock has stopped for good.
bool tickDebugClock();
// The file a channel writes to, named by safeFileNamePart(Channel).
QString DebugLogFile(const QString &Channel);
// Text made fit to be part of one file's name: a channel or a line tag may come from a file
// another program or a person wrote, and the file named by it stays in its folder whatever it
// holds. A separator or a control character becomes "_"; a long text is cut.
QString safeFileNamePart(const QString &text);
void resetDebugLogState();
// Where each line also goes while the debug window is open (the window layer sets it).
using LogMirror = std::function<void(const QString &line)>;
void setLogMirror(LogMirror mirror);
