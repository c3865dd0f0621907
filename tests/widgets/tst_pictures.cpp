// The program's own pictures: each key draws a mark of its own, never the empty box a font
// draws for a character it lacks.

#include "widgets/pictures.h"

#include <QImage>
#include <QPixmap>
#include <QTest>

namespace {

// Where the picture's white mark lies, whatever the colour behind it.
QImage markOf(const QPixmap &pixmap)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    QImage mark(image.size(), QImage::Format_Mono);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            mark.setPixel(x, y, colour.red() > 200 && colour.green() > 200 && colour.blue() > 200 ? 1 : 0);
        }
    }
    return mark;
}

} // namespace

class TestPictures : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyKeyDrawsAMark()
    {
        // A character of the private use area: no font draws it, so it shows the empty box.
        const QImage missing = markOf(glyphPicture(QString(QChar(0xE000)), 0xff6c737c).pixmap(32));
        QStringList boxes;
        for (const QString &key : pictureKeys()) {
            const QImage mark = markOf(picturePixmap(key, 32));
            QVERIFY2(!mark.isNull(), qPrintable(key));
            if (mark == missing)
                boxes << key;
            QVERIFY2(!picture(key).isNull(), qPrintable(key));
        }
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(u' ')));
    }

    void anUnknownKeyHasNoPicture()
    {
        QVERIFY(!hasPicture(QStringLiteral("no such picture")));
        QVERIFY(picture(QStringLiteral("no such picture")).isNull());
        QVERIFY(picturePixmap(QStringLiteral("no such picture"), 16).isNull());
    }
};

QTEST_MAIN(TestPictures)
#include "tst_pictures.moc"
