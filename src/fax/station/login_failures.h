#pragma once
// Failed workstation logins, counted per computer and per mailbox over a span, and the
// lock-outs they lead to. Kept in a file of the program folder as wall-clock times, so a
// restart of the server neither clears a lock-out nor forgets the guesses before one; in
// memory the program's monotonic clock rules, so changing the computer's clock moves no
// lock-out further than its own length.

#include <QHash>
#include <QList>
#include <QString>

class LoginFailures {
public:
    enum class Kind { Computer, Mailbox };

    // failuresBeforeLockout failures within lockoutMs lock the computer or mailbox out for
    // lockoutMs. Reads what the file holds; a file that cannot be read is logged and set aside.
    LoginFailures(int failuresBeforeLockout, qint64 lockoutMs, QString filePath);

    bool lockedOut(Kind kind, const QString &key);
    // Failures within the span that have not led to a lock-out yet.
    int recentFailures(Kind kind, const QString &key) const;
    // Counts a failure now; true when it starts a lock-out.
    bool count(Kind kind, const QString &key);
    void clear(Kind kind, const QString &key);

private:
    // Program-clock times of the recent failures, and the end of the lock-out (0: none).
    struct Entry {
        QList<qint64> times;
        qint64 lockedUntil = 0;
    };
    using Table = QHash<QString, Entry>;

    Table &table(Kind kind) { return kind == Kind::Computer ? m_computers : m_mailboxes; }
    const Table &table(Kind kind) const { return kind == Kind::Computer ? m_computers : m_mailboxes; }
    // Drops the entries whose failures and lock-out have all ended, so the tables (and the
    // file) hold no more than the span's failures.
    void forgetEnded(qint64 now);
    void load();
    void save() const;

    int m_failuresBeforeLockout;
    qint64 m_lockoutMs;
    QString m_filePath;
    Table m_computers;
    Table m_mailboxes;
};
