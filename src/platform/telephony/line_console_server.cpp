/*
 * Serves one request per local connection and turns it into calls on the SimDriver. accept hooks
 * up each socket, readRequest waits for a whole line, and answer picks the handler by command and
 * line. Most replies are written at once and the connection closed; a ring that waits and a fax
 * reply later from a SimDriver callback, and a watch keeps its connection open for events. ring
 * and sendFax return true once they have taken over the reply, so answer must then write nothing.
 * Callbacks that can outlive a connection hold the socket in a QPointer and test it first.
 */
#include "platform/telephony/line_console_server.h"

#include "platform/fax/fax_pages.h"
#include "platform/telephony/line_console_protocol.h"
#include "platform/telephony/sim_driver.h"
#include "platform/telephony/sim_provider.h"

#include "core/app_state.h"
#include "core/debug_log.h"
#include "core/program_socket.h"

#include <QFileInfo>
#include <QImageReader>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

namespace Tel {

namespace {

// Shared by the whole process, not held per server: a limit set by a test applies to every server
// until it is reset.
qint64 gWatchBacklogLimit = LineConsoleServer::kWatchBacklogLimit;

QJsonObject failure(const QString &text)
{
    return { { QStringLiteral("error"), text } };
}

QJsonObject success(const QString &text, qint64 waitMs = 0)
{
    QJsonObject reply { { QStringLiteral("ok"), text } };
    // Only keys and say pass a wait, the real time their sound takes; other replies leave the
    // field out.
    if (waitMs > 0)
        reply.insert(QStringLiteral("waitMs"), waitMs);
    return reply;
}

// A reply that ends the console with its own exit status (see the console's table).
QJsonObject outcome(const QString &text, int exitStatus)
{
    // Carries neither "ok" nor "error": the request ran, and its result may still have a non-zero
    // status, such as 3 for a ring nobody answered.
    return { { QStringLiteral("outcome"), text }, { QStringLiteral("exit"), exitStatus } };
}

// The console's exit statuses for the outcomes of a ring and a call not answered yet.
constexpr int kNotAnsweredYet = 2;
constexpr int kNoAnswer = 3;
constexpr int kBusy = 4;

constexpr int kRefused = 1;
constexpr int kWrongCommand = 2;
// How long the console waits for a fax machine's end.
constexpr int kLongestFaxMs = 10 * 60 * 1000;
// The timeout texts in sendFax spell out this limit and the one above as "2 minutes" and "10
// minutes", so text and constant have to change together.
constexpr int kLongestPickupWaitMs = 2 * 60 * 1000;

// A refusal that ends the console with its own exit status.
QJsonObject failure(const QString &text, int exitStatus)
{
    QJsonObject reply = failure(text);
    reply.insert(QStringLiteral("exit"), exitStatus);
    return reply;
}

// What the console says at a sending fax machine's end, and its exit status.
QJsonObject faxOutcome(int line, const SimDriver::FaxResult &result)
{
    if (result.code == 0)
        return outcome(QStringLiteral("sent %1 pages to line %2 (remote ID %3)")
                           .arg(result.pages)
                           .arg(line)
                           .arg(result.remoteIdent),
            0);
    if (result.code < 0)
        return failure(QStringLiteral("line %1 did not answer").arg(line), kRefused);
    // Positive codes end up here. With 2 pages sent the text is "hung up after 2 pages"; with none
    // sent and the call not ended, the line is taken not to be a fax machine.
    if (result.callEnded || result.pages > 0)
        return failure(QStringLiteral("line %1 hung up after %2 pages").arg(line).arg(result.pages), kRefused);
    return failure(QStringLiteral("line %1 did not answer as a fax machine").arg(line), kRefused);
}

QString describeFarEnd(int line, const QString &fate, double seconds)
{
    if (fate == QLatin1String("answer-after"))
        return QStringLiteral("line %1: the far end answers after %2 s").arg(line).arg(seconds);
    // Any fate but "busy" reads as not answering here, which holds because setFarEnd refuses
    // unknown names before it asks for this text.
    return QStringLiteral("line %1: the far end is %2")
        .arg(line)
        .arg(fate == QLatin1String("busy") ? QStringLiteral("busy") : QStringLiteral("not answering"));
}

// How the far end of the calls the system places on the line behaves from now on.
QJsonObject setFarEnd(int line, const QJsonObject &request)
{
    const QString fate = request.value(QStringLiteral("fate")).toString();
    // Missing or non-numeric seconds become -1, which answer-after refuses; busy and no-answer
    // ignore the value.
    const double seconds = request.value(QStringLiteral("seconds")).toDouble(-1);
    if (fate == QLatin1String("answer-after")) {
        if (seconds < 0 || seconds > 3600)
            return failure(QStringLiteral("answer-after takes 0 to 3600 seconds"));
        // Seconds may have a fraction: 2.5 becomes 2500 ms, and anything below a millisecond is
        // cut off.
        SimDriver::setOutgoingFate(line, SimDriver::Fate::Answer, qint64(seconds * 1000));
    } else if (fate == QLatin1String("busy")) {
        SimDriver::setOutgoingFate(line, SimDriver::Fate::Busy);
    } else if (fate == QLatin1String("no-answer")) {
        SimDriver::setOutgoingFate(line, SimDriver::Fate::NoAnswer);
    } else {
        return failure(
            QStringLiteral("the far end can answer-after SECONDS, be busy or no-answer, not \"%1\"").arg(fate));
    }
    return success(describeFarEnd(line, fate, seconds));
}

// Requests on the call that is on the line now.
QJsonObject onCall(int line, const QString &command, const QJsonObject &request)
{
    const CallPtr call = SimDriver::farEndCall(line);
    // Has to come before the general refusal: hanging up a call that ended a moment earlier counts
    // as done, while a line that had no call gets the error below.
    if (!call && command == QLatin1String("hangup") && SimDriver::hadCall(line))
        return success(QStringLiteral("line %1: the call has already ended").arg(line));
    if (!call)
        return failure(QStringLiteral("there is no call on line %1").arg(line));
    if (command == QLatin1String("answer")) {
        if (!SimDriver::answerOutgoing(call))
            return failure(QStringLiteral("there is no call from the program ringing on line %1").arg(line));
        return success(QStringLiteral("answered the program's call on line %1").arg(line));
    }
    if (command == QLatin1String("hangup")) {
        SimDriver::hangUp(call);
        return success(QStringLiteral("hung up line %1").arg(line));
    }
    // A held call counts as answered. answer and hangup are dealt with above this test because
    // they also apply to a call that is still ringing.
    const bool answered = call->state() == CS_CONNECTED || call->state() == CS_HOLD;
    if (!answered && command != QLatin1String("fax-tone")) {
        // Nothing is spoken or pressed into a line that has not answered.
        QJsonObject reply = failure(QStringLiteral("the call on line %1 is not answered yet").arg(line));
        reply.insert(QStringLiteral("exit"), kNotAnsweredYet);
        return reply;
    }
    if (command == QLatin1String("keys")) {
        const QString digits = request.value(QStringLiteral("digits")).toString();
        // The pattern refuses an empty string. Small letters are accepted and raised before they
        // are pressed, so "12a#" goes out as "12A#".
        static const QRegularExpression keys(QStringLiteral("^[0-9*#A-Da-d]+$"));
        if (!keys.match(digits).hasMatch())
            return failure(QStringLiteral("keys are 0 to 9, *, # and A to D, not \"%1\"").arg(digits));
        SimDriver::pressKeys(call, digits.toUpper());
        // The wait allows 200 ms per key and 200 ms more: four keys give 1000 ms, which toRealMs
        // then converts.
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
    // Only fax-tone gets this far: answer passes on just the names in kCallCommands, and the
    // others have returned above. A name added to that list needs its own branch before this line,
    // or it would send a fax tone.
    SimDriver::sendFaxTone(call);
    return success(QStringLiteral("fax tone on line %1").arg(line));
}

} // namespace

// m_pathError has to stay declared before m_path in the class: members are built in declaration
// order, and socketPath writes its error text into m_pathError while m_path is being initialised.
// Failure shows up only in listen, as an empty path.
LineConsoleServer::LineConsoleServer(const QString &programDir, QObject *parent)
    : QObject(parent)
    , m_path(LineConsole::socketPath(programDir, &m_pathError))
    , m_notePath(LineConsole::socketNotePath(programDir))
    , m_server(new QLocalServer(this))
{
    // Takes effect only when set before listen; it limits the socket to the user who runs the
    // program.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &LineConsoleServer::accept);
}

// Accepted sockets are children of m_server, so the loop finds the open connections without a list
// of its own.
LineConsoleServer::~LineConsoleServer()
{
    // What the program did last (the calls its end hung up) still reaches the watchers: the
    // event loop that would send it may not run again.
    for (QLocalSocket *socket : m_server->findChildren<QLocalSocket *>())
        socket->flush();
    m_server->close();
    // A server that never got to listen leaves the note alone, since it may belong to another
    // running program.
    if (m_listening)
        ProgramSocket::removeNoteIfOurs(m_notePath, m_path);
}

bool LineConsoleServer::listen()
{
    if (m_path.isEmpty()) {
        qWarning("The line console cannot listen: %s", qPrintable(m_pathError));
        return false;
    }
    // A socket left by a program that ended without closing it.
    QLocalServer::removeServer(m_path);
    if (!m_server->listen(m_path)) {
        qWarning("The line console cannot listen at %s: %s", qPrintable(m_path), qPrintable(m_server->errorString()));
        return false;
    }
    m_listening = true;
    // A missing note is not fatal: a console with the same runtime folder works out the path by
    // itself, so the server keeps listening and reports success.
    if (!ProgramSocket::writeNote(m_notePath, m_path))
        qWarning("The line console cannot note its socket in %s", qPrintable(m_notePath));
    return true;
}

void LineConsoleServer::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // Deletion is deferred because disconnected can be emitted from inside a call on this very
        // socket, such as the disconnect in finish. It also triggers the destroyed handlers that
        // end a watch.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
    }
}

