#pragma once
// What the end-to-end tests lay down in an installed program folder before they start the
// program, as a person would have set it up, and what they read back from it afterwards.

#include "core/app_state.h"
#include "core/database.h"
#include "core/schema.h"
#include "core/settings.h"
#include "core/wave_file.h"
#include "script/action_builders.h"
#include "script/action_types.h"
#include "script/default_scripts.h"
#include "script/script_file.h"
#include "script/script_model.h"
#include "shell/autorun_table.h"
#include "telephony/avi_wave.h"

#include "installed_program.h"
#include "support/autorun_script.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QtEndian>

namespace E2e {

// An 8-bit mono wave of 8000 samples a second, a saw tooth whose slope tells waves apart.
inline QByteArray waveFile(int seconds, int step)
{
    QByteArray samples(8000 * seconds, '\0');
    for (qsizetype i = 0; i < samples.size(); ++i)
        samples[i] = char(128 + ((i * step) % 64) - 32);
    return waveHeader(pcmFormat(1, 8000, 8), quint32(samples.size())) + samples;
}

// Whether the wave holds sound for at least `seconds` (samples away from silence).
inline bool holdsSound(const QByteArray &wave, double seconds)
{
    Wave::SampleLayout layout;
    Wave::Error error;
    if (!Wave::findSamples(std::string_view(wave.constData(), std::size_t(wave.size())), "message", &layout, &error))
        return false;
    const QByteArray format = QByteArray::fromStdString(layout.format);
    const int bits = qFromLittleEndian<quint16>(format.constData() + 14);
    const int rate = int(qFromLittleEndian<quint32>(format.constData() + 4));
    const QByteArray samples = wave.mid(qsizetype(layout.dataOffset), qsizetype(layout.dataSize));
    qsizetype loud = 0;
    if (bits == 8) {
        for (const char sample : samples)
            loud += qAbs(int(quint8(sample)) - 128) > 4;
    } else {
        for (qsizetype i = 0; i + 1 < samples.size(); i += 2)
            loud += qAbs(int(qFromLittleEndian<qint16>(samples.constData() + i))) > 1024;
    }
    return loud >= qsizetype(seconds * rate);
}

// The file's bytes, or "(missing)" when it cannot be read.
inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The README's text from the line `heading` up to the next line that begins with `nextHeading`
// ("## ", "#"), as a newcomer reads it; empty with the reason when there is none.
inline QString readmeSection(const QString &heading, const QString &nextHeading, QString *error)
{
    const QString path = qEnvironmentVariable("PARLOMAX_SOURCE_DIR") + QStringLiteral("/README.md");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read ") + path;
        return {};
    }
    const QString text = QString::fromUtf8(file.readAll());
    const qsizetype start = text.indexOf(u'\n' + heading + u'\n');
    const qsizetype end = text.indexOf(u'\n' + nextHeading, start + 1);
    if (start < 0 || end < 0) {
        *error = QStringLiteral("no section \"%1\"").arg(heading);
        return {};
    }
    return text.mid(start, end - start);
}

// The README's command lines of the section (up to `nextHeading`) that begin with `start`,
// each split into words as a shell splits it.
inline QList<QStringList> readmeCommandLines(
    const QString &heading, const QString &nextHeading, const QString &start, QString *error)
{
    QList<QStringList> lines;
    for (const QString &line : readmeSection(heading, nextHeading, error).split(u'\n')) {
        if (line.startsWith(QStringLiteral("    ") + start))
            lines.append(QProcess::splitCommand(line.trimmed()));
    }
    return lines;
}

struct ReadmeCommand {
    QStringList arguments; // after the console's name
    bool background = false;
};

// Every command of the README's section that runs `console` (as the README spells its path),
// in order, with its comment and a trailing "&" taken off.
inline QList<ReadmeCommand> readmeConsoleCommands(const QString &heading, const QString &console, QString *error)
{
    const QString section = readmeSection(heading, QStringLiteral("## "), error);
    static const QRegularExpression comment(QStringLiteral("\\s+#\\s.*$"));
    QList<ReadmeCommand> commands;
    for (QString line : section.split(u'\n')) {
        if (!line.startsWith(QStringLiteral("    ") + console))
            continue;
        line = line.remove(comment).trimmed();
        ReadmeCommand command;
        command.background = line.endsWith(u'&');
        if (command.background)
            line.chop(1);
        command.arguments = QProcess::splitCommand(line).mid(1);
        commands.append(command);
    }
    return commands;
}

// A row of the fax queue, with what a send left in it.
struct FaxOutcome {
    QString status;
    int lastTry = -1;
    int totalTries = -1;
    int pages = -1;
};

// Every row of the installed program's fax queue, in the order queued.
inline QList<FaxOutcome> faxOutcomes()
{
    QList<FaxOutcome> rows;
    {
        QSqlDatabase db = Db::open(QStringLiteral("e2e fax outcomes"), Db::faxPath());
        QSqlQuery query = Db::select(
            db, QStringLiteral("SELECT current_status, last_try, total_tries, pages FROM faxes ORDER BY rowid"));
        while (query.next())
            rows.append(
                { query.value(0).toString(), query.value(1).toInt(), query.value(2).toInt(), query.value(3).toInt() });
    }
    Db::close(QStringLiteral("e2e fax outcomes"));
    return rows;
}

