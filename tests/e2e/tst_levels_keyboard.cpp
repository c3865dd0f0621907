// The README's "Levels" against the installed IP phone, followed as written except the ports
// and the /tmp paths: sipp answers and echoes the call's sound, the null microphone says sox's
// tone, and the null speaker's file shows what came back. Two presses of the speaker's + make
// the echo louder, Mute silences it, and the settings keep both after the program ends. Mute
// ticked before the call keeps the microphone off it from its first frame, and unticked gives
// back the level before it, in both IP editions.

#include "dialer/dialer_form.h"
#include "support/fixture.h"
#include "support/sip_tones.h"
#include "telephony/avi_wave.h"

#include "e2e_support.h"
#include "ip_station.h"
#include "sip_console.h"

#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QUdpSocket>
#include <QtEndian>

#include <cmath>

using namespace IpStation;

namespace {

constexpr int kSippSeconds = 180;
constexpr int kToneAmplitude = 16384; // sox's "vol 0.5"
constexpr int kSilencePeak = 16;

// Where the edition lays out a dialer control, measured offscreen.
QPoint centreOfDialerControl(const QString &name, int edition = 7)
{
    ProgramFolderFixture mirror(edition);
    DialerForm dialer;
    const QWidget *control = dialer.findChild<QWidget *>(name);
    return control ? control->mapTo(&dialer, control->rect().center()) : QPoint();
}

int sampleAt(const QByteArray &samples, qsizetype index)
{
    return qFromLittleEndian<qint16>(samples.constData() + 2 * index);
}

// A left click at a point of the window. xdotool's own wait for the pointer, which
// KeyboardSession::click uses, never returned for some points of this window; the move and the
// click in one run keep their order without it.
bool clickAt(KeyboardSession &session, qulonglong window, const QPoint &at)
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), session.display());
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral("xdotool"),
        { QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(window), QString::number(at.x()),
            QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1") });
    return tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// The null microphone says a tone of `toneMs`; the null speaker's file, whose path it gives,
// keeps what came back. Empty when the tone cannot be written.
QString sayToneAndKeepEcho(InstalledProgram &installed, int toneMs)
{
    const QString tone = installed.root() + QStringLiteral("/tone.wav");
    const QString echo = installed.root() + QStringLiteral("/echo.wav");
    if (!E2e::writeFile(tone, SipTones::toneWave(440, kToneAmplitude, toneMs, 0)))
        return QString();
    installed.setEnvironment(QStringLiteral("PARLOMAX_NULL_SOUND"), tone);
    installed.setEnvironment(QStringLiteral("PARLOMAX_NULL_SOUND_PLAYED"), echo);
    return echo;
}

// A phone on `port` that answers, sends back the sound it hears and logs "echoing" and the
// call's Call-ID to `log` two seconds into the call; an OPTIONS on that call (tellToHangUp) has
// it echo two seconds more and hang up.
bool startPhoneEchoingUntilTold(QProcess &phone, quint16 port, const QString &log)
{
    SipConsole::startSipp(phone, QStringLiteral("tests/platform/sip/answered-echoed-until-told.xml"),
        { QStringLiteral("-rtp_echo"), QStringLiteral("-mp"), QString::number(unusedUdpPort()), QStringLiteral("-mi"),
            QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port), QStringLiteral("-trace_logs"),
            QStringLiteral("-log_file"), log },
        kSippSeconds);
    return phone.waitForStarted();
}

// The Call-ID the phone logs once it echoes; empty when it does not come in time.
QString callIdOnceEchoing(const QString &log)
{
    QString callId;
    const QRegularExpression echoing(QStringLiteral("echoing (\\S+)"));
    const bool logged = QTest::qWaitFor(
        [&] {
            QFile file(log);
            callId = file.open(QIODevice::ReadOnly) ? echoing.match(QString::fromUtf8(file.readAll())).captured(1)
                                                    : QString();
            return !callId.isEmpty();
        },
        kWaitMs);
    return logged ? callId : QString();
}

