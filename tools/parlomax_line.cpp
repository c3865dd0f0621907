// parlomax-line: the line console. It plays the far end of the running program's simulated
// lines over the program's local socket: rings a line, presses keys, speaks a wave file,
// hangs up, sends a fax tone or a fax, watches what happens on a line, and decides how the
// far end of the program's own calls answers.

#include "core/program_socket.h"
#include "platform/telephony/line_console_protocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QLocalSocket>
#include <QThread>

#include <cstdio>

namespace {

// These numbers are the process's exit statuses, and main also takes them straight from the "exit"
// field of the program's replies, so the values must stay as the program and the usage text know
// them.
enum Exit { Done = 0, Refused = 1, Usage = 2, NoAnswer = 3, Busy = 4, NoProgram = 5 };

// The rings default and the exit statuses are written out here by hand, so a change to
// kDefaultRings or Exit has to be repeated in this text.
const char kUsage[] = "usage: parlomax-line [--program-folder DIR] COMMAND LINE ...\n"
                      "  ring LINE [--from NUMBER] [--name NAME] [--to NUMBER] [--rings N] [--no-wait]\n"
                      "      waits until the line answers, or the caller gives up after N rings (10)\n"
                      "  keys LINE DIGITS\n"
                      "  say LINE FILE.wav\n"
                      "  hangup LINE\n"
                      "  fax-tone LINE\n"
                      "  send-fax LINE FILE [--from NUMBER] [--ident TEXT] [--on-pickup]\n"
                      "      a fax machine rings the line and sends the file (a fax TIFF as it is, any\n"
                      "      other TIFF, PNG, JPEG, BMP or GIF made fine fax pages); waits for the fax's end.\n"
                      "      The machine's ident defaults to the --from number. With --on-pickup the\n"
                      "      machine waits up to 2 minutes for the line's manual receive instead of ringing\n"
                      "  watch LINE [--save DIR]\n"
                      "      --save keeps the prompts played (001.wav, ...) and the faxes the line sent to\n"
                      "      a simulated fax machine (001.tif, ...)\n"
                      "  far-end LINE answer-after SECONDS | busy | no-answer\n"
                      "      how the far end of the calls the program places behaves (answer-after 2)\n"
                      "  answer LINE\n"
                      "      the far end answers the call the program places\n"
                      "DIR defaults to the folder parlomax-line is installed in.\n"
                      "Exit status: 0 done, 1 refused, 2 wrong command or the call is not answered yet,\n"
                      "3 no answer, 4 busy, 5 no program running.\n";

constexpr int kDefaultRings = 10;

// The flush matters when stdout is a pipe or a file: the stream is then buffered in full, and a
// script following watch would see events late.
void printLine(FILE *stream, const QString &text)
{
    std::fputs(qPrintable(text + u'\n'), stream);
    std::fflush(stream);
}

// Hands the status back so that a caller can report and leave in one statement.
int fail(Exit code, const QString &text)
{
    printLine(stderr, QStringLiteral("parlomax-line: ") + text);
    return code;
}

// A non-empty error means that parsing stopped early, so the other fields may be incomplete.
struct Arguments {
    QString programDir;
    QStringList words; // command and its positional arguments
    // Keys are stored without their dashes. A flag has a null value, so its presence is tested
    // with contains(), not by its value. A repeated option keeps its last value.
    QMap<QString, QString> options; // --from, --name, --to, --save, --rings, --ident; --no-wait (no value)
    QString error;
};

// Options may stand before, between or after the positional words. Whether an option suits the
// command is not checked here: "hangup 1 --rings 3" parses, and requestOf leaves the rings out of
// the request.
Arguments parse(const QStringList &arguments)
{
    static const QStringList kOptions = { QStringLiteral("--program-folder"), QStringLiteral("--from"),
        QStringLiteral("--name"), QStringLiteral("--to"), QStringLiteral("--save"), QStringLiteral("--rings"),
        QStringLiteral("--ident") };
    static const QStringList kFlags = { QStringLiteral("--no-wait"), QStringLiteral("--on-pickup") };
    Arguments parsed;
    // applicationDirPath() needs the QCoreApplication object, so main creates it before it calls
    // parse.
    parsed.programDir = QCoreApplication::applicationDirPath();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &word = arguments.at(i);
        if (!word.startsWith(QLatin1String("--"))) {
            parsed.words.append(word);
            continue;
        }
        // Flags are recognised before the options that take a value, so in "ring --no-wait 1" the
        // 1 stays a positional word.
        if (kFlags.contains(word)) {
            parsed.options.insert(word.mid(2), QString());
            continue;
        }
        // With "ring 1 --from" the list has four entries including the program's own name, and
        // --from is at index 3, so 3 + 1 >= 4 reports the missing value instead of reading past
        // the end.
        if (!kOptions.contains(word) || i + 1 >= arguments.size()) {
            parsed.error = kOptions.contains(word) ? word + QStringLiteral(" needs a value")
                                                   : QStringLiteral("unknown option ") + word;
            return parsed;
        }
        // Advancing i here keeps the value from being read again as a word. The value is taken
        // whatever it looks like, even when it starts with dashes.
        const QString value = arguments.at(++i);
        if (word == QLatin1String("--program-folder"))
            parsed.programDir = value;
        else
            parsed.options.insert(word.mid(2), value);
    }
    return parsed;
}

