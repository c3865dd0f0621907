#pragma once
// The station link's framing, shared by the fax server and its workstations: a message is a
// tag, a body and the terminator "[EOFTAVRIK]", one byte per character, without length or
// escaping. A receiver collects arrivals until the buffer ends with the terminator, then
// names the message by the first of its end's tags that the buffer starts with.

#include <QByteArray>
#include <QByteArrayView>

class QIODevice;

#include <optional>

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
    void clear() { m_buffer.clear(); }

private:
    std::optional<Station::Message> takeComplete();

    Station::End m_end;
    QByteArray m_buffer;
};
