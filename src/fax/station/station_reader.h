#pragma once
// The station link's framing, shared by the fax server and its workstations: a message is a
// tag, a body and the terminator "[EOFTAVRIK]", one byte per character, without length or
// escaping. A receiver collects arrivals until the buffer ends with the terminator, then
// names the message by the first of its end's tags that the buffer starts with.

#include <QByteArray>
#include <QByteArrayView>
#include <QSet>

#include <optional>

class QIODevice;

namespace Station {

inline constexpr QByteArrayView kTerminator = "[EOFTAVRIK]";

// The tags each end receives, in the order they are tried. The workstation's last two take
// the reply's "OK" as part of the tag.
enum class Tag {
    Login,
    StoreSettings,
    WriteFax,
    SendFax,
    FaxLog,
    ReadFile,
    LoginResponse,
    StoreSettingsResponse,
    FaxLogResponse,
    ReadFileResponse,
    WriteFaxResponseOk,
    SendFaxResponseOk,
};

enum class End { Server, Workstation };

QByteArrayView tagText(Tag tag);
// tag + body + terminator, sent in one call.
QByteArray message(Tag tag, QByteArrayView body = {});

struct Message {
    Tag tag;
    QByteArray body;
};

// Whether a body that begins with a TIFF header holds every directory and every strip (or
// tile) its directories name. A page file may hold the terminator's bytes, so an arrival
// can end right after them inside the page; such a body is not yet the whole page.
bool tiffHeldWhole(QByteArrayView body);

// The same test on a body that grows between calls (each call's body starts with the
// previous one): the walk resumes where the last call stopped, so a page costs one walk
// however it is cut, and the answer never depends on the cuts. A directory met again ends
// the walk: more bytes cannot end a loop. The walk takes no more steps than an eighth of the
// body's bytes (no writer's page names that many strips), so its time stays bounded by the
// bytes; a body that names more waits for more bytes, which the size limits then refuse.
class TiffWalk {
public:
    bool heldWhole(QByteArrayView body);
    void reset() { *this = TiffWalk(); }

private:
    struct Values {
        quint64 offset = 0;
        quint32 count = 0;
        int width = 0;
    };

    bool walk(QByteArrayView body);
    bool enterDirectory(QByteArrayView body);
    bool stepsAllowed(quint64 size, quint64 steps);

    enum class Kind { Unknown, NotTiff, Tiff };
    Kind m_kind = Kind::Unknown;
    bool m_done = false;
    bool m_started = false;
    // The body must reach this size before the walk can go on.
    quint64 m_needed = 0;
    quint64 m_work = 0;
    quint64 m_directory = 0;
    quint32 m_entries = 0;
    bool m_inDirectory = false;
    bool m_arraysHeld = false;
    std::optional<Values> m_offsets;
    std::optional<Values> m_counts;
    quint32 m_piece = 0;
    QSet<quint64> m_seen;
};

} // namespace Station

// One connection's receive buffer.
class StationReader {
public:
    explicit StationReader(Station::End end)
        : m_end(end)
    {
    }

    // Adds an arrival. A complete message is returned and the buffer emptied; a complete
    // buffer that starts with none of the end's tags is emptied without a message.
    std::optional<Station::Message> add(QByteArrayView arrival);
    // The same for everything the device holds, read straight into the buffer.
    std::optional<Station::Message> addFrom(QIODevice &device);
    qsizetype size() const { return m_buffer.size(); }
    bool isEmpty() const { return m_buffer.isEmpty(); }
    void clear()
    {
        m_buffer.clear();
        m_walk.reset();
    }

private:
    std::optional<Station::Message> takeComplete();

    Station::End m_end;
    QByteArray m_buffer;
    // How far the page being collected has been found whole; walked on every arrival.
    Station::TiffWalk m_walk;
};
