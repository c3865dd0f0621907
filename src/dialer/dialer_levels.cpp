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

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace {

// Set on the two level labels: screen readers read their level as a value.
const char *const kLevelProperty = "soundLevel";

// A level label as a screen reader reads it: its name, and its level as the value of a range
// the level buttons step through.
class LevelLabelAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit LevelLabelAccessible(QLabel *label)
        : QAccessibleWidget(label, QAccessible::StaticText)
    {
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text which) const override
    {
        if (which == QAccessible::Value)
            return QString::number(level());
        return QAccessibleWidget::text(which);
    }
    QVariant currentValue() const override { return level(); }
    // The level buttons set it; a screen reader only reads it.
    void setCurrentValue(const QVariant &) override { }
    QVariant maximumValue() const override { return isIpPhoneEdition() ? 10 : 5; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    int level() const { return CallMedia::levelOfText(static_cast<QLabel *>(widget())->text()); }
};

QAccessibleInterface *levelLabelAccessible(const QString &className, QObject *object)
{
    if (className != u"QLabel" || !object->property(kLevelProperty).toBool())
        return nullptr;
    return new LevelLabelAccessible(static_cast<QLabel *>(object));
}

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

// A level or box the person set is in the settings, shown by the load: the volumes a line's
// sound card reports stand only for those never set, so each start keeps what the person chose
// and the first call gets it.
bool isSavedLevel(const char *key)
{
    return !Settings::read(QStringLiteral("settings"), QLatin1String(key), QString()).isEmpty();
}

QString onOff(const QCheckBox *box)
{
    return box->isChecked() ? QStringLiteral("on") : QStringLiteral("off");
}

} // namespace

QLabel *DialerForm::newLevelLabel(const char *name)
{
    static const bool readable = (QAccessible::installFactory(levelLabelAccessible), true);
    Q_UNUSED(readable);
    auto *label = new QLabel(this);
    // Before anything asks a screen reader's view of the label, which is then kept.
    label->setProperty(kLevelProperty, true);
    named(label, name);
    return label;
}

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

void DialerForm::tellLevelChanged(QLabel *label)
{
    if (!label->property(kLevelProperty).toBool() || !QAccessible::isActive())
        return;
    QAccessibleValueChangeEvent changed(label, CallMedia::levelOfText(label->text()));
    QAccessible::updateAccessibility(&changed);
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
    if (!isSavedLevel("speaker"))
        SpeakerButton->setChecked(speakerOn);
    if (!isSavedLevel("volume"))
        showText(VolumeVolume, level);
    handSoundToLines();
}

void DialerForm::showMicrophoneLevel(bool muted, const QString &level)
{
    if (!isSavedLevel("mute"))
        MuteButton->setChecked(muted);
    if (!isSavedLevel("mike"))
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
