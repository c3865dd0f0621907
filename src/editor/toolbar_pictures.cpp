/*
 * Looks up toolbar pictures by key, with one fixed array deciding which keys exist, so a picture
 * held elsewhere under another key is not given out here.
 */
#include "editor/toolbar_pictures.h"

#include "widgets/pictures.h"

namespace {

const char *const kKeys[] = { "save", "mAction", "deleteaction", "mcopy", "mpaste", "variables", "connected",
    "disconnected", "modem", "notes" };

} // namespace

bool ToolbarPictures::contains(const QString &key) const
{
    return keys().contains(key);
}

QIcon ToolbarPictures::picture(const QString &key) const
{
    // The "::" selects the free function; without it the method would call itself.
    return contains(key) ? ::picture(key) : QIcon();
}

QStringList ToolbarPictures::keys() const
{
    QStringList result;
    for (const char *key : kKeys)
        result.append(QString::fromLatin1(key));
    return result;
}

const ToolbarPictures &toolbarPictures()
{
    static const ToolbarPictures list;
    return list;
}
