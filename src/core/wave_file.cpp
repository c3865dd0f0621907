#include "core/wave_file.h"

#include "core/file_rule.h"
#include "core/number_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace Wave {

namespace {

constexpr std::size_t kHeadBlock = 64 * 1024; // a prompt of up to this size is read in one call
constexpr std::size_t kJoinFlush = 128 * 1024; // a join writes its samples in pieces of about this

std::uint32_t le32(const char *bytes)
{
    const auto *b = reinterpret_cast<const unsigned char *>(bytes);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

void setError(Error *error, Error::Kind kind, std::string_view subject, int systemError = 0)
{
    if (error)
        *error = Error { kind, std::string(subject), systemError, 0, {} };
}

// Reads a whole file into *buffer, grown as needed and never shrunk, so a join reuses one
// buffer for all its prompts. A short read ends the file, as it does for regular files.
// Returns the bytes read, or -1 with errno set.
long long readWhole(int fd, std::string *buffer)
{
    std::size_t got = 0;
    bool sized = false;
    for (;;) {
        if (got == buffer->size()) {
            std::size_t wanted = std::max(buffer->size() * 2, kHeadBlock);
            struct stat status;
            if (!sized && ::fstat(fd, &status) == 0 && std::size_t(status.st_size) >= got)
                wanted = std::size_t(status.st_size) + 1; // one more, so the last read comes back short
            sized = true;
            buffer->resize(wanted);
        }
        const ssize_t count = ::read(fd, buffer->data() + got, buffer->size() - got);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return -1;
        got += std::size_t(count);
        if (count == 0 || got < buffer->size())
            return static_cast<long long>(got);
    }
}

// The bytes of a "<ms" silence. A length beyond any wave file is held just above the largest
// one before it is rounded (a double that large has no whole-number value), so the join
// refuses it as too long.
long long silenceBytes(std::string_view milliseconds, const Silence &silence)
{
    constexpr double kBeyondAnyFile = 1e12;
    const double bytes = Conv::valUtf8(milliseconds) * silence.bytesPerMs;
    return Conv::roundHalfEven(std::clamp(bytes, -kBeyondAnyFile, kBeyondAnyFile));
}

enum class ReadResult { Read, Folder, Failed };

// The bytes of a wave file: those already read from its start, and past them the file.
class WaveBytes {
public:
    WaveBytes(std::string_view head, std::uint64_t fileSize, int fd = -1)
        : m_head(head)
        , m_fileSize(fileSize)
        , m_fd(fd)
    {
    }
    std::uint64_t size() const { return m_fileSize; }
    // Copies count bytes at offset into out; false when the file does not hold them all.
    bool read(std::uint64_t offset, std::size_t count, char *out) const
    {
        if (offset > m_fileSize || count > m_fileSize - offset)
            return false;
        if (offset + count <= m_head.size()) {
            std::copy_n(m_head.data() + offset, count, out);
            return true;
        }
        for (std::size_t got = 0; got < count;) {
            const ssize_t piece = m_fd < 0 ? 0 : ::pread(m_fd, out + got, count - got, off_t(offset + got));
            if (piece < 0 && errno == EINTR)
                continue;
            if (piece <= 0)
                return false;
            got += std::size_t(piece);
        }
        return true;
    }

private:
    std::string_view m_head;
    std::uint64_t m_fileSize;
    int m_fd;
};

void setSizeError(Error *error, Error::Kind kind, std::string_view path, std::string_view chunk, std::uint32_t size)
{
    setError(error, kind, path);
    if (!error)
        return;
    error->dataSize = size;
    // The id of a damaged file may hold any bytes; the message shows only printable ones.
    error->chunk.clear();
    for (const char c : chunk)
        error->chunk += c >= ' ' && c <= '~' ? c : '?';
}

// Walks the chunks of a RIFF WAVE file to its first "fmt " and "data" chunks.
bool walkChunks(const WaveBytes &bytes, std::string_view path, SampleLayout *layout, Error *error)
{
    constexpr std::uint64_t kFirstChunk = 12;
    char riff[kFirstChunk];
    if (!bytes.read(0, kFirstChunk, riff)) {
        setError(error, Error::Truncated, path);
        return false;
    }
    if (std::string_view(riff, 4) != "RIFF" || std::string_view(riff + 8, 4) != "WAVE") {
        setError(error, Error::NotWave, path);
        return false;
    }
    std::string format;
    bool haveData = false;
    SampleLayout found;
    for (std::uint64_t at = kFirstChunk; (format.empty() || !haveData) && at + 8 <= bytes.size();) {
        char head[8];
        if (!bytes.read(at, sizeof head, head)) {
            setError(error, Error::CannotReadSamples, path);
            return false;
        }
        const std::string_view id(head, 4);
        const std::uint32_t size = le32(head + 4);
        const std::uint64_t body = at + 8;
        if (size > bytes.size() - body) {
            setSizeError(error, id == "data" ? Error::DataExceedsFile : Error::ChunkExceedsFile, path, id, size);
            return false;
        }
        if (id == "fmt " && format.empty() && size >= kFormatBytes) {
            found.formatOffset = body;
            format.resize(kFormatBytes);
            if (!bytes.read(body, kFormatBytes, format.data())) {
                setError(error, Error::CannotReadSamples, path);
                return false;
            }
        } else if (id == "data" && !haveData) {
            haveData = true;
            found.dataOffset = body;
            found.dataSize = size;
        }
        at = body + size + (size & 1);
    }
    if (!haveData || format.empty()) {
        setError(error, haveData ? Error::NoFormatChunk : Error::NoDataChunk, path);
        return false;
    }
    found.format = std::move(format);
    *layout = std::move(found);
    return true;
}

// Appends the samples of an open wave file to *samples and sets *format (both left as they
// were on failure). *buffer holds the whole file meanwhile.
ReadResult appendFromFile(
    int fd, std::string_view path, std::string *buffer, std::string *format, std::string *samples, Error *error)
{
    const long long got = readWhole(fd, buffer);
    if (got < 0 && errno == EISDIR)
        return ReadResult::Folder;
    if (got < 0) {
        setError(error, Error::CannotReadSamples, path);
        return ReadResult::Failed;
    }
    const std::string_view file(buffer->data(), std::size_t(got));
    SampleLayout layout;
    if (!findSamples(file, path, &layout, error))
        return ReadResult::Failed;
    samples->append(file.data() + layout.dataOffset, layout.dataSize);
    format->assign(layout.format);
    return ReadResult::Read;
}

// Opens a prompt list item as FileExists would find it: -1 for an item that FileExists
// does not find (or *failed for one it finds but that will not open).
int openPromptFile(const std::string &item, bool *mayBeFolder, Error *error, bool *failed)
{
    // The common case opens once: the open is FileExists' own test, and a folder shows as
    // such on the first read.
    if (FileRule::trimmed(item).size() == item.size()) {
        *mayBeFolder = true;
        return FileRule::openQualified(item);
    }
    // FileExists tests the trimmed path, but the item itself is what is read.
    *mayBeFolder = false;
    if (!FileRule::exists(item))
        return -1;
    const int fd = ::open(item.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        setError(error, Error::CannotOpen, item, errno);
        *failed = true;
    }
    return fd;
}

} // namespace

Silence silenceForByteRate(std::uint32_t byteRate)
{
    switch (byteRate) {
    case 8000:
        return { true, char(128), 8, 2000 };
    case 11025:
        return { true, char(128), 11, 2756 };
    case 16000:
        return { true, 0, 16, 4000 };
    case 22050:
        return { true, 0, 22, 5512 };
    default:
        return {};
    }
}

std::string errorText(const Error &error, std::string_view systemText)
{
    const std::string subject = error.subject;
    switch (error.kind) {
    case Error::None:
        return {};
    case Error::CannotCreate:
        return "Cannot create " + subject + ": " + std::string(systemText);
    case Error::CannotOpen:
        return "Cannot open " + subject + ": " + std::string(systemText);
    case Error::Truncated:
        return subject + ": the wave header is truncated";
    case Error::NotWave:
        return subject + ": not a wave file (no RIFF WAVE header)";
    case Error::NoFormatChunk:
        return subject + ": no \"fmt \" chunk of at least 16 bytes";
    case Error::NoDataChunk:
        return subject + ": no \"data\" chunk";
    case Error::DataExceedsFile:
        return subject + ": the data size " + std::to_string(error.dataSize) + " exceeds the file";
    case Error::ChunkExceedsFile:
        return subject + ": the size " + std::to_string(error.dataSize) + " of the \"" + error.chunk
            + "\" chunk exceeds the file";
    case Error::CannotReadSamples:
        return subject + ": cannot read the samples";
    case Error::CannotWrite:
        return "Cannot write " + subject;
    case Error::ItemWithoutComma:
        return "The prompt list item \"" + subject + "\" is not ended by a comma";
    case Error::NoSamples:
        return "The prompt list holds no samples";
    case Error::TooLong:
        return "The prompt list item \"" + subject + "\" makes the joined wave file too long";
    }
    return {};
}

bool appendSamples(const std::string &path, std::string *format, std::string *samples, Error *error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        setError(error, Error::CannotOpen, path, errno);
        return false;
    }
    std::string buffer;
    const ReadResult result = appendFromFile(fd, path, &buffer, format, samples, error);
    ::close(fd);
    if (result == ReadResult::Folder)
        setError(error, Error::CannotOpen, path, EISDIR);
    return result == ReadResult::Read;
}

