#pragma once
// A SIP line as "telephony.ini" describes it, the addresses it takes calls from, and the
// destinations it may call. Plain values: the SIP agent's thread reads them while the
// program's thread holds its own copy.

#include <QHostAddress>
#include <QList>
#include <QString>

namespace Tel {

struct IniSection;

// Addresses given as "a.b.c.d", "a.b.c.d/len" or "a.b.c.d-e.f.g.h", separated by commas.
class SipPeers {
public:
    // The entries that do not read are passed over.
    static SipPeers parse(const QString &text);
    // A null address (text that does not read as one) is passed over.
    void add(const QHostAddress &address)
    {
        if (!address.isNull())
            m_ranges.append({ address, address });
    }
    bool allows(const QHostAddress &address) const;
    bool isEmpty() const { return m_ranges.isEmpty(); }

private:
    struct Range {
        QHostAddress first;
        QHostAddress last;
    };
    QList<Range> m_ranges;
};

enum class SipTransport { Udp, Tcp, Tls };

struct SipLineConfig {
    int address = 0; // the line's 1-based position among the file's addresses
    QString name;
    quint16 port = 5060;
    QString localAddress; // the one address the line uses; empty: the one toward each peer
    SipPeers peers;
    QString registrar; // host[:port]; empty: no account
    QString proxy;
    QString user;
    QString authUser;
    QString password; // clear, as unsealed for the agent; never traced
    QString displayName;
    SipTransport transport = SipTransport::Udp;
    QString caFile;
    quint16 rtpFirst = 16384;
    quint16 rtpLast = 16483;
    bool video = false; // takes the video a call offers
    bool t38 = true; // carries its faxes by T.38 when the far end agrees; off: on G.711 only

    bool hasAccount() const { return !registrar.isEmpty(); }
    // The registrar's host without its port.
    QString registrarHost() const;
};

// The line's keys; the password as the file holds it.
SipLineConfig sipLineConfigOf(const IniSection &section, int address);

// The request URI a destination reaches, or an empty text when the destination is refused:
// an IPv4 address with or without ":port", a host name, a "sip:" URI without headers, or on
// a line with an account a number or user at the registrar's domain. A destination holding
// several addresses separated by blanks is its first address.
QString sipRequestUri(const QString &destination, const SipLineConfig &line);

} // namespace Tel

namespace Tel {

// Whether a provider file names a SIP line.
bool isSipProviderFile(const QString &providerFile);

// Seals every clear "password=" of the file's SIP lines and rewrites the file whole, readable
// by its owner only; a file with a sealed password is made owner-only too. False when a
// password could not be sealed or the file not written (the file then stays as it was).
bool sealSipPasswords(const QString &path, QString *error = nullptr);

// The password a line uses: a sealed one opened; empty when it cannot be opened.
QString usablePassword(const QString &stored);

} // namespace Tel
