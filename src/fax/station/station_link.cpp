/*
 * Runs one TCP socket and turns its events into signals: arriving bytes go through m_reader, and a
 * complete message leaves as DataArrival. Two flags decide how an ending is told: m_wasConnected
 * separates a lost connection from an attempt that failed, and m_closing silences the endings this
 * side causes.
 */
#include "fax/station/station_link.h"

#include <QTcpSocket>

StationLink::StationLink(QObject *parent, qsizetype maxMessage)
    : QObject(parent)
    , m_socket(new QTcpSocket(this))
    , m_maxMessage(maxMessage)
{
    connect(m_socket, &QTcpSocket::connected, this, [this] {
        m_wasConnected = true;
        Q_EMIT Connect();
    });
    connect(m_socket, &QTcpSocket::readyRead, this, &StationLink::onReadyRead);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &StationLink::SendProgress);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &StationLink::onError);
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        if (m_closing || !m_wasConnected)
            return;
        m_wasConnected = false;
        m_reader.clear();
        Q_EMIT ClosedByServer();
    });
}

StationLink::~StationLink()
{
    // abort() can emit disconnected(), and the flag keeps that from reaching listeners while the
    // object is being destroyed.
    m_closing = true;
    m_socket->abort();
}

int StationLink::State() const
{
    switch (m_socket->state()) {
    case QAbstractSocket::HostLookupState:
    case QAbstractSocket::ConnectingState:
        return Connecting;
    case QAbstractSocket::ConnectedState:
    case QAbstractSocket::BoundState:
        return Connected;
    case QAbstractSocket::ClosingState:
        return Closing;
    case QAbstractSocket::UnconnectedState:
    case QAbstractSocket::ListeningState:
        break;
    }
    return m_failed ? Failed : Closed;
}

void StationLink::connectToServer(const QString &host, quint16 port)
{
    // Comes first, because it drops the old connection with m_closing set; the flag is lowered
    // only afterwards, for the new attempt.
    Close();
    m_closing = false;
    m_failed = false;
    m_socket->connectToHost(host, port);
}

void StationLink::Close()
{
    m_closing = true;
    m_failed = false;
    m_wasConnected = false;
    m_reader.clear();
    m_socket->abort();
}

bool StationLink::SendData(const QByteArray &message)
{
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return false;
    // True means the socket has taken the bytes into its buffer, not that they went out;
    // SendProgress tells that.
    return m_socket->write(message) == message.size();
}

void StationLink::onReadyRead()
{
    Q_EMIT Received();
    std::optional<Station::Message> message = m_reader.addFrom(*m_socket);
    if (m_reader.size() > m_maxMessage) {
        // Nothing the server sends is this long: the stream cannot be read any further.
        Close();
        // Close() silences the socket's own report, so the signal is given here.
        Q_EMIT ClosedByServer();
        return;
    }
    if (message)
        Q_EMIT DataArrival(*message);
}

void StationLink::onError()
{
    if (m_closing)
        return;
    if (m_wasConnected) {
        // The disconnected() that follows reports it, once.
        if (m_socket->state() == QAbstractSocket::ConnectedState)
            m_socket->abort();
        return;
    }
    // The text is read before abort() and the signal comes last, so a listener already sees Failed
    // and may connect again from its slot.
    const QString description = m_socket->errorString();
    m_closing = true;
    m_failed = true;
    m_socket->abort();
    Q_EMIT Error(description);
}