bool findSamples(std::string_view file, std::string_view path, SampleLayout *layout, Error *error)
{
    return walkChunks(WaveBytes(file, file.size()), path, layout, error);
}

bool locateSamples(const std::string &path, SampleLayout *layout, Error *error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        setError(error, Error::CannotOpen, path, errno);
        return false;
    }
    struct stat status { };
    if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        setError(error, Error::CannotOpen, path, S_ISDIR(status.st_mode) ? EISDIR : errno);
        ::close(fd);
        return false;
    }
    // The chunks of a prompt lie in its first block; the rest of a file is read only where
    // the walk leads.
    std::string head(kHeadBlock, '\0');
    ssize_t got;
    do
        got = ::pread(fd, head.data(), head.size(), 0);
    while (got < 0 && errno == EINTR);
    if (got < 0) {
        setError(error, Error::CannotReadSamples, path, errno);
        ::close(fd);
        return false;
    }
    head.resize(std::size_t(got));
    const std::uint64_t fileSize = std::max<std::uint64_t>(std::uint64_t(status.st_size), head.size());
    const bool found = walkChunks(WaveBytes(head, fileSize, fd), path, layout, error);
    ::close(fd);
    return found;
}

// The most samples one wave file can declare.
constexpr std::uint64_t kLargestData = std::numeric_limits<std::uint32_t>::max() - kHeaderBytes;

