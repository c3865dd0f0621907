// Recording the dialer's own call: the call's file recording terminal writes the conversation
// into a scratch AVI file, which becomes the wave file the operator named when the recording
// stops.

#include "core/app_state.h"
#include "core/debug_log.h"
#include "core/routines.h"
#include "dialer/dialer_form.h"
#include "telephony/avi_wave.h"
#include "widgets/message_box.h"
#include "widgets/voice_file_form.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>

namespace {

const QString kStopped = QStringLiteral("stopped");
const QString kRecording = QStringLiteral("recording");
const QString kPending = QStringLiteral("pending");
const qint16 kRecordingGain = 10;

void traceRecording(const QString &text)
{
    if (gDebugOn == 1)
        DebugLog(QStringLiteral("dialer"), text);
}

QString scratchRecording()
{
    return gProgramDir + QStringLiteral("temp/dialer.avi");
}

QString recordingsFolder()
{
    return gProgramDir + QStringLiteral("recorded calls/");
}

// The wave file the operator names in the chooser; empty when cancelled.
QString chooseRecordingFile(QWidget *parent)
{
    // The chooser opens in the folder; one that cannot be made leaves the chooser where it
    // starts.
    QDir().mkpath(recordingsFolder());
    VoiceFileForm chooser(parent);
    chooser.DisplayOptions(QStringLiteral("new"), QStringLiteral("wav"), recordingsFolder());
    chooser.showModal();
    return chooser.cancel ? QString() : chooser.VoiceFile;
}

} // namespace

QString DialerForm::recordingState() const
{
    return RecordConversationButton->property("tag").toString();
}

void DialerForm::showRecordingState(const QString &tag, const QString &imageKey)
{
    RecordConversationButton->setProperty("tag", tag);
    RecordConversationButton->setProperty("imageKey", imageKey);
    RecordConversationButton->setIcon(ImageList1.value(imageKey));
    RecordConversationButton->setAccessibleDescription(tag);
}

void DialerForm::RecordConversationButton_Click()
{
    if (DialHangupButton->property("tag").toString() == u"Dial")
        return;
    const QString tag = recordingState();
    if (tag == kStopped)
        startRecording();
    else if (tag == kRecording)
        stopRecording();
}

void DialerForm::startRecording()
{
    const QString target = chooseRecordingFile(this);
    if (target.isEmpty())
        return;
    // The call may have ended while the chooser was open.
    const Tel::CallPtr call = m_ownCall->call();
    if (!call || call->state() != Tel::CS_CONNECTED)
        return;
    RecordFileName = target;
    if (!startRecordTerminal(call)) {
        // Turning to "recording" without a running terminal would lose the conversation silently.
        Msg::messageBox(QStringLiteral("The conversation cannot be recorded on this line."), Msg::OkOnly, Msg::NoIcon,
            QString(), this);
        return;
    }
    showRecordingState(kRecording, QStringLiteral("stop"));
}

bool DialerForm::startRecordTerminal(const Tel::CallPtr &call)
{
    int error = Tel::S_OK;
    RecordTerminal = call->requestTerminal(
        QLatin1String(Tel::kFileRecordingTerminalClass), Tel::TAPIMEDIATYPE_MULTITRACK, Tel::TD_RENDER, &error);
    if (!RecordTerminal) {
        traceRecording(QStringLiteral("no recording terminal (%1)").arg(error));
        return false;
    }
    // Each recording overwrites the scratch file of the one before.
    QFile::remove(scratchRecording());
    QDir().mkpath(QFileInfo(scratchRecording()).absolutePath());
    const bool started = RecordTerminal->setFileName(scratchRecording()) == Tel::S_OK
        && call->selectTerminal(RecordTerminal) == Tel::S_OK && RecordTerminal->start() == Tel::S_OK;
    if (!started) {
        traceRecording(QStringLiteral("the recording terminal did not start"));
        releaseRecordTerminal();
    }
    return started;
}

void DialerForm::releaseRecordTerminal()
{
    const Tel::TerminalPtr terminal = std::exchange(RecordTerminal, nullptr);
    if (!terminal)
        return;
    if (terminal->state() == Tel::TMS_ACTIVE)
        terminal->stop();
    if (const Tel::CallPtr &call = m_ownCall->call())
        call->unselectTerminal(terminal);
}

// A stop always returns to "stopped", so that a later call can be recorded. The scratch file
// is converted even when the call has gone meanwhile: a call that ends stops its terminal,
// and the file then holds the whole conversation.
void DialerForm::stopRecording()
{
    showRecordingState(kPending, QStringLiteral("record"));
    const bool recorded = RecordTerminal != nullptr;
    releaseRecordTerminal();
    if (recorded && FileExists(scratchRecording()) == kTrue) {
        QString why;
        if (!AviToWave(scratchRecording(), RecordFileName, 0, kRecordingGain, &why))
            LogError(QStringLiteral("dialer"), 0, why, QStringLiteral("DialerForm:RecordConversationButton"));
    }
    showRecordingState(kStopped, QStringLiteral("record"));
}

void DialerForm::endRecordingWithCall()
{
    if (recordingState() == kRecording)
        stopRecording();
    RecordConversationButton->setEnabled(false);
}
