#include "line/prompt_files.h"

#include "core/file_rule.h"
#include "core/path_watch.h"
#include "telephony/avi_wave.h"

#include <QFile>
#include <QHash>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PromptFiles {

namespace {

// Prompts are seconds of 8 kHz audio: this keeps a hundred or more of them.
constexpr qint64 kKeptBytes = 8 * 1024 * 1024;
// How many files played once are remembered (their names only) until they are played again.
constexpr qsizetype kSeenOnce = 64;
// A file read this soon after its last change is read again at its next play: a file
// system's clock steps coarsely (ext4 by a few milliseconds, FAT by two seconds), so a
// second change within one step would leave its times as they were.
constexpr qint64 kSettledNs = 2'000'000'000;

// What tells a file apart from the one read before: a file written anew by renaming over it
// is a new inode, one rewritten in place has a new modification time.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    bool operator==(const Identity &) const = default;
};

struct Kept {
    Identity identity;
    PromptFilePtr prompt;
    quint64 lastUse = 0;
    // Read long enough after its last change that a later change shows in its times.
    bool settled = false;
    // The file as watched from before its read: while it holds, the file is not looked at.
    quint64 watchMark = 0;
};

struct Table {
    QHash<QString, Kept> prompts;
    // A file is kept from its second play on: a message listened to once is never kept.
    QStringList seenOnce;
    qint64 bytes = 0;
    quint64 uses = 0;
};

Table &table()
{
    static Table kept;
    return kept;
}

Identity identityOf(const struct stat &status)
{
    return { status.st_dev, status.st_ino, status.st_size,
        qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec,
        qint64(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec };
}

bool readAll(int fd, qint64 size, QByteArray *bytes)
{
    bytes->resize(size);
    qint64 done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, bytes->data() + done, std::size_t(size - done));
        if (got < 0)
            return false;
        if (got == 0)
            break;
        done += got;
    }
    bytes->resize(done);
    return true;
}

PromptFilePtr unusable()
{
    static const PromptFilePtr none = std::make_shared<const PromptFile>();
    return none;
}

// An AVI is usable without a look, as the line plays it itself; one that cannot be read has
// no length.
PromptFilePtr aviUnread()
{
    static const PromptFilePtr avi = std::make_shared<const PromptFile>(PromptFile { true, 0, {}, {}, 0 });
    return avi;
}

bool isAvi(const QString &path)
{
    return path.right(3).compare(QLatin1String("avi"), Qt::CaseInsensitive) == 0;
}

PromptFilePtr promptOf(const QString &path, const QByteArray &wave)
{
    auto prompt = std::make_shared<PromptFile>();
    if (isAvi(path)) {
        prompt->usable = true;
        prompt->seconds = aviAudioSeconds(wave);
        return prompt;
    }
    prompt->usable = isUsablePromptWave(wave, path);
    prompt->seconds = waveHeaderSeconds(wave);
    if (prompt->usable && silencedCopy(wave, path, &prompt->copy, &prompt->copyError))
        prompt->copySeconds = waveHeaderSeconds(prompt->copy);
    return prompt;
}

void forget(Table &kept, QHash<QString, Kept>::iterator at)
{
    kept.bytes -= at->prompt->copy.size();
    kept.prompts.erase(at);
}

bool settled(const Identity &identity)
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const qint64 nowNs = qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    return nowNs - identity.modifiedNs >= kSettledNs;
}

void keep(const QString &path, const Identity &identity, const PromptFilePtr &prompt, quint64 watchMark)
{
    Table &kept = table();
    if (prompt->copy.size() > kKeptBytes)
        return;
    kept.prompts.insert(path, { identity, prompt, ++kept.uses, settled(identity), watchMark });
    kept.bytes += prompt->copy.size();
    while (kept.bytes > kKeptBytes) {
        auto oldest = kept.prompts.begin();
        for (auto it = kept.prompts.begin(); it != kept.prompts.end(); ++it) {
            if (it->lastUse < oldest->lastUse)
                oldest = it;
        }
        forget(kept, oldest);
    }
}

bool playedBefore(const QString &path)
{
    QStringList &seen = table().seenOnce;
    if (seen.removeOne(path))
        return true;
    seen.append(path);
    if (seen.size() > kSeenOnce)
        seen.removeFirst();
    return false;
}

PromptFilePtr readNow(const QString &path, const QByteArray &name, bool keepIt, bool keptBefore)
{
    // A file is kept from its second play on: a message listened to once is never kept.
    const bool keeping = keepIt && (keptBefore || playedBefore(path));
    const quint64 watchMark = keeping ? PathWatch::mark(path) : 0;
    struct stat status;
    const int fd = FileRule::openExisting(std::string_view(name.constData(), std::size_t(name.size())), &status);
    if (fd < 0)
        return isAvi(path) ? aviUnread() : unusable();
    PromptFilePtr prompt;
    QByteArray wave;
    if (readAll(fd, qint64(status.st_size), &wave)) {
        prompt = promptOf(path, wave);
        if (keeping)
            keep(path, identityOf(status), prompt, watchMark);
    }
    ::close(fd);
    if (!prompt)
        return isAvi(path) ? aviUnread() : unusable();
    return prompt;
}

