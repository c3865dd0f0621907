#pragma once
// Playback of PCM sound through the machine's default sound output (Qt Multimedia, on the
// desktop's sound server), or through a null device that plays nothing and ends after the
// sound's duration on the program's clock (tests, and the installed program under
// PARLOMAX_NULL_SOUND). The end of a sound is posted into the loop of the thread that owns
// the output.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

namespace Audio {

// Interleaved little-endian PCM: 16-bit signed or 8-bit unsigned samples.
struct Sound {
    int sampleRate = 8000;
    int channels = 1;
    int bitsPerSample = 16;
    QByteArray samples;

    qint64 frameCount() const;
    // Milliseconds, rounded up, so a null device never ends before the sound would.
    qint64 durationMs() const;
};

class Playback;

class Output : public QObject {
    Q_OBJECT
public:
    explicit Output(QObject *parent = nullptr);
    ~Output() override;

    // Starts playing the sound and returns at once; a sound still playing is cut off
    // without its finished(). False, with the reason, when the format is not one of
    // ours, there is no sound output or it cannot be opened; nothing then plays.
    bool play(const Sound &sound, QString *error = nullptr);
    // Cuts the sound off; its finished() follows through the event loop. Does nothing
    // while nothing plays.
    void stop();
    bool isPlaying() const { return m_device != nullptr; }
    // A looping output starts the sound again each time it has played to its end, until
    // stop() or another play(); finished() then comes only from those.
    void setLooping(bool looping) { m_looping = looping; }
    bool isLooping() const { return m_looping; }

signals:
    // The sound has played to its end or was stopped.
    void finished();

private:
    void deviceEnded(quint64 playback);

    std::unique_ptr<Playback> m_device;
    quint64 m_playback = 0;
    bool m_looping = false;
    // The sound playing, kept while looping to start it again.
    Sound m_sound;
};

// Outputs play through the null device from now on (true) or through the sound output.
void setNullDevice(bool on);
bool usesNullDevice();

} // namespace Audio
