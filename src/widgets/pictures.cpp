/*
 * Draws small tiles from a fixed table of key, glyph, colour and optional shape, so no image files
 * are read. drawPicture paints a rounded coloured tile and puts a white glyph on it or hands over
 * to drawShape; picture, picturePixmap and glyphPicture all get their pixels there. A key matches
 * a table row only when equal in every letter, case included. picture keeps what it made in a
 * cache without a lock, and pixmaps belong to the GUI thread, so these functions do too.
 */
#include "widgets/pictures.h"

#include <QHash>
#include <QLayout>
#include <QPainter>
#include <QToolBar>

namespace {

// Pictures whose usual glyph most desktop fonts lack (it would show as an empty box) are
// drawn as shapes.
enum class Shape { Glyph, Previous, Next, Pause, Hourglass, Clipboard };

// Both pointers are borrowed: table rows point at string literals, glyphPicture points at a local
// byte array. A style must not be kept longer than the text behind it.
struct PictureStyle {
    const char *key;
    // UTF-8 text; it is not read when the row names a shape other than Glyph, which is why those
    // rows leave it empty.
    const char *glyph;
    // As 0xAARRGGBB, and the alpha counts: a new row needs the leading 0xff, or its tile comes out
    // transparent.
    QRgb colour;
    Shape shape = Shape::Glyph;
};

// One glyph and colour per image key: calls and lines blue, messages green, fax orange,
// errors red, data and variables purple, the rest grey.
constexpr PictureStyle kStyles[] = {
    { "buttonnew", "+", 0xff4a7bd0 },
    { "buttonopen", "\u2197", 0xff4a7bd0 },
    { "nomail", "\u2709", 0xff8a8f98 },
    { "mail", "\u2709", 0xff2e9b4f },
    { "buttoneditor", "\u266b", 0xff7a52b3 },
    { "sendfax", "F\u2192", 0xffd9822b },
    { "receivefax", "F\u2190", 0xffd9822b },
    { "phonebook", "\u260e", 0xff4a7bd0 },
    { "buttondialer", "#", 0xff4a7bd0 },
    { "buttonweb", "W", 0xff3c8dbc },
    { "buttonsetup", "\u2699", 0xff6c737c },
    { "buttonhelp", "?", 0xff3c8dbc },
    { "modem", "\u260e", 0xff4a7bd0 },
    { "script", "S", 0xff6c737c },
    { "info", "i", 0xff3c8dbc },
    { "lt", "<", 0xff6c737c },
    { "answerphone", "\u260e", 0xff2e9b4f },
    { "dial", "\u260e", 0xff2e9b4f },
    { "hangup", "\u2715", 0xffc0392b },
    // The lamps of a line's status panel: idle and waiting, busy.
    { "green", "\u25cf", 0xff2e9b4f },
    { "red", "\u25cf", 0xffc0392b },
    { "playgreeting", "\u25b6", 0xff2e9b4f },
    { "get1digit", "1", 0xff4a7bd0 },
    { "getdigits", "12", 0xff4a7bd0 },
    { "playdigits", "\u25b612", 0xff2e9b4f },
    { "leavemessage", "\u2709", 0xff2e9b4f },
    { "processmailbox", "MB", 0xff2e9b4f },
    { "askcheckmailbox", "MB?", 0xff4a7bd0 },
    { "askcheckpassword", "PW?", 0xff4a7bd0 },
    { "transfer", "\u21c4", 0xff4a7bd0 },
    { "blinddial", "\u2197", 0xff4a7bd0 },
    { "delay", "", 0xff6c737c, Shape::Hourglass },
    { "datetimeselect", "\u25f7", 0xff6c737c },
    { "timestamp", "TS", 0xff6c737c },
    { "recordgreeting", "\u25cf", 0xffc0392b },
    { "setvariablevalue", "x=", 0xff7a52b3 },
    { "changevariablevalue", "x\u00b1", 0xff7a52b3 },
    { "variablevalueselect", "x?", 0xff7a52b3 },
    { "label", "L", 0xff6c737c },
    { "gotolabel", "\u2192L", 0xff6c737c },
    { "fax", "F", 0xffd9822b },
    { "sql", "DB", 0xff7a52b3 },
    { "zero", "0", 0xff4a7bd0 },
    { "one", "1", 0xff4a7bd0 },
    { "two", "2", 0xff4a7bd0 },
    { "three", "3", 0xff4a7bd0 },
    { "four", "4", 0xff4a7bd0 },
    { "five", "5", 0xff4a7bd0 },
    { "six", "6", 0xff4a7bd0 },
    { "seven", "7", 0xff4a7bd0 },
    { "eight", "8", 0xff4a7bd0 },
    { "nine", "9", 0xff4a7bd0 },
    { "star", "*", 0xff4a7bd0 },
    { "hash", "#", 0xff4a7bd0 },
    { "empty", "\u2205", 0xff8a8f98 },
    { "invalid", "!", 0xffc0392b },
    { "leaveinvalid", "!", 0xffc0392b },
    { "processinvalid", "!", 0xffc0392b },
    { "mbok", "\u2713", 0xff2e9b4f },
    { "mbinvalid", "\u2715", 0xffc0392b },
    { "passok", "\u2713", 0xff2e9b4f },
    { "passinvalid", "\u2715", 0xffc0392b },
    { "timeok", "\u2713", 0xff2e9b4f },
    { "valueok", "\u2713", 0xff2e9b4f },
    { "answer", "\u2713", 0xff2e9b4f },
    { "busy", "B", 0xffc0392b },
    { "noanswer", "\u2026", 0xff8a8f98 },
    { "rejected", "\u2717", 0xffc0392b },
    // The message overview's toolbar and its row of a voice message.
    { "previous", "", 0xff4a7bd0, Shape::Previous },
    { "next", "", 0xff4a7bd0, Shape::Next },
    { "pause", "", 0xff6c737c, Shape::Pause },
    { "stop", "\u25a0", 0xffc0392b },
    { "play", "\u25b6", 0xff2e9b4f },
    { "open", "\u2197", 0xff4a7bd0 },
    { "delete", "\u2715", 0xffc0392b },
    { "exit", "\u2190", 0xff6c737c },
    { "refresh", "\u27f3", 0xff4a7bd0 },
    { "help", "?", 0xff3c8dbc },
    { "phone", "\u260e", 0xff2e9b4f },
    // A line window's toolbar; "connected" and "disconnected" are its activation button.
    { "save", "\u2193", 0xff4a7bd0 },
    { "mAction", "+", 0xff2e9b4f },
    { "deleteaction", "\u2715", 0xffc0392b },
    { "mcopy", "\u2750", 0xff6c737c },
    { "mpaste", "", 0xff6c737c, Shape::Clipboard },
    { "variables", "x", 0xff7a52b3 },
    { "connected", "\u260e", 0xff2e9b4f },
    { "disconnected", "\u260e", 0xffc0392b },
    { "notes", "\u270e", 0xffd9822b },
    // Send a Fax's toolbar.
    { "loadcover", "\u2191", 0xff4a7bd0 },
    { "broadcast", "F+", 0xffd9822b },
    { "email", "@", 0xff3c8dbc },
    { "faxlog", "\u2630", 0xffd9822b },
};

// The shape in white on a picture of `size` pixels.
void drawShape(QPainter &painter, Shape shape, QColor colour, int size)
{
    // The coordinates below are on a 16 x 16 grid and scaled to the picture: at size 24 the unit
    // is 1.5, so at(12, 4) is the point (18, 6).
    const qreal unit = size / 16.0;
    const auto at = [unit](qreal x, qreal y) { return QPointF(x * unit, y * unit); };
    const auto bar = [unit](qreal x, qreal y, qreal width, qreal height) {
        return QRectF(x * unit, y * unit, width * unit, height * unit);
    };
    // Without a pen the shapes cover exactly the grid cells given; an outline would widen the thin
    // bars.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    switch (shape) {
    case Shape::Glyph:
        return;
    case Shape::Previous:
        // The triangle's tip at x = 6 touches the right edge of the bar, which spans 4 to 6; Next
        // is the mirror image about x = 8.
        painter.drawRect(bar(4, 4, 2, 8));
        painter.drawPolygon(QPolygonF({ at(12, 4), at(12, 12), at(6, 8) }));
        return;
    case Shape::Next:
        painter.drawRect(bar(10, 4, 2, 8));
        painter.drawPolygon(QPolygonF({ at(4, 4), at(4, 12), at(10, 8) }));
        return;
    case Shape::Pause:
        // The bars span 4.5 to 7 and 9 to 11.5, which leaves a gap of 2 centred on x = 8.
        painter.drawRect(bar(4.5, 4, 2.5, 8));
        painter.drawRect(bar(9, 4, 2.5, 8));
        return;
    case Shape::Hourglass:
        painter.drawRect(bar(4, 3, 8, 1));
        painter.drawRect(bar(4, 12, 8, 1));
        // The two triangles meet tip to tip at (8, 8), between the bars at top and bottom.
        painter.drawPolygon(QPolygonF({ at(5, 4), at(11, 4), at(8, 8) }));
        painter.drawPolygon(QPolygonF({ at(8, 8), at(11, 12), at(5, 12) }));
        return;
    case Shape::Clipboard:
        painter.drawRect(bar(4, 4, 8, 9));
        painter.drawRect(bar(6, 2.5, 4, 2.5));
        // Back to the tile's own colour, so the three text lines look cut out of the white board.
        // The brush has to change after the board and its clip are painted.
        painter.setBrush(colour);
        for (qreal line : { 7.0, 9.0, 11.0 })
            painter.drawRect(bar(5.5, line, 5, 0.8));
        return;
    }
}

