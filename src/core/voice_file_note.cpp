/*
 * Derives a note's path from its wave file's and converts encoding and line ends on reading and
 * writing.
 */
#include "core/voice_file_note.h"

#include "core/app_state.h"
#include "core/cp1252.h"
#include "core/routines.h"
#include "core/whole_file.h"

#include <QFile>

QString voiceFileNotePath(const QString &wavePath)
{
    // The dot stays: "grt100.wav" is cut to "grt100." before "txt" is added. A path under three
    // characters gives just "txt".
    return wavePath.left(qMax<qsizetype>(0, wavePath.size() - 3)) + QStringLiteral("txt");
}

QString readVoiceFileNote(const QString &notePath)
{
    if (FileExists(notePath) != kTrue)
        return {};
    QFile file(notePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = Cp1252::decode(file.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

bool writeVoiceFileNote(const QString &notePath, const QString &text)
{
    QString stored = text;
    // "a\nb" is stored as "a\r\nb\r\n".
    stored.replace(u'\n', QStringLiteral("\r\n"));
    stored += QStringLiteral("\r\n");
    return replaceWholeFile(notePath, Cp1252::encode(stored));
}
