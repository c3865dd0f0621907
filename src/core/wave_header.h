#pragma once
// The 44-byte header of the wave files this system writes, without Qt, so the wave
// utilities, the speech layer and small tools all write the same bytes.

#include <cstdint>
#include <string>
#include <string_view>

namespace Wave {

constexpr std::size_t kHeaderBytes = 44;
constexpr std::size_t kFormatBytes = 16;

// The 44-byte header this system writes: the RIFF size is the length of the whole file less
// its first 8 bytes (data size + 36); format holds the 16 bytes of offsets 20 to 35 (only
// the first 16 of a longer one are used).
std::string header(std::string_view format, std::uint32_t dataSize);
// The RIFF size of a wave file of fileLength bytes: all but its first 8 (held at the largest
// value the field takes).
std::uint32_t riffSize(std::uint64_t fileLength);
// The 16 format bytes of a PCM format.
std::string pcmFormat(std::uint16_t channels, std::uint32_t samplesPerSecond, std::uint16_t bitsPerSample);
// Whole seconds of a wave from its first 32 bytes: the RIFF size over the byte rate; 0 when
// fewer bytes are given or the rate is 0.
std::int32_t headerSeconds(std::string_view first32);

} // namespace Wave
