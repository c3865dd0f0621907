/*
 * Keeps one named connection to the voice database for tests, opened on demand, and inserts rows
 * through it.
 */
#include "support/voice_rows.h"

#include "core/database.h"

#include <QStringList>

namespace {
const QString kConnection = QStringLiteral("test voice rows");
}

QSqlDatabase testVoice()
{
    QSqlDatabase db = Db::connection(kConnection);
    return db.isOpen() ? db : Db::open(kConnection, Db::voicePath());
}

void closeTestVoice()
{
    Db::close(kConnection);
}

qint64 insertUserInfo(const QString &columns, const QVariantList &values)
{
    // Three values give "?,?,?", so the columns must match them in number.
    const QString marks = QStringList(values.size(), QStringLiteral("?")).join(u',');
    if (!Db::exec(testVoice(), QStringLiteral("INSERT INTO UserInfo (%1) VALUES (%2)").arg(columns, marks), values))
        return 0;
    // SQLite keeps this rowid per connection, so the insert's own connection must be asked.
    return Db::scalar(testVoice(), QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
}
