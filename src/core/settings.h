#pragma once
// The per-user settings store: one INI file under the edition's settings root.
// Sections and keys compare without regard to case: a file edited by hand may spell them
// as it likes, and the program writes them in lower case (a write or remove takes every
// spelling of its key along). Every read names its default; every write is on disk before
// it returns.

#include <QList>
#include <QPair>
#include <QString>

namespace Settings {

// $XDG_CONFIG_HOME/<gSettingsRoot>/settings.ini (default ~/.config/...).
QString filePath();
QString read(const QString &section, const QString &key, const QString &defaultValue);
void write(const QString &section, const QString &key, const QString &value);
void remove(const QString &section, const QString &key);
void removeSection(const QString &section);
// Every key of a section (in any spelling) with its value, keys in lower case; where a key
// is spelt twice, the lower-case spelling's value.
QList<QPair<QString, QString>> readSection(const QString &section);

} // namespace Settings
