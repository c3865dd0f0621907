// The view of a video window: docked in its owner at the window's place and size, or a window
// of its own with the caption, painting the latest picture put into the window's sink.

#include "platform/telephony/video_window_terminal.h"
#include "support/solid_frame.h"
#include "support/video_views.h"
#include "widgets/video_view.h"

#include <QPointer>
#include <QTest>
#include <QVideoSink>

using namespace Tel;

namespace {

QColor centreOf(QWidget *view)
{
    const QImage picture = view->grab().toImage();
    return picture.pixelColor(picture.width() / 2, picture.height() / 2);
}

} // namespace

class TestVideoView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { setVideoWindowViewFactory(&makeVideoView); }
    void cleanupTestCase() { setVideoWindowViewFactory({}); }

    // Docked in a box: the window's place and size in the box, black until a picture comes,
    // then each picture scaled to the whole view.
    void dockedViewPaintsThePictures()
    {
        QWidget box;
        box.resize(200, 150);
        box.show();
        VideoWindowTerminal window(TAPIMEDIATYPE_VIDEO, TD_RENDER);
        window.setWindowStyle(VideoWindow::kStyleThinBorder);
        window.setOwner(&box);
        window.setLeft(10);
        window.setTop(5);
        window.setWidth(120);
        window.setHeight(90);
        auto *view = box.findChild<QWidget *>(QStringLiteral("VideoWindow"));
        QVERIFY(view);
        QCOMPARE(view->geometry(), QRect(10, 5, 120, 90));
        QVERIFY(!view->isVisible());
        window.setVisible(true);
        QVERIFY(view->isVisible());
        QCOMPARE(centreOf(view), QColor(Qt::black));

        window.videoSink()->setVideoFrame(solidFrame(Qt::red));
        QTRY_COMPARE(centreOf(view), QColor(Qt::red));
        window.videoSink()->setVideoFrame(solidFrame(Qt::blue, QSize(352, 288)));
        QTRY_COMPARE(centreOf(view), QColor(Qt::blue));
        QCOMPARE(view->grab().toImage().pixelColor(view->width() - 3, view->height() - 3), QColor(Qt::blue));
    }

    // Without an owner: a window of its own with the caption, a caption bar unless the style is
    // the thin border; gone with the window.
    void floatingViewTakesCaptionAndStyle()
    {
        QPointer<QWidget> view;
        {
            VideoWindowTerminal window(TAPIMEDIATYPE_VIDEO, TD_RENDER);
            window.setCaption(QStringLiteral("5550102,Carol"));
            window.setVisible(true);
            view = floatingVideoView(QStringLiteral("5550102,Carol"));
            QVERIFY(view);
            QVERIFY(view->isVisible());
            QVERIFY(!view->windowFlags().testFlag(Qt::FramelessWindowHint));
            QCOMPARE(view->size(), QSize(352, 288));

            window.setCaption(QStringLiteral("My Camera"));
            window.setWindowStyle(VideoWindow::kStyleThinBorder);
            QCOMPARE(floatingVideoView(QStringLiteral("My Camera")), view.data());
            QVERIFY(view->windowFlags().testFlag(Qt::FramelessWindowHint));
            QVERIFY(view->isVisible());
        }
        QVERIFY(!view);
    }

    // A box that goes before its window takes the view with it; the window's next change shows
    // it again on its own.
    void ownerGoneBeforeTheWindow()
    {
        VideoWindowTerminal window(TAPIMEDIATYPE_VIDEO, TD_RENDER);
        {
            QWidget box;
            window.setOwner(&box);
            window.setVisible(true);
            QVERIFY(box.findChild<QWidget *>(QStringLiteral("VideoWindow")));
        }
        QVERIFY(!window.owner());
        window.setCaption(QStringLiteral("Other Party"));
        QWidget *view = floatingVideoView(QStringLiteral("Other Party"));
        QVERIFY(view);
        QVERIFY(view->isVisible());
    }
};

QTEST_MAIN(TestVideoView)
#include "tst_video_view.moc"
