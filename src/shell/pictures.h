#pragma once
// The system's small pictures, drawn by the program itself and looked up by image key
// (toolbar buttons, status window, script tree).

#include <QIcon>
#include <QString>

QIcon picture(const QString &key);