// The request of the command line; empty with *error for a command line that makes none.
QJsonObject requestOf(const Arguments &arguments, QString *error)
{
    // The counts include the command word itself: "keys 1 55" is three words.
    static const QMap<QString, int> kWordCounts = { { QStringLiteral("ring"), 2 }, { QStringLiteral("keys"), 3 },
        { QStringLiteral("say"), 3 }, { QStringLiteral("hangup"), 2 }, { QStringLiteral("fax-tone"), 2 },
        { QStringLiteral("watch"), 2 }, { QStringLiteral("far-end"), 3 }, { QStringLiteral("answer"), 2 },
        { QStringLiteral("send-fax"), 3 } };
    // value(0) gives an empty string for an empty list, which leads to the "no command given"
    // message below.
    const QString command = arguments.words.value(0);
    if (!kWordCounts.contains(command)) {
        *error = command.isEmpty() ? QStringLiteral("no command given") : QStringLiteral("unknown command ") + command;
        return {};
    }
    // far-end answer-after takes its seconds as one more word.
    const int extraWords
        = command == QLatin1String("far-end") && arguments.words.value(2) == QLatin1String("answer-after");
    // The bool adds 0 or 1: "far-end 1 busy" must have 3 words, "far-end 1 answer-after 2" must
    // have 4. The at() calls below rely on this check, since at() must not be given an index
    // outside the list.
    if (arguments.words.size() != kWordCounts.value(command) + extraWords) {
        *error = QStringLiteral("wrong number of arguments for ") + command;
        return {};
    }
    bool isNumber = false;
    // Text that is no number clears isNumber, while 0 and negative numbers fail the second test.
    // The highest line is not known here, so no upper limit is applied.
    const int line = arguments.words.at(1).toInt(&isNumber);
    if (!isNumber || line < 1) {
        *error = QStringLiteral("LINE is a line number from 1, not \"%1\"").arg(arguments.words.at(1));
        return {};
    }
    QJsonObject request { { QStringLiteral("command"), command }, { QStringLiteral("line"), line } };
    if (command == QLatin1String("ring")) {
        // These three keys are in the request even when their option was not given; the value is
        // then empty.
        for (const char *key : { "from", "name", "to" })
            request.insert(QLatin1String(key), arguments.options.value(QLatin1String(key)));
        const bool wait = !arguments.options.contains(QStringLiteral("no-wait"));
        // Without --rings a waiting call sends 10 and a --no-wait call sends -1. An explicit
        // --rings replaces either, so "--no-wait --rings 3" sends rings 3 with wait false.
        int rings = wait ? kDefaultRings : -1;
        if (arguments.options.contains(QStringLiteral("rings"))) {
            rings = arguments.options.value(QStringLiteral("rings")).toInt(&isNumber);
            if (!isNumber || rings < 1) {
                *error = QStringLiteral("--rings takes a number from 1");
                return {};
            }
        }
        request.insert(QStringLiteral("rings"), rings);
        request.insert(QStringLiteral("wait"), wait);
    } else if (command == QLatin1String("far-end")) {
        // The word goes out as typed; only answer-after is treated specially here, because of its
        // seconds.
        request.insert(QStringLiteral("fate"), arguments.words.at(2));
        if (extraWords) {
            // Fractions such as 1.5 are accepted, and so is 0; a negative number is refused.
            const double seconds = arguments.words.at(3).toDouble(&isNumber);
            if (!isNumber || seconds < 0) {
                *error
                    = QStringLiteral("answer-after takes a number of seconds, not \"%1\"").arg(arguments.words.at(3));
                return {};
            }
            request.insert(QStringLiteral("seconds"), seconds);
        }
    } else if (command == QLatin1String("keys")) {
        request.insert(QStringLiteral("digits"), arguments.words.at(2));
    } else if (command == QLatin1String("say")) {
        const QFileInfo file(arguments.words.at(2));
        if (!file.isFile() || !file.isReadable()) {
            *error = QStringLiteral("cannot read %1").arg(arguments.words.at(2));
            return {};
        }
        // The path is made absolute because a relative one would be resolved against the working
        // folder of whichever process opens it.
        request.insert(QStringLiteral("file"), file.absoluteFilePath());
    } else if (command == QLatin1String("watch")) {
        // Asks for the sound and fax data along with the events. watch() needs it in their "bytes"
        // field, but only when it saves files.
        request.insert(QStringLiteral("bytes"), arguments.options.contains(QStringLiteral("save")));
    } else if (command == QLatin1String("send-fax")) {
        // The program checks the file: it knows the form a fax machine sends.
        request.insert(QStringLiteral("file"), QFileInfo(arguments.words.at(2)).absoluteFilePath());
        request.insert(QStringLiteral("from"), arguments.options.value(QStringLiteral("from")));
        // The key is left out altogether when no ident was given, so a missing ident differs from
        // an empty one.
        if (arguments.options.contains(QStringLiteral("ident")))
            request.insert(QStringLiteral("ident"), arguments.options.value(QStringLiteral("ident")));
        // main reads this key back from the request and then waits for the reply without a time
        // limit.
        request.insert(QStringLiteral("wait"), true);
        request.insert(QStringLiteral("onPickup"), arguments.options.contains(QStringLiteral("on-pickup")));
    }
    return request;
}

