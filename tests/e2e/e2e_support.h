#pragma once
// What the end-to-end tests lay down in an installed program folder before they start the
// program, as a person would have set it up, and what they read back from it afterwards.

#include "core/app_state.h"
#include "core/database.h"
#include "core/schema.h"
#include "core/settings.h"
#include "script/script_file.h"
#include "script/script_model.h"
#include "shell/autorun_table.h"
#include "telephony/avi_wave.h"

#include "installed_program.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

namespace E2e {

// An 8-bit mono wave of 8000 samples a second, a saw tooth whose slope tells waves apart.
inline QByteArray waveFile(int seconds, int step)
{
    QByteArray samples(8000 * seconds, '\0');
    for (qsizetype i = 0; i < samples.size(); ++i)
        samples[i] = char(128 + ((i * step) % 64) - 32);
    return waveHeader(pcmFormat(1, 8000, 8), quint32(samples.size())) + samples;
}

// The whole file, or "(missing)" when it cannot be read.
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

// The installed edition-2 program's folder and settings for this process: its databases
// exist, and Settings writes where the program will read.
inline bool useInstalledProgram(const InstalledProgram &installed)
{
    gProgramDir = installed.program();
    gSettingsRoot = QStringLiteral("ombreldialogic");
    qputenv("XDG_CONFIG_HOME", installed.environment().value(QStringLiteral("XDG_CONFIG_HOME")).toUtf8());
    return createMissingDatabases();
}

// Saves the script and the auto-run row that opens and activates it on line 1 at start.
inline bool autoActivateOnLineOne(const ScriptModel &script, const QString &path, QString *error)
{
    QByteArray bytes;
    if (!ScriptFile::encode(ScriptFile::contentOf(script), bytes, error) || !ScriptFile::writeFile(path, bytes, error))
        return false;
    AutorunRow row;
    row.filename = path;
    row.tapidevice = QStringLiteral("Simulated Board Line 1");
    row.autoload = 1;
    row.autoactivate = 1;
    return insertAutorunRow(row);
}

} // namespace E2e
