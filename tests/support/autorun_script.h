#pragma once
// A script saved where the program reads it and put on the auto-run list, which opens it and
// activates its line at start.

#include "script/script_file.h"
#include "script/script_model.h"
#include "shell/autorun_table.h"

#include <QString>

inline bool autoActivateOnDevice(const ScriptModel &script, const QString &path, const QString &device, QString *error)
{
    QByteArray bytes;
    if (!ScriptFile::encode(ScriptFile::contentOf(script), bytes, error) || !ScriptFile::writeFile(path, bytes, error))
        return false;
    AutorunRow row;
    row.filename = path;
    row.tapidevice = device;
    row.autoload = 1;
    row.autoactivate = 1;
    return insertAutorunRow(row);
}
