#pragma once
// The prompt files the lines play, each read once: what a play needs of a prompt (whether it
// is usable, its length, its playback copy with the lead-in of silence) comes from one read
// per play, and a file played again is kept by path until it changes. Its folder's notices
// (PathWatch) tell of a change without a look at the file; where there are none, its size,
// modification time or identity do (one read within two seconds of its last change is then
// read again at its next play, as file times step too coarsely to show a second change so
// soon). One table serves every line of the program (all on the thread of the windows); it
// holds a bounded number of bytes, the prompt played longest ago leaving first.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>

struct PromptFile {
    // IsUsablePrompt of the file.
    bool usable = false;
    // WaveSeconds of the file itself.
    qint32 seconds = 0;
    // The file as PrependSilence writes its copy; empty with the reason when the wave lies
    // about its length or has no data.
    QByteArray copy;
    QString copyError;
    // WaveSeconds of the copy.
    qint32 copySeconds = 0;
};
using PromptFilePtr = std::shared_ptr<const PromptFile>;

// A playback copy as it was written: its path, and what tells that file apart from one
// written at the same path later (a new inode, or a changed size or modification time).
struct WrittenCopy {
    QString path;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 modifiedNs = 0;
};

namespace PromptFiles {

// The prompt at the path, kept or read now (and kept if it was read before). A ".avi" path is
// usable without a look (the line plays it itself), its length that of its audio; a file that
// FileExists does not find or that cannot be read is not.
PromptFilePtr find(const QString &path);
// The same read now and not kept: for a file written anew before each play.
PromptFilePtr read(const QString &path);
// Writes the prompt's copy to a path of the session's own, never into a file that is there
// already (a name left from an earlier run is replaced); false with the reason, and no file
// left, when the copy cannot be made or written. When `earlier` is a copy of the same
// prompt that is still the file written then, the new name is a second link to it and no
// data is written again. *Written (when given) tells what the new name holds.
bool writeCopy(
    const QString &path, const PromptFile &prompt, const WrittenCopy *earlier, WrittenCopy *written, QString *why);
// Forgets every kept prompt.
void clear();
// The bytes of the kept prompts' copies.
qint64 keptBytes();

} // namespace PromptFiles