// The kept prompt while nothing happened to the file since it was read, as its folder's
// notices tell; where there are none, while the file is the same one (any change of its
// content, permissions or identity changes its times or inode) and was settled when read.
// Else the file read now as FileExists opens it.
PromptFilePtr look(const QString &path, bool keepIt)
{
    Table &kept = table();
    const auto at = kept.prompts.find(path);
    if (at != kept.prompts.end() && PathWatch::unchanged(path, at->watchMark)) {
        at->lastUse = ++kept.uses;
        return at->prompt;
    }
    const QByteArray name = QFile::encodeName(path);
    if (at != kept.prompts.end() && at->watchMark != 0) {
        forget(kept, at);
        return readNow(path, name, keepIt, true);
    }
    if (at != kept.prompts.end()) {
        struct stat status;
        const bool same = ::stat(name.constData(), &status) == 0 && identityOf(status) == at->identity;
        if (same && at->settled) {
            at->lastUse = ++kept.uses;
            return at->prompt;
        }
        forget(kept, at);
        // Read too soon after its change, the same file stays kept; a changed one starts
        // over, as a message recorded anew under a freed name does.
        return readNow(path, name, keepIt, same);
    }
    return readNow(path, name, keepIt, false);
}

} // namespace

PromptFilePtr find(const QString &path)
{
    return look(path, true);
}

PromptFilePtr read(const QString &path)
{
    return look(path, false);
}

namespace {

WrittenCopy writtenCopy(const QString &path, const struct stat &status)
{
    return { path, quint64(status.st_dev), quint64(status.st_ino), qint64(status.st_size),
        qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec };
}

bool sameFile(const WrittenCopy &one, const WrittenCopy &other)
{
    return one.device == other.device && one.inode == other.inode && one.size == other.size
        && one.modifiedNs == other.modifiedNs;
}

// A link never replaces what is at the name: that is removed first.
bool linkFresh(const QByteArray &from, const QByteArray &to)
{
    if (::link(from.constData(), to.constData()) == 0)
        return true;
    return errno == EEXIST && ::unlink(to.constData()) == 0 && ::link(from.constData(), to.constData()) == 0;
}

// The name links to the earlier copy when that is still the file written then.
bool linkEarlier(const WrittenCopy &earlier, const QString &path, WrittenCopy *written)
{
    if (earlier.path.isEmpty() || earlier.path == path)
        return false;
    const QByteArray from = QFile::encodeName(earlier.path);
    struct stat status;
    if (::lstat(from.constData(), &status) != 0 || !S_ISREG(status.st_mode)
        || !sameFile(writtenCopy(earlier.path, status), earlier))
        return false;
    if (!linkFresh(from, QFile::encodeName(path)))
        return false;
    if (written)
        *written = writtenCopy(path, status);
    return true;
}

// A new file at the name: one left there is removed rather than written into, as it may be
// a link that another copy shares.
int createFresh(const QByteArray &name)
{
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
    const int fd = ::open(name.constData(), flags, 0666);
    if (fd >= 0 || errno != EEXIST || ::unlink(name.constData()) != 0)
        return fd;
    return ::open(name.constData(), flags, 0666);
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            if (put == 0)
                errno = EIO;
            return false;
        }
        done += put;
    }
    return true;
}

} // namespace

bool writeCopy(
    const QString &path, const PromptFile &prompt, const WrittenCopy *earlier, WrittenCopy *written, QString *why)
{
    if (prompt.copy.isEmpty()) {
        *why = prompt.copyError;
        return false;
    }
    if (earlier && linkEarlier(*earlier, path, written))
        return true;
    const QByteArray name = QFile::encodeName(path);
    const int fd = createFresh(name);
    if (fd < 0) {
        *why = QStringLiteral("Cannot create %1: %2").arg(path, qt_error_string(errno));
        return false;
    }
    int writeError = writeAll(fd, prompt.copy) ? 0 : errno;
    struct stat status;
    if (writeError == 0 && written && ::fstat(fd, &status) == 0)
        *written = writtenCopy(path, status);
    if (::close(fd) != 0 && writeError == 0)
        writeError = errno;
    if (writeError != 0) {
        *why = QStringLiteral("Cannot write %1: %2").arg(path, qt_error_string(writeError));
        ::unlink(name.constData());
        return false;
    }
    return true;
}

qint64 keptBytes()
{
    return table().bytes;
}

void clear()
{
    Table &kept = table();
    kept.prompts.clear();
    kept.seenOnce.clear();
    kept.bytes = 0;
}

} // namespace PromptFiles
