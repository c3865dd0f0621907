#pragma once
// The wave file work that needs no Qt, on UTF-8 paths: the header (core/wave_header.h), the
// silence table, reading the samples of a wave file, writing a file that replaces another,
// and joining a prompt list. telephony/avi_wave.h offers it to the rest of the system in Qt terms;
// tools that only join prompts link this alone and start fast.

#include "core/wave_header.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Wave {

// The silence of a wave format, chosen by its byte rate (offset 28 of the header).
struct Silence {
    bool known = false;
    char byte = 0;
    int bytesPerMs = 0;
    int leadInBytes = 0;
};
Silence silenceForByteRate(std::uint32_t byteRate);

// Why a wave function failed; errorText turns it into the message the callers log.
struct Error {
    enum Kind {
        None,
        CannotCreate, // subject: the destination
        CannotOpen, // subject: the source
        Truncated,
        NotWave,
        NoFormatChunk,
        NoDataChunk,
        DataExceedsFile,
        ChunkExceedsFile, // chunk: its id
        CannotReadSamples,
        CannotWrite,
        ItemWithoutComma, // subject: the rest of the prompt list
        NoSamples,
        TooLong, // subject: the item that made the join longer than a wave file can hold
    };
    Kind kind = None;
    std::string subject;
    int systemError = 0; // errno of CannotCreate and CannotOpen
    std::uint32_t dataSize = 0; // of DataExceedsFile and ChunkExceedsFile
    std::string chunk;
};
// The message of an error; systemText describes its systemError.
std::string errorText(const Error &error, std::string_view systemText);

// Where the samples of a wave file lie. The RIFF chunks after "WAVE" are walked by their ids
// and sizes (an odd size is followed by a pad byte) until the first "fmt " and the first
// "data" chunk are found, in either order; a chunk whose size runs past the end of the file
// on the way refuses the file. The RIFF size itself is not trusted: files written before it
// was right claim 8 bytes more than they hold.
struct SampleLayout {
    std::string format; // the first 16 bytes of the "fmt " chunk
    std::uint64_t formatOffset = 0; // where those bytes lie
    std::uint64_t dataOffset = 0;
    std::uint32_t dataSize = 0;
};
// The layout of a wave file held whole in memory; path names it in *error.
bool findSamples(std::string_view file, std::string_view path, SampleLayout *layout, Error *error);
// Finds the samples of a wave file without reading them. False with the reason in *error
// for a file that cannot be opened, is not a RIFF WAVE file or lies about a chunk's size.
bool locateSamples(const std::string &path, SampleLayout *layout, Error *error);

// The samples and format of a wave file, found as locateSamples finds them: appends the
// samples to *samples and sets *format. False with the reason in *error, and both left as
// they were, when locateSamples would refuse the file or it cannot be read.
bool appendSamples(const std::string &path, std::string *format, std::string *samples, Error *error);

// Joins a prompt list ("file," and "<ms>," items; a file that FileExists does not find is
// skipped) into one wave file written beside the destination and renamed over it. True
// when the destination exists afterwards; false with the destination untouched and the
// reason in *error when nothing was gathered or a file cannot be read.
bool combine(std::string_view promptList, const std::string &destination, Error *error);

// Writes beside the destination and renames over it at the end, so a destination is either
// the complete new file or left as it was. A writer that is not committed removes its file.
class ReplacingFile {
public:
    explicit ReplacingFile(const std::string &destination);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    bool open(Error *error);
    void write(const char *bytes, std::size_t size);
    void write(std::string_view bytes) { write(bytes.data(), bytes.size()); }
    void patch(std::uint64_t offset, std::string_view bytes);
    void truncate(std::uint64_t length);
    bool commit(Error *error);

private:
    std::string m_destination;
    std::string m_path;
    int m_fd = -1;
    bool m_failed = false;
    bool m_committed = false;
};

} // namespace Wave