bool combine(std::string_view promptList, const std::string &destination, Error *error)
{
    if (promptList.empty())
        return false;
    // The samples stream into the file that replaces the destination; the header goes in
    // last, when their length is known. Nothing is renamed into place unless samples came.
    ReplacingFile out(destination);
    if (!out.open(error))
        return false;
    std::string pending(kHeaderBytes, '\0'); // samples gathered since the last write
    pending.reserve(kJoinFlush + kHeadBlock);
    bool headerPending = true; // pending still starts with the header's place
    std::string fileBuffer(kHeadBlock, '\0');
    std::string format;
    std::uint64_t total = 0;
    std::string_view rest = promptList;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        if (comma == std::string_view::npos) {
            setError(error, Error::ItemWithoutComma, rest);
            return false;
        }
        const std::string item(rest.substr(0, comma));
        rest.remove_prefix(comma + 1);
        if (!item.empty() && item.front() == '<') {
            const Silence silence = format.empty() ? Silence() : silenceForByteRate(le32(format.data() + 8));
            const long long bytes = silence.known ? silenceBytes(std::string_view(item).substr(1), silence) : 0;
            if (bytes > 0 && total + std::uint64_t(bytes) > kLargestData) {
                setError(error, Error::TooLong, item);
                return false;
            }
            // Long silences go out in pieces, so no silence is held in memory at once.
            for (long long left = bytes; left > 0;) {
                const std::size_t piece = std::size_t(std::min<long long>(left, kJoinFlush));
                pending.append(piece, silence.byte);
                total += piece;
                left -= static_cast<long long>(piece);
                if (pending.size() >= kJoinFlush) {
                    out.write(pending);
                    pending.clear();
                    headerPending = false;
                }
            }
        } else {
            bool mayBeFolder = false;
            bool failed = false;
            const int fd = openPromptFile(item, &mayBeFolder, error, &failed);
            if (failed)
                return false;
            if (fd < 0)
                continue; // FileExists does not find it
            std::string fileFormat;
            const std::size_t before = pending.size();
            const ReadResult result = appendFromFile(fd, item, &fileBuffer, &fileFormat, &pending, error);
            ::close(fd);
            if (result == ReadResult::Folder && mayBeFolder)
                continue; // FileExists does not find a folder
            if (result == ReadResult::Folder)
                setError(error, Error::CannotOpen, item, EISDIR);
            if (result != ReadResult::Read)
                return false;
            if (total == 0)
                format = fileFormat; // the first file with samples decides the format
            total += pending.size() - before;
            if (total > kLargestData) {
                setError(error, Error::TooLong, item);
                return false;
            }
        }
        if (pending.size() >= kJoinFlush) {
            out.write(pending);
            pending.clear();
            headerPending = false;
        }
    }
    if (total == 0 || format.empty()) {
        setError(error, Error::NoSamples, {});
        return false;
    }
    const std::string head = header(format, std::uint32_t(total));
    if (headerPending) {
        pending.replace(0, kHeaderBytes, head);
        out.write(pending);
    } else {
        out.write(pending);
        out.patch(0, head);
    }
    if (!out.commit(error))
        return false;
    return FileRule::exists(destination);
}