// Reads one message, which is one line. The time limit applies to each wait for more data, not to
// the whole message, and -1 means no limit. False stands for a timeout, a closed connection or a
// line that does not decode.
bool readMessage(QLocalSocket &socket, QJsonObject *message, int timeoutMs)
{
    // Buffered data is looked at first: several messages can arrive together, and waiting for new
    // data while a whole line is already there could block for good.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    return Tel::LineConsole::decode(socket.readLine(), message);
}

// Prints the line's events until the program closes the connection.
int watch(QLocalSocket &socket, const QString &saveDir)
{
    if (!saveDir.isEmpty() && !QDir().mkpath(saveDir))
        return fail(Refused, QStringLiteral("cannot create %1").arg(saveDir));
    int saved = 0;
    int savedFaxes = 0;
    QJsonObject event;
    // No time limit, since a line may stay quiet for long. A message that does not decode ends the
    // loop just as a closed connection does.
    while (readMessage(socket, &event, -1)) {
        const QString kind = event.value(QStringLiteral("event")).toString();
        const QString detail = event.value(QStringLiteral("detail")).toString();
        const bool fax = kind == QLatin1String("fax-received");
        // Saved before the event is shown, so whoever reads the line finds the whole file.
        if (!saveDir.isEmpty() && (kind == QLatin1String("play") || fax)) {
            // Prompts and received faxes are numbered each on their own.
            const int number = fax ? ++savedFaxes : ++saved;
            // The first prompt becomes 001.wav and the first fax 001.tif. Numbering restarts with
            // each run, so a folder used before has its files of the same number overwritten. The
            // file is closed when this block ends, which is why the event is printed after it.
            QFile file(QDir(saveDir).filePath(QStringLiteral("%1.%2")
                    .arg(number, 3, 10, QLatin1Char('0'))
                    .arg(fax ? QStringLiteral("tif") : QStringLiteral("wav"))));
            // A failed write is reported and watching goes on; the number stays used up.
            if (!file.open(QIODevice::WriteOnly)
                || file.write(QByteArray::fromBase64(event.value(QStringLiteral("bytes")).toString().toLatin1())) < 0)
                printLine(stderr, QStringLiteral("parlomax-line: cannot write ") + file.fileName());
        }
        printLine(stdout, detail.isEmpty() ? kind : kind + u' ' + detail);
    }
    return Done;
}

