#pragma once
// A workstation's connection to its fax server: one socket, its receive buffer and the state
// in the numbers of the socket control the rest of the system reads (0 closed, 6 connecting,
// 7 connected, 8 closing, 9 error). No windows.
//
// A close by the server, however it comes (an orderly close or a reset), leaves the closed
// state and says Closed; only a connection that never came about says Error. So a server that
// takes the connection and drops it at once (all its sockets busy) reads as closed, not as a
// server that cannot be found.

#include "fax/station/station_reader.h"

#include <QObject>
#include <QString>

class QTcpSocket;

class StationLink : public QObject {
    Q_OBJECT
public:
    enum SocketState { Closed = 0, Connecting = 6, Connected = 7, Closing = 8, Failed = 9 };

    // A reply longer than maxMessage bytes is taken as a broken connection.
    explicit StationLink(QObject *parent = nullptr, qsizetype maxMessage = 16 * 1024 * 1024 + 64);
    ~StationLink() override;

    int State() const;
    void connectToServer(const QString &host, quint16 port);
    // Drops the connection and whatever it was collecting.
    void Close();
    // One message, one write; false when there is no connection to write on.
    bool SendData(const QByteArray &message);
    qsizetype bufferedBytes() const { return m_reader.size(); }

Q_SIGNALS:
    void Connect();
    // Connecting failed.
    void Error(const QString &description);
    // The server ended a connection that was made.
    void ClosedByServer();
    // Bytes arrived (a message may not be complete yet).
    void Received();
    void DataArrival(const Station::Message &message);
    // Bytes of outgoing messages that went out since the previous report.
    void SendProgress(qint64 bytes);

private:
    void onReadyRead();
    void onError();

    QTcpSocket *m_socket;
    StationReader m_reader { Station::End::Workstation };
    qsizetype m_maxMessage;
    bool m_wasConnected = false;
    // Set by Close(), so that the socket's own reports of it say nothing.
    bool m_closing = false;
    // The last attempt to connect failed: the error state until the next attempt.
    bool m_failed = false;
};
