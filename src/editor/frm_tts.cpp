/*
 * Lets the operator type a text, choose voice, rate and volume, and hear the result before
 * accepting it. The controls pass their values to the Voice object, which reports its progress
 * back through voiceEvent(). A successful pressPlay() locks most buttons, and the end of the
 * stream unlocks them, so the buttons' enabled state also serves as the record of whether speech
 * is running. The opener reads the choices from the controls, and cancel tells whether they were
 * accepted.
 */
#include "editor/frm_tts.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/debug_log.h"
#include "core/routines.h"
#include "editor/editor_host.h"
#include "widgets/dialog_frame.h"
#include "widgets/message_box.h"
#include "widgets/modal_hook.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>

namespace {

const QString kChannel = QStringLiteral("ttsform");

// The large step is what Page Up, Page Down or a click beside the handle moves: 5 for the volume,
// 1 for the rate.
QSlider *newSlider(QWidget *parent, const char *name, int lowest, int highest, int largeStep, const char *tip)
{
    auto *slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(QString::fromLatin1(name));
    slider->setRange(lowest, highest);
    slider->setSingleStep(1);
    slider->setPageStep(largeStep);
    slider->setToolTip(QString::fromLatin1(tip));
    return slider;
}

// The trace line of each event of the voice; the end of the stream writes none.
QString traceText(Speech::Speaker::Event kind)
{
    switch (kind) {
    case Speech::Speaker::Event::StreamStart:
        return QStringLiteral("start of stream");
    case Speech::Speaker::Event::Word:
        return QStringLiteral("word");
    case Speech::Speaker::Event::Sentence:
        return QStringLiteral("sentence");
    case Speech::Speaker::Event::Bookmark:
        return QStringLiteral("bookmark");
    case Speech::Speaker::Event::StreamEnd:
        break;
    }
    return QString();
}

} // namespace

