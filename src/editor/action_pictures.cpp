#include "editor/action_pictures.h"

#include "script/action_types.h"

#include <QFont>
#include <QHash>
#include <QPainter>
#include <QPixmap>

namespace {

// Colours by family, so a tree reads at a glance: call control, prompts, digits, mailboxes,
// variables and labels, outcomes that go on, outcomes that fail.
const QColor kCall(0x2E, 0x7D, 0x32);
const QColor kEnd(0xC6, 0x28, 0x28);
const QColor kPrompt(0x15, 0x65, 0xC0);
const QColor kDigits(0xEF, 0x6C, 0x00);
const QColor kMailbox(0x6A, 0x1B, 0x9A);
const QColor kData(0x00, 0x83, 0x8F);
const QColor kGood(0x43, 0xA0, 0x47);
const QColor kBad(0xD8, 0x43, 0x15);
const QColor kNeutral(0x54, 0x6E, 0x7A);

struct PictureRow {
    const char *key;
    QColor colour;
    const char16_t *glyph;
};

// clang-format off
const PictureRow kPictures[] = {
    {"answerphone",         kCall,    u"\u260E"},
    {"hangup",              kEnd,     u"\u25A0"},
    {"playgreeting",        kPrompt,  u"\u266A"},
    {"get1digit",           kDigits,  u"1?"},
    {"transfer",            kCall,    u"\u21C4"},
    {"blinddial",           kCall,    u"\u260F"},
    {"delay",               kNeutral, u"\u231B"},
    {"leavemessage",        kMailbox, u"\u2709"},
    {"processmailbox",      kMailbox, u"\u2261"},
    {"getdigits",           kDigits,  u"##"},
    {"askcheckmailbox",     kMailbox, u"M?"},
    {"askcheckpassword",    kMailbox, u"P?"},
    {"datetimeselect",      kData,    u"\u25F7"},
    {"timestamp",           kData,    u"T"},
    {"recordgreeting",      kPrompt,  u"\u25CF"},
    {"setvariablevalue",    kData,    u"="},
    {"changevariablevalue", kData,    u"\u00B1"},
    {"variablevalueselect", kData,    u"x?"},
    {"label",               kNeutral, u"L"},
    {"gotolabel",           kNeutral, u"\u2192L"},
    {"playdigits",          kPrompt,  u"12"},
    {"fax",                 kPrompt,  u"F"},
    {"sql",                 kData,    u"Q"},
    {"empty",               kDigits,  u"\u2205"},
    {"one",                 kDigits,  u"1"},
    {"two",                 kDigits,  u"2"},
    {"three",               kDigits,  u"3"},
    {"four",                kDigits,  u"4"},
    {"five",                kDigits,  u"5"},
    {"six",                 kDigits,  u"6"},
    {"seven",               kDigits,  u"7"},
    {"eight",               kDigits,  u"8"},
    {"nine",                kDigits,  u"9"},
    {"zero",                kDigits,  u"0"},
    {"star",                kDigits,  u"*"},
    {"hash",                kDigits,  u"#"},
    {"invalid",             kBad,     u"?"},
    {"answer",              kGood,    u"\u2713"},
    {"noanswer",            kBad,     u"\u2026"},
    {"busy",                kBad,     u"B"},
    {"rejected",            kBad,     u"\u2717"},
    {"leaveinvalid",        kBad,     u"\u2709"},
    {"processinvalid",      kBad,     u"\u2261"},
    {"mbok",                kGood,    u"M"},
    {"mbinvalid",           kBad,     u"M"},
    {"passok",              kGood,    u"P"},
    {"passinvalid",         kBad,     u"P"},
    {"timeok",              kGood,    u"\u25F7"},
    {"valueok",             kGood,    u"x"},
};
// clang-format on

QIcon drawPicture(const QColor &colour, const QString &glyph)
{
    constexpr int size = 16;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(colour.darker(130));
    painter.setBrush(colour);
    painter.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), 3, 3);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(glyph.size() > 1 ? 8 : 11);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, glyph);
    return QIcon(pixmap);
}

QHash<QString, QIcon> drawAllPictures()
{
    QHash<QString, QIcon> pictures;
    for (const PictureRow &row : kPictures)
        pictures.insert(QString::fromLatin1(row.key), drawPicture(row.colour, QString::fromUtf16(row.glyph)));
    return pictures;
}

const QHash<QString, QIcon> &pictureTable()
{
    static const QHash<QString, QIcon> pictures = drawAllPictures();
    return pictures;
}

} // namespace

bool ImageList::contains(const QString &key) const
{
    return pictureTable().contains(key);
}

QIcon ImageList::picture(const QString &key) const
{
    return pictureTable().value(key);
}

QStringList ImageList::keys() const
{
    return pictureTable().keys();
}

const ImageList &actionPictures()
{
    static const ImageList list;
    return list;
}
