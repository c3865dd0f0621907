#include "platform/telephony/line_console_server.h"

#include "platform/telephony/line_console_protocol.h"
#include "platform/telephony/sim_driver.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QRegularExpression>

namespace Tel {

namespace {

QJsonObject failure(const QString &text)
{
    return { { QStringLiteral("error"), text } };
}

QJsonObject success(const QString &text, qint64 waitMs = 0)
{
    QJsonObject reply { { QStringLiteral("ok"), text } };
    if (waitMs > 0)
        reply.insert(QStringLiteral("waitMs"), waitMs);
    return reply;
}

QJsonObject ringLine(int line, const QJsonObject &request)
{
    SimDriver::RingResult result = SimDriver::RingResult::NoSuchLine;
    SimDriver::ring(line, request.value(QStringLiteral("from")).toString(),
        request.value(QStringLiteral("name")).toString(), request.value(QStringLiteral("to")).toString(), -1, &result);
    if (result == SimDriver::RingResult::Busy)
        return failure(QStringLiteral("line %1 is busy").arg(line));
    return success(QStringLiteral("ringing line %1").arg(line));
}

// Requests on the call that is on the line now.
QJsonObject onCall(int line, const QString &command, const QJsonObject &request)
{
    const CallPtr call = SimDriver::currentCall(line);
    if (!call)
        return failure(QStringLiteral("there is no call on line %1").arg(line));
    if (command == QLatin1String("keys")) {
        const QString digits = request.value(QStringLiteral("digits")).toString();
        static const QRegularExpression keys(QStringLiteral("^[0-9*#A-Da-d]+$"));
        if (!keys.match(digits).hasMatch())
            return failure(QStringLiteral("keys are 0 to 9, *, # and A to D, not \"%1\"").arg(digits));
        SimDriver::pressKeys(call, digits.toUpper());
        return success(QStringLiteral("pressed %1 on line %2").arg(digits.toUpper()).arg(line),
            SimDriver::toRealMs(200 * (digits.size() + 1)));
    }
    if (command == QLatin1String("say")) {
        const QString file = request.value(QStringLiteral("file")).toString();
        qint64 durationMs = 0;
        QString error;
        if (!SimDriver::sendFarEndAudio(call, file, &durationMs, &error))
            return failure(error);
        return success(QStringLiteral("speaking %1 s on line %2").arg(double(durationMs) / 1000.0, 0, 'f', 1).arg(line),
            SimDriver::toRealMs(durationMs));
    }
    if (command == QLatin1String("hangup")) {
        SimDriver::hangUp(call);
        return success(QStringLiteral("hung up line %1").arg(line));
    }
    SimDriver::sendFaxTone(call);
    return success(QStringLiteral("fax tone on line %1").arg(line));
}

} // namespace

LineConsoleServer::LineConsoleServer(const QString &programDir, QObject *parent)
    : QObject(parent)
    , m_path(LineConsole::socketPath(programDir))
    , m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &LineConsoleServer::accept);
}

LineConsoleServer::~LineConsoleServer()
{
    m_server->close();
}

bool LineConsoleServer::listen()
{
    // A socket left by a program that ended without closing it.
    QLocalServer::removeServer(m_path);
    if (m_server->listen(m_path))
        return true;
    qWarning("The line console cannot listen at %s: %s", qPrintable(m_path), qPrintable(m_server->errorString()));
    return false;
}

void LineConsoleServer::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
    }
}

void LineConsoleServer::readRequest(QLocalSocket *socket)
{
    if (socket->property("answered").toBool())
        return;
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > LineConsole::kMaxRequestBytes)
            socket->disconnectFromServer();
        return;
    }
    socket->setProperty("answered", true);
    QJsonObject request;
    if (!LineConsole::decode(socket->readLine(LineConsole::kMaxRequestBytes), &request)) {
        socket->write(LineConsole::encode(failure(QStringLiteral("the request is not understood"))));
        socket->disconnectFromServer();
        return;
    }
    answer(socket, request);
}

void LineConsoleServer::answer(QLocalSocket *socket, const QJsonObject &request)
{
    const QString command = request.value(QStringLiteral("command")).toString();
    const int line = request.value(QStringLiteral("line")).toInt();
    const int lines = SimDriver::lineCount();
    QJsonObject reply;
    static const QStringList kCallCommands
        = { QStringLiteral("keys"), QStringLiteral("say"), QStringLiteral("hangup"), QStringLiteral("fax-tone") };
    if (line < 1 || line > lines)
        reply = failure(QStringLiteral("there is no line %1: the lines are 1 to %2").arg(line).arg(lines));
    else if (command == QLatin1String("ring"))
        reply = ringLine(line, request);
    else if (kCallCommands.contains(command))
        reply = onCall(line, command, request);
    else if (command == QLatin1String("watch"))
        reply = success(QStringLiteral("watching line %1").arg(line));
    else
        reply = failure(QStringLiteral("unknown command \"%1\"").arg(command));
    socket->write(LineConsole::encode(reply));
    if (command == QLatin1String("watch") && reply.contains(QStringLiteral("ok")))
        watch(socket, line, request.value(QStringLiteral("bytes")).toBool());
    else
        socket->disconnectFromServer();
}

void LineConsoleServer::watch(QLocalSocket *socket, int line, bool withBytes)
{
    QPointer<QLocalSocket> target = socket;
    const int id = SimDriver::watch([target, line, withBytes](const SimDriver::LineEvent &event) {
        if (!target || event.address != line)
            return;
        QJsonObject message { { QStringLiteral("event"), event.kind }, { QStringLiteral("detail"), event.detail } };
        if (withBytes && !event.bytes.isEmpty())
            message.insert(QStringLiteral("bytes"), QString::fromLatin1(event.bytes.toBase64()));
        target->write(LineConsole::encode(message));
    });
    connect(socket, &QObject::destroyed, this, [id] { SimDriver::unwatch(id); });
}

} // namespace Tel
