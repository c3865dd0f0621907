// The video phone's windows on a simulated video line: the far end's picture and the camera's
// preview of the dialer's own call and of a line window's call, docked in the dialer window's
// boxes or floating, and the camera's speed and quality from the operator's sliders.

#include "core/app_state.h"
#include "core/settings.h"
#include "core/timer.h"
#include "dialer/dialer_form.h"
#include "line_window/line_window.h"
#include "platform/telephony/sim_driver.h"
#include "platform/telephony/video_window_terminal.h"
#include "support/dialer_station.h"
#include "support/sim_lines.h"
#include "support/video_views.h"
#include "widgets/message_box.h"
#include "widgets/video_view.h"

#include <QGroupBox>
#include <QTest>

using namespace Tel;
using DialerStation::Station;

namespace {

const int kWaitMs = 20000;

const QByteArray kCameraRanges = "frameinterval=66-1000/1\nbitrate=64000-1024000/8000\n";

// A simulated IP line with video, a camera and the camera's control ranges.
QByteArray videoLine(const QByteArray &cameraRanges = kCameraRanges)
{
    return "[address]\nname=Video A\nprovider=h323.tsp\nwaveout=3\naddresstypes=17\nterminals=1\n"
           "AC_MONITORDIGITSUPPORT=6\nAC_ADDRESSCAPFLAGS=0\nAC_CALLFEATURES1=-2147483647\nvideo=1\ncamera=1\n"
        + cameraRanges;
}

QWidget *viewIn(QWidget *box)
{
    return box->findChild<QWidget *>(QStringLiteral("VideoWindow"));
}

bool shownDocked(QWidget *box)
{
    QWidget *view = viewIn(box);
    return view && view->isVisibleTo(box) && view->geometry() == QRect(QPoint(0, 0), box->size());
}

bool nothingShownIn(QWidget *box)
{
    QWidget *view = viewIn(box);
    return !view || !view->isVisibleTo(box);
}

// The captions of the video windows in use on the call, in their order.
QStringList windowCaptions(DialerForm &dialer, const CallPtr &call)
{
    QList<TerminalPtr> terminals;
    dialer.Call_GetTerminalsInUse(call, terminals);
    QStringList captions;
    for (const TerminalPtr &terminal : std::as_const(terminals))
        if (VideoWindow *window = terminal->videoWindow())
            captions.append(window->caption());
    return captions;
}

// The settings the camera took, as "property:value".
QStringList qualitySettings()
{
    QStringList settings;
    for (const SimDriver::StreamSetting &setting : SimDriver::log().quality)
        settings.append(QStringLiteral("%1:%2").arg(setting.property).arg(setting.value));
    return settings;
}

bool cameraSelected()
{
    for (const SimDriver::TerminalSelection &selection : SimDriver::log().terminals)
        if (selection.terminalClass == QLatin1String(kStaticVideoTerminalClass))
            return true;
    return false;
}

void writeSliders(const char *refresh, const char *quality)
{
    Settings::write(QStringLiteral("ipdialer"), QStringLiteral("camerarefresh"), QLatin1String(refresh));
    Settings::write(QStringLiteral("ipdialer"), QStringLiteral("picturequality"), QLatin1String(quality));
}

void dialConnected(Station &station)
{
    station.dial(QStringLiteral("5550166\nCarol"));
    QTRY_VERIFY_WITH_TIMEOUT(station.statuses().contains(QStringLiteral("Connected")), kWaitMs);
}

} // namespace

class TestDialerVideo : public QObject {
    Q_OBJECT
private:
    // The line window on the dialer's line, active; nullptr when it does not activate.
    static ScriptFrm *lineWindow(Station &station)
    {
        ScriptFrm &line = station.lines().answeringWindow(1, 1, 1);
        SimLines::leaveMessage(line.script(), QStringLiteral("100"), false);
        return SimLines::Lines::activate(line) ? &line : nullptr;
    }
    // Rings the line window's line; the operator picks the call up at the dialer.
    static CallPtr pickUpLineCall(Station &station)
    {
        const CallPtr call = SimDriver::ring(1, QStringLiteral("5551234"), QStringLiteral("Carol"));
        if (!call || !QTest::qWaitFor([&station] { return station.buttonTag() == u"Pickup"; }, kWaitMs))
            return nullptr;
        station.press();
        return QTest::qWaitFor([&call] { return call->state() == CS_CONNECTED; }, kWaitMs) ? call : nullptr;
    }

private Q_SLOTS:
    void initTestCase() { setVideoWindowViewFactory(&makeVideoView); }
    void cleanupTestCase() { setVideoWindowViewFactory({}); }
    void cleanup()
    {
        gDialerWindowEnabled = kFalse;
        gDebugOn = 0;
    }

    // Docked: the far end in the other party's box at once, at the box's size; the preview in
    // its box, shown as "My Camera" only at the timer's tick; the sliders reach the camera. Both
    // pictures go when the call ends.
    void ownCallDocked()
    {
        Station station(6, videoLine());
        writeSliders("1", "5");
        DialerForm &dialer = station.dialer();
        dialConnected(station);
        QCOMPARE(dialer.OtherPartyFrame->title(), QStringLiteral("5550166"));
        QVERIFY(shownDocked(dialer.OtherPartyBox));
        QVERIFY(viewIn(dialer.PreviewBox));
        QVERIFY(viewIn(dialer.PreviewBox) && nothingShownIn(dialer.PreviewBox));
        QVERIFY(dialer.SetCameraWindowTimer->Enabled());
        QCOMPARE(qualitySettings(), (QStringList { "2:1000", "0:1024000" }));
        QVERIFY(cameraSelected());

        dialer.SetCameraWindowTimer->fire();
        QVERIFY(!dialer.SetCameraWindowTimer->Enabled());
        QVERIFY(shownDocked(dialer.PreviewBox));
        QCOMPARE(windowCaptions(dialer, dialer.ownCall().call()), (QStringList { QString(), "My Camera" }));

        // The hang-up ends the pictures in both boxes.
        station.press();
        QTRY_VERIFY_WITH_TIMEOUT(nothingShownIn(dialer.OtherPartyBox), kWaitMs);
        QVERIFY(nothingShownIn(dialer.PreviewBox));
        QVERIFY(Msg::Hook::shownTexts().isEmpty());
    }

