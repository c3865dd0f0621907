#pragma once
// The system's small pictures, drawn by the program itself and looked up by image key
// (toolbar buttons, status window, script tree).

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

class QToolBar;

// A null icon for a key that has no picture.
QIcon picture(const QString &key);
bool hasPicture(const QString &key);
// The picture of `key` at one size in pixels (the desktop's icon files); null for a key
// that has no picture.
QPixmap picturePixmap(const QString &key, int size);
QStringList pictureKeys();
// A picture in the same style for a glyph and colour that have no key here (a window's
// own image list draws its pictures with it).
QIcon glyphPicture(const QString &glyph, QRgb colour);
// Small pictures with small captions under them, packed tight, so a narrow window holds all
// of its toolbar's buttons.
void makeCompactToolbar(QToolBar *toolbar, int pictureSize, int margin);
