/*
 * Reads a SIP line's settings from its ini section, turns what is dialled into a SIP request URI
 * and keeps the line's password sealed on disk. The settings decide how a destination reads: the
 * same text can be a host on a line without an account and a user at the registrar on one with it.
 * The peers setting becomes address ranges that allows() tests an address against. Passwords are
 * sealed by rewriting the file and opened again when the settings are read.
 */
#include "platform/telephony/sip/sip_line_config.h"

#include "core/secret_box.h"
#include "core/whole_file.h"
#include "platform/telephony/description_files.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

#include <re.h>

namespace Tel {

namespace {

// Takes first-last, address/prefix or a single address, and yields both ends inclusive. On false
// the outputs may already be written.
bool readRange(const QString &entry, QHostAddress *first, QHostAddress *last)
{
    const qsizetype dash = entry.indexOf(u'-');
    if (dash > 0) {
        *first = QHostAddress(entry.left(dash).trimmed());
        *last = QHostAddress(entry.mid(dash + 1).trimmed());
        return !first->isNull() && !last->isNull() && first->protocol() == last->protocol();
    }
    const auto subnet = QHostAddress::parseSubnet(entry);
    if (entry.contains(u'/')) {
        if (subnet.first.isNull() || subnet.first.protocol() != QAbstractSocket::IPv4Protocol)
            return false;
        const quint32 mask = subnet.second == 0 ? 0 : ~quint32(0) << (32 - subnet.second);
        *first = QHostAddress(subnet.first.toIPv4Address() & mask);
        *last = QHostAddress((subnet.first.toIPv4Address() & mask) | ~mask);
        return true;
    }
    *first = QHostAddress(entry);
    *last = *first;
    return !first->isNull();
}

quint32 ipv4Of(const QHostAddress &address, bool *ok)
{
    return address.toIPv4Address(ok);
}

// Text that is no number, 0 and anything above 65535 give the default; a caller passing 0 as the
// default thereby learns that the port is invalid.
quint16 portOf(const QString &text, quint16 defaultPort)
{
    bool ok = false;
    const uint port = text.toUInt(&ok);
    return ok && port > 0 && port <= 65535 ? quint16(port) : defaultPort;
}

const QRegularExpression &ipv4WithPort()
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3})(?::(\\d{1,5}))?$"));
    return pattern;
}

bool isIpv4Destination(const QString &text)
{
    const auto match = ipv4WithPort().match(text);
    return match.hasMatch() && !QHostAddress(match.captured(1)).isNull()
        && (match.captured(2).isEmpty() || portOf(match.captured(2), 0) != 0);
}

bool isHostName(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)*(?::\\d{1,5})?$"));
    return pattern.match(text).hasMatch();
}

// A whole URI libre reads, of the sip scheme, without headers or characters that would
// break out of the request line or a header.
bool isPlainSipUri(const QString &text)
{
    static const QRegularExpression unsafe(QStringLiteral("[\\s?<>\"]|[\\x00-\\x1f\\x7f]"));
    if (!text.startsWith(QLatin1String("sip:"), Qt::CaseInsensitive) || text.contains(unsafe))
        return false;
    const QByteArray bytes = text.toUtf8();
    struct pl pl;
    pl_set_str(&pl, bytes.constData());
    struct uri uri;
    return uri_decode(&uri, &pl) == 0 && uri.host.l > 0;
}

// Every character but the unreserved ones percent-encoded: a number's ";" or "=" would
// otherwise read as URI parameters, which libre's user escaping lets through.
QString escapedUser(const QString &user)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(user, "!*'()"));
}

QString transportParameter(SipTransport transport)
{
    switch (transport) {
    case SipTransport::Tcp:
        return QStringLiteral(";transport=tcp");
    case SipTransport::Tls:
        return QStringLiteral(";transport=tls");
    case SipTransport::Udp:
        break;
    }
    return QString();
}

} // namespace

