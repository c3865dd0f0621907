#include "platform/telephony/sip/sip_description.h"

#include <QByteArray>

#include <optional>

namespace Tel {

namespace {

// The field of an SDP line's value at `index`, counting each space as the text has it; none
// when the line has fewer fields.
std::optional<QByteArrayView> fieldOf(QByteArrayView value, int index)
{
    qsizetype from = 0;
    for (int field = 0; field < index; ++field) {
        const qsizetype space = value.indexOf(' ', from);
        if (space < 0)
            return std::nullopt;
        from = space + 1;
    }
    const qsizetype space = value.indexOf(' ', from);
    return value.sliced(from, (space < 0 ? value.size() : space) - from);
}

// "IN IP4" of a c= line's value; "?" when it has too few fields.
QByteArray addressTypeOf(QByteArrayView value)
{
    return fieldOf(value, 2) ? fieldOf(value, 0)->toByteArray() + ' ' + fieldOf(value, 1)->toByteArray()
                             : QByteArray("?");
}

struct MediaSection {
    QByteArrayView type;
    QByteArrayView portField;
    QByteArray addressType; // of its own c= line; empty without one
};

// "port" or "port/count": the count is not checked. None when it is no port.
std::optional<uint> mediaPortOf(QByteArrayView portField)
{
    const qsizetype slash = portField.indexOf('/');
    bool number = false;
    const uint port = portField.first(slash < 0 ? portField.size() : slash).toUInt(&number);
    return number && port <= 65535 ? std::optional<uint>(port) : std::nullopt;
}

} // namespace

QList<QByteArrayView> descriptionLines(QByteArrayView description)
{
    QList<QByteArrayView> lines;
    qsizetype from = 0;
    while (from < description.size()) {
        qsizetype end = from;
        while (end < description.size() && description[end] != '\r' && description[end] != '\n')
            ++end;
        lines.append(description.sliced(from, end - from));
        const bool crlf = end + 1 < description.size() && description[end] == '\r' && description[end + 1] == '\n';
        from = end + (crlf ? 2 : 1);
    }
    return lines;
}

Unservable unservableIn(QByteArrayView description, bool takesVideo)
{
    QByteArray sessionAddressType;
    QList<MediaSection> sections;
    for (const QByteArrayView line : descriptionLines(description)) {
        const QByteArrayView trimmed = line.trimmed();
        const QByteArrayView value = trimmed.sliced(qMin<qsizetype>(2, trimmed.size()));
        if (trimmed.startsWith("m="))
            sections.append(
                { fieldOf(value, 0).value_or(QByteArrayView()), fieldOf(value, 1).value_or(QByteArrayView()), {} });
        else if (trimmed.startsWith("c="))
            (sections.isEmpty() ? sessionAddressType : sections.last().addressType) = addressTypeOf(value);
    }
    bool audioSeen = false;
    bool videoSeen = false;
    for (const MediaSection &section : std::as_const(sections)) {
        const bool audio = section.type == QByteArrayView("audio") && !audioSeen;
        const bool video = takesVideo && section.type == QByteArrayView("video") && !videoSeen;
        audioSeen = audioSeen || audio;
        videoSeen = videoSeen || video;
        const std::optional<uint> port = mediaPortOf(section.portField);
        if (!port || (audio && *port == 0))
            return { Unservable::Kind::Port,
                QStringLiteral("media port %1 is not one of 1-65535").arg(QString::fromLatin1(section.portField)) };
        const QByteArray addressType = section.addressType.isEmpty() ? sessionAddressType : section.addressType;
        if ((audio || (video && *port != 0)) && addressType != "IN IP4")
            return { Unservable::Kind::Address,
                QStringLiteral("the %1's connection address is %2, not IPv4")
                    .arg(QString::fromLatin1(section.type),
                        addressType.isEmpty() ? QStringLiteral("missing") : QString::fromLatin1(addressType)) };
    }
    return {};
}

} // namespace Tel
