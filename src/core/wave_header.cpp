/*
 * Puts together and reads back the little-endian fields at the front of a wave file. header
 * strings the chunk heads together in file order, with its size from riffSize and format bytes
 * such as pcmFormat returns; headerSeconds reads two fields back.
 */
#include "core/wave_header.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace Wave {

namespace {

void appendLe(std::string &out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xFF);
}

// The caller makes sure that four bytes lie at offset. The unsigned cast keeps a byte of 0x80 or
// more from spreading its sign bit over the others.
std::uint32_t readLe32(std::string_view bytes, std::size_t offset)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | std::uint8_t(bytes[offset + std::size_t(i)]);
    return value;
}

} // namespace

std::int32_t headerSeconds(std::string_view first32)
{
    if (first32.size() < 32)
        return 0;
    const std::uint32_t byteRate = readLe32(first32, 28);
    if (byteRate == 0)
        return 0;
    // A RIFF size of 80036 at 8000 bytes a second gives 10; at a very low rate the quotient can
    // pass INT32_MAX, hence the bound before the cast.
    return std::int32_t(std::min<std::uint32_t>(readLe32(first32, 4) / byteRate, std::uint32_t(INT32_MAX)));
}

std::uint32_t riffSize(std::uint64_t fileLength)
{
    constexpr std::uint64_t kLargest = std::numeric_limits<std::uint32_t>::max();
    // Raising the length to 8 first keeps the subtraction from wrapping: a length of 5 gives 0.
    return std::uint32_t(std::min(std::max<std::uint64_t>(fileLength, 8) - 8, kLargest));
}

std::string header(std::string_view format, std::uint32_t dataSize)
{
    std::string bytes;
    bytes.reserve(kHeaderBytes);
    bytes += "RIFF";
    appendLe(bytes, riffSize(kHeaderBytes + std::uint64_t(dataSize)), 4);
    bytes += "WAVEfmt ";
    appendLe(bytes, std::uint32_t(kFormatBytes), 4);
    bytes += format.substr(0, kFormatBytes);
    bytes += "data";
    appendLe(bytes, dataSize, 4);
    return bytes;
}

std::string pcmFormat(std::uint16_t channels, std::uint32_t samplesPerSecond, std::uint16_t bitsPerSample)
{
    const std::uint16_t blockAlign = std::uint16_t(channels * bitsPerSample / 8);
    std::string format;
    format.reserve(kFormatBytes);
    appendLe(format, 1, 2); // PCM
    appendLe(format, channels, 2);
    appendLe(format, samplesPerSecond, 4);
    appendLe(format, samplesPerSecond * blockAlign, 4);
    appendLe(format, blockAlign, 2);
    appendLe(format, bitsPerSample, 2);
    return format;
}

} // namespace Wave
