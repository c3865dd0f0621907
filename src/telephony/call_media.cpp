#include "telephony/call_media.h"

namespace CallMedia {

namespace {

void report(const ErrorSink &sink, const char *routine, int error)
{
    if (sink)
        sink(QStringLiteral("Scriptform:") + QLatin1String(routine), error);
}

bool holdsSameObject(const QList<Tel::TerminalPtr> &collected, const Tel::TerminalPtr &terminal)
{
    for (const Tel::TerminalPtr &each : collected)
        if (each == terminal)
            return true;
    return false;
}

void addTerminalsOf(const Tel::StreamPtr &stream, QList<Tel::TerminalPtr> &collected)
{
    for (const Tel::TerminalPtr &terminal : stream->terminals())
        if (terminal && !holdsSameObject(collected, terminal))
            collected.append(terminal);
}

void addSubStreamTerminals(const QList<Tel::StreamPtr> &subStreams, QList<Tel::TerminalPtr> &collected)
{
    for (const Tel::StreamPtr &subStream : subStreams) {
        addTerminalsOf(subStream, collected);
        addSubStreamTerminals(subStream->subStreams(), collected);
    }
}

// The first stream whose media type and direction equal the terminal's; none is no failure.
Tel::StreamPtr FindMatchingStream(const QList<Tel::StreamPtr> &streams, const Tel::TerminalPtr &terminal)
{
    Tel::StreamPtr stream;
    FindStream(streams, terminal->mediaType(), terminal->direction(), stream);
    return stream;
}

void rememberCaptureStream(const Tel::StreamPtr &stream, CallMediaState &state)
{
    const QString name = stream->name().toLower();
    if (name == u"video capture stream")
        state.VideoCaptureStream = stream;
    else if (name == u"audio capture stream")
        state.AudioCaptureStream = stream;
}

qint32 createVideoWindowTerminal(const Tel::CallPtr &call, Tel::TerminalPtr &terminal, const ErrorSink &sink)
{
    terminal.reset();
    const Tel::AddressPtr address = call->address();
    int error = 0;
    if (!address || !address->hasTerminalSupport(&error)) {
        report(sink, "createVideoWindowTerminal", error);
        return kFailed;
    }
    terminal = address->createTerminal(
        QLatin1String(Tel::kVideoWindowTerminalClass), Tel::TAPIMEDIATYPE_VIDEO, Tel::TD_RENDER, &error);
    if (!terminal) {
        report(sink, "createVideoWindowTerminal", error);
        return kFailed;
    }
    return kDone;
}

qint32 SelectPreviewWindow(const Tel::CallPtr &call, const QList<Tel::StreamPtr> &streams, const ErrorSink &sink)
{
    Tel::TerminalPtr preview;
    if (createVideoWindowTerminal(call, preview, sink) == kFailed)
        return kFailed;
    Tel::StreamPtr captureStream;
    FindStream(streams, Tel::TAPIMEDIATYPE_VIDEO, Tel::TD_CAPTURE, captureStream);
    const int error = captureStream ? captureStream->selectTerminal(preview) : Tel::E_FAIL;
    if (error != Tel::S_OK) {
        report(sink, "SelectPreviewWindow", error);
        return kFailed;
    }
    return kDone;
}

} // namespace

qint32 Call_GetTerminalsInUse(
    const Tel::CallPtr &objITBCC, QList<Tel::TerminalPtr> &rcollTerminals, const ErrorSink &sink)
{
    rcollTerminals.clear();
    if (!objITBCC) {
        report(sink, "Call_GetTerminalsinuse", Tel::E_FAIL);
        return kFailed;
    }
    for (const Tel::StreamPtr &stream : objITBCC->streams()) {
        addTerminalsOf(stream, rcollTerminals);
        addSubStreamTerminals(stream->subStreams(), rcollTerminals);
    }
    return kDone;
}

qint32 selectTerminalsOnStreams(
    const Tel::CallPtr &call, const QList<Tel::TerminalPtr> &terminals, CallMediaState &state, const ErrorSink &sink)
{
    const QList<Tel::StreamPtr> streams = call ? call->streams() : QList<Tel::StreamPtr>();
    if (streams.isEmpty()) {
        report(sink, "selectTerminalsOnStreams", Tel::E_FAIL);
        return kFailed;
    }
    for (const Tel::TerminalPtr &terminal : terminals) {
        const Tel::StreamPtr stream = FindMatchingStream(streams, terminal);
        const int error = stream ? stream->selectTerminal(terminal) : Tel::E_FAIL;
        if (error != Tel::S_OK) {
            report(sink, "selectTerminalsOnStreams", error);
            return kFailed;
        }
        rememberCaptureStream(stream, state);
    }
    return SelectPreviewWindow(call, streams, sink);
}

qint32 FindStream(const QList<Tel::StreamPtr> &streams, int mediaType, int direction, Tel::StreamPtr &stream)
{
    stream.reset();
    for (const Tel::StreamPtr &each : streams) {
        if (each->mediaType() == mediaType && each->direction() == direction) {
            stream = each;
            break;
        }
    }
    return kDone;
}

} // namespace CallMedia
