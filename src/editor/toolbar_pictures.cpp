#include "editor/toolbar_pictures.h"

#include "widgets/pictures.h"

#include <QHash>

namespace {

struct ToolbarPicture {
    const char *key;
    const char *glyph;
    QRgb colour;
};

constexpr ToolbarPicture kPictures[] = {
    { "save", "\u2193", 0xff4a7bd0 },
    { "mAction", "+", 0xff2e9b4f },
    { "deleteaction", "\u2715", 0xffc0392b },
    { "mcopy", "\u2750", 0xff6c737c },
    { "mpaste", "\u2398", 0xff6c737c },
    { "variables", "x", 0xff7a52b3 },
    { "connected", "\u260e", 0xff2e9b4f },
    { "disconnected", "\u260e", 0xffc0392b },
    { "modem", "M", 0xff4a7bd0 },
    { "notes", "\u270e", 0xffd9822b },
};

const QHash<QString, QIcon> &pictures()
{
    static const QHash<QString, QIcon> drawn = [] {
        QHash<QString, QIcon> icons;
        for (const ToolbarPicture &style : kPictures)
            icons.insert(QString::fromLatin1(style.key), glyphPicture(QString::fromUtf8(style.glyph), style.colour));
        return icons;
    }();
    return drawn;
}

} // namespace

bool ToolbarPictures::contains(const QString &key) const
{
    return pictures().contains(key);
}

QIcon ToolbarPictures::picture(const QString &key) const
{
    return pictures().value(key);
}

QStringList ToolbarPictures::keys() const
{
    QStringList result;
    for (const ToolbarPicture &style : kPictures)
        result.append(QString::fromLatin1(style.key));
    return result;
}

const ToolbarPictures &toolbarPictures()
{
    static const ToolbarPictures list;
    return list;
}
