#include "messages/message_store.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/cp1252.h"
#include "core/routines.h"
#include "core/wave_file.h"
#include "core/whole_file.h"
#include "telephony/avi_wave.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryFile>

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>
#include <vector>

namespace MessageStore {

namespace {

const QString kIsdnProvider = QStringLiteral("avmtapi.tsp");

bool isSeparator(QChar c)
{
    return c == u'/' || c == u'\\';
}

int lastSeparator(const QString &path)
{
    return qMax(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
}

// A name counts as taken whatever it is: a file we cannot read, a folder, a dangling link.
bool nameTaken(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The first candidate from 1 to kMaxSequence that is neither held nor present.
QString firstFreeName(const std::function<QString(int)> &candidate, const HeldTest &held)
{
    for (int i = 1; i <= kMaxSequence; ++i) {
        const QString path = candidate(i);
        if (held && held(path))
            continue;
        if (!nameTaken(path))
            return path;
    }
    return {};
}

QString normalised(const QString &path)
{
    QString result = path;
    result.replace(u'\\', u'/');
    return QDir::cleanPath(result);
}

bool isSetExtension(QStringView extension)
{
    if (extension.size() != 3)
        return false;
    for (QChar c : extension) {
        if (!c.isLetterOrNumber())
            return false;
    }
    return true;
}

// A name of the store's own form, stem + "." + three letters or digits: its stem, else empty.
QString nameStemOf(const QString &name)
{
    if (name.size() <= 4 || name.at(name.size() - 4) != u'.' || !isSetExtension(QStringView(name).right(3)))
        return {};
    return name.left(name.size() - 4);
}

// The order the files of a set go in: the message file first, the marker last.
int removalRank(const QString &name)
{
    const QString extension = name.right(3).toLower();
    if (extension == u"wav" || extension == u"tif")
        return 0;
    if (extension == u"new" || extension == u"old" || extension == u"del")
        return 2;
    return 1;
}

struct FaultState {
    bool enabled = false;
    QList<QPair<FaultHook::Operation, QString>> failures;
    QHash<QPair<int, QString>, int> attempts;
    QList<FaultHook::Move> moves;
};

FaultState &faults()
{
    static FaultState state;
    return state;
}

// Counts the attempt and tells whether the test hook makes it fail.
bool injectedFailure(FaultHook::Operation operation, const QString &a, const QString &b = {})
{
    FaultState &state = faults();
    if (!state.enabled)
        return false;
    const QString first = normalised(a);
    const QString second = b.isEmpty() ? QString() : normalised(b);
    ++state.attempts[{ int(operation), first }];
    if (!second.isEmpty())
        ++state.attempts[{ int(operation), second }];
    for (const auto &[failing, path] : std::as_const(state.failures)) {
        if (failing == operation && (path == first || path == second))
            return true;
    }
    return false;
}

// Copies into a file opened beside the target; an injected failure stops half way.
bool copyInto(QFileDevice &target, const QString &from, const QString &to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    const bool failing = injectedFailure(FaultHook::Operation::Copy, from, to);
    const QByteArray bytes = source.readAll();
    const qint64 wanted = failing ? bytes.size() / 2 : bytes.size();
    return target.write(bytes.constData(), wanted) == wanted && !failing && source.error() == QFileDevice::NoError;
}

QString tempFile(const QString &prefix, const QString &windowTag)
{
    return gProgramDir + QStringLiteral("temp/") + prefix + Conv::trimBlanks(windowTag) + QStringLiteral(".wav");
}

} // namespace

QString markerExtension(Marker marker)
{
    switch (marker) {
    case Marker::New:
        return QStringLiteral("new");
    case Marker::Old:
        return QStringLiteral("old");
    case Marker::Del:
        return QStringLiteral("del");
    }
    return {};
}

bool isValidMailboxNumber(const QString &mailbox)
{
    const QString number = Conv::trimBlanks(mailbox);
    return !number.isEmpty() && !number.contains(u'/') && !number.contains(u'\\')
        && !number.contains(QStringLiteral(".."));
}

namespace FaultHook {

void setEnabled(bool enabled)
{
    faults().enabled = enabled;
}

void failOn(Operation operation, const QString &path)
{
    faults().failures.append({ operation, normalised(path) });
}

int attempts(Operation operation, const QString &path)
{
    return faults().attempts.value({ int(operation), normalised(path) });
}

const QList<Move> &moves()
{
    return faults().moves;
}

void clear()
{
    faults() = FaultState();
}

} // namespace FaultHook

QString mailboxFolder(const QString &root, const QString &mailbox)
{
    if (!isValidMailboxNumber(mailbox))
        return {};
    return root + QStringLiteral("box") + Conv::trimBlanks(mailbox);
}

bool makeMailboxFolder(const QString &mailbox)
{
    const QString folder = mailboxFolder(gMessagesDir, mailbox);
    return !folder.isEmpty() && QDir().mkpath(folder);
}

namespace {

// Removes the files and links directly in the folder; subfolders stay.
void removeFilesIn(const QString &path)
{
    const QFileInfoList entries
        = QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        // A link is removed as itself: QFile::remove unlinks it and never reaches its target.
        if (entry.isSymLink() || entry.isFile())
            removeFile(entry.filePath());
    }
}

} // namespace

void removeMailboxFiles(const QString &mailbox)
{
    const QString folder = mailboxFolder(gMessagesDir, mailbox);
    if (folder.isEmpty())
        return;
    const QString extraFolder = folder + u'e';
    removeFilesIn(folder);
    removeFilesIn(extraFolder);
    // rmdir removes only an empty folder: one with a file that resisted stays.
    QDir().rmdir(folder);
    QDir().rmdir(extraFolder);
    removeFile(mailboxGreetingPath(Conv::trimBlanks(mailbox)));
}

namespace {

// A plain file, or a link to one; the entry's own type tells without a stat for most.
bool isFileEntry(const dirent &entry, const QByteArray &folder)
{
    if (entry.d_type == DT_REG)
        return true;
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN)
        return false;
    struct stat status;
    return ::stat((folder + '/' + entry.d_name).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace

namespace {

// A listing pattern with the plain ASCII characters it begins and ends with. fnmatch folds
// case through wide characters, slowly in a UTF-8 locale, so a name is first held against
// those characters: most entries of a mailbox folder are ".wav" and ".txt" files that no
// marker pattern takes, and a marker's name settles a pattern of one "*" between them.
struct Wildcard {
    QByteArray pattern;
    QByteArray head;
    QByteArray tail;
    bool oneStarBetween = false; // the pattern is head, "*", tail
};

bool isPlainPatternByte(char c)
{
    return quint8(c) < 0x80 && !std::strchr("*?[]\\", c);
}

Wildcard wildcardOf(const QByteArray &pattern)
{
    qsizetype headEnd = 0;
    while (headEnd < pattern.size() && isPlainPatternByte(pattern[headEnd]))
        ++headEnd;
    if (headEnd == pattern.size()) // no wildcard: the whole name, all of it head
        return { pattern, pattern, {}, false };
    qsizetype tailStart = pattern.size();
    while (tailStart > headEnd && isPlainPatternByte(pattern[tailStart - 1]))
        --tailStart;
    return { pattern, pattern.left(headEnd), pattern.mid(tailStart),
        tailStart == headEnd + 1 && pattern[headEnd] == '*' };
}

enum class Match { No, Yes, Undecided };

// Holds the name's bytes against the pattern's plain ends: No when an ASCII byte differs
// from the pattern's character in its place, Yes when the pattern is one "*" between its
// ends and every byte compared was ASCII and the same. A byte above ASCII may be part of a
// letter that folds to the pattern's, so it leaves fnmatch to decide.
Match holdAgainstEnds(const Wildcard &wildcard, std::string_view name)
{
    if (name.size() < std::size_t(wildcard.head.size() + wildcard.tail.size()))
        return Match::No;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    const auto ascii = [](char c) { return quint8(c) < 0x80; };
    // From a byte above ASCII on, the name's bytes no longer stand one for each character.
    bool allAscii = true;
    for (qsizetype i = 0; allAscii && i < wildcard.head.size(); ++i) {
        const char c = name[std::size_t(i)];
        allAscii = ascii(c);
        if (allAscii && lower(c) != lower(wildcard.head[i]))
            return Match::No;
    }
    bool tailAscii = true;
    for (qsizetype i = 1; tailAscii && i <= wildcard.tail.size(); ++i) {
        const char c = name[name.size() - std::size_t(i)];
        tailAscii = ascii(c);
        if (tailAscii && lower(c) != lower(wildcard.tail[wildcard.tail.size() - i]))
            return Match::No;
    }
    return allAscii && tailAscii && wildcard.oneStarBetween ? Match::Yes : Match::Undecided;
}

bool matches(const Wildcard &wildcard, const char *name)
{
    const Match held = holdAgainstEnds(wildcard, name);
    return held == Match::Yes
        || (held == Match::Undecided && ::fnmatch(wildcard.pattern.constData(), name, FNM_CASEFOLD) == 0);
}

QString nameOfEntry(const char *name)
{
    const std::string_view bytes(name);
    const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return quint8(c) < 0x80; });
    return ascii ? QString::fromLatin1(bytes.data(), qsizetype(bytes.size())) : QFile::decodeName(name);
}

} // namespace

QStringList listNames(const QString &folder, const QString &patterns)
{
    std::vector<Wildcard> wildcards;
    for (const QString &pattern : patterns.split(u';')) {
        const QString trimmed = pattern.trimmed();
        if (!trimmed.isEmpty())
            wildcards.push_back(wildcardOf(QFile::encodeName(trimmed)));
    }
    if (wildcards.empty() || folder.isEmpty())
        return {};
    const QByteArray path = QFile::encodeName(folder);
    DIR *entries = ::opendir(path.constData());
    if (!entries)
        return {};
    QStringList names;
    while (const dirent *entry = ::readdir(entries)) {
        if (entry->d_name[0] == '.') // hidden, and the folder itself and its parent
            continue;
        // Matched without regard to case, as the folder's own listing filters did.
        const bool matched = std::any_of(wildcards.cbegin(), wildcards.cend(),
            [entry](const Wildcard &wildcard) { return matches(wildcard, entry->d_name); });
        if (matched && isFileEntry(*entry, path))
            names.append(nameOfEntry(entry->d_name));
    }
    ::closedir(entries);
    // The order of QString's comparison, UTF-16 unit by unit.
    std::sort(names.begin(), names.end());
    return names;
}

bool moveNoReplace(const QString &from, const QString &to)
{
    // QFile::rename refuses an existing destination itself, but its copy fallback would
    // write through a dangling link: a link at the name counts as taken here.
    bool moved = false;
    if (!injectedFailure(FaultHook::Operation::Rename, from, to) && !nameTaken(to))
        moved = QFile::rename(from, to);
    if (faults().enabled)
        faults().moves.append({ from, to, moved });
    return moved;
}

bool removeFile(const QString &path)
{
    if (injectedFailure(FaultHook::Operation::Remove, path))
        return false;
    return QFile::remove(path);
}

bool copyIntoPlace(const QString &from, const QString &to)
{
    if (nameTaken(to))
        return false;
    // The temporary's name never looks like a file of a set (its fourth character from the
    // end is not "."), so no reader of the store takes it for one.
    QTemporaryFile part(to + QStringLiteral(".XXXXXX"));
    if (!part.open() || !copyInto(part, from, to) || !part.flush())
        return false; // the temporary removes itself
    // A shipped file may be read-only; its copy is the owner's to record over.
    part.setPermissions(QFile::permissions(from) | QFile::WriteOwner | QFile::ReadOwner);
    part.close();
    if (!moveNoReplace(part.fileName(), to))
        return false;
    part.setAutoRemove(false);
    return true;
}

bool copyReplacing(const QString &from, const QString &to)
{
    // QSaveFile writes beside the name and renames over it only on commit.
    QSaveFile file(to);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The rename over the name is the step the test hook makes fail.
    // The flush first: a commit whose last bytes could not be written would put the copy,
    // cut short, in place of the file.
    if (!copyInto(file, from, to) || !file.flush()
        || injectedFailure(FaultHook::Operation::Rename, file.fileName(), to)) {
        file.cancelWriting();
        file.commit();
        return false;
    }
    return file.commit();
}

HeldTest heldAmong(const QStringList &heldPaths)
{
    return [heldPaths](const QString &candidate) {
        for (const QString &held : heldPaths) {
            if (!held.isEmpty() && sameSet(held, candidate))
                return true;
        }
        return false;
    };
}

QString reserveMessageFile(const QString &mailbox, const QString &windowNumber, const HeldTest &held)
{
    const QString folder = mailboxFolder(gMessagesDir, mailbox);
    if (folder.isEmpty())
        return {};
    const QString prefix = QStringLiteral("v") + Conv::trimBlanks(windowNumber);
    // Any file of a stem takes it, not only its ".txt": a recording left behind by a
    // deletion that did not finish must not be recorded over.
    QSet<QString> stems;
    QDirIterator entries(folder, QDir::Files | QDir::Hidden | QDir::System);
    while (entries.hasNext()) {
        entries.next();
        if (const QString stem = nameStemOf(entries.fileName()); !stem.isEmpty())
            stems.insert(stem);
    }
    const HeldTest heldOrTaken = [&](const QString &candidate) {
        return (held && held(candidate)) || stems.contains(stemOf(candidate).mid(folder.size() + 1));
    };
    return firstFreeName(
        [&](int i) { return folder + u'/' + prefix + QString::number(i) + QStringLiteral(".txt"); }, heldOrTaken);
}

QString reserveScratchGreeting(const QString &windowNumber, const HeldTest &held)
{
    const QString prefix = gProgramDir + QStringLiteral("temp/") + Conv::trimBlanks(windowNumber);
    return firstFreeName([&](int i) { return prefix + QString::number(i) + QStringLiteral("temp.wav"); }, held);
}

QString mailboxGreetingPath(const QString &mailbox)
{
    return gProgramDir + QStringLiteral("uservox/grt") + mailbox + QStringLiteral(".wav");
}

QString stemOf(const QString &setPath)
{
    const qsizetype dot = setPath.size() - 4;
    if (dot < 0 || setPath.at(dot) != u'.')
        return setPath;
    for (qsizetype i = dot + 1; i < setPath.size(); ++i) {
        if (isSeparator(setPath.at(i)))
            return setPath;
    }
    return setPath.left(dot);
}

QString setFile(const QString &setPath, const QString &extension)
{
    return stemOf(setPath) + u'.' + extension;
}

QString waveOf(const QString &setPath)
{
    return setFile(setPath, QStringLiteral("wav"));
}

bool sameSet(const QString &a, const QString &b)
{
    return normalised(stemOf(a)) == normalised(stemOf(b));
}

namespace {

// Removes the files of one set from its folder and returns those that stay. The message file
// goes first and the marker last, and once a file stays nothing of a later rank is tried: a
// recording that cannot go keeps its whole set, and a set that is not wholly gone keeps its
// marker, so it is found and tried again (a ".del" at the next start).
QStringList removeMembers(const QDir &folder, QStringList members)
{
    std::stable_sort(members.begin(), members.end(),
        [](const QString &a, const QString &b) { return removalRank(a) < removalRank(b); });
    QStringList kept;
    int stoppedAfter = INT_MAX;
    for (const QString &entry : std::as_const(members)) {
        const int rank = removalRank(entry);
        // A file no longer there (another line or station took it meanwhile) is gone too.
        const QString path = folder.filePath(entry);
        if (rank > stoppedAfter || (!removeFile(path) && nameTaken(path))) {
            kept.append(entry);
            stoppedAfter = qMin(stoppedAfter, rank);
        }
    }
    return kept;
}

} // namespace

bool deleteSet(const QString &setPath)
{
    const QString stem = stemOf(setPath);
    const int separator = lastSeparator(stem);
    const QString name = stem.mid(separator + 1);
    if (name.isEmpty())
        return true;
    const QDir folder(separator < 0 ? QStringLiteral(".") : stem.left(separator + 1));
    // Read entry by entry and compared by name, so no pattern is ever built from the stem's
    // text and a mailbox of thousands of messages is never held in memory as a whole.
    QStringList members;
    QDirIterator entries(folder.path(), QDir::Files | QDir::Hidden | QDir::System);
    while (entries.hasNext()) {
        entries.next();
        const QString entry = entries.fileName();
        if (nameStemOf(entry) == name)
            members.append(entry);
    }
    return removeMembers(folder, members).isEmpty();
}

SetIndex::SetIndex(const QString &folder)
    : m_folder(folder)
{
    QDirIterator entries(folder, QDir::Files | QDir::Hidden | QDir::System);
    while (entries.hasNext()) {
        entries.next();
        const QString entry = entries.fileName();
        const QString stem = nameStemOf(entry);
        if (!stem.isEmpty())
            m_members[stem].append(entry);
    }
}

bool SetIndex::deleteSet(const QString &setPath)
{
    const QString stem = stemOf(setPath);
    const QString name = stem.mid(lastSeparator(stem) + 1);
    const QStringList kept = removeMembers(QDir(m_folder), m_members.take(name));
    if (!kept.isEmpty())
        m_members.insert(name, kept);
    return kept.isEmpty();
}

bool hasRecording(const QString &setPath)
{
    const QFileInfo wave(waveOf(setPath));
    return wave.exists() || wave.isSymLink();
}

bool hasSound(const QString &setPath)
{
    if (!hasRecording(setPath))
        return false;
    Wave::SampleLayout layout;
    Wave::Error error;
    if (!Wave::locateSamples(QFile::encodeName(waveOf(setPath)).toStdString(), &layout, &error))
        return true;
    // The block align of the format bytes (offset 32 of the file): the bytes of one sample
    // of every channel.
    const auto byteAt = [&layout](std::size_t i) { return i < layout.format.size() ? quint8(layout.format[i]) : 0; };
    const auto frameBytes = quint32(qMax(1, byteAt(12) | (byteAt(13) << 8)));
    return layout.dataSize >= frameBytes;
}

bool createEmptyFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

bool createMarker(const QString &setPath, Marker marker)
{
    return createEmptyFile(setFile(setPath, markerExtension(marker)));
}

bool renameMarker(const QString &setPath, Marker from, Marker to)
{
    return moveNoReplace(setFile(setPath, markerExtension(from)), setFile(setPath, markerExtension(to)));
}

bool markHeard(const QString &markerPath)
{
    if (!markerPath.endsWith(markerExtension(Marker::New)))
        return false;
    return renameMarker(markerPath, Marker::New, Marker::Old);
}

bool markDeleted(const QString &setPath)
{
    if (QFile::exists(setFile(setPath, markerExtension(Marker::New))))
        return renameMarker(setPath, Marker::New, Marker::Del);
    return renameMarker(setPath, Marker::Old, Marker::Del);
}

QStringList listVoiceMarkers(const QString &folder, Marker marker)
{
    const QDir dir(folder);
    QStringList listed;
    for (const QString &name : listNames(folder, QStringLiteral("v*.") + markerExtension(marker))) {
        if (FileExists(waveOf(dir.filePath(name))) == kTrue)
            listed << name;
    }
    return listed;
}

QString onItsLine(const QString &field)
{
    QString kept = field;
    for (QChar &character : kept) {
        const QChar::Category category = character.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph)
            character = u' ';
    }
    return kept;
}

QByteArray commentText(const CallerDetails &details, const QString &providerFile, const QString &calledIdLabel)
{
    QString text;
    const auto addLine = [&text](const QString &label, const QString &value) {
        if (!value.isEmpty())
            text += label + onItsLine(value) + QStringLiteral("\r\n");
    };
    if (providerFile == kIsdnProvider)
        addLine(calledIdLabel, details.calledId);
    addLine(QStringLiteral("Caller ID: "), details.callerId);
    addLine(QStringLiteral("Caller Name: "), details.callerName);
    addLine(QStringLiteral("Caller Company: "), details.callerCompany);
    return Cp1252::encode(text);
}

bool writeCommentFile(
    const QString &setPath, const CallerDetails &details, const QString &providerFile, const QString &calledIdLabel)
{
    return replaceWholeFile(setFile(setPath, QStringLiteral("txt")), commentText(details, providerFile, calledIdLabel));
}

QString lastMessageText(const QString &setPath)
{
    const QString stem = stemOf(setPath);
    const int nameStart = lastSeparator(stem);
    const QString folderPath = stem.left(qMax(nameStart, 0));
    const QString folderName = folderPath.mid(lastSeparator(folderPath) + 1);
    return u'\\' + folderName + u'\\' + stem.mid(nameStart + 1) + QStringLiteral(".wav");
}

QString lastMessageFile(const QString &lastMessage)
{
    if (lastMessage.isEmpty())
        return {};
    QString relative = lastMessage;
    relative.replace(u'\\', u'/');
    if (relative.split(u'/').contains(QStringLiteral("..")))
        return {};
    return gProgramDir + QStringLiteral("messages") + relative;
}

bool joinRecording(const QString &firstSetPath, const QString &laterSetPath, const QString &windowTag, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (sameSet(firstSetPath, laterSetPath))
        return fail(QStringLiteral("a recording cannot be joined onto itself"));

    const QString firstWave = waveOf(firstSetPath);
    const QString laterWave = waveOf(laterSetPath);
    const QString t1 = tempFile(QStringLiteral("tr1"), windowTag);
    const QString t2 = tempFile(QStringLiteral("tr2"), windowTag);
    QFile::remove(t1);
    QFile::remove(t2);

    // The join reads copies, so the first message's wave is replaced only by a finished join.
    // A missing copy must count as a failure: the join skips missing items and would write
    // the later recording alone over the first message.
    const bool firstCopied = QFile::copy(firstWave, t1);
    const bool laterCopied = QFile::copy(laterWave, t2);
    QString why;
    bool joined = false;
    if (!firstCopied || FileExists(t1) != kTrue)
        why = QStringLiteral("cannot copy ") + firstWave + QStringLiteral(" to ") + t1;
    else if (!laterCopied || FileExists(t2) != kTrue)
        why = QStringLiteral("cannot copy ") + laterWave + QStringLiteral(" to ") + t2;
    else
        joined = CombineWaveFiles(t1 + u',' + t2 + u',', firstWave, &why);
    QFile::remove(t1);
    QFile::remove(t2);
    if (!joined)
        return fail(why);
    deleteSet(laterSetPath);
    return true;
}

QString freeUnsavedPath(const QString &stem, const QString &extension)
{
    const QString folder = gProgramDir + QStringLiteral("unsaved/");
    if (!QDir().mkpath(folder))
        return {};
    // Two recordings of one second on one line both stay: the later one takes a number.
    for (int attempt = 1; attempt <= kMaxSequence; ++attempt) {
        const QString name
            = folder + stem + (attempt == 1 ? QString() : u'-' + QString::number(attempt)) + u'.' + extension;
        if (!nameTaken(name))
            return name;
    }
    return {};
}

UnsavedRecording keepUnsavedRecording(const QString &rawPath, const QString &mailbox, const QString &lineTag,
    const QDateTime &when, const CallerDetails &details, const QString &providerFile, const QString &endedLine)
{
    UnsavedRecording kept;
    const QString number = isValidMailboxNumber(mailbox) ? Conv::trimBlanks(mailbox) : QStringLiteral("unknown");
    const QString name = freeUnsavedPath(QStringLiteral("box") + number + u'-'
            + when.toString(QStringLiteral("yyyyMMdd-hhmmss")) + u'-' + Conv::trimBlanks(lineTag),
        QStringLiteral("avi"));
    if (name.isEmpty() || !moveNoReplace(rawPath, name))
        return kept;
    QByteArray comment = commentText(details, providerFile);
    if (!endedLine.isEmpty())
        comment += Cp1252::encode(onItsLine(endedLine) + QStringLiteral("\r\n"));
    else if (const qint64 cutAt = cutRecordingLength(name); cutAt >= 0)
        comment += Cp1252::encode(
            QStringLiteral("Cut short at %1 bytes: the rest of the recording could not be written\r\n").arg(cutAt));
    kept.path = name;
    kept.comment = Cp1252::decode(comment);
    kept.commentWritten = replaceWholeFileWhenPossible(name.chopped(3) + QStringLiteral("txt"), comment);
    return kept;
}

// --- Received faxes ---

namespace {

QString faxCompanion(const QString &imagePath, const char *extension)
{
    return imagePath.chopped(qMin<qsizetype>(3, imagePath.size())) + QLatin1String(extension);
}

bool replaceFaxCompanion(const QString &path, const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += Cp1252::encode(onItsLine(line) + QStringLiteral("\r\n"));
    return replaceWholeFile(path, bytes);
}

} // namespace

bool writeFaxMessage(
    const QString &imagePath, const QString &callerId, const QString &remoteId, int pages, const QString &printLine)
{
    const QString pageCount = QString::number(pages);
    const bool described = replaceFaxCompanion(
        faxCompanion(imagePath, "vif"), { callerId, remoteId, QLatin1Char(' ') + pageCount + QLatin1Char(' ') });
    QStringList details;
    if (!callerId.isEmpty())
        details << QStringLiteral("Caller ID: ") + callerId;
    details << QStringLiteral("Remote ID : ") + remoteId << QStringLiteral("Number of Pages : ") + pageCount;
    if (!printLine.isEmpty())
        details << printLine;
    const bool detailed = replaceFaxCompanion(faxCompanion(imagePath, "txt"), details);
    // The new marker comes last: a reader that sees it finds the details written.
    const bool marked = createEmptyFile(faxCompanion(imagePath, "new"));
    return marked && described && detailed;
}

bool appendFaxDetailsLine(const QString &imagePath, const QString &line)
{
    QFile file(faxCompanion(imagePath, "txt"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray bytes = Cp1252::encode(onItsLine(line) + QStringLiteral("\r\n"));
    return file.write(bytes) == bytes.size();
}

} // namespace MessageStore
