// The operator's audio levels: the four level buttons, the speaker and mute boxes, and how a
// level reaches the call (the call's sound terminals on IP lines, the phone device's
// speakerphone on the others).
#include "core/app_state.h"
#include "core/edition_and_units.h"
#include "core/settings.h"
#include "dialer/dialer_form.h"
#include "session/line_session.h"
#include "telephony/call_media.h"
#include "telephony/tapi2.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace {

// One row per level button: the label it steps, by how much, the last level it acts on (IP
// editions, others), the setting it writes and what it applies.
struct LevelButton {
    QPushButton *DialerForm::*button;
    QLabel *DialerForm::*label;
    int step;
    int ipLimit;
    int otherLimit;
    const char *key;
    const char *what;
};

QString onOff(const QCheckBox *box)
{
    return box->isChecked() ? QStringLiteral("on") : QStringLiteral("off");
}

} // namespace

void DialerForm::connectLevelControls()
{
    const LevelButton levelButtons[] = {
        { &DialerForm::VolumeUpButton, &DialerForm::VolumeVolume, +1, 9, 4, "volume", "volume" },
        { &DialerForm::VolumeDownButton, &DialerForm::VolumeVolume, -1, 1, 1, "volume", "volume" },
        { &DialerForm::MicupButton, &DialerForm::MicVolume, +1, 9, 4, "mike", "gain" },
        { &DialerForm::MicDownButton, &DialerForm::MicVolume, -1, 2, 1, "mike", "gain" },
    };
    for (const LevelButton &row : levelButtons) {
        connect(this->*row.button, &QPushButton::clicked, this, [this, row] {
            stepLevel(this->*row.label, row.step, isIpPhoneEdition() ? row.ipLimit : row.otherLimit,
                QLatin1String(row.key), QLatin1String(row.what));
        });
    }
    // A change made by code is handled as a click, but only when the value really changes.
    connect(MuteButton, &QCheckBox::toggled, this, [this] { MuteButton_Click(); });
    connect(SpeakerButton, &QCheckBox::toggled, this, [this] { SpeakerButton_Click(); });
}

void DialerForm::stepLevel(QLabel *label, int step, int limit, const QString &key, const QString &What)
{
    const int level = CallMedia::levelOfText(label->text());
    if (step > 0 ? level > limit : level < limit)
        return;
    const QString text = QString::number(level + step);
    showText(label, text);
    Settings::write(QStringLiteral("settings"), key, text);
    applyLevel(What);
}

void DialerForm::MuteButton_Click()
{
    Settings::write(QStringLiteral("settings"), QStringLiteral("mute"), onOff(MuteButton));
    applyLevel(QStringLiteral("gain"));
}

void DialerForm::SpeakerButton_Click()
{
    Settings::write(QStringLiteral("settings"), QStringLiteral("speaker"), onOff(SpeakerButton));
    applyLevel(QStringLiteral("volume"));
}

CallMedia::SoundControls DialerForm::soundControls() const
{
    CallMedia::SoundControls controls;
    controls.speakerOn = SpeakerButton->isChecked();
    controls.speakerLevel = CallMedia::levelOfText(VolumeVolume->text());
    controls.muted = MuteButton->isChecked();
    controls.microphoneLevel = CallMedia::levelOfText(MicVolume->text());
    return controls;
}

void DialerForm::applyLevel(const QString &What)
{
    handSoundToLines();
    if (!isIpPhoneEdition()) {
        SetHookSwitch(What);
        return;
    }
    if (state.TalksThroughLine) {
        if (LineSession *line = talkSession())
            line->applySoundLevel(What, soundControls());
        return;
    }
    CallMedia::SetSoundCard(What, m_ownCall->address(), m_ownCall->call(), m_ownCall->media(), soundControls());
}

void DialerForm::showSpeakerLevel(bool speakerOn, const QString &level)
{
    SpeakerButton->setChecked(speakerOn);
    showText(VolumeVolume, level);
    handSoundToLines();
}

void DialerForm::showMicrophoneLevel(bool muted, const QString &level)
{
    MuteButton->setChecked(muted);
    showText(MicVolume, level);
    handSoundToLines();
}

bool DialerForm::hookSwitchWanted() const
{
    const QString tag = DialHangupButton->property("tag").toString();
    if (tag == u"Hangup")
        return true;
    return tag == u"Pickup" && DialStatus->text().left(7) != u"Ringing";
}

void DialerForm::SetHookSwitch(const QString &What)
{
    if (!hookSwitchWanted())
        return;
    if (gPhoneHandle == 0)
        OpenPhoneDevice(quint32(qMax(0, int(gDialerPort) - 1)));
    if (What == u"on") {
        Tel::phoneSetHookSwitch(gPhoneHandle, kPhoneHookSwitchSpeaker, kPhoneHookSwitchMicSpeaker);
    } else if (What == u"gain") {
        const CallMedia::SoundControls controls = soundControls();
        Tel::phoneSetGain(gPhoneHandle, kPhoneHookSwitchSpeaker,
            controls.muted ? 0 : CallMedia::phoneLevel(controls.microphoneLevel));
    } else if (What == u"volume") {
        const CallMedia::SoundControls controls = soundControls();
        Tel::phoneSetVolume(gPhoneHandle, kPhoneHookSwitchSpeaker,
            controls.speakerOn ? CallMedia::phoneLevel(controls.speakerLevel) : 0);
    }
}