// The socket the running program noted in its folder, else the one its folder names in
// this user's runtime folder. *lookedAt says where the console looked when it finds none.
bool connectToProgram(QLocalSocket &socket, const QString &programDir, QString *lookedAt)
{
    // The noted path comes first and the computed one is added only if it differs, so the same
    // socket is not tried twice.
    QStringList paths { ProgramSocket::notedPath(Tel::LineConsole::socketNotePath(programDir)) };
    QString error;
    const QString computed = Tel::LineConsole::socketPath(programDir, &error);
    if (!computed.isEmpty() && !paths.contains(computed))
        paths.append(computed);
    // Drops the empty entry left when there is no noted path.
    paths.removeAll(QString());
    for (const QString &path : std::as_const(paths)) {
        socket.connectToServer(path);
        // The limit holds for each path, so two unresponsive ones can take about ten seconds.
        if (socket.waitForConnected(5000))
            return true;
    }
    QStringList where;
    for (const QString &path : std::as_const(paths))
        where.append(QStringLiteral("no socket at ") + path);
    // Explains why no path could be computed, next to the paths that were tried.
    if (!error.isEmpty())
        where.append(error);
    *lookedAt = where.join(QStringLiteral("; "));
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList argumentList = QCoreApplication::arguments();
    // Help is looked for in the whole command line before parsing, so it is shown even when the
    // rest is wrong, and it goes to stdout with status 0.
    if (argumentList.contains(QStringLiteral("--help")) || argumentList.contains(QStringLiteral("-h"))) {
        std::fputs(kUsage, stdout);
        return Done;
    }
    const Arguments arguments = parse(argumentList);
    QString error = arguments.error;
    // The request is built only after a clean parse, which keeps the first error. All this
    // precedes the connection, so a wrong command gives status 2 even with no program running.
    const QJsonObject request = error.isEmpty() ? requestOf(arguments, &error) : QJsonObject();
    if (!error.isEmpty()) {
        std::fputs(kUsage, stderr);
        return fail(Usage, error);
    }

    QLocalSocket socket;
    QString lookedAt;
    if (!connectToProgram(socket, arguments.programDir, &lookedAt))
        return fail(NoProgram,
            QStringLiteral("no program is running in %1 (%2)")
                .arg(QDir(arguments.programDir).absolutePath(), lookedAt));
    socket.write(Tel::LineConsole::encode(request));
    socket.flush();
    QJsonObject reply;
    // A ring that waits is answered when the line answers or the caller gives up; a fax at
    // the fax machine's end.
    const bool waits = request.value(QStringLiteral("wait")).toBool();
    // Requests without a true "wait" get ten seconds for their reply.
    if (!readMessage(socket, &reply, waits ? -1 : 10000))
        return fail(NoProgram, QStringLiteral("the program did not answer"));
    // A reply without an "exit" number counts as Refused, here and for an outcome below.
    if (reply.contains(QStringLiteral("error")))
        return fail(
            Exit(reply.value(QStringLiteral("exit")).toInt(Refused)), reply.value(QStringLiteral("error")).toString());
    // An outcome is printed to stdout as a result, yet its status need not be 0: the program's
    // "exit" number decides.
    if (reply.contains(QStringLiteral("outcome"))) {
        printLine(stdout, reply.value(QStringLiteral("outcome")).toString());
        return reply.value(QStringLiteral("exit")).toInt(Refused);
    }
    // For watch the confirmation goes to stderr, which leaves stdout to the events alone.
    printLine(request.value(QStringLiteral("command")) == QLatin1String("watch") ? stderr : stdout,
        reply.value(QStringLiteral("ok")).toString());
    // The same socket is passed on, so events that arrived right behind the reply are still in its
    // buffer and are not lost.
    if (request.value(QStringLiteral("command")) == QLatin1String("watch"))
        return watch(socket, arguments.options.value(QStringLiteral("save")));
    // Keys and speech take their time on the line: the next command follows them.
    QThread::msleep(static_cast<unsigned long>(reply.value(QStringLiteral("waitMs")).toInteger()));
    return Done;
}