    // A video window a line keeps after its call (its view stays docked with the last picture)
    // goes dark all the same when the call ends.
    void keptPicturesGoWhenTheCallEnds()
    {
        Station station(6, videoLine());
        DialerForm &dialer = station.dialer();
        QList<QWidget *> kept;
        for (QWidget *box : { dialer.OtherPartyBox, dialer.PreviewBox }) {
            kept << new QWidget(box);
            kept.last()->show();
        }
        dialConnected(station);
        QVERIFY(kept[0]->isVisibleTo(dialer.OtherPartyBox) && kept[1]->isVisibleTo(dialer.PreviewBox));
        station.press();
        QTRY_VERIFY_WITH_TIMEOUT(!kept[0]->isVisibleTo(dialer.OtherPartyBox), kWaitMs);
        QVERIFY(!kept[1]->isVisibleTo(dialer.PreviewBox));
    }

    // Floating: windows of their own, the far end's captioned with the number box's first line;
    // neither box is used.
    void ownCallFloating()
    {
        Station station(6, videoLine());
        Settings::write(QStringLiteral("ipdialer"), QStringLiteral("floatingwindows"), QStringLiteral("1"));
        DialerForm &dialer = station.dialer();
        dialConnected(station);
        QVERIFY(floatingVideoView(QStringLiteral("5550166")));
        QVERIFY(dialer.SetCameraWindowTimer->Enabled());
        dialer.SetCameraWindowTimer->fire();
        QVERIFY(floatingVideoView(QStringLiteral("My Camera")));
        QVERIFY(!viewIn(dialer.OtherPartyBox));
        QVERIFY(!viewIn(dialer.PreviewBox));
    }

    // An operator without a camera: none is selected and the camera is not set.
    void ownCallWithoutTheCamera()
    {
        Station station(6, videoLine());
        Settings::write(QStringLiteral("ipdialer"), QStringLiteral("usecamera"), QStringLiteral("0"));
        dialConnected(station);
        QVERIFY(shownDocked(station.dialer().OtherPartyBox));
        QVERIFY(!cameraSelected());
        QVERIFY(qualitySettings().isEmpty());
    }

    // A line window's call the operator picks up: the caller in the frame's caption, the
    // windows placed by the line window's own timer, the camera set from the sliders.
    void lineWindowsCall_data()
    {
        QTest::addColumn<bool>("floating");
        QTest::newRow("docked") << false;
        QTest::newRow("floating") << true;
    }
    void lineWindowsCall()
    {
        QFETCH(bool, floating);
        Station station(6, videoLine());
        writeSliders("3", "2");
        if (floating)
            Settings::write(QStringLiteral("ipdialer"), QStringLiteral("floatingwindows"), QStringLiteral("1"));
        DialerForm &dialer = station.dialer();
        ScriptFrm *line = lineWindow(station);
        QVERIFY2(line, qPrintable(Msg::Hook::shownTexts().join(u'|')));
        const CallPtr call = pickUpLineCall(station);
        QVERIFY(call);
        QTRY_VERIFY_WITH_TIMEOUT(line->SetCameraWindowTimer->Enabled(), kWaitMs);
        QCOMPARE(dialer.OtherPartyFrame->title(), QStringLiteral("5551234,Carol"));
        // 66 + 934 div 5 * 3 = 624; 64000 + 8000 * ((960000 div 5 * 2) div 8000) = 448000.
        QCOMPARE(qualitySettings(), (QStringList { "2:624", "0:448000" }));
        if (floating)
            QVERIFY(floatingVideoView(QStringLiteral("5551234,Carol")));
        else
            QVERIFY(shownDocked(dialer.OtherPartyBox));
        QVERIFY(!dialer.SetCameraWindowTimer->Enabled());

        line->SetCameraWindowTimer->fire();
        if (floating) {
            QVERIFY(floatingVideoView(QStringLiteral("My Camera")));
            QVERIFY(!viewIn(dialer.OtherPartyBox) && !viewIn(dialer.PreviewBox));
        } else {
            QVERIFY(shownDocked(dialer.PreviewBox));
        }
        QCOMPARE(windowCaptions(dialer, call).value(1), QStringLiteral("My Camera"));
    }

    // A camera without quality control: the line window logs each setting it cannot make and
    // places the windows all the same.
    void cameraWithoutControlIsLoggedByTheLineWindowOnly()
    {
        Station station(6, videoLine(QByteArray()));
        gDebugOn = 1;
        ScriptFrm *line = lineWindow(station);
        QVERIFY(line);
        QVERIFY(pickUpLineCall(station));
        QTRY_VERIFY_WITH_TIMEOUT(shownDocked(station.dialer().OtherPartyBox), kWaitMs);
        const QByteArray errors = station.lines().folder.readFile(QStringLiteral("debugerrIndex 1.txt"));
        QCOMPARE(errors.count("Scriptform:SetCamera"), 2);
        QVERIFY(!errors.contains("Scriptform:ShowVideoWindowTerminals"));
        QVERIFY(line->SetCameraWindowTimer->Enabled());
    }
};

QTEST_MAIN(TestDialerVideo)
#include "tst_dialer_video.moc"
