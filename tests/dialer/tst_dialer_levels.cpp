// The operator's levels on the dialer window: the level buttons' ranges by edition, the speaker
// and mute boxes kept in the settings, and the modem's speakerphone set through the phone device.

#include "core/app_state.h"
#include "core/settings.h"
#include "dialer/dialer_form.h"
#include "platform/telephony/backend.h"
#include "platform/telephony/sim_driver.h"
#include "support/fixture.h"
#include "telephony/tapi2.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// The fallback "unset" lets a test tell a key that was not written from one holding a value, so a
// press that should save nothing can be checked as well.
QString setting(const char *key)
{
    return Settings::read(QStringLiteral("settings"), QLatin1String(key), QStringLiteral("unset"));
}

// Flattens each logged phone request to "kind device value" in the order logged, so one list
// comparison checks the order of the requests as well as their contents.
QStringList phoneRequests()
{
    QStringList requests;
    for (const auto &request : Tel::SimDriver::log().phoneRequests)
        requests.append(QStringLiteral("%1 %2 %3").arg(request.kind).arg(request.device).arg(request.value));
    return requests;
}

} // namespace

// Qt Test runs the private slots as tests and calls cleanup() after each one, and after each data
// row, so every case builds its own program folder and dialer through open(). The tests set
// labels, boxes and the dial button's tag directly, then read the outcome from the settings or
// from the simulated driver's log.
class TestDialerLevels : public QObject {
    Q_OBJECT
private:
    // Declared before the dialer, so that members destroyed in reverse order still leave the
    // folder in place until the form is gone.
    std::unique_ptr<ProgramFolderFixture> m_folder;
    std::unique_ptr<DialerForm> m_dialer;

    // The folder for the edition and a reset driver come first, because the form is built on top
    // of both. The returned pointer stays owned by m_dialer and is valid until cleanup().
    DialerForm *open(int edition)
    {
        m_folder = std::make_unique<ProgramFolderFixture>(edition);
        Tel::SimDriver::reset();
        m_dialer = std::make_unique<DialerForm>();
        return m_dialer.get();
    }

    // A modem dialer in a call of its own, speaker at 4, microphone at 3.
    DialerForm *modemInCall()
    {
        DialerForm *dialer = open(11);
        gDialerPort = 1;
        dialer->VolumeVolume->setText(QStringLiteral("4"));
        dialer->MicVolume->setText(QStringLiteral("3"));
        dialer->SpeakerButton->setChecked(true);
        dialer->MuteButton->setChecked(false);
        // The tag is compared with its case: "Hangup" lets phone requests through, while "hangup"
        // does not, as theDialButtonsRoleKeepsThePhoneClosed shows.
        dialer->DialHangupButton->setProperty("tag", QStringLiteral("Hangup"));
        return dialer;
    }

private Q_SLOTS:
    void cleanup()
    {
        // The phone handle and step are globals that outlive the form, so they are cleared here or
        // the next test would start with an open phone or a half-finished sequence.
        if (gPhoneHandle != 0)
            ClosePhoneDevice();
        gPhoneStep.clear();
        m_dialer.reset();
        Tel::SimDriver::reset();
        m_folder.reset();
    }

