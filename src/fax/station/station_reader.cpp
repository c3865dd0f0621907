#include "fax/station/station_reader.h"

#include <QIODevice>
#include <QtEndian>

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

    // A 2- or 4-byte number; a page's strips are millions of these.
    quint32 number(quint64 offset, int width) const
    {
        const auto *at = reinterpret_cast<const uchar *>(m_bytes.data()) + offset;
        if (width == 2)
            return m_little ? qFromLittleEndian<quint16>(at) : qFromBigEndian<quint16>(at);
        return m_little ? qFromLittleEndian<quint32>(at) : qFromBigEndian<quint32>(at);
    }

private:
    QByteArrayView m_bytes;
    bool m_little;
};

constexpr int kEntrySize = 12;
// Body bytes per walk step, and the steps any body gets: a page's strip takes at least eight
// bytes of offset, count and data, a directory entry twelve.
constexpr quint64 kBytesPerStep = 8;
constexpr quint64 kFreeSteps = 1024;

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
    TiffWalk walk;
    return walk.heldWhole(body);
}

bool TiffWalk::heldWhole(QByteArrayView body)
{
    if (m_kind == Kind::Unknown) {
        if (body.size() < 4)
            return !startsAsTiff(body);
        m_kind = startsAsTiff(body) ? Kind::Tiff : Kind::NotTiff;
    }
    if (m_kind == Kind::NotTiff || m_done)
        return true;
    if (quint64(body.size()) < m_needed)
        return false;
    m_done = walk(body);
    return m_done;
}

// True when the walk has ended; false with m_needed set when it waits for more bytes.
bool TiffWalk::walk(QByteArrayView body)
{
    const TiffBytes tiff(body);
    if (!m_started) {
        if (!tiff.holds(0, 8)) {
            m_needed = 8;
            return false;
        }
        m_directory = tiff.number(4, 4);
        m_started = true;
    }
    for (;;) {
        if (!m_inDirectory) {
            if (m_directory == 0 || m_seen.contains(m_directory))
                return true;
            if (!enterDirectory(body))
                return false;
        }
        if (!m_arraysHeld) {
            for (const std::optional<Values> &values : { m_offsets, m_counts }) {
                const quint64 length = values ? quint64(values->count) * quint64(values->width) : 0;
                if (values && !tiff.holds(values->offset, length)) {
                    m_needed = values->offset + length;
                    return false;
                }
            }
            m_arraysHeld = true;
        }
        const quint32 pieces = m_offsets ? m_offsets->count : 0;
        const quint64 allowed = tiff.size() / kBytesPerStep + kFreeSteps;
        for (; m_piece < pieces; ++m_piece, ++m_work) {
            if (m_work + 1 > allowed && !stepsAllowed(tiff.size(), m_work + 1))
                return false;
            const Values &offsets = *m_offsets;
            const quint64 start
                = tiff.number(offsets.offset + quint64(m_piece) * quint64(offsets.width), offsets.width);
            const quint64 length = m_counts && m_piece < m_counts->count
                ? tiff.number(m_counts->offset + quint64(m_piece) * quint64(m_counts->width), m_counts->width)
                : 0;
            if (!tiff.holds(start, length)) {
                m_needed = start + length;
                return false;
            }
        }
        m_inDirectory = false;
        m_directory = tiff.number(m_directory + 2 + quint64(m_entries) * kEntrySize, 4);
    }
}

// Whether a body of the size allows the walk to take that many steps; m_needed otherwise.
bool TiffWalk::stepsAllowed(quint64 size, quint64 steps)
{
    if (steps <= size / kBytesPerStep + kFreeSteps)
        return true;
    m_needed = (steps - kFreeSteps) * kBytesPerStep;
    return false;
}

// Reads the directory's entry count and the strip (or tile) offsets and counts it names,
// from the tag pair (273, 279) or (324, 325).
bool TiffWalk::enterDirectory(QByteArrayView body)
{
    const TiffBytes tiff(body);
    if (!tiff.holds(m_directory, 2)) {
        m_needed = m_directory + 2;
        return false;
    }
    const quint32 entries = tiff.number(m_directory, 2);
    const quint64 length = 2 + quint64(entries) * kEntrySize + 4;
    if (!tiff.holds(m_directory, length)) {
        m_needed = m_directory + length;
        return false;
    }
    if (!stepsAllowed(tiff.size(), m_work + 1 + entries))
        return false;
    m_seen.insert(m_directory);
    m_entries = entries;
    m_work += 1 + entries;
    m_offsets.reset();
    m_counts.reset();
    for (quint32 i = 0; i < entries; ++i) {
        const quint64 entry = m_directory + 2 + quint64(i) * kEntrySize;
        const quint32 tag = tiff.number(entry, 2);
        if (tag != 273 && tag != 324 && tag != 279 && tag != 325)
            continue;
        const quint32 type = tiff.number(entry + 2, 2);
        const int width = type == 3 ? 2 : type == 4 ? 4 : 0;
        std::optional<Values> values;
        if (width != 0) {
            values = Values();
            values->width = width;
            values->count = tiff.number(entry + 4, 4);
            values->offset = quint64(values->count) * quint64(width) <= 4 ? entry + 8 : tiff.number(entry + 8, 4);
        }
        (tag == 273 || tag == 324 ? m_offsets : m_counts) = values;
    }
    m_inDirectory = true;
    m_arraysHeld = false;
    m_piece = 0;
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
    const Station::TagEntry *named = nullptr;
    for (const Station::TagEntry &entry : Station::kTags) {
        if (entry.end == m_end && m_buffer.startsWith(entry.text)) {
            named = &entry;
            break;
        }
    }
    // A page is walked as it arrives, over the bytes that cannot be the terminator yet: the
    // work stays in step with the bytes, and the last arrival finds the walk nearly done.
    bool whole = true;
    if (named && Station::carriesFile(named->tag)) {
        const qsizetype bodySize
            = std::max<qsizetype>(m_buffer.size() - named->text.size() - Station::kTerminator.size(), 0);
        whole = m_walk.heldWhole(QByteArrayView(m_buffer).sliced(named->text.size(), bodySize));
    }
    if (!m_buffer.endsWith(Station::kTerminator))
        return std::nullopt;
    if (!named) {
        clear();
        return std::nullopt;
    }
    if (!whole)
        return std::nullopt;
    // No tag holds "[", so tag and terminator never overlap.
    // The buffer becomes the body without a copy: a page may be megabytes.
    Station::Message message { named->tag, std::exchange(m_buffer, {}) };
    m_walk.reset();
    message.body.chop(Station::kTerminator.size());
    message.body.remove(0, named->text.size());
    return message;
}
