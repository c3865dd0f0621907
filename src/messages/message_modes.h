#pragma once
// The two message choices kept in voice.mdb rather than in the settings, so a station viewing
// another station's messages follows that station's choices: whether a message deleted in
// the overview is recycled or erased, and whether playing it turns it old.

#include <QSqlDatabase>
#include <QString>

struct MessageModes {
    QString deleteMode = QStringLiteral("save"); // "save" or "delete"
    int makePlayedOld = 0; // 1: playing a new message marks it old
};

// The first row of delete_messages and make_played_old. Only "delete" and "yes", exactly as
// written, count; anything else, an empty or unreadable table gives "save" and 0.
MessageModes readMessageModes(const QSqlDatabase &db);

// Replaces each table by one row ("save" unless "delete"; "no" for 0, else "yes") in one
// transaction, so a failure leaves the old rows; false when anything failed.
bool writeMessageModes(const QSqlDatabase &db, const MessageModes &modes);
