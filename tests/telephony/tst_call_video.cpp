// The video windows and the camera of a video call on a simulated video line: the camera's
// settings from the operator's sliders on the ranges the line's description gives, and where
// the far end's window and the preview go.

#include "core/settings.h"
#include "core/timer.h"
#include "platform/telephony/backend.h"
#include "platform/telephony/sim_driver.h"
#include "platform/telephony/video_window_terminal.h"
#include "support/fixture.h"
#include "support/solid_frame.h"
#include "telephony/call_video.h"

#include <QTest>
#include <QVideoSink>

using namespace Tel;

namespace {

// A video line of edition 6 with a camera and the given control ranges, and a video call made
// on it; the streams the call offers.
struct VideoCall {
    explicit VideoCall(const QByteArray &ranges = "frameinterval=0-1000/1\nbitrate=0-1000/1\n")
        : folder(6)
    {
        folder.writeFile(QStringLiteral("telephony.ini"),
            "[address]\nname=Video\nprovider=unimdm.tsp\nvideo=1\ncamera=1\n" + ranges);
        SimDriver::reset();
        object = createTapiObject();
        if (object && object->initialize() == S_OK)
            address = object->address(1);
        if (address)
            call = address->createCall(
                QStringLiteral("5550102"), LINEADDRESSTYPE_PHONENUMBER, TAPIMEDIATYPE_AUDIO | TAPIMEDIATYPE_VIDEO);
        if (call)
            streams = call->streams();
    }
    StreamPtr stream(int mediaType, int direction) const
    {
        StreamPtr found;
        CallMedia::FindStream(streams, mediaType, direction, found);
        return found;
    }
    // A new video window in use on the stream.
    TerminalPtr addWindow(int direction)
    {
        TerminalPtr window
            = address->createTerminal(QLatin1String(kVideoWindowTerminalClass), TAPIMEDIATYPE_VIDEO, TD_RENDER);
        if (window && stream(TAPIMEDIATYPE_VIDEO, direction)->selectTerminal(window) != S_OK)
            window.reset();
        return window;
    }

    ProgramFolderFixture folder;
    std::unique_ptr<TapiObject> object;
    AddressPtr address;
    CallPtr call;
    QList<StreamPtr> streams;
};

// The settings the line's video capture stream took, as "property:value".
QStringList qualitySettings()
{
    QStringList settings;
    for (const SimDriver::StreamSetting &setting : SimDriver::log().quality)
        settings.append(QStringLiteral("%1:%2").arg(setting.property).arg(setting.value));
    return settings;
}

struct Failures {
    QStringList places;
    CallMedia::ErrorSink sink()
    {
        return [this](const QString &place, int) { places.append(place); };
    }
};

// Two boxes of a window, as the dialer has them.
struct Boxes {
    QObject otherParty;
    QObject preview;
    CallMedia::VideoPlacement placement(bool floating)
    {
        CallMedia::VideoPlacement placement;
        placement.floating = floating;
        placement.remoteCaption = QStringLiteral("5550102,Carol");
        placement.emptyDockedCaption = true;
        placement.otherParty = { &otherParty, QSize(188, 141) };
        placement.preview = { &preview, QSize(200, 144) };
        return placement;
    }
};

QString placeOf(const VideoWindow &window)
{
    return QStringLiteral("%1 %2,%3 %4x%5 style %6 %7")
        .arg(window.owner() ? window.owner()->objectName() : QStringLiteral("-"))
        .arg(window.left())
        .arg(window.top())
        .arg(window.width())
        .arg(window.height())
        .arg(window.windowStyle())
        .arg(window.isVisible() ? QStringLiteral("visible") : QStringLiteral("hidden"));
}

} // namespace

