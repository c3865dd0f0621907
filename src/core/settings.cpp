#include "core/settings.h"

#include "core/app_state.h"

#include <QDir>
#include <QSettings>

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
    return value.isValid() ? value.toString() : defaultValue;
}

void write(const QString &section, const QString &key, const QString &value)
{
    QSettings store(filePath(), QSettings::IniFormat);
    store.setValue(storeKey(section, key), value);
    store.sync();
}

void remove(const QString &section, const QString &key)
{
    QSettings store(filePath(), QSettings::IniFormat);
    store.remove(storeKey(section, key));
    store.sync();
}

void removeSection(const QString &section)
{
    QSettings store(filePath(), QSettings::IniFormat);
    store.remove(escapeName(section));
    store.sync();
}

QList<QPair<QString, QString>> readSection(const QString &section)
{
    QSettings store(filePath(), QSettings::IniFormat);
    store.beginGroup(escapeName(section));
    QList<QPair<QString, QString>> rows;
    for (const QString &key : store.childKeys())
        rows.append({ unescapeName(key), store.value(key).toString() });
    return rows;
}

} // namespace Settings
