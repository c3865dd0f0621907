// parlomax-line: the line console. It plays the far end of the running program's simulated
// lines over the program's local socket: rings a line, presses keys, speaks a wave file,
// hangs up, sends a fax tone, or watches what happens on a line.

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

enum Exit { Done = 0, Refused = 1, Usage = 2, NoProgram = 3 };

const char kUsage[] = "usage: parlomax-line [--program-folder DIR] COMMAND LINE ...\n"
                      "  ring LINE [--from NUMBER] [--name NAME] [--to NUMBER]\n"
                      "  keys LINE DIGITS\n"
                      "  say LINE FILE.wav\n"
                      "  hangup LINE\n"
                      "  fax-tone LINE\n"
                      "  watch LINE [--save DIR]\n"
                      "DIR defaults to the folder parlomax-line is installed in.\n";

void printLine(FILE *stream, const QString &text)
{
    std::fputs(qPrintable(text + u'\n'), stream);
    std::fflush(stream);
}

int fail(Exit code, const QString &text)
{
    printLine(stderr, QStringLiteral("parlomax-line: ") + text);
    return code;
}

struct Arguments {
    QString programDir;
    QStringList words; // command and its positional arguments
    QMap<QString, QString> options; // --from, --name, --to, --save
    QString error;
};

Arguments parse(const QStringList &arguments)
{
    static const QStringList kOptions = { QStringLiteral("--program-folder"), QStringLiteral("--from"),
        QStringLiteral("--name"), QStringLiteral("--to"), QStringLiteral("--save") };
    Arguments parsed;
    parsed.programDir = QCoreApplication::applicationDirPath();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &word = arguments.at(i);
        if (!word.startsWith(QLatin1String("--"))) {
            parsed.words.append(word);
            continue;
        }
        if (!kOptions.contains(word) || i + 1 >= arguments.size()) {
            parsed.error = kOptions.contains(word) ? word + QStringLiteral(" needs a value")
                                                   : QStringLiteral("unknown option ") + word;
            return parsed;
        }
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
    static const QMap<QString, int> kWordCounts
        = { { QStringLiteral("ring"), 2 }, { QStringLiteral("keys"), 3 }, { QStringLiteral("say"), 3 },
              { QStringLiteral("hangup"), 2 }, { QStringLiteral("fax-tone"), 2 }, { QStringLiteral("watch"), 2 } };
    const QString command = arguments.words.value(0);
    if (!kWordCounts.contains(command)) {
        *error = command.isEmpty() ? QStringLiteral("no command given") : QStringLiteral("unknown command ") + command;
        return {};
    }
    if (arguments.words.size() != kWordCounts.value(command)) {
        *error = QStringLiteral("wrong number of arguments for ") + command;
        return {};
    }
    bool isNumber = false;
    const int line = arguments.words.at(1).toInt(&isNumber);
    if (!isNumber || line < 1) {
        *error = QStringLiteral("LINE is a line number from 1, not \"%1\"").arg(arguments.words.at(1));
        return {};
    }
    QJsonObject request { { QStringLiteral("command"), command }, { QStringLiteral("line"), line } };
    if (command == QLatin1String("ring")) {
        for (const char *key : { "from", "name", "to" })
            request.insert(QLatin1String(key), arguments.options.value(QLatin1String(key)));
    } else if (command == QLatin1String("keys")) {
        request.insert(QStringLiteral("digits"), arguments.words.at(2));
    } else if (command == QLatin1String("say")) {
        const QFileInfo file(arguments.words.at(2));
        if (!file.isFile() || !file.isReadable()) {
            *error = QStringLiteral("cannot read %1").arg(arguments.words.at(2));
            return {};
        }
        request.insert(QStringLiteral("file"), file.absoluteFilePath());
    } else if (command == QLatin1String("watch")) {
        request.insert(QStringLiteral("bytes"), arguments.options.contains(QStringLiteral("save")));
    }
    return request;
}

bool readMessage(QLocalSocket &socket, QJsonObject *message, int timeoutMs)
{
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
    QJsonObject event;
    while (readMessage(socket, &event, -1)) {
        const QString kind = event.value(QStringLiteral("event")).toString();
        const QString detail = event.value(QStringLiteral("detail")).toString();
        printLine(stdout, detail.isEmpty() ? kind : kind + u' ' + detail);
        if (saveDir.isEmpty() || kind != QLatin1String("play"))
            continue;
        QFile file(QDir(saveDir).filePath(QStringLiteral("%1.wav").arg(++saved, 3, 10, QLatin1Char('0'))));
        if (!file.open(QIODevice::WriteOnly)
            || file.write(QByteArray::fromBase64(event.value(QStringLiteral("bytes")).toString().toLatin1())) < 0)
            printLine(stderr, QStringLiteral("parlomax-line: cannot write ") + file.fileName());
    }
    return Done;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList argumentList = QCoreApplication::arguments();
    if (argumentList.contains(QStringLiteral("--help")) || argumentList.contains(QStringLiteral("-h"))) {
        std::fputs(kUsage, stdout);
        return Done;
    }
    const Arguments arguments = parse(argumentList);
    QString error = arguments.error;
    const QJsonObject request = error.isEmpty() ? requestOf(arguments, &error) : QJsonObject();
    if (!error.isEmpty()) {
        std::fputs(kUsage, stderr);
        return fail(Usage, error);
    }

    const QString path = Tel::LineConsole::socketPath(arguments.programDir);
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(5000))
        return fail(
            NoProgram, QStringLiteral("no program is running in %1").arg(QDir(arguments.programDir).absolutePath()));
    socket.write(Tel::LineConsole::encode(request));
    socket.flush();
    QJsonObject reply;
    if (!readMessage(socket, &reply, 10000))
        return fail(NoProgram, QStringLiteral("the program did not answer"));
    if (reply.contains(QStringLiteral("error")))
        return fail(Refused, reply.value(QStringLiteral("error")).toString());
    printLine(request.value(QStringLiteral("command")) == QLatin1String("watch") ? stderr : stdout,
        reply.value(QStringLiteral("ok")).toString());
    if (request.value(QStringLiteral("command")) == QLatin1String("watch"))
        return watch(socket, arguments.options.value(QStringLiteral("save")));
    // Keys and speech take their time on the line: the next command follows them.
    QThread::msleep(static_cast<unsigned long>(reply.value(QStringLiteral("waitMs")).toInteger()));
    return Done;
}
