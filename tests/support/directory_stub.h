#pragma once
// A stand-in for the directory service's web site on 127.0.0.1: it records the target of
// every request (path and query as they arrived) and answers each with the body it is given,
// or not at all while it is silent.

#include <QByteArray>
#include <QHostAddress>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

class DirectoryStub {
public:
    DirectoryStub() { start(); }

    // "http://127.0.0.1:<port>", for the setting ipdialer/directorysite.
    QString site() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    void setReply(const QByteArray &body) { m_body = body; }
    // A silent site takes the request and never answers.
    void setSilent(bool silent) { m_silent = silent; }
    const QStringList &targets() const { return m_targets; }
    // Called once a request has arrived whole and its target is recorded.
    void setOnRequest(std::function<void()> onRequest) { m_onRequest = std::move(onRequest); }

private:
    void start()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    void serve(QTcpSocket *socket)
    {
        auto *received = new QByteArray;
        QObject::connect(socket, &QObject::destroyed, [received] { delete received; });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
            received->append(socket->readAll());
            if (!received->contains("\r\n\r\n") || socket->property("served").toBool())
                return;
            socket->setProperty("served", true);
            m_targets.append(QString::fromLatin1(received->split(' ').value(1)));
            if (m_onRequest)
                m_onRequest();
            if (m_silent)
                return;
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: "
                + QByteArray::number(m_body.size()) + "\r\n\r\n" + m_body);
            socket->disconnectFromHost();
        });
    }

    QTcpServer m_server;
    QByteArray m_body = "<RESPONSE>OK</RESPONSE>";
    bool m_silent = false;
    QStringList m_targets;
    std::function<void()> m_onRequest;
};
