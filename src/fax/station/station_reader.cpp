#include "fax/station/station_reader.h"

#include <QIODevice>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace Station {

namespace {

struct TagEntry {
    Tag tag;
    End end;
    QByteArrayView text;
};

// Each end's tags in the order they are tried.
constexpr std::array<TagEntry, 12> kTags = { {
    { Tag::Login, End::Server, "<LOGIN>" },
    { Tag::StoreSettings, End::Server, "<STORE SETTINGS>" },
    { Tag::WriteFax, End::Server, "<WRITE FAX>" },
    { Tag::SendFax, End::Server, "<SEND FAX>" },
    { Tag::FaxLog, End::Server, "<FAX LOG>" },
    { Tag::ReadFile, End::Server, "<READ FILE>" },
    { Tag::LoginResponse, End::Workstation, "<LOGIN RESPONSE>" },
    { Tag::StoreSettingsResponse, End::Workstation, "<STORE SETTINGS RESPONSE>" },
    { Tag::FaxLogResponse, End::Workstation, "<FAX LOG RESPONSE>" },
    { Tag::ReadFileResponse, End::Workstation, "<READ FILE RESPONSE>" },
    { Tag::WriteFaxResponseOk, End::Workstation, "<WRITE FAX RESPONSE>OK" },
    { Tag::SendFaxResponseOk, End::Workstation, "<SEND FAX RESPONSE>OK" },
} };

// The bodies that carry a file's bytes.
bool carriesFile(Tag tag)
{
    return tag == Tag::WriteFax || tag == Tag::ReadFileResponse;
}

bool startsAsTiff(QByteArrayView body)
{
    return body.startsWith(QByteArrayView("II*\0", 4)) || body.startsWith(QByteArrayView("MM\0*", 4));
}

// Reads the TIFF's numbers in its byte order; every read is checked against the size.
class TiffBytes {
public:
    explicit TiffBytes(QByteArrayView bytes)
        : m_bytes(bytes)
        , m_little(bytes.front() == 'I')
    {
    }

    quint64 size() const { return quint64(m_bytes.size()); }
    bool holds(quint64 offset, quint64 length) const { return offset <= size() && length <= size() - offset; }

    quint32 number(quint64 offset, int width) const
    {
        quint32 value = 0;
        for (int i = 0; i < width; ++i) {
            const auto byte = quint8(m_bytes[qsizetype(offset) + (m_little ? width - 1 - i : i)]);
            value = (value << 8) | byte;
        }
        return value;
    }

private:
    QByteArrayView m_bytes;
    bool m_little;
};

// One directory entry's values: where they lie and how wide each is.
struct EntryValues {
    quint64 offset = 0;
    quint32 count = 0;
    int width = 0;
};

constexpr int kEntrySize = 12;
// More directories than a fax ever has: a chain this long is a loop, which more bytes cannot end.
constexpr int kMostDirectories = 10000;

std::optional<EntryValues> entryValues(const TiffBytes &tiff, quint64 entry)
{
    const quint32 type = tiff.number(entry + 2, 2);
    const int width = type == 3 ? 2 : type == 4 ? 4 : 0;
    if (width == 0)
        return std::nullopt;
    EntryValues values;
    values.width = width;
    values.count = tiff.number(entry + 4, 4);
    const quint64 length = quint64(values.count) * quint64(width);
    values.offset = length <= 4 ? entry + 8 : tiff.number(entry + 8, 4);
    return values;
}

// Whether every strip (or tile) a directory names lies in the bytes; offsets and counts come
// from the tag pair (273, 279) or (324, 325).
bool holdsPieces(const TiffBytes &tiff, quint64 directory, quint32 entries)
{
    std::optional<EntryValues> offsets;
    std::optional<EntryValues> counts;
    for (quint32 i = 0; i < entries; ++i) {
        const quint64 entry = directory + 2 + quint64(i) * kEntrySize;
        const quint32 tag = tiff.number(entry, 2);
        if (tag == 273 || tag == 324)
            offsets = entryValues(tiff, entry);
        else if (tag == 279 || tag == 325)
            counts = entryValues(tiff, entry);
    }
    for (const std::optional<EntryValues> &values : { offsets, counts }) {
        if (values && !tiff.holds(values->offset, quint64(values->count) * quint64(values->width)))
            return false;
    }
    if (!offsets)
        return true;
    for (quint32 i = 0; i < offsets->count; ++i) {
        const quint64 start = tiff.number(offsets->offset + quint64(i) * quint64(offsets->width), offsets->width);
        const quint64 length = counts && i < counts->count
            ? tiff.number(counts->offset + quint64(i) * quint64(counts->width), counts->width)
            : 0;
        if (!tiff.holds(start, length))
            return false;
    }
    return true;
}

} // namespace

QByteArrayView tagText(Tag tag)
{
    for (const TagEntry &entry : kTags) {
        if (entry.tag == tag)
            return entry.text;
    }
    return {};
}

QByteArray message(Tag tag, QByteArrayView body)
{
    QByteArray text;
    const QByteArrayView start = tagText(tag);
    text.reserve(start.size() + body.size() + kTerminator.size());
    text.append(start).append(body).append(kTerminator);
    return text;
}

bool tiffHeldWhole(QByteArrayView body)
{
    if (!startsAsTiff(body))
        return true;
    if (body.size() < 8)
        return false;
    const TiffBytes tiff(body);
    quint64 directory = tiff.number(4, 4);
    for (int seen = 0; directory != 0; ++seen) {
        if (seen == kMostDirectories)
            return true;
        if (!tiff.holds(directory, 2))
            return false;
        const quint32 entries = tiff.number(directory, 2);
        if (!tiff.holds(directory, 2 + quint64(entries) * kEntrySize + 4))
            return false;
        if (!holdsPieces(tiff, directory, entries))
            return false;
        directory = tiff.number(directory + 2 + quint64(entries) * kEntrySize, 4);
    }
    return true;
}

} // namespace Station

std::optional<Station::Message> StationReader::add(QByteArrayView arrival)
{
    m_buffer.append(arrival);
    return takeComplete();
}

std::optional<Station::Message> StationReader::addFrom(QIODevice &device)
{
    const qsizetype held = m_buffer.size();
    const qint64 available = device.bytesAvailable();
    if (available <= 0)
        return std::nullopt;
    m_buffer.resize(held + qsizetype(available));
    const qint64 got = device.read(m_buffer.data() + held, available);
    m_buffer.resize(held + qsizetype(std::max<qint64>(got, 0)));
    return takeComplete();
}

std::optional<Station::Message> StationReader::takeComplete()
{
    if (!m_buffer.endsWith(Station::kTerminator))
        return std::nullopt;
    for (const Station::TagEntry &entry : Station::kTags) {
        if (entry.end != m_end || !m_buffer.startsWith(entry.text))
            continue;
        // No tag holds "[", so tag and terminator never overlap.
        const qsizetype bodySize = m_buffer.size() - entry.text.size() - Station::kTerminator.size();
        if (Station::carriesFile(entry.tag)
            && !Station::tiffHeldWhole(QByteArrayView(m_buffer).sliced(entry.text.size(), bodySize)))
            return std::nullopt;
        // The buffer becomes the body without a copy: a page may be megabytes.
        Station::Message message { entry.tag, std::exchange(m_buffer, {}) };
        message.body.chop(Station::kTerminator.size());
        message.body.remove(0, entry.text.size());
        return message;
    }
    m_buffer.clear();
    return std::nullopt;
}