class TestCallVideo : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The camera's minimum frame interval (2) from the refresh slider, reversed, and its
    // maximum bit rate (0) from the quality slider, by the value rule on the line's ranges.
    void cameraFromTheSliders_data()
    {
        QTest::addColumn<QByteArray>("ranges");
        QTest::addColumn<QString>("refresh");
        QTest::addColumn<QString>("quality");
        QTest::addColumn<QStringList>("settings");
        const QByteArray thousand = "frameinterval=0-1000/1\nbitrate=0-1000/1\n";
        QTest::newRow("fastest refresh, best picture")
            << thousand << QStringLiteral("5") << QStringLiteral("5") << QStringList { "2:0", "0:1000" };
        QTest::newRow("slowest refresh, poorest picture")
            << thousand << QStringLiteral("1") << QStringLiteral("1") << QStringList { "2:1000", "0:0" };
        QTest::newRow("middle refresh, quality 2")
            << thousand << QStringLiteral("3") << QStringLiteral("2") << QStringList { "2:600", "0:400" };
        QTest::newRow("settings never written: both 3")
            << thousand << QString() << QString() << QStringList { "2:600", "0:600" };
        QTest::newRow("a step larger than a fifth of the span holds whole steps")
            << QByteArray("frameinterval=0-100/30\nbitrate=0-100/30\n") << QStringLiteral("4") << QStringLiteral("2")
            << QStringList { "2:30", "0:30" };
        QTest::newRow("in whole steps above the minimum")
            << QByteArray("frameinterval=66-1000/1\nbitrate=64000-1024000/8000\n") << QStringLiteral("2")
            << QStringLiteral("4") << QStringList { "2:810", "0:832000" };
        QTest::newRow("a range without a step is left alone between its ends")
            << QByteArray("frameinterval=0-1000/0\nbitrate=0-1000/0\n") << QStringLiteral("3") << QStringLiteral("5")
            << QStringList { "0:1000" };
        QTest::newRow("levels beyond the sliders are held to the range")
            << thousand << QStringLiteral("9") << QStringLiteral("-2") << QStringList { "2:1000", "0:0" };
        QTest::newRow("a setting that is not a whole number: its leading number")
            << thousand << QStringLiteral("4.7") << QStringLiteral("fast") << QStringList { "2:400", "0:0" };
    }
    void cameraFromTheSliders()
    {
        QFETCH(QByteArray, ranges);
        QFETCH(QString, refresh);
        QFETCH(QString, quality);
        QFETCH(QStringList, settings);
        VideoCall video(ranges);
        QVERIFY(video.call);
        if (!refresh.isNull())
            Settings::write(QStringLiteral("ipdialer"), QStringLiteral("camerarefresh"), refresh);
        if (!quality.isNull())
            Settings::write(QStringLiteral("ipdialer"), QStringLiteral("picturequality"), quality);
        CallMedia::CallMediaState state;
        state.VideoCaptureStream = video.stream(TAPIMEDIATYPE_VIDEO, TD_CAPTURE);
        Failures failures;
        CallMedia::SetCamera(state, failures.sink());
        QCOMPARE(qualitySettings(), settings);
        QVERIFY(failures.places.isEmpty());
    }

    // Nothing remembered, nothing set; a stream without quality control reports each property.
    void cameraWithoutItsControl()
    {
        VideoCall video("");
        QVERIFY(video.call);
        CallMedia::CallMediaState state;
        Failures failures;
        CallMedia::SetCamera(state, failures.sink());
        QVERIFY(failures.places.isEmpty());
        state.VideoCaptureStream = video.stream(TAPIMEDIATYPE_VIDEO, TD_CAPTURE);
        CallMedia::SetCamera(state, failures.sink());
        QCOMPARE(failures.places, QStringList(2, QStringLiteral("Scriptform:SetCamera")));
        QVERIFY(qualitySettings().isEmpty());
    }

    // Docked: the far end's window in the first box at once; the second window waits for the
    // timer and goes into the preview box as "My Camera"; a third is passed over.
    void dockedWindows()
    {
        VideoCall video;
        QVERIFY(video.call);
        const TerminalPtr farEnd = video.addWindow(TD_RENDER);
        const TerminalPtr preview = video.addWindow(TD_CAPTURE);
        const TerminalPtr third = video.addWindow(TD_CAPTURE);
        QVERIFY(farEnd && preview && third);
        farEnd->videoWindow()->setCaption(QStringLiteral("before"));
        Boxes boxes;
        boxes.otherParty.setObjectName(QStringLiteral("OtherPartyBox"));
        boxes.preview.setObjectName(QStringLiteral("PreviewBox"));
        CallMedia::CallMediaState state;
        Timer timer(QStringLiteral("SetCameraWindowTimer"), nullptr, 3000);
        Failures failures;
        CallMedia::ShowVideoWindowTerminals(video.call, state, boxes.placement(false), &timer, failures.sink());

        QVERIFY(failures.places.isEmpty());
        QCOMPARE(placeOf(*farEnd->videoWindow()), QStringLiteral("OtherPartyBox 0,0 188x141 style 8388608 visible"));
        QCOMPARE(farEnd->videoWindow()->caption(), QString());
        QVERIFY(farEnd->videoWindow()->autoShow());
        QCOMPARE(placeOf(*preview->videoWindow()), QStringLiteral("PreviewBox 0,0 200x144 style 8388608 hidden"));
        QCOMPARE(state.PreviewWindow, preview);
        QVERIFY(timer.Enabled());
        QCOMPARE(placeOf(*third->videoWindow()), QStringLiteral("- 0,0 352x288 style 13565952 hidden"));

        CallMedia::placePreviewWindow(&timer, state, boxes.placement(false));
        QVERIFY(!timer.Enabled());
        QVERIFY(!state.PreviewWindow);
        QCOMPARE(preview->videoWindow()->caption(), QStringLiteral("My Camera"));
        QCOMPARE(placeOf(*preview->videoWindow()), QStringLiteral("PreviewBox 0,0 200x144 style 8388608 visible"));
    }

    // Floating: the far end's window takes the caption, the preview "My Camera"; neither box is
    // used and neither window is moved.
    void floatingWindows()
    {
        VideoCall video;
        QVERIFY(video.call);
        const TerminalPtr farEnd = video.addWindow(TD_RENDER);
        const TerminalPtr preview = video.addWindow(TD_CAPTURE);
        Boxes boxes;
        CallMedia::CallMediaState state;
        Timer timer(QStringLiteral("SetCameraWindowTimer"), nullptr, 3000);
        CallMedia::ShowVideoWindowTerminals(video.call, state, boxes.placement(true), &timer);
        QCOMPARE(farEnd->videoWindow()->caption(), QStringLiteral("5550102,Carol"));
        QCOMPARE(placeOf(*farEnd->videoWindow()), QStringLiteral("- 0,0 352x288 style 13565952 visible"));
        QVERIFY(timer.Enabled());
        CallMedia::placePreviewWindow(&timer, state, boxes.placement(true));
        QCOMPARE(preview->videoWindow()->caption(), QStringLiteral("My Camera"));
        QCOMPARE(placeOf(*preview->videoWindow()), QStringLiteral("- 0,0 352x288 style 13565952 visible"));
    }

    // One video window: it shows the far end and no timer starts. A box that has no window
    // is a failing step; the others still run.
    void oneWindowAndAMissingBox()
    {
        VideoCall video;
        QVERIFY(video.call);
        const TerminalPtr farEnd = video.addWindow(TD_RENDER);
        QVERIFY(farEnd);
        Boxes boxes;
        CallMedia::VideoPlacement placement = boxes.placement(false);
        placement.otherParty.box = nullptr;
        CallMedia::CallMediaState state;
        Timer timer(QStringLiteral("SetCameraWindowTimer"), nullptr, 3000);
        Failures failures;
        CallMedia::ShowVideoWindowTerminals(video.call, state, placement, &timer, failures.sink());
        QCOMPARE(failures.places, QStringList { QStringLiteral("Scriptform:ShowVideoWindowTerminals") });
        QCOMPARE(placeOf(*farEnd->videoWindow()), QStringLiteral("- 0,0 188x141 style 8388608 visible"));
        QVERIFY(!timer.Enabled());
        QVERIFY(!state.PreviewWindow);
    }

    // The window shows itself at the first picture once auto-show is on.
    void autoShowAtTheFirstPicture()
    {
        VideoWindowTerminal window(TAPIMEDIATYPE_VIDEO, TD_RENDER);
        window.videoSink()->setVideoFrame(solidFrame(Qt::red));
        QVERIFY(!window.isVisible());
        window.setAutoShow(true);
        window.videoSink()->setVideoFrame(solidFrame(Qt::green));
        QVERIFY(window.isVisible());
    }
};

QTEST_GUILESS_MAIN(TestCallVideo)
#include "tst_call_video.moc"
