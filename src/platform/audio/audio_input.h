#pragma once
// Recording of PCM sound from the machine's default sound input (Qt Multimedia), or from the
// null input, which on the program's clock gives the samples of the wave file the tests name
// (Audio::NullDevice::setRecordingInput), then silence. The samples go into a device the
// caller owns (a file) as they come, in the caller's thread; nothing is kept in memory.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class QIODevice;

namespace Audio {

class Input : public QObject {
    Q_OBJECT
public:
    // An empty id: the default input.
    explicit Input(QObject *parent = nullptr, const QByteArray &deviceId = {});
    ~Input() override;

    // Starts recording interleaved PCM (8 bits unsigned or 16 bits signed) into sink, which
    // stays open meanwhile. False, with the reason, when there is no input, it cannot record
    // the format or the null input's wave file cannot be read; nothing is then written.
    bool start(int sampleRate, int channels, int bitsPerSample, QIODevice *sink, QString *error);
    void suspend();
    void resume();
    // Ends the recording; what was recorded up to now is in the sink.
    void stop();
    bool isRecording() const { return m_capture != nullptr; }

    class Capture;

signals:
    // The input failed while recording; it recorded nothing more. Posted.
    void failed(const QString &reason);

private:
    QByteArray m_deviceId;
    std::unique_ptr<Capture> m_capture;
};

} // namespace Audio
