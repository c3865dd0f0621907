#include "widgets/pictures.h"

#include <QHash>
#include <QPainter>

namespace {

struct PictureStyle {
    const char *key;
    const char *glyph;
    QRgb colour;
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
    { "delay", "\u231b", 0xff6c737c },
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
    { "previous", "\u23ee", 0xff4a7bd0 },
    { "next", "\u23ed", 0xff4a7bd0 },
    { "pause", "\u23f8", 0xff6c737c },
    { "stop", "\u25a0", 0xffc0392b },
    { "play", "\u25b6", 0xff2e9b4f },
    { "open", "\u2197", 0xff4a7bd0 },
    { "delete", "\u2715", 0xffc0392b },
    { "exit", "\u2190", 0xff6c737c },
    { "refresh", "\u27f3", 0xff4a7bd0 },
    { "help", "?", 0xff3c8dbc },
    { "phone", "\u260e", 0xff2e9b4f },
};

QPixmap drawPicture(const PictureStyle &style, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = QColor::fromRgba(style.colour);
    painter.setPen(colour.darker(130));
    painter.setBrush(colour);
    painter.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), size / 5.0, size / 5.0);
    const QString glyph = QString::fromUtf8(style.glyph);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(qMax(6, int(size * (glyph.size() > 2 ? 0.38 : glyph.size() > 1 ? 0.48 : 0.66))));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, glyph);
    return pixmap;
}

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
    const QByteArray utf8 = glyph.toUtf8();
    const PictureStyle style { "", utf8.constData(), colour };
    QIcon icon;
    for (int size : { 16, 24, 32 })
        icon.addPixmap(drawPicture(style, size));
    return icon;
}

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
    cache.insert(key, icon);
    return icon;
}
