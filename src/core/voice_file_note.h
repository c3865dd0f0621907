#pragma once
// The free text kept beside a wave file (uservox/grt100.wav has uservox/grt100.txt), in
// Windows-1252 with CR LF line ends. Text boxes hand their lines back with "\n" alone, so the
// note is converted both ways here and nowhere else.

#include <QString>

// The wave file's path less its last three characters, followed by "txt".
QString voiceFileNotePath(const QString &wavePath);
// The note's text with each CR LF as "\n"; empty when the file does not exist or cannot be read.
QString readVoiceFileNote(const QString &notePath);
// Writes the note anew: the text with CR LF line ends, followed by CR LF. The earlier note
// stays as it was when the new one cannot be written. True when written.
bool writeVoiceFileNote(const QString &notePath, const QString &text);
