#include "editor/toolbar_pictures.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>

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

QIcon drawPicture(const ToolbarPicture &style)
{
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(style.colour));
    painter.drawRoundedRect(QRectF(1, 1, 22, 22), 5, 5);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(15);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QString::fromUtf8(style.glyph));
    return QIcon(pixmap);
}

const QHash<QString, QIcon> &pictures()
{
    static const QHash<QString, QIcon> drawn = [] {
        QHash<QString, QIcon> icons;
        for (const ToolbarPicture &style : kPictures)
            icons.insert(QString::fromLatin1(style.key), drawPicture(style));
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
