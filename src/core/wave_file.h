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
        NoDataChunk,
        DataExceedsFile,
        CannotReadSamples,
        CannotWrite,
        ItemWithoutComma, // subject: the rest of the prompt list
        NoSamples,
        TooLong, // subject: the item that made the join longer than a wave file can hold
    };
    Kind kind = None;
    std::string subject;
    int systemError = 0; // errno of CannotCreate and CannotOpen
    std::uint32_t dataSize = 0; // of DataExceedsFile
};
// The message of an error; systemText describes its systemError.
std::string errorText(const Error &error, std::string_view systemText);

// The samples and format of a wave file, found as the join finds them (format at offset
// 20, "data" searched from offset 36): appends the samples to *samples and sets *format.
// False with the reason in *error, and both left as they were, for a file that cannot be
// opened or is truncated or lies about its length.
bool appendSamples(const std::string &path, std::string *format, std::string *samples, Error *error);

// Where the samples of a wave file lie, found as appendSamples finds them.
struct SampleLayout {
    std::string format; // the 16 bytes at offset 20
    std::uint64_t dataOffset = 0;
    std::uint32_t dataSize = 0;
};
// Finds the samples without reading them (only a file whose "data" marker lies beyond its
// first 64 KiB is read whole). False with the reason, as appendSamples gives it.
bool locateSamples(const std::string &path, SampleLayout *layout, Error *error);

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
    bool commit(Error *error);

private:
    std::string m_destination;
    std::string m_path;
    int m_fd = -1;
    bool m_failed = false;
    bool m_committed = false;
};

} // namespace Wave
