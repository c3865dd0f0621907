/*
 * Gives the script tree's picture lookups an object to go through, while the shared picture
 * functions do the work.
 */
#include "editor/action_pictures.h"

#include "widgets/pictures.h"

bool ImageList::contains(const QString &key) const
{
    return hasPicture(key);
}

QIcon ImageList::picture(const QString &key) const
{
    // The leading :: reaches the global function; without it this member would call itself.
    return ::picture(key);
}

QStringList ImageList::keys() const
{
    return pictureKeys();
}

const ImageList &actionPictures()
{
    static const ImageList list;
    return list;
}