    void levelButtonsActWithinTheirEditionsRange_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("saved");
        // Editions 6 and 7 stop at 10 for the speaker and at 1 for the microphone; edition 2 stops
        // at 5 and 0. A press at a limit leaves the label alone and saves nothing, hence "unset".
        // A label "x" counts as 0, so one press up gives "1".
        const struct {
            const char *name;
            int edition;
            const char *button, *from, *to, *saved;
        } cases[] = {
            { "IP speaker at the top", 6, "VolumeUpButton", "10", "10", "unset" },
            { "IP microphone at the bottom", 6, "MicDownButton", "1", "1", "unset" },
            { "IP speaker up", 7, "VolumeUpButton", "9", "10", "10" },
            { "IP microphone down", 7, "MicDownButton", "2", "1", "1" },
            { "IP speaker down to silence", 7, "VolumeDownButton", "1", "0", "0" },
            { "modem speaker at the top", 2, "VolumeUpButton", "5", "5", "unset" },
            { "modem microphone down to 0", 2, "MicDownButton", "1", "0", "0" },
            { "modem microphone at 0", 2, "MicDownButton", "0", "0", "unset" },
            { "modem microphone up", 2, "MicupButton", "4", "5", "5" },
            { "a label without a number counts as 0", 2, "VolumeUpButton", "x", "1", "1" },
        };
        for (const auto &each : cases)
            QTest::newRow(each.name) << each.edition << QString::fromLatin1(each.button)
                                     << QString::fromLatin1(each.from) << QString::fromLatin1(each.to)
                                     << QString::fromLatin1(each.saved);
    }
    void levelButtonsActWithinTheirEditionsRange()
    {
        QFETCH(int, edition);
        QFETCH(QString, button);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, saved);
        DialerForm *dialer = open(edition);
        // The button's name picks both the label and the settings key: names starting with
        // "Volume" go with "volume", the others with "mike".
        const bool speaker = button.startsWith(u"Volume");
        QLabel *label = speaker ? dialer->VolumeVolume : dialer->MicVolume;
        label->setText(from);
        // The lookup matches the object name exactly, including the small u in "MicupButton"; a
        // misspelt row would give a null pointer here.
        QPushButton *pressed = dialer->findChild<QPushButton *>(button);
        // click() does nothing on a disabled button, so a row expecting no change would pass
        // without testing the limit.
        pressed->setEnabled(true);
        pressed->click();
        QCOMPARE(label->text(), to);
        QCOMPARE(setting(speaker ? "volume" : "mike"), saved);
    }

    void boxesSaveOnOrOffWhenTheirValueChanges()
    {
        DialerForm *dialer = open(7);
        dialer->MuteButton->setChecked(true);
        dialer->SpeakerButton->setChecked(true);
        QCOMPARE(setting("speaker"), QStringLiteral("on"));
        dialer->SpeakerButton->setChecked(false);
        // Read after the speaker box has gone on and off, which shows that each box writes its own
        // key.
        QCOMPARE(setting("mute"), QStringLiteral("on"));
        QCOMPARE(setting("speaker"), QStringLiteral("off"));
        // Set to the value it has, a box runs nothing.
        Settings::write(QStringLiteral("settings"), QStringLiteral("mute"), QStringLiteral("kept"));
        // "kept" is a value neither box state writes, so finding it afterwards proves that no save
        // took place.
        dialer->MuteButton->setChecked(true);
        QCOMPARE(setting("mute"), QStringLiteral("kept"));
        dialer->MuteButton->setChecked(false);
        QCOMPARE(setting("mute"), QStringLiteral("off"));
    }

    void speakerphoneStartSetsModeGainAndVolumeThenEnablesTheLevels()
    {
        DialerForm *dialer = modemInCall();
        // Disabled beforehand, so that finding it enabled at the end can only come from the
        // sequence under test.
        dialer->MicVolume->setEnabled(false);
        Tel::SimDriver::setLogging(true);
        gPhoneStep = QStringLiteral("gain");
        dialer->SetHookSwitch(QStringLiteral("on"));
        QVERIFY(gPhoneHandle != 0);
        // The steps finish from the event loop, so the test has to wait for them, whereas the
        // handle is already there when SetHookSwitch returns.
        QTRY_COMPARE(gPhoneStep, QStringLiteral("finish"));
        QTRY_VERIFY(dialer->MicVolume->isEnabled());
        // Levels are scaled from 0..5 to 0..65535: microphone 3 gives 3 × 65535 / 5 = 39321 and
        // speaker 4 gives 4 × 65535 / 5 = 52428.
        QCOMPARE(phoneRequests(),
            (QStringList {
                QStringLiteral("hookswitch 2 8"), QStringLiteral("gain 2 39321"), QStringLiteral("volume 2 52428") }));
    }

    void muteAndTheSpeakerBoxSendZeroToThePhone()
    {
        DialerForm *dialer = modemInCall();
        Tel::SimDriver::setLogging(true);
        dialer->MuteButton->setChecked(true);
        dialer->SpeakerButton->setChecked(false);
        QCOMPARE(phoneRequests(), (QStringList { QStringLiteral("gain 2 0"), QStringLiteral("volume 2 0") }));
        // Checking the box again sends the level still shown on the label, 4, and not a full
        // volume.
        dialer->SpeakerButton->setChecked(true);
        QCOMPARE(phoneRequests().last(), QStringLiteral("volume 2 52428"));
    }

    // An empty status shows that the first two tags are refused by themselves; "Pickup" is refused
    // together with a status of "Ringing: 555".
    void theDialButtonsRoleKeepsThePhoneClosed_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("status");
        QTest::newRow("dial") << QStringLiteral("Dial") << QString();
        QTest::newRow("hang up in lower case") << QStringLiteral("hangup") << QString();
        QTest::newRow("pick up while ringing") << QStringLiteral("Pickup") << QStringLiteral("Ringing: 555");
    }
    void theDialButtonsRoleKeepsThePhoneClosed()
    {
        QFETCH(QString, tag);
        QFETCH(QString, status);
        DialerForm *dialer = modemInCall();
        dialer->DialHangupButton->setProperty("tag", tag);
        dialer->DialStatus->setText(status);
        Tel::SimDriver::setLogging(true);
        dialer->SetHookSwitch(QStringLiteral("on"));
        // Entering at the later "gain" step must be refused too, not just the start of the
        // sequence.
        dialer->SetHookSwitch(QStringLiteral("gain"));
        QCOMPARE(gPhoneHandle, 0u);
        QVERIFY(phoneRequests().isEmpty());
    }

    // The counterpart of the "pick up while ringing" row: the tag is the same, but the status no
    // longer reports ringing, so the gain for level 3 is sent.
    void pickUpAfterTheRingGoesOn()
    {
        DialerForm *dialer = modemInCall();
        dialer->DialHangupButton->setProperty("tag", QStringLiteral("Pickup"));
        dialer->DialStatus->setText(QStringLiteral("Waiting for calls"));
        Tel::SimDriver::setLogging(true);
        dialer->SetHookSwitch(QStringLiteral("gain"));
        QCOMPARE(phoneRequests(), QStringList { QStringLiteral("gain 2 39321") });
    }
};

QTEST_MAIN(TestDialerLevels)
#include "tst_dialer_levels.moc"