ReplacingFile::ReplacingFile(const std::string &destination)
    : m_destination(destination)
    , m_path(destination + ".part" + std::to_string(::getpid()))
{
}

ReplacingFile::~ReplacingFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_committed)
        ::unlink(m_path.c_str());
}

bool ReplacingFile::open(Error *error)
{
    m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (m_fd >= 0)
        return true;
    setError(error, Error::CannotCreate, m_destination, errno);
    return false;
}

void ReplacingFile::write(const char *bytes, std::size_t size)
{
    while (!m_failed && size > 0) {
        const ssize_t count = m_fd < 0 ? -1 : ::write(m_fd, bytes, size);
        if (count < 0 && errno == EINTR)
            continue;
        m_failed = count <= 0;
        if (count > 0) {
            bytes += count;
            size -= std::size_t(count);
        }
    }
}

void ReplacingFile::patch(std::uint64_t offset, std::string_view bytes)
{
    while (!m_failed && !bytes.empty()) {
        const ssize_t count = m_fd < 0 ? -1 : ::pwrite(m_fd, bytes.data(), bytes.size(), off_t(offset));
        if (count < 0 && errno == EINTR)
            continue;
        m_failed = count <= 0;
        if (count > 0) {
            bytes.remove_prefix(std::size_t(count));
            offset += std::uint64_t(count);
        }
    }
}

void ReplacingFile::truncate(std::uint64_t length)
{
    m_failed = m_failed || m_fd < 0 || ::ftruncate(m_fd, off_t(length)) != 0;
}

bool ReplacingFile::commit(Error *error)
{
    m_failed = m_failed || m_fd < 0;
    if (m_fd >= 0)
        m_failed = ::close(m_fd) != 0 || m_failed;
    m_fd = -1;
    if (m_failed || std::rename(m_path.c_str(), m_destination.c_str()) != 0) {
        setError(error, Error::CannotWrite, m_destination);
        return false;
    }
    m_committed = true;
    return true;
}

} // namespace Wave