// Runs one statement on the installed program's voice database (bound values only).
inline bool execVoice(const QString &sql, const QVariantList &values = {})
{
    bool done = false;
    {
        QSqlDatabase db = Db::open(QStringLiteral("e2e exec"), Db::voicePath());
        done = Db::exec(db, sql, values);
    }
    Db::close(QStringLiteral("e2e exec"));
    return done;
}

// Queues a fax to `number`, due since long ago, with one try left: the attachments as the
// compose window stores them (paths joined by "+").
inline bool queueFax(const QString &number, const QString &attachments, const QString &coverpage = QString())
{
    bool done = false;
    {
        QSqlDatabase db = Db::open(QStringLiteral("e2e fax queue"), Db::faxPath());
        done = Db::exec(db,
            QStringLiteral("INSERT INTO faxes (tofax, coverpage, resolution, fromname, attachments, total_tries, "
                           "last_try, current_status, a_send_year, a_send_month, a_send_day, a_send_hour, "
                           "a_send_minutes) VALUES (?, ?, 'fine', 'Ann Lee', ?, 1, 0, 'pending', '2000', "
                           "'1', '1', '0', '0')"),
            { number, coverpage, attachments });
    }
    Db::close(QStringLiteral("e2e fax queue"));
    return done;
}

inline int rowCount(const QString &table)
{
    int count = -1;
    {
        QSqlDatabase db = Db::open(QStringLiteral("e2e rows"), Db::voicePath());
        QSqlQuery query = Db::select(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table));
        if (query.next())
            count = query.value(0).toInt();
    }
    Db::close(QStringLiteral("e2e rows"));
    return count;
}

// The numbers the message-waiting queue of voice.mdb holds, in the order they were queued.
inline QStringList queuedMessageWaitingNumbers()
{
    QStringList numbers;
    {
        QSqlDatabase db = Db::open(QStringLiteral("e2e queued"), Db::voicePath());
        QSqlQuery query = Db::select(db, QStringLiteral("SELECT todial FROM msgwaiting ORDER BY rowid"));
        while (query.next())
            numbers << query.value(0).toString();
    }
    Db::close(QStringLiteral("e2e queued"));
    return numbers;
}

// The installed edition-2 program's folder and settings for this process: its databases
// exist, and Settings writes where the program will read.
inline bool useInstalledProgram(const InstalledProgram &installed)
{
    gProgramDir = installed.program();
    gSettingsRoot = QStringLiteral("ombreldialogic");
    qputenv("XDG_CONFIG_HOME", installed.environment().value(QStringLiteral("XDG_CONFIG_HOME")).toUtf8());
    return createMissingDatabases();
}

// The answering script, set to answer at the first ring.
inline ScriptModel firstRingScript()
{
    ScriptModel script;
    DefaultScripts::fillAnsweringScript(script);
    script.Actions[1].Param[1] = QStringLiteral("1");
    return script;
}

// Adds a Leave Message for the mailbox below the action: at most 30 s, without silence
// detection, so the caller's hang-up ends it. Returns the new action.
inline int addLeaveMessage(ScriptModel &script, int parent, const QString &mailbox)
{
    const int message = ActionBuilders::buildAction(script, ActionLeaveMessage, parent, QString());
    script.Actions[message].Param[2] = QStringLiteral("30");
    script.Actions[message].Param[3] = QStringLiteral("fixed");
    script.Actions[message].Param[4] = mailbox;
    script.Actions[message].Param[6] = QStringLiteral("0");
    return message;
}

// Saves the script and the auto-run row that opens and activates it on the device at start.
using ::autoActivateOnDevice;

// Saves the script and the auto-run row that activate it on the simulated board line at start.
inline bool autoActivateOnLine(const ScriptModel &script, const QString &path, int line, QString *error)
{
    return autoActivateOnDevice(script, path, QStringLiteral("Simulated Board Line ") + QString::number(line), error);
}

inline bool autoActivateOnLineOne(const ScriptModel &script, const QString &path, QString *error,
    const QString &device = QStringLiteral("Simulated Board Line 1"))
{
    return autoActivateOnDevice(script, path, device, error);
}

// Answer at the first ring, play welcome.wav, take a message of at most 30 s for
// mailbox 100 (the caller's hang-up ends it), end; auto-activated on line 1.
inline bool saveMessageScript(const QString &path, QString *error)
{
    ScriptModel script = firstRingScript();
    const int greeting = ActionBuilders::buildAction(script, ActionPlayGreeting, 1, QString());
    script.Actions[greeting].Param[1] = QStringLiteral("file");
    script.Actions[greeting].Param[2] = QStringLiteral("welcome.wav");
    addLeaveMessage(script, greeting, QStringLiteral("100"));
    return autoActivateOnLineOne(script, path, error);
}

} // namespace E2e