// An entry that does not parse is skipped and the others still count; with no usable entry the
// list is empty and allows() refuses every address.
SipPeers SipPeers::parse(const QString &text)
{
    SipPeers peers;
    for (const QString &entry : text.split(u',', Qt::SkipEmptyParts)) {
        Range range;
        if (readRange(entry.trimmed(), &range.first, &range.last))
            peers.m_ranges.append(range);
    }
    return peers;
}

bool SipPeers::allows(const QHostAddress &address) const
{
    bool ok = false;
    const quint32 wanted = ipv4Of(address, &ok);
    for (const Range &range : m_ranges) {
        bool firstOk = false;
        bool lastOk = false;
        const quint32 first = ipv4Of(range.first, &firstOk);
        const quint32 last = ipv4Of(range.last, &lastOk);
        if (ok && firstOk && lastOk && wanted >= first && wanted <= last)
            return true;
        if (!ok && address.isEqual(range.first))
            return true;
    }
    return false;
}

QString SipLineConfig::registrarHost() const
{
    const qsizetype colon = registrar.lastIndexOf(u':');
    return colon > 0 ? registrar.left(colon) : registrar;
}

SipLineConfig sipLineConfigOf(const IniSection &section, int address)
{
    SipLineConfig line;
    line.address = address;
    line.name = section.value(QStringLiteral("name"));
    line.port = portOf(section.value(QStringLiteral("port")), 5060);
    line.localAddress = section.value(QStringLiteral("localaddress")).trimmed();
    line.peers = SipPeers::parse(section.value(QStringLiteral("peers")));
    line.registrar = section.value(QStringLiteral("registrar"));
    line.proxy = section.value(QStringLiteral("proxy"));
    line.user = section.value(QStringLiteral("user"));
    line.authUser = section.value(QStringLiteral("authuser"), line.user);
    line.password = usablePassword(section.value(QStringLiteral("password")));
    line.displayName = section.value(QStringLiteral("displayname"));
    const QString transport = section.value(QStringLiteral("transport")).toLower();
    line.transport = transport == QLatin1String("tcp") ? SipTransport::Tcp
        : transport == QLatin1String("tls")            ? SipTransport::Tls
                                                       : SipTransport::Udp;
    line.caFile = section.value(QStringLiteral("cafile"));
    // Video is off unless set to 1, while T.38 is on unless set to 0, so an empty value means no
    // video but T.38.
    line.video = section.value(QStringLiteral("video")) == QLatin1String("1");
    line.t38 = section.value(QStringLiteral("t38")).trimmed() != QLatin1String("0");
    const QStringList rtp = section.value(QStringLiteral("rtpports")).split(u'-');
    if (rtp.size() == 2) {
        const quint16 first = portOf(rtp[0].trimmed(), 0);
        const quint16 last = portOf(rtp[1].trimmed(), 0);
        if (first && last >= first) {
            line.rtpFirst = first;
            line.rtpLast = last;
        }
    }
    return line;
}

// An empty result means the destination is refused. Forms are tried from the most explicit, a full
// sip URI, to a bare user at the registrar.
QString sipRequestUri(const QString &destination, const SipLineConfig &line)
{
    const QString text = destination.trimmed();
    // Refused before the split into words, where tabs and line breaks would otherwise pass as
    // spaces.
    static const QRegularExpression control(QStringLiteral("[\\x00-\\x1f\\x7f]"));
    if (text.isEmpty() || text.contains(control))
        return QString();
    const QStringList words = text.split(QRegularExpression(QStringLiteral("\\s+")));
    if (words.size() > 1)
        return isIpv4Destination(words.first()) ? sipRequestUri(words.first(), line) : QString();
    if (text.startsWith(QLatin1String("sip:"), Qt::CaseInsensitive))
        return isPlainSipUri(text) ? text : QString();
    const QString transport = transportParameter(line.transport);
    static const QRegularExpression letter(QStringLiteral("[A-Za-z]"));
    // With an account, a name without a dot is a user there: alice becomes sip:alice@ and the
    // registrar, but sip:alice on a line without one. 100 has no letter and so is no host name.
    const bool hostName = isHostName(text) && text.contains(letter) && (!line.hasAccount() || text.contains(u'.'));
    if (isIpv4Destination(text) || hostName)
        return QStringLiteral("sip:") + text + transport;
    if (!line.hasAccount())
        return QString();
    const QString user = escapedUser(text);
    // One arg() call with three texts, not three chained calls: escapes in the user, such as %23
    // for #, would be read as place markers by the next call.
    return user.isEmpty() ? QString() : QStringLiteral("sip:%1@%2%3").arg(user, line.registrar, transport);
}

} // namespace Tel