bool tellToHangUp(quint16 port, const QString &callId, const QString &tag)
{
    QUdpSocket tell;
    const QByteArray options = QStringLiteral("OPTIONS sip:station@127.0.0.1:%1 SIP/2.0\r\n"
                                              "Via: SIP/2.0/UDP 127.0.0.1:9;branch=z9hG4bK%3\r\n"
                                              "From: <sip:test@127.0.0.1>;tag=%3\r\n"
                                              "To: <sip:station@127.0.0.1>\r\n"
                                              "Call-ID: %2\r\nCSeq: 7 OPTIONS\r\nMax-Forwards: 70\r\n"
                                              "Content-Length: 0\r\n\r\n")
                                   .arg(port)
                                   .arg(callId, tag)
                                   .toUtf8();
    return tell.writeDatagram(options, QHostAddress::LocalHost, port) == options.size();
}

// The root mean square of the samples: a tone's strength that the codec's rounding of single
// samples hardly moves, so neighbouring levels stay apart.
double rmsOf(const QByteArray &samples)
{
    const qsizetype count = samples.size() / 2;
    double sum = 0;
    for (qsizetype i = 0; i < count; ++i)
        sum += double(sampleAt(samples, i)) * sampleAt(samples, i);
    return count ? std::sqrt(sum / double(count)) : 0.0;
}

} // namespace

