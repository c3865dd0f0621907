#include "line/prompt_files.h"

#include "core/file_rule.h"
#include "telephony/avi_wave.h"

#include <QFile>
#include <QHash>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PromptFiles {

namespace {

// Prompts are seconds of 8 kHz audio: this keeps a hundred or more of them.
constexpr qint64 kKeptBytes = 8 * 1024 * 1024;
// How many files played once are remembered (their names only) until they are played again.
constexpr qsizetype kSeenOnce = 64;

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

PromptFilePtr promptOf(const QString &path, const QByteArray &wave)
{
    auto prompt = std::make_shared<PromptFile>();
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

void keep(const QString &path, const Identity &identity, const PromptFilePtr &prompt)
{
    Table &kept = table();
    if (prompt->copy.size() > kKeptBytes)
        return;
    kept.prompts.insert(path, { identity, prompt, ++kept.uses });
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

PromptFilePtr readNow(const QString &path, const QByteArray &name, bool keepIt)
{
    const int fd = FileRule::openExisting(std::string_view(name.constData(), std::size_t(name.size())));
    if (fd < 0)
        return unusable();
    struct stat status;
    PromptFilePtr prompt;
    QByteArray wave;
    if (::fstat(fd, &status) == 0 && readAll(fd, qint64(status.st_size), &wave)) {
        prompt = promptOf(path, wave);
        if (keepIt && playedBefore(path))
            keep(path, identityOf(status), prompt);
    }
    ::close(fd);
    return prompt ? prompt : unusable();
}

// The kept prompt while the file is the same one (any change of its content, permissions or
// identity changes its times or inode), else the file read now as FileExists opens it.
PromptFilePtr look(const QString &path, bool keepIt)
{
    if (path.right(3).compare(QLatin1String("avi"), Qt::CaseInsensitive) == 0) {
        static const PromptFilePtr avi = std::make_shared<const PromptFile>(PromptFile { true, 0, {}, {}, 0 });
        return avi;
    }
    Table &kept = table();
    const QByteArray name = QFile::encodeName(path);
    const auto at = kept.prompts.find(path);
    if (at != kept.prompts.end()) {
        struct stat status;
        if (::stat(name.constData(), &status) == 0 && identityOf(status) == at->identity) {
            at->lastUse = ++kept.uses;
            return at->prompt;
        }
        forget(kept, at);
    }
    return readNow(path, name, keepIt);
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

bool writeCopy(const QString &path, const PromptFile &prompt, QString *why)
{
    if (prompt.copy.isEmpty()) {
        *why = prompt.copyError;
        return false;
    }
    // The name is new to the window: written in place, no rename needed.
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        *why = QStringLiteral("Cannot create %1: %2").arg(path, qt_error_string(errno));
        return false;
    }
    qint64 done = 0;
    while (done < prompt.copy.size()) {
        const ssize_t put = ::write(fd, prompt.copy.constData() + done, std::size_t(prompt.copy.size() - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            break;
        done += put;
    }
    const int writeError = done < prompt.copy.size() ? (errno ? errno : EIO) : 0;
    if (::close(fd) != 0 || writeError != 0) {
        *why = QStringLiteral("Cannot write %1: %2").arg(path, qt_error_string(writeError ? writeError : errno));
        ::unlink(name.constData());
        return false;
    }
    return true;
}

void clear()
{
    Table &kept = table();
    kept.prompts.clear();
    kept.seenOnce.clear();
    kept.bytes = 0;
}

} // namespace PromptFiles