frmTTS::frmTTS(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
    , Voice(new Speech::Speaker(this))
{
    setObjectName(QStringLiteral("frmTTS"));
    setWindowTitle(QStringLiteral("Text To Speech"));
    setFixedSize(twipsRect(0, 0, 5310, 3210).size());
    // Has to come before the lines below, which fill the list and sliders it creates and rely on
    // the connections it makes.
    buildControls();
    centreOnScreen(this);

    connect(Voice, &Speech::Speaker::event, this, &frmTTS::voiceEvent);
    for (const QString &name : Speech::voiceNames())
        VoiceCB->addItem(name);
    selectVoice(0);
    // The slider limits what it is given: a rate of 12 would become 10, and valueChanged would
    // hand that 10 back to the voice.
    RateSldr->setValue(Voice->settings().rate);
    VolumeSldr->setValue(Voice->settings().volume);
    cancel = true;
}

frmTTS::~frmTTS() = default;

void frmTTS::buildControls()
{
    // Tops are in twips. The last three captions sit 30 below the top of their control (1380
    // against 1350), so moving a row means changing both figures.
    const struct {
        const char *caption;
        int top;
    } labels[] = { { "Text", 120 }, { "Voice", 1380 }, { "Rate", 1800 }, { "Volume", 2160 } };
    for (const auto &each : labels) {
        auto *label = new QLabel(QString::fromLatin1(each.caption), this);
        label->setGeometry(twipsRect(120, each.top, 720, 255));
    }
    TextToSpeak = new QPlainTextEdit(this);
    TextToSpeak->setObjectName(QStringLiteral("TextToSpeak"));
    TextToSpeak->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    TextToSpeak->setGeometry(twipsRect(900, 120, 3180, 1140));
    VoiceCB = new QComboBox(this);
    VoiceCB->setObjectName(QStringLiteral("VoiceCB"));
    VoiceCB->setGeometry(twipsRect(900, 1350, 3180, 315));
    RateSldr = newSlider(this, "RateSldr", -10, 10, 1, "Changes voice playback rate");
    RateSldr->setGeometry(twipsRect(900, 1770, 3180, 315));
    VolumeSldr = newSlider(this, "VolumeSldr", 0, 100, 5, "Changes voice playback volume");
    VolumeSldr->setGeometry(twipsRect(900, 2130, 3180, 315));

    InsertVarButton = dialogButton(this, "InsertVarButton", "Insert Var", twipsRect(4200, 120, 990, 375));
    PLayButton = dialogButton(this, "PLayButton", "&Play", twipsRect(4200, 600, 990, 375));
    StopButton = dialogButton(this, "StopButton", "&Stop", twipsRect(4200, 1080, 990, 375));
    CmdOk = dialogButton(this, "CmdOk", "&Ok", twipsRect(900, 2640, 990, 375));
    CmdOk->setDefault(true);
    cmdCancel = dialogButton(this, "cmdCancel", "&Cancel", twipsRect(2010, 2640, 990, 375));
    HelpButton = dialogButton(this, "HelpButton", "&Help", twipsRect(3120, 2640, 990, 375));

    // The voice object follows the list and the sliders at once, also while it speaks.
    connect(VoiceCB, &QComboBox::currentIndexChanged, this, [this](int position) { Voice->setVoice(position); });
    connect(RateSldr, &QSlider::valueChanged, this, [this](int value) { Voice->setRate(value); });
    connect(VolumeSldr, &QSlider::valueChanged, this, [this](int value) { Voice->setVolume(value); });
    connect(InsertVarButton, &QPushButton::clicked, this, &frmTTS::pressInsertVar);
    connect(PLayButton, &QPushButton::clicked, this, &frmTTS::pressPlay);
    connect(StopButton, &QPushButton::clicked, this, &frmTTS::pressStop);
    connect(CmdOk, &QPushButton::clicked, this, &frmTTS::pressOk);
    connect(cmdCancel, &QPushButton::clicked, this, &frmTTS::pressCancel);
    connect(HelpButton, &QPushButton::clicked, this, &frmTTS::pressHelp);
}

// Chooses a voice by its place in the list. A position outside the list falls back to the first
// voice: with three voices, 2 is kept while 3 and -1 become 0. With no voices nothing happens.
void frmTTS::selectVoice(int position)
{
    if (VoiceCB->count() == 0)
        return;
    VoiceCB->setCurrentIndex(position >= 0 && position < VoiceCB->count() ? position : 0);
    // Needed because the list signals only a change of position; choosing the entry that is
    // already current would otherwise not reach the voice.
    Voice->setVoice(VoiceCB->currentIndex());
}

int frmTTS::showModal()
{
    return ModalHook<frmTTS>::showModal(*this);
}

void frmTTS::setTestDriver(std::function<void(frmTTS &)> driver)
{
    ModalHook<frmTTS>::setDriver(std::move(driver));
}

void frmTTS::setSpeaking(bool speaking)
{
    // StopButton is left out because it must stay usable during speech. With Ok and Cancel
    // disabled, the dialog cannot be closed until the stream ends.
    for (QPushButton *button : { PLayButton, CmdOk, cmdCancel, HelpButton, InsertVarButton })
        button->setEnabled(!speaking);
}

void frmTTS::pressPlay()
{
    const QString text = TextToSpeak->toPlainText();
    // The button state is tested because this method can be called directly, without a click.
    // Blanks are trimmed for the test only; the text is spoken as typed.
    if (Conv::trimBlanks(text).isEmpty() || !PLayButton->isEnabled())
        return;
    // The sliders report changes only, so both values are passed again to make the voice match
    // what is shown.
    Voice->setRate(RateSldr->value());
    Voice->setVolume(VolumeSldr->value());
    QString reason;
    if (!Voice->speak(text, &reason)) {
        // No voice, or no sound output: nothing is spoken and the dialog stays as it is.
        Msg::messageBox(
            QStringLiteral("The text cannot be played: ") + reason, Msg::OkOnly, Msg::NoIcon, QString(), this);
        return;
    }
    // Reached only once speaking has started; after a failure the buttons must stay enabled, as no
    // stream end would release them.
    setSpeaking(true);
}

void frmTTS::pressStop()
{
    // The buttons are not released here; that happens when voiceEvent() receives StreamEnd.
    Voice->stop();
}

void frmTTS::voiceEvent(Speech::Speaker::Event kind)
{
    // Handled before the trace, so traceText() is never asked for the one event that has no text.
    if (kind == Speech::Speaker::Event::StreamEnd) {
        setSpeaking(false);
        return;
    }
    if (gDebugOn == 1)
        DebugLog(kChannel, traceText(kind));
}

void frmTTS::pressInsertVar()
{
    EditorHost *window = EditorHost::findByTag(ScriptFormTag);
    if (!window)
        return;
    // The first argument demands a selection, and the empty name means that no variable is
    // preselected.
    const QString name = window->DisplayUserVariables(true, QString());
    // A variable called total is added as ~total~ at the end of the text, wherever the cursor
    // stands. Replacing the whole text also clears the field's undo history.
    if (name != QLatin1String("-1"))
        TextToSpeak->setPlainText(TextToSpeak->toPlainText() + u'~' + name + u'~');
}

void frmTTS::pressHelp()
{
    ShowHelp(gProgramDir + gHelpFile);
}

void frmTTS::pressOk()
{
    // Guards direct calls during speech, when setSpeaking() has disabled the button.
    if (!CmdOk->isEnabled())
        return;
    cancel = false;
    hide();
}

void frmTTS::pressCancel()
{
    // Escape arrives here through reject() without touching the button, so this test is what keeps
    // the dialog open during speech.
    if (!cmdCancel->isEnabled())
        return;
    hide();
}

void frmTTS::reject()
{
    // Escape and a close by the window manager are Cancel, and only while Cancel is usable.
    pressCancel();
}
