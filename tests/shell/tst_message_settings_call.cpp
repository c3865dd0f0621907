// The disconnect trim from the operator's choice to the caller's message: the operator saves
// it in the message settings opened from the main window, and the next message cut short by
// the caller's hang-up loses that many seconds.

#include "support/board_line.h"
#include "support/main_window.h"

#include "core/app_state.h"
#include "core/settings.h"
#include "line_window/line_window.h"
#include "messages/windows/setup_msgs.h"
#include "platform/telephony/sim_driver.h"
#include "shell/main_form.h"

#include <QAction>
#include <QLineEdit>
#include <QTest>
#include <QtEndian>

namespace {

// Saves a two-second trim through the settings window, runs a simulated call that ends in a
// hang-up, and compares the stored wave with what the simulated driver recorded. headerField()
// supplies the sizes by reading a little-endian 32-bit number from the wave's header. It returns 0
// for data shorter than the 44-byte header, so a missing or cut-off file fails the byte rate check
// and is never read past its end.
quint32 headerField(const QByteArray &wave, int offset)
{
    return wave.size() >= 44 ? qFromLittleEndian<quint32>(wave.constData() + offset) : 0;
}

} // namespace

class TestMessageSettingsCall : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        setup_msgs::setTestDriver(nullptr);
        unloadMainWindows();
    }

    void theSavedTrimCutsTheNextHungUpMessage()
    {
        BoardLine::Line line;
        MainForm *main = loadMainWindow();
        setup_msgs::setTestDriver([](setup_msgs &dialog) {
            dialog.DisconnectRemove->setText(QStringLiteral("2"));
            dialog.pressOk();
        });
        main->mSetupMessages->trigger();
        QCOMPARE(Settings::read(QStringLiteral("system"), QStringLiteral("disconnectremove"), QString()),
            QStringLiteral("2"));

        // The line starts only after the trim is saved, so the whole call runs under the new
        // setting.
        QVERIFY(line.activate());
        BoardLine::Caller caller;
        QVERIFY(caller.ring(QStringLiteral("5550199")));
        QTRY_VERIFY_WITH_TIMEOUT(caller.hasSpoken(), 20000);
        caller.hangUp();
        QTRY_COMPARE_WITH_TIMEOUT(line.status(), QStringLiteral("Status: Waiting for Incoming Call"), 10000);

        QCOMPARE(Tel::SimDriver::log().recordings.size(), 1);
        const qint64 recorded = Tel::SimDriver::log().recordings.first().samples.size();
        const QByteArray kept = line.folder().readFile(QStringLiteral("messages/box205/v11.wav"));
        QVERIFY(kept.startsWith("RIFF"));
        // In a plain PCM wave header, offset 28 holds the bytes per second and offset 40 the size
        // of the sound data in bytes.
        const qint64 byteRate = headerField(kept, 28);
        QVERIFY(byteRate > 0);
        // The trim is counted in bytes: at 8000 bytes per second, a recording of 80000 bytes must
        // be stored as 80000 - 2 * 8000 = 64000.
        QCOMPARE(qint64(headerField(kept, 40)), recorded - 2 * byteRate);
    }
};

QTEST_MAIN(TestMessageSettingsCall)
#include "tst_message_settings_call.moc"