class TestLevelsKeyboard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theEchoGrowsWithTheSpeakerAndFallsSilentOnMute()
    {
        for (const char *tool : { "sipp", "sox" }) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                QSKIP("sipp or sox is not installed");
        }
        const QPoint volumeUp = centreOfDialerControl(QStringLiteral("VolumeUpButton"));
        const QPoint mute = centreOfDialerControl(QStringLiteral("MuteButton"));
        QVERIFY(!volumeUp.isNull() && !mute.isNull());

        InstalledProgram installed;
        QVERIFY(installStation(installed, unusedUdpPort()));
        const QString tmp = installed.root() + QStringLiteral("/tmp");
        QVERIFY(QDir().mkpath(tmp));
        const auto here = [&tmp](QStringList words) { return words.replaceInStrings(QStringLiteral("/tmp"), tmp); };

        QString error;
        const auto readmeLevelsLines = [&error](const QString &start) {
            return E2e::readmeCommandLines(QStringLiteral("### Levels"), QStringLiteral("#"), start, &error);
        };
        const QList<QStringList> sox = readmeLevelsLines(QStringLiteral("sox "));
        const QList<QStringList> sipp = readmeLevelsLines(QStringLiteral("sipp "));
        const QList<QStringList> start = readmeLevelsLines(QStringLiteral("PARLOMAX_NULL_SOUND="));
        QVERIFY2(sox.size() == 1 && sipp.size() == 1 && start.size() == 1, qPrintable(error));
        QCOMPARE(QProcess::execute(QStringLiteral("sox"), here(sox[0]).mid(1)), 0);

        // The README's ports, 5080 for the station and 16600 for its echo, become free ones.
        const quint16 stationPort = unusedUdpPort();
        QStringList sippArguments = sipp[0].mid(1);
        sippArguments[sippArguments.indexOf(QStringLiteral("-p")) + 1] = QString::number(stationPort);
        sippArguments[sippArguments.indexOf(QStringLiteral("-mp")) + 1] = QString::number(unusedUdpPort());
        QProcess station;
        station.setProcessChannelMode(QProcess::MergedChannels);
        station.start(QStringLiteral("sipp"),
            sippArguments
                + QStringList { QStringLiteral("-timeout"), QString::number(kSippSeconds),
                    QStringLiteral("-timeout_error"), QStringLiteral("-nostdin") });
        QVERIFY(station.waitForStarted());
        for (const QString &word : here(start[0])) {
            if (!word.startsWith(QStringLiteral("PARLOMAX_")))
                break;
            installed.setEnvironment(word.section(u'=', 0, 0), word.section(u'=', 1));
        }
        const QString echo = installed.environment().value(QStringLiteral("PARLOMAX_NULL_SOUND_PLAYED"));
        QCOMPARE(echo, tmp + QStringLiteral("/echo.wav"));

        KeyboardSession session(installed);
        QVERIFY2(session.start(), qPrintable(session.error()));
        const qulonglong dialer = session.waitForWindow(QStringLiteral("Parlomax IP Phone"));
        QVERIFY2(dialer, qPrintable(session.error()));
        QProcess watch;
        QVERIFY(startWatchOnceActive(installed, watch));
        QVERIFY2(pressDialButton(session, dialer, QStringLiteral("127.0.0.1:%1").arg(stationPort)),
            qPrintable(session.error()));
        QStringList seen;
        QVERIFY2(watchShows(watch, &seen, QStringLiteral("answer")), qPrintable(seen.join(u'\n')));

        // Each press and tick is in the settings before the next one goes.
        const QString settingsPath = installed.root() + QStringLiteral("/config/ombrelipphone/settings.ini");
        const auto setting = [&settingsPath](const char *key) {
            return QSettings(settingsPath, QSettings::IniFormat).value(QLatin1String(key)).toString();
        };
        for (const char *level : { "6", "7" }) {
            QVERIFY(clickAt(session, dialer, volumeUp));
            QTRY_COMPARE_WITH_TIMEOUT(setting("settings/volume"), QLatin1String(level), kWaitMs);
        }
        QVERIFY(clickAt(session, dialer, mute));
        QTRY_COMPARE_WITH_TIMEOUT(setting("settings/mute"), QStringLiteral("on"), kWaitMs);
        QVERIFY2(pressDialButton(session, dialer), qPrintable(session.error()));
        QVERIFY2(watchShows(watch, &seen, QStringLiteral("disconnect")), qPrintable(seen.join(u'\n')));
        const QByteArray failure = SipConsole::sippFailure(station, kSippSeconds);
        QVERIFY2(failure.isEmpty(), failure.constData());

        // The echo: the tone, at last at the speaker's level 7, then silence to the end.
        WaveContents played;
        QTRY_VERIFY_WITH_TIMEOUT(readWaveContents(echo, &played), kWaitMs);
        const QByteArray &samples = played.samples;
        const qsizetype count = samples.size() / 2;
        qsizetype lastLoud = -1;
        for (qsizetype i = 0; i < count; ++i) {
            if (std::abs(sampleAt(samples, i)) > kSilencePeak)
                lastLoud = i;
        }
        QVERIFY2(lastLoud > 0, "the echo is silent");
        const qsizetype silentMs = (count - 1 - lastLoud) / 8;
        // A frame of silence is already more than an echo of the tone would leave.
        QVERIFY2(silentMs >= 20, qPrintable(QStringLiteral("%1 ms of silence at the end").arg(silentMs)));
        const QByteArray lastTone = samples.mid(std::max<qsizetype>(0, lastLoud - 800) * 2, 800 * 2);
        // The microphone at its start volume sends half the tone, and the speaker's level 7 plays
        // log10(7) of what came back: each a share of the full volume, 65535.
        const int expected = int(std::lround(kToneAmplitude * 32768.0 / 65535 * 55384.0 / 65535));
        const int peak = SipTones::toneIn(lastTone, 1).peak;
        QVERIFY2(std::abs(peak - expected) <= expected / 20,
            qPrintable(QStringLiteral("peak %1, level 7 gives %2").arg(peak).arg(expected)));
        QVERIFY2(SipTones::soundingMs(samples, expected) >= 100, "the echo sounds too briefly");

        watch.kill();
        watch.waitForFinished(10000);
        session.program().terminate();
        QVERIFY(session.program().waitForFinished(60000));
        QCOMPARE(setting("settings/volume"), QStringLiteral("7"));
        QCOMPARE(setting("settings/mute"), QStringLiteral("on"));
    }

    // Mute ticked while no call is up: the echoing phone, which hangs up after three seconds,
    // hears nothing of the null microphone's tone for the whole call, so nothing comes back.
    void muteTickedBeforeTheCallHoldsFromItsFirstFrame_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("configFolder");
        QTest::newRow("IP phone") << 7 << "Parlomax IP Phone"
                                  << "ombrelipphone";
        QTest::newRow("video phone") << 6 << "Parlomax VideoPhone"
                                     << "parlomaxvideophone";
    }

    void muteTickedBeforeTheCallHoldsFromItsFirstFrame()
    {
        QFETCH(int, edition);
        QFETCH(QString, title);
        QFETCH(QString, configFolder);
        if (QStandardPaths::findExecutable(QStringLiteral("sipp")).isEmpty())
            QSKIP("sipp is not installed");
        const QPoint mute = centreOfDialerControl(QStringLiteral("MuteButton"), edition);
        QVERIFY(!mute.isNull());
        InstalledProgram installed;
        QVERIFY(installStation(installed, unusedUdpPort(), {}, edition));
        const QString echo = sayToneAndKeepEcho(installed, 60000);
        QVERIFY(!echo.isEmpty());
        const quint16 phonePort = unusedUdpPort();
        QProcess phone;
        SipConsole::startSipp(phone, QStringLiteral("tests/platform/sip/answered-and-echoed.xml"),
            { QStringLiteral("-rtp_echo"), QStringLiteral("-mp"), QString::number(unusedUdpPort()),
                QStringLiteral("-mi"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(phonePort) },
            kSippSeconds);
        QVERIFY(phone.waitForStarted());

        KeyboardSession session(installed);
        QVERIFY2(session.start(), qPrintable(session.error()));
        const qulonglong dialer = session.waitForWindow(title);
        QVERIFY2(dialer, qPrintable(session.error()));
        QProcess watch;
        QVERIFY(startWatchOnceActive(installed, watch));
        const QString settingsPath
            = installed.root() + QStringLiteral("/config/") + configFolder + QStringLiteral("/settings.ini");
        QVERIFY(clickAt(session, dialer, mute));
        QTRY_COMPARE_WITH_TIMEOUT(
            QSettings(settingsPath, QSettings::IniFormat).value(QStringLiteral("settings/mute")).toString(),
            QStringLiteral("on"), kWaitMs);
        QVERIFY2(pressDialButton(session, dialer, QStringLiteral("127.0.0.1:%1").arg(phonePort)),
            qPrintable(session.error()));
        QStringList seen;
        QVERIFY2(watchShows(watch, &seen, QStringLiteral("disconnect")), qPrintable(seen.join(u'\n')));
        const QByteArray failure = SipConsole::sippFailure(phone, kSippSeconds);
        QVERIFY2(failure.isEmpty(), failure.constData());

        WaveContents played;
        QTRY_VERIFY_WITH_TIMEOUT(readWaveContents(echo, &played), kWaitMs);
        // The speaker played the call's three seconds, all of them silent.
        QVERIFY2(played.samples.size() >= 2 * 8000 * 2, qPrintable(QString::number(played.samples.size())));
        const int peak = SipTones::toneIn(played.samples, 1).peak;
        QVERIFY2(peak <= kSilencePeak, qPrintable(QStringLiteral("the echo peaks at %1").arg(peak)));
        watch.kill();
        watch.waitForFinished(10000);
    }

    // Mute ticked and unticked during a call: the echoing phone hears the microphone at the level
    // the label shows, "5", after the untick as before the tick, in both IP editions.
    void untickingMuteGivesBackTheLevelBeforeIt_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("configFolder");
        QTest::newRow("IP phone") << 7 << "Parlomax IP Phone"
                                  << "ombrelipphone";
        QTest::newRow("video phone") << 6 << "Parlomax VideoPhone"
                                     << "parlomaxvideophone";
    }

    void untickingMuteGivesBackTheLevelBeforeIt()
    {
        QFETCH(int, edition);
        QFETCH(QString, title);
        QFETCH(QString, configFolder);
        if (QStandardPaths::findExecutable(QStringLiteral("sipp")).isEmpty())
            QSKIP("sipp is not installed");
        const QPoint mute = centreOfDialerControl(QStringLiteral("MuteButton"), edition);
        QVERIFY(!mute.isNull());
        InstalledProgram installed;
        QVERIFY(installStation(installed, unusedUdpPort(), {}, edition));
        const QString echo = sayToneAndKeepEcho(installed, 60000);
        QVERIFY(!echo.isEmpty());
        const QString sippLog = installed.root() + QStringLiteral("/phone.log");
        const quint16 phonePort = unusedUdpPort();
        QProcess phone;
        QVERIFY(startPhoneEchoingUntilTold(phone, phonePort, sippLog));

        KeyboardSession session(installed);
        QVERIFY2(session.start(), qPrintable(session.error()));
        const qulonglong dialer = session.waitForWindow(title);
        QVERIFY2(dialer, qPrintable(session.error()));
        QProcess watch;
        QVERIFY(startWatchOnceActive(installed, watch));
        QVERIFY2(pressDialButton(session, dialer, QStringLiteral("127.0.0.1:%1").arg(phonePort)),
            qPrintable(session.error()));
        QStringList seen;
        QVERIFY2(watchShows(watch, &seen, QStringLiteral("answer")), qPrintable(seen.join(u'\n')));

        // Two seconds of the tone have gone to the phone and back when it logs its Call-ID.
        const QString callId = callIdOnceEchoing(sippLog);
        QVERIFY(!callId.isEmpty());
        const QString settingsPath
            = installed.root() + QStringLiteral("/config/") + configFolder + QStringLiteral("/settings.ini");
        const auto muteSetting = [&settingsPath] {
            return QSettings(settingsPath, QSettings::IniFormat).value(QStringLiteral("settings/mute")).toString();
        };
        for (const char *state : { "on", "off" }) {
            QVERIFY(clickAt(session, dialer, mute));
            QTRY_COMPARE_WITH_TIMEOUT(muteSetting(), QLatin1String(state), kWaitMs);
        }
        // The phone echoes two seconds more, then hangs up.
        QVERIFY(tellToHangUp(phonePort, callId, QStringLiteral("unmuted")));
        QVERIFY2(watchShows(watch, &seen, QStringLiteral("disconnect")), qPrintable(seen.join(u'\n')));
        const QByteArray failure = SipConsole::sippFailure(phone, kSippSeconds);
        QVERIFY2(failure.isEmpty(), failure.constData());

        // The echo: the tone, a silence while muted, the tone again at the same strength.
        WaveContents played;
        QTRY_VERIFY_WITH_TIMEOUT(readWaveContents(echo, &played), kWaitMs);
        const QByteArray &samples = played.samples;
        const qsizetype count = samples.size() / 2;
        qsizetype firstLoud = -1;
        qsizetype lastLoud = -1;
        qsizetype longestQuiet = 0;
        for (qsizetype i = 0; i < count; ++i) {
            const bool loud = std::abs(sampleAt(samples, i)) > kSilencePeak;
            if (loud && lastLoud >= 0)
                longestQuiet = std::max(longestQuiet, i - lastLoud - 1);
            if (loud && firstLoud < 0)
                firstLoud = i;
            if (loud)
                lastLoud = i;
        }
        QVERIFY2(firstLoud >= 0 && lastLoud - firstLoud > 3 * 8000, "the echo is too short");
        // A frame of silence is more than an echo of the tone would leave.
        QVERIFY2(longestQuiet >= 160, qPrintable(QStringLiteral("%1 silent samples while muted").arg(longestQuiet)));
        const int before = SipTones::toneIn(samples.mid((firstLoud + 800) * 2, 4000 * 2), 1).peak;
        const int after = SipTones::toneIn(samples.mid((lastLoud - 4800) * 2, 4000 * 2), 1).peak;
        QVERIFY2(std::abs(after - before) <= before / 20,
            qPrintable(QStringLiteral("peak %1 before the mute, %2 after it").arg(before).arg(after)));
        watch.kill();
        watch.waitForFinished(10000);
    }
    // The speaker's + and - walked during a call through every level both ways: the echo after
    // the last step is heard at the level the label shows (from 10 down to 9 too).
    void everySpeakerStepIsHeardAsShown_data()
    {
        QTest::addColumn<QString>("moves"); // presses of + (positive) and - (negative), from 5
        QTest::addColumn<int>("level");
        QTest::newRow("up to 10, down to 1, up to 10, down to 9") << "+5 -9 +9 -1" << 9;
        QTest::newRow("down to 1, up to 10") << "-4 +9" << 10;
        QTest::newRow("up to 10, down to 2") << "+5 -8" << 2;
    }

    void everySpeakerStepIsHeardAsShown()
    {
        QFETCH(QString, moves);
        QFETCH(int, level);
        if (QStandardPaths::findExecutable(QStringLiteral("sipp")).isEmpty())
            QSKIP("sipp is not installed");
        const QPoint up = centreOfDialerControl(QStringLiteral("VolumeUpButton"));
        const QPoint down = centreOfDialerControl(QStringLiteral("VolumeDownButton"));
        QVERIFY(!up.isNull() && !down.isNull());
        InstalledProgram installed;
        QVERIFY(installStation(installed, unusedUdpPort()));
        const QString echo = sayToneAndKeepEcho(installed, 120000);
        QVERIFY(!echo.isEmpty());
        const QString sippLog = installed.root() + QStringLiteral("/phone.log");
        const quint16 phonePort = unusedUdpPort();
        QProcess phone;
        QVERIFY(startPhoneEchoingUntilTold(phone, phonePort, sippLog));

        KeyboardSession session(installed);
        QVERIFY2(session.start(), qPrintable(session.error()));
        const qulonglong dialer = session.waitForWindow(QStringLiteral("Parlomax IP Phone"));
        QVERIFY2(dialer, qPrintable(session.error()));
        QProcess watch;
        QVERIFY(startWatchOnceActive(installed, watch));
        QVERIFY2(pressDialButton(session, dialer, QStringLiteral("127.0.0.1:%1").arg(phonePort)),
            qPrintable(session.error()));
        QStringList seen;
        QVERIFY2(watchShows(watch, &seen, QStringLiteral("answer")), qPrintable(seen.join(u'\n')));
        const QString callId = callIdOnceEchoing(sippLog);
        QVERIFY(!callId.isEmpty());

        // Each press is in the settings before the next one goes.
        const QString settingsPath = installed.root() + QStringLiteral("/config/ombrelipphone/settings.ini");
        const auto volume = [&settingsPath] {
            return QSettings(settingsPath, QSettings::IniFormat).value(QStringLiteral("settings/volume")).toInt();
        };
        int shown = 5;
        const auto press = [&](const QPoint &button, int step, int times) {
            for (int i = 0; i < times; ++i) {
                shown += step;
                if (!clickAt(session, dialer, button))
                    return false;
                if (!QTest::qWaitFor([&] { return volume() == shown; }, kWaitMs))
                    return false;
            }
            return true;
        };
        for (const QString &move : moves.split(u' ')) {
            const int presses = move.toInt();
            QVERIFY2(presses > 0 ? press(up, +1, presses) : press(down, -1, -presses), qPrintable(move));
        }
        QCOMPARE(shown, level);

        // The phone echoes two seconds more at the last level, then hangs up.
        QVERIFY(tellToHangUp(phonePort, callId, QStringLiteral("stepped")));
        QVERIFY2(watchShows(watch, &seen, QStringLiteral("disconnect")), qPrintable(seen.join(u'\n')));
        const QByteArray failure = SipConsole::sippFailure(phone, kSippSeconds);
        QVERIFY2(failure.isEmpty(), failure.constData());

        WaveContents played;
        QTRY_VERIFY_WITH_TIMEOUT(readWaveContents(echo, &played), kWaitMs);
        const QByteArray &samples = played.samples;
        qsizetype lastLoud = -1;
        for (qsizetype i = samples.size() / 2 - 1; i >= 0 && lastLoud < 0; --i) {
            if (std::abs(sampleAt(samples, i)) > kSilencePeak)
                lastLoud = i;
        }
        QVERIFY2(lastLoud > 8000, "the echo is too short");
        // The microphone sends half the tone; the speaker plays log10(level) of what came back.
        // Neighbouring levels 9 and 10 differ by 4.6%, so 2% tells them apart.
        const double expected = kToneAmplitude * 32768.0 / 65535 * std::log10(double(level)) / std::sqrt(2.0);
        const double heard = rmsOf(samples.mid((lastLoud - 4800) * 2, 4000 * 2));
        QVERIFY2(std::abs(heard - expected) <= expected / 50,
            qPrintable(QStringLiteral("heard %1, level %2 gives %3").arg(heard).arg(level).arg(expected)));
        watch.kill();
        watch.waitForFinished(10000);
    }
};

QTEST_MAIN(TestLevelsKeyboard)
#include "tst_levels_keyboard.moc"
