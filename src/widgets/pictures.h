#pragma once
// The system's small pictures, drawn by the program itself and looked up by image key
// (toolbar buttons, status window, script tree).

#include <QIcon>
#include <QString>
#include <QStringList>

// A null icon for a key that has no picture.
QIcon picture(const QString &key);
bool hasPicture(const QString &key);
QStringList pictureKeys();