void LineConsoleServer::readRequest(QLocalSocket *socket)
{
    // One request per connection: anything sent after the first line is ignored, also while a ring
    // or fax reply is still outstanding or a watch is running.
    if (socket->property("answered").toBool())
        return;
    if (!socket->canReadLine()) {
        // A line may arrive in pieces, so an incomplete one just waits for the next readyRead.
        // Past 64 KiB without a line end the connection is closed without a reply.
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
    // A missing line number reads as 0 and is refused by the range check, so every command, watch
    // included, has to name a line.
    const int line = request.value(QStringLiteral("line")).toInt();
    const int lines = SimDriver::lineCount();
    QJsonObject reply;
    static const QStringList kCallCommands = { QStringLiteral("keys"), QStringLiteral("say"), QStringLiteral("hangup"),
        QStringLiteral("fax-tone"), QStringLiteral("answer") };
    // The far end of a SIP line is a real user agent: the console only watches it.
    static const QStringList kFarEndCommands
        = kCallCommands + QStringList { QStringLiteral("ring"), QStringLiteral("send-fax"), QStringLiteral("far-end") };
    // The range check comes first because the next branch dereferences what the provider returns
    // for the line. ring and send-fax each appear twice: the first branch runs the action and
    // leaves if the reply is taken care of; the second is reached only when the action returned
    // false, and supplies the plain reply.
    if (line < 1 || line > lines)
        reply = failure(QStringLiteral("there is no line %1: the lines are 1 to %2").arg(line).arg(lines));
    else if (kFarEndCommands.contains(command) && Provider::instance().line(line)->isSip())
        reply = failure(
            QStringLiteral("line %1 is a SIP line: call it from a SIP phone or another station").arg(line), kRefused);
    else if (command == QLatin1String("ring") && ring(socket, line, request))
        return;
    else if (command == QLatin1String("ring"))
        reply = success(QStringLiteral("ringing line %1").arg(line));
    else if (command == QLatin1String("send-fax") && sendFax(socket, line, request))
        return;
    else if (command == QLatin1String("send-fax"))
        reply = failure(QStringLiteral("line %1 cannot take a fax call").arg(line));
    else if (command == QLatin1String("far-end"))
        reply = setFarEnd(line, request);
    else if (kCallCommands.contains(command))
        reply = onCall(line, command, request);
    else if (command == QLatin1String("watch"))
        reply = success(QStringLiteral("watching line %1").arg(line));
    else
        reply = failure(QStringLiteral("unknown command \"%1\"").arg(command));
    socket->write(LineConsole::encode(reply));
    // The "ok" goes out before the watch is set up, so it precedes every event. A watch refused
    // for a bad line number has no "ok" and is closed like the rest.
    if (command == QLatin1String("watch") && reply.contains(QStringLiteral("ok")))
        watch(socket, line, request.value(QStringLiteral("bytes")).toBool());
    else
        socket->disconnectFromServer();
}

bool LineConsoleServer::ring(QLocalSocket *socket, int line, const QJsonObject &request)
{
    SimDriver::RingResult result = SimDriver::RingResult::NoSuchLine;
    const int rings = request.value(QStringLiteral("rings")).toInt(-1);
    const CallPtr call = SimDriver::ring(line, request.value(QStringLiteral("from")).toString(),
        request.value(QStringLiteral("name")).toString(), request.value(QStringLiteral("to")).toString(), rings,
        &result);
    if (result == SimDriver::RingResult::Busy) {
        finish(socket, outcome(QStringLiteral("busy"), kBusy));
        return true;
    }
    // Without "wait" the reply is left to answer, which closes the connection while the line goes
    // on ringing.
    if (!call || !request.value(QStringLiteral("wait")).toBool())
        return false;
    // The console waits until the line answers or the caller gives up.
    QPointer<QLocalSocket> target = socket;
    // May run long after this method has returned. Testing target also covers the use of this:
    // sockets are children of m_server, so they do not outlast the server object.
    SimDriver::whenAnsweredOrEnded(call, [this, target](bool answered) {
        if (target)
            finish(target,
                answered ? success(QStringLiteral("answered")) : outcome(QStringLiteral("no answer"), kNoAnswer));
    });
    return true;
}

// Rings the line as a fax machine; the reply follows at the machine's end.
bool LineConsoleServer::sendFax(QLocalSocket *socket, int line, const QJsonObject &request)
{
    QString file = request.value(QStringLiteral("file")).toString();
    QString problem;
    // A file that already is a fax TIFF is sent as it stands; problem is kept for the case where
    // conversion fails too.
    if (!Fax::checkFaxTiff(file, &problem)) {
        // Any other picture the page layer reads is made fine fax pages first.
        const QString converted = Provider::instance().newFaxFile();
        QString converting;
        if (!Fax::convertToFaxTiff(file, converted, true, &converting)) {
            // Of a TIFF or a picture the conversion tells what is wrong; of any other file, the
            // form a fax TIFF must have.
            const bool picture = Fax::countTiffPages(file) >= 0 || !QImageReader::imageFormat(file).isEmpty();
            Provider::instance().dropFaxFile(converted);
            finish(socket, failure(picture ? converting : problem, kWrongCommand));
            return true;
        }
        file = converted;
    }
    const QString from = request.value(QStringLiteral("from")).toString();
    // Without an ident of its own the machine identifies itself by the calling number.
    const QString ident = request.value(QStringLiteral("ident")).toString(from);
    QPointer<QLocalSocket> target = socket;
    // The id is known only after watchFaxResults returns, yet the callback passed to it needs the
    // id to unregister itself. The shared integer is filled in afterwards and seen by every copy
    // of the lambda.
    auto watcher = std::make_shared<int>(0);
    // Both the fax result and a timeout can end up here, so the socket is marked at the first
    // reply and later ones are dropped.
    auto answer = [this, target, watcher](const QJsonObject &reply) {
        SimDriver::unwatchFaxResults(*watcher);
        if (target && !target->property("faxAnswered").toBool()) {
            target->setProperty("faxAnswered", true);
            finish(target, reply);
        }
    };
    *watcher = SimDriver::watchFaxResults([line, answer](const SimDriver::FaxResult &result) {
        // Results of other lines and of receiving machines arrive here too and are passed over.
        if (result.address == line && result.sending)
            answer(faxOutcome(line, result));
    });
    // The result watch is already in place when the machine starts, so an early end is not missed.
    // In return, each failure path below has to unwatch before it replies.
    if (request.value(QStringLiteral("onPickup")).toBool()) {
        // The machine waits for the line's own data call of a manual receive.
        if (!SimDriver::setFaxWaitingOnLine(line, file, ident)) {
            SimDriver::unwatchFaxResults(*watcher);
            Provider::instance().dropFaxFile(file);
            finish(socket, failure(QStringLiteral("line %1 is no modem line").arg(line), kWrongCommand));
            return true;
        }
        // The socket is the timer's context, so nothing fires once it is gone. If no waiting fax
        // could be withdrawn, the timer stays silent and the reply is left to the result watch.
        QTimer::singleShot(kLongestPickupWaitMs, socket, [line, answer] {
            if (SimDriver::withdrawWaitingFax(line))
                answer(failure(QStringLiteral("line %1 did not pick up within 2 minutes").arg(line), kNoAnswer));
        });
        connect(socket, &QObject::destroyed, this, [watcher] { SimDriver::unwatchFaxResults(*watcher); });
        return true;
    }
    SimDriver::RingResult result = SimDriver::RingResult::NoSuchLine;
    if (!SimDriver::ringWithFax(line, from, file, ident, &result)) {
        SimDriver::unwatchFaxResults(*watcher);
        Provider::instance().dropFaxFile(file);
        // Only busy gets its own text here, with status 1 where ring gives 4; for other refusals
        // answer says that the line cannot take a fax call.
        if (result != SimDriver::RingResult::Busy)
            return false;
        finish(socket, failure(QStringLiteral("line %1 is busy").arg(line), kRefused));
        return true;
    }
    QTimer::singleShot(kLongestFaxMs, socket, [line, answer] {
        answer(failure(QStringLiteral("line %1: the fax did not end within 10 minutes").arg(line), kRefused));
    });
    // Ends the watch for a console that quits before the fax does.
    connect(socket, &QObject::destroyed, this, [watcher] { SimDriver::unwatchFaxResults(*watcher); });
    return true;
}

void LineConsoleServer::finish(QLocalSocket *socket, const QJsonObject &reply)
{
    socket->write(LineConsole::encode(reply));
    // disconnectFromServer still sends what is waiting to be written before it closes, so the
    // reply is not lost.
    socket->disconnectFromServer();
}

void LineConsoleServer::setWatchBacklogLimitForTests(qint64 bytes)
{
    // 4096 sets a 4 KiB limit; 0 or a negative number brings back the 1 MiB default.
    gWatchBacklogLimit = bytes > 0 ? bytes : kWatchBacklogLimit;
}

void LineConsoleServer::watch(QLocalSocket *socket, int line, bool withBytes)
{
    QPointer<QLocalSocket> target = socket;
    const int id = SimDriver::watch([target, line, withBytes](const SimDriver::LineEvent &event) {
        // SimDriver reports the events of all lines to each watcher, so the line is picked out
        // here. A socket that is already closing gets nothing more.
        if (!target || target->state() != QLocalSocket::ConnectedState || event.address != line)
            return;
        // A watcher that does not read would hold every event in the program's memory: one
        // whose earlier events are still unsent past the limit gets no more.
        const qint64 unsent = target->bytesToWrite();
        // Tested before the write, so the backlog can pass the limit by one event: at exactly
        // 1048576 unsent bytes the event still goes out, at 1048577 the watcher is dropped.
        if (unsent > gWatchBacklogLimit) {
            if (gDebugOn == 1)
                DebugLog(QStringLiteral("main"),
                    QStringLiteral("line console: the watcher of line %1 is dropped, %2 bytes unsent")
                        .arg(line)
                        .arg(unsent));
            // abort throws the unsent bytes away; a normal disconnect would wait for a reader that
            // does not read. Deleting later keeps the socket alive until this callback is done
            // with it.
            target->abort();
            target->deleteLater();
            return;
        }
        QJsonObject message { { QStringLiteral("event"), event.kind }, { QStringLiteral("detail"), event.detail } };
        // JSON strings cannot hold raw bytes, hence base64, and only for a watcher that asked for
        // them.
        if (withBytes && !event.bytes.isEmpty())
            message.insert(QStringLiteral("bytes"), QString::fromLatin1(event.bytes.toBase64()));
        target->write(LineConsole::encode(message));
    });
    // Unregisters the callback along with the connection; until then the test of target keeps a
    // late event from touching a deleted socket.
    connect(socket, &QObject::destroyed, this, [id] { SimDriver::unwatch(id); });
}

} // namespace Tel
