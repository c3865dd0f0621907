// Two installed video phones (edition 6) on this machine with test cameras, as the README's
// "Video calls" has them: the first dials the second from the keyboard and the second picks up
// from the keyboard; the second's screen then shows the first's moving test pattern in its
// "Other Party" box. The second station uses no camera of its own, so that box alone shows the
// pattern.

#include "e2e_support.h"
#include "ip_station.h"
#include "xwd_screen.h"

#include "platform/video/video.h"

#include <QGuiApplication>
#include <QTemporaryDir>

using namespace IpStation;

namespace {

// The "Other Party" box in the dialer window, docked: the frame's place and the box's place in
// it, in pixels at 15 twips each.
const QRect kOtherPartyBox(168 + 8, 216 + 20, 200, 144);

// Whether the picture holds the pattern's saturated bars: yellow, cyan and magenta.
bool showsPatternColours(const QImage &picture)
{
    int yellow = 0;
    int cyan = 0;
    int magenta = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor colour = picture.pixelColor(x, y);
            const auto high = [](int value) { return value > 190; };
            const auto low = [](int value) { return value < 70; };
            yellow += high(colour.red()) && high(colour.green()) && low(colour.blue());
            cyan += low(colour.red()) && high(colour.green()) && high(colour.blue());
            magenta += high(colour.red()) && low(colour.green()) && high(colour.blue());
        }
    }
    const int enough = picture.width() * picture.height() / 40;
    return yellow > enough && cyan > enough && magenta > enough;
}

} // namespace

class TestVideoCallKeyboard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theCalledStationSeesTheCaller()
    {
        // The README's two start lines: edition 6 with the test camera in its environment.
        QString error;
        const QList<QStringList> starts = E2e::readmeCommandLines(
            QStringLiteral("### Video calls"), QStringLiteral("#"), QStringLiteral("PARLOMAX_TEST_CAMERA=1 "), &error);
        QVERIFY2(starts.size() == 2, qPrintable(error));
        InstalledProgram first;
        InstalledProgram second;
        const quint16 secondPort = unusedUdpPort();
        QVERIFY(installStation(first, unusedUdpPort(), {}, 6));
        QVERIFY(installStation(second, secondPort, { QStringLiteral("ipdialer/usecamera=0") }, 6));
        InstalledProgram *stations[] = { &first, &second };
        for (int i = 0; i < 2; ++i) {
            QVERIFY2(starts[i].join(u' ').contains(QStringLiteral("scripts/run.sh --edition 6 ")),
                qPrintable(starts[i].join(u' ')));
            for (const QString &word : starts[i]) {
                if (word.startsWith(QStringLiteral("PARLOMAX_")))
                    stations[i]->setEnvironment(word.section(u'=', 0, 0), word.section(u'=', 1));
            }
        }
        QTemporaryDir screenFolder;
        KeyboardSession calling(first);
        KeyboardSession called(second);
        called.keepScreenIn(screenFolder.path());
        StationPair pair;
        QVERIFY2(pair.start(first, calling, second, called, QStringLiteral("Parlomax VideoPhone"), &error),
            qPrintable(error));
        const qulonglong callingDialer = pair.callingDialer;
        const qulonglong calledDialer = pair.calledDialer;
        QProcess &callingWatch = pair.callingWatch;
        QProcess &calledWatch = pair.calledWatch;

        QVERIFY2(pressDialButton(calling, callingDialer, QStringLiteral("127.0.0.1:%1").arg(secondPort)),
            qPrintable(calling.error()));
        QStringList calledSeen;
        QVERIFY2(watchShows(calledWatch, &calledSeen, QStringLiteral("ring")), qPrintable(calledSeen.join(u'\n')));
        QVERIFY2(pressDialButton(called, calledDialer), qPrintable(called.error()));
        QVERIFY2(watchShows(calledWatch, &calledSeen, QStringLiteral("answer")), qPrintable(calledSeen.join(u'\n')));

        const QRect box = kOtherPartyBox.translated(called.windowPosition(calledDialer));
        QImage shown;
        int firstNumber = -1;
        const auto boxShowsPattern = [&] {
            shown = XwdScreen::read(called.screenFile()).copy(box);
            firstNumber = Video::testPatternFrameNumber(shown);
            return showsPatternColours(shown) && firstNumber >= 0;
        };
        QVERIFY2(QTest::qWaitFor(boxShowsPattern, kWaitMs),
            qPrintable(QStringLiteral("the box shows no pattern; the screen is kept in %1").arg(keptScreen(called))));
        int laterNumber = -1;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         laterNumber = Video::testPatternFrameNumber(XwdScreen::read(called.screenFile()).copy(box));
                         return laterNumber > firstNumber;
                     },
                     kWaitMs),
            qPrintable(QStringLiteral("the pattern stays at frame %1").arg(firstNumber)));
        for (QProcess *watch : { &callingWatch, &calledWatch }) {
            watch->kill();
            watch->waitForFinished(10000);
        }
    }

private:
    // A copy of the screen that outlives the test, for a failure's reader.
    static QString keptScreen(KeyboardSession &session)
    {
        const QString kept = QDir::tempPath() + QStringLiteral("/parlomax-video-call-screen.png");
        XwdScreen::read(session.screenFile()).save(kept);
        return kept;
    }
};

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    TestVideoCallKeyboard test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_video_call_keyboard.moc"