namespace Tel {

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

bool isKey(const QString &line, const QString &key)
{
    const qsizetype equals = line.indexOf(u'=');
    return equals > 0 && line.left(equals).trimmed().compare(key, Qt::CaseInsensitive) == 0;
}

// Splits at the first equals sign, so a password may contain more. Needs a line isKey() accepted.
QString valueOf(const QString &line)
{
    return line.mid(line.indexOf(u'=') + 1).trimmed();
}

// The sections' lines, each section marked as a SIP line or not once its provider is known.
struct SectionLines {
    QStringList lines;
    bool sip = false;
};

QList<SectionLines> sectionsOf(const QString &text)
{
    // Starts with a section for the lines before the first header, so joining the sections gives
    // the whole text back, carriage returns included.
    QList<SectionLines> sections { SectionLines() };
    for (const QString &line : text.split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(u'[') && trimmed.endsWith(u']'))
            sections.append(SectionLines());
        if (isKey(trimmed, QStringLiteral("provider")) && isSipProviderFile(valueOf(trimmed)))
            sections.last().sip = true;
        sections.last().lines.append(line);
    }
    return sections;
}

} // namespace

bool isSipProviderFile(const QString &providerFile)
{
    return providerFile.compare(QLatin1String("sip.tsp"), Qt::CaseInsensitive) == 0;
}

// Sections are gathered first, as the provider line may follow the password. Sealed values are
// left alone, so a second run changes no text. A failed seal returns before anything is written.
bool sealSipPasswords(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true;
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    QList<SectionLines> sections = sectionsOf(text);
    bool changed = false;
    bool holdsPassword = false;
    for (SectionLines &section : sections) {
        if (!section.sip)
            continue;
        for (QString &line : section.lines) {
            if (!isKey(line.trimmed(), QStringLiteral("password")) || valueOf(line).isEmpty())
                continue;
            holdsPassword = true;
            if (SecretBox::isSealed(valueOf(line)))
                continue;
            QString sealed;
            if (!SecretBox::seal(valueOf(line), sealed, error))
                return false;
            // valueOf() trimmed the carriage return away, so it is put back to keep the file's
            // line endings.
            line = QStringLiteral("password=") + sealed + (line.endsWith(u'\r') ? QStringLiteral("\r") : QString());
            changed = true;
        }
    }
    if (!holdsPassword)
        return true;
    if (changed) {
        QStringList lines;
        for (const SectionLines &section : std::as_const(sections))
            lines += section.lines;
        QSaveFile rewritten(path);
        // Permissions are set before the commit, so the new file is owner-only by the time it
        // takes the old one's place.
        if (!rewritten.open(QIODevice::WriteOnly) || rewritten.write(lines.join(u'\n').toUtf8()) < 0
            || !rewritten.setPermissions(kOwnerOnly) || !commitWholeFile(rewritten)) {
            if (error)
                *error = rewritten.errorString();
            return false;
        }
    }
    return QFile::setPermissions(path, kOwnerOnly);
}

// Plain text works as it stands. A sealed password that cannot be opened gives an empty string,
// the same as none.
QString usablePassword(const QString &stored)
{
    if (!SecretBox::isSealed(stored))
        return stored;
    QString plain;
    return SecretBox::open(stored, plain) ? plain : QString();
}

} // namespace Tel
