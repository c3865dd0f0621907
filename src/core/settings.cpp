#include "core/settings.h"

#include "core/app_state.h"

#include <QDir>
#include <QSettings>

#include <algorithm>

namespace {

// QSettings treats "/" and "\" as group separators; device names used as keys may hold
// them, so they are percent-escaped, and names are stored in lower case.
QString escapeName(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (QChar c : name.toLower()) {
        if (c == u'%')
            out += QStringLiteral("%25");
        else if (c == u'/')
            out += QStringLiteral("%2f");
        else if (c == u'\\')
            out += QStringLiteral("%5c");
        else
            out += c;
    }
    return out;
}

QString unescapeName(QString name)
{
    name.replace(QStringLiteral("%2f"), QStringLiteral("/"));
    name.replace(QStringLiteral("%5c"), QStringLiteral("\\"));
    name.replace(QStringLiteral("%25"), QStringLiteral("%"));
    return name;
}

QString storeKey(const QString &section, const QString &key)
{
    return escapeName(section) + u'/' + escapeName(key);
}

QString configHome()
{
    QString home = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (home.isEmpty())
        home = QDir::homePath() + QStringLiteral("/.config");
    return home;
}

// The keys of the store that name this section and key in any case, the one written in
// today's form (lower case) first. A file edited by hand may spell them as it likes.
QStringList keysOf(QSettings &store, const QString &section, const QString &key)
{
    const QString wanted = storeKey(section, key);
    QStringList keys;
    if (store.contains(wanted))
        keys.append(wanted);
    for (const QString &stored : store.allKeys()) {
        if (stored != wanted && stored.compare(wanted, Qt::CaseInsensitive) == 0)
            keys.append(stored);
    }
    // QSettings reads a section headed [General], in any case, as its top level.
    if (section.compare(QLatin1String("general"), Qt::CaseInsensitive) == 0) {
        for (const QString &stored : store.childKeys()) {
            if (stored.compare(escapeName(key), Qt::CaseInsensitive) == 0)
                keys.append(stored);
        }
    }
    return keys;
}

// The groups of the store that name this section in any case.
QStringList groupsOf(QSettings &store, const QString &section)
{
    const QString wanted = escapeName(section);
    QStringList groups;
    for (const QString &group : store.childGroups()) {
        if (group.compare(wanted, Qt::CaseInsensitive) == 0)
            groups.append(group);
    }
    return groups;
}

} // namespace

namespace Settings {

QString filePath()
{
    return configHome() + u'/' + gSettingsRoot + QStringLiteral("/settings.ini");
}

QString read(const QString &section, const QString &key, const QString &defaultValue)
{
    QSettings store(filePath(), QSettings::IniFormat);
    const QVariant value = store.value(storeKey(section, key));
    if (value.isValid())
        return value.toString();
    const QStringList keys = keysOf(store, section, key);
    return keys.isEmpty() ? defaultValue : store.value(keys.first()).toString();
}

void write(const QString &section, const QString &key, const QString &value)
{
    QSettings store(filePath(), QSettings::IniFormat);
    // Other spellings of the key go, so the file holds the one value a reader finds.
    for (const QString &stored : keysOf(store, section, key))
        store.remove(stored);
    store.setValue(storeKey(section, key), value);
    store.sync();
}

void remove(const QString &section, const QString &key)
{
    QSettings store(filePath(), QSettings::IniFormat);
    for (const QString &stored : keysOf(store, section, key))
        store.remove(stored);
    store.sync();
}

void removeSection(const QString &section)
{
    QSettings store(filePath(), QSettings::IniFormat);
    for (const QString &group : groupsOf(store, section))
        store.remove(group);
    store.sync();
}

QList<QPair<QString, QString>> readSection(const QString &section)
{
    QSettings store(filePath(), QSettings::IniFormat);
    QList<QPair<QString, QString>> rows;
    QStringList seen;
    // Today's form first, so its value wins over another spelling of the same key.
    const auto lowerCaseFirst = [](QStringList names) {
        std::stable_partition(names.begin(), names.end(), [](const QString &name) { return name == name.toLower(); });
        return names;
    };
    for (const QString &group : lowerCaseFirst(groupsOf(store, section))) {
        store.beginGroup(group);
        for (const QString &key : lowerCaseFirst(store.childKeys())) {
            const QString name = unescapeName(key.toLower());
            if (!seen.contains(name)) {
                seen.append(name);
                rows.append({ name, store.value(key).toString() });
            }
        }
        store.endGroup();
    }
    return rows;
}

} // namespace Settings
