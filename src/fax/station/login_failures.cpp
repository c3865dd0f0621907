/*
 * Counts failed logins in two tables and turns enough of them within the span into a lock-out of
 * the same length. Each change that count(), clear() or an expired lock-out makes is saved at
 * once, and the constructor reads the file back. Times in memory are on the program clock, so
 * load() and save() shift every one between that clock and the wall clock. count() pays no heed to
 * a lock-out already running, so lockedOut() has to be asked first.
 */
#include "fax/station/login_failures.h"

#include "core/debug_log.h"
#include "core/timer.h"
#include "core/whole_file.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <utility>

namespace {

const QString kFailuresChannel = QStringLiteral("station");
// These are the two top-level keys of the file; load() and save() share them, so renaming one
// drops the entries already stored under it.
const char *tableName(LoginFailures::Kind kind)
{
    return kind == LoginFailures::Kind::Computer ? "computers" : "mailboxes";
}

// The program clock and the wall clock now, to move times between them.
struct Clocks {
    qint64 program = Timer::programMs();
    qint64 wall = QDateTime::currentMSecsSinceEpoch();
};

} // namespace

LoginFailures::LoginFailures(int failuresBeforeLockout, qint64 lockoutMs, QString filePath)
    : m_failuresBeforeLockout(failuresBeforeLockout)
    , m_lockoutMs(lockoutMs)
    , m_filePath(std::move(filePath))
{
    load();
}

bool LoginFailures::lockedOut(Kind kind, const QString &key)
{
    Table &entries = table(kind);
    const auto found = entries.find(key);
    if (found == entries.end() || found->lockedUntil == 0)
        return false;
    if (Timer::programMs() < found->lockedUntil)
        return true;
    // The whole entry goes, with any failures counted during the lock-out, so counting starts
    // again from none.
    entries.erase(found);
    save();
    return false;
}

int LoginFailures::recentFailures(Kind kind, const QString &key) const
{
    const auto found = table(kind).constFind(key);
    if (found == table(kind).constEnd())
        return 0;
    const qint64 now = Timer::programMs();
    // The list can still hold times older than the span, because only count() prunes it, so each
    // time is checked here.
    return int(std::count_if(
        found->times.begin(), found->times.end(), [this, now](qint64 time) { return now - time < m_lockoutMs; }));
}

bool LoginFailures::count(Kind kind, const QString &key)
{
    const qint64 now = Timer::programMs();
    // Has to run before the entry is looked up: removing from the hash later could invalidate the
    // reference.
    forgetEnded(now);
    Entry &entry = table(kind)[key];
    // forgetEnded() keeps an entry whole while one time is recent, so older ones go here. With a
    // limit of 3 and a span of 60000, failures at 0, 50000 and 70000 do not lock: at 70000 the
    // first has dropped out and two are left.
    entry.times.removeIf([this, now](qint64 time) { return now - time >= m_lockoutMs; });
    entry.times.append(now);
    const bool locks = entry.times.size() >= m_failuresBeforeLockout;
    if (locks) {
        entry.times.clear();
        entry.lockedUntil = now + m_lockoutMs;
    }
    save();
    return locks;
}

void LoginFailures::clear(Kind kind, const QString &key)
{
    if (table(kind).remove(key) > 0)
        save();
}

void LoginFailures::forgetEnded(qint64 now)
{
    for (Table *entries : { &m_computers, &m_mailboxes }) {
        entries->removeIf([this, now](const Table::iterator &it) {
            const bool anyRecent = std::any_of(
                it->times.begin(), it->times.end(), [this, now](qint64 time) { return now - time < m_lockoutMs; });
            return !anyRecent && now >= it->lockedUntil;
        });
    }
}

void LoginFailures::load()
{
    QFile file(m_filePath);
    if (!file.exists())
        return;
    QJsonParseError error {};
    const QJsonDocument document
        = file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll(), &error) : QJsonDocument();
    // A file that does not open leaves a null document and no parse error, so the message then
    // takes the file's own error text.
    if (!document.isObject()) {
        LogError(kFailuresChannel, 0,
            QStringLiteral("The failed logins kept in %1 cannot be read (%2); counting starts afresh")
                .arg(m_filePath, error.error != QJsonParseError::NoError ? error.errorString() : file.errorString()),
            QStringLiteral("LoginFailures:load"));
        return;
    }
    const Clocks clocks;
    // How long ago a stored wall-clock time was; a time ahead of the clock (set back since) is now.
    const auto age
        = [&clocks](const QJsonValue &wall) { return std::max<qint64>(clocks.wall - qint64(wall.toDouble()), 0); };
    for (const Kind kind : { Kind::Computer, Kind::Mailbox }) {
        const QJsonObject entries = document.object().value(QLatin1String(tableName(kind))).toObject();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            const QJsonObject stored = it.value().toObject();
            Entry entry;
            for (const QJsonValue &time : stored.value(QLatin1String("failures")).toArray()) {
                // Only differences matter, so a time may become negative: with the program clock
                // at 5000 and the wall clock at 1000000, a failure stored as 970000 is 30000 old
                // and becomes -25000.
                if (age(time) < m_lockoutMs)
                    entry.times.append(clocks.program - age(time));
            }
            const QJsonValue lockEnd = stored.value(QLatin1String("lockedUntil"));
            const qint64 lockLeft = qint64(lockEnd.toDouble()) - clocks.wall;
            // The cap keeps a wall clock that was set back from stretching the lock-out beyond its
            // full length.
            if (lockEnd.isDouble() && lockLeft > 0)
                entry.lockedUntil = clocks.program + std::min(lockLeft, m_lockoutMs);
            if (!entry.times.isEmpty() || entry.lockedUntil != 0)
                table(kind).insert(it.key(), entry);
        }
    }
}

void LoginFailures::save() const
{
    const Clocks clocks;
    // Works for times ahead as well: with the program clock at 5000 and the wall clock at 1000000,
    // a lock-out ending at 65000 is stored as 1060000.
    const auto wallTime = [&clocks](qint64 program) { return double(clocks.wall - (clocks.program - program)); };
    QJsonObject document;
    for (const Kind kind : { Kind::Computer, Kind::Mailbox }) {
        QJsonObject entries;
        for (auto it = table(kind).begin(); it != table(kind).end(); ++it) {
            QJsonObject stored;
            QJsonArray times;
            for (const qint64 time : it->times)
                times.append(wallTime(time));
            stored.insert(QLatin1String("failures"), times);
            if (it->lockedUntil != 0)
                stored.insert(QLatin1String("lockedUntil"), wallTime(it->lockedUntil));
            entries.insert(it.key(), stored);
        }
        document.insert(QLatin1String(tableName(kind)), entries);
    }
    QString reason;
    // A failed write is only logged; the tables in memory go on counting and the next change tries
    // again.
    if (!replaceWholeFile(m_filePath, QJsonDocument(document).toJson(QJsonDocument::Compact), &reason))
        LogError(kFailuresChannel, 0,
            QStringLiteral("The failed logins cannot be kept in %1: %2").arg(m_filePath, reason),
            QStringLiteral("LoginFailures:save"));
}
