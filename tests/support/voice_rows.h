#pragma once
// Rows of voice.mdb laid down and read back by tests, over one connection of the test's own.

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

// The test's connection to the program folder's voice.mdb, opened on first use.
QSqlDatabase testVoice();
void closeTestVoice();
// Inserts a UserInfo row with the given columns (comma separated) and values; its rowid, 0
// when the insert failed.
qint64 insertUserInfo(const QString &columns, const QVariantList &values);
