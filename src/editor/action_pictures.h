#pragma once
// The pictures of the script tree (the line window's ImageList2): one small icon per
// picture key of the type tables, drawn by the program itself.

#include <QIcon>
#include <QString>
#include <QStringList>

class ImageList {
public:
    bool contains(const QString &key) const;
    // A null icon for a key the list does not hold.
    QIcon picture(const QString &key) const;
    QStringList keys() const;
};

// The tree pictures, drawn once on first use.
const ImageList &actionPictures();