// The order is the layering: transparent ground, coloured tile, then the white shape or glyph on
// top.
QPixmap drawPicture(const PictureStyle &style, int size)
{
    QPixmap pixmap(size, size);
    // A new pixmap's content is undefined; without this the corners outside the rounded tile could
    // show garbage.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = QColor::fromRgba(style.colour);
    painter.setPen(colour.darker(130));
    painter.setBrush(colour);
    // The half-pixel inset puts the one-pixel outline on pixel centres: at size 16 the rectangle
    // runs from 0.5 to 15.5 and the outline stays inside the pixmap. The corner radius is then
    // 3.2.
    painter.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), size / 5.0, size / 5.0);
    if (style.shape != Shape::Glyph) {
        drawShape(painter, style.shape, colour, size);
        return pixmap;
    }
    const QString glyph = QString::fromUtf8(style.glyph);
    QFont font = painter.font();
    font.setBold(true);
    // Longer glyphs get a smaller font to stay within the tile: at size 32 one character gives 21
    // pixels, two give 15 and three or more give 12. The length counts UTF-16 units, so a
    // character outside the basic plane counts as two. Very small pictures stop at 6.
    font.setPixelSize(qMax(6, int(size * (glyph.size() > 2 ? 0.38 : glyph.size() > 1 ? 0.48 : 0.66))));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, glyph);
    return pixmap;
}

