#pragma once
// One play of a sound, on a sound output (Qt Multimedia) or on the null device, which plays
// nothing and keeps time on the program's clock. The output and the wave device both play
// through it, so the end of a play is decided in one place: a sink that went idle after the
// last frame was handed over, or the null device's clock reaching the sound's length.

#include "platform/audio/audio_output.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

namespace Audio {

class Playback : public QObject {
    Q_OBJECT
public:
    // Starts the sound on the null device (usesNullDevice()) or on the output with this id
    // (empty: the default output). Null, with the reason, when no output is available or it
    // cannot play the sound.
    static std::unique_ptr<Playback> start(const Sound &sound, const QByteArray &outputId, QString *error);

    virtual void suspend() = 0;
    virtual void resume() = 0;
    // Frames of the sound played so far.
    virtual qint64 playedFrames() const = 0;

signals:
    // The last frame has played; emitted from the event loop.
    void drained();
    // The output failed while playing; nothing more plays.
    void failed(const QString &reason);
};

} // namespace Audio