// Scans the table from the top, so of two rows with the same key the first would win. The result
// points into the static table and stays valid; it is null for an unknown key.
const PictureStyle *styleOf(const QString &key)
{
    for (const PictureStyle &style : kStyles) {
        if (key == QLatin1String(style.key))
            return &style;
    }
    return nullptr;
}

} // namespace

bool hasPicture(const QString &key)
{
    return styleOf(key) != nullptr;
}

// Draws anew on each call, past the cache that picture uses, since the size is free here.
QPixmap picturePixmap(const QString &key, int size)
{
    const PictureStyle *style = styleOf(key);
    return style ? drawPicture(*style, size) : QPixmap();
}

QStringList pictureKeys()
{
    QStringList keys;
    for (const PictureStyle &style : kStyles)
        keys.append(QString::fromLatin1(style.key));
    return keys;
}

QIcon glyphPicture(const QString &glyph, QRgb colour)
{
    // Needs a name of its own: the style holds a pointer into these bytes, and a temporary would
    // be gone before the loop draws.
    const QByteArray utf8 = glyph.toUtf8();
    const PictureStyle style { "", utf8.constData(), colour };
    QIcon icon;
    // Three drawn sizes let the icon pick a near one rather than scale a single pixmap.
    for (int size : { 16, 24, 32 })
        icon.addPixmap(drawPicture(style, size));
    return icon;
}

void makeCompactToolbar(QToolBar *toolbar, int pictureSize, int margin)
{
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setIconSize(QSize(pictureSize, pictureSize));
    QFont font = toolbar->font();
    // Set in pixels, so the captions do not grow with the desktop font's point size.
    font.setPixelSize(10);
    toolbar->setFont(font);
    // A QToolBar makes its layout in its own constructor, so the pointer is there even before a
    // button is added.
    toolbar->layout()->setSpacing(0);
    toolbar->layout()->setContentsMargins(margin, margin, margin, margin);
}

// Draws a key's icon on the first request and afterwards returns a copy from the cache, which
// shares its data with the stored one.
QIcon picture(const QString &key)
{
    static QHash<QString, QIcon> cache;
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return *found;
    QIcon icon;
    for (const PictureStyle &style : kStyles) {
        if (key == QLatin1String(style.key)) {
            for (int size : { 16, 24, 32 })
                icon.addPixmap(drawPicture(style, size));
            break;
        }
    }
    // An unknown key is stored as well, with its null icon, so asking for it again does not scan
    // the table. Entries are not removed.
    cache.insert(key, icon);
    return icon;
}
