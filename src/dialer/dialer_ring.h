#pragma once
// The ring of an incoming call at the dialer: a wave file played over and over through the
// sound output until it is stopped.

#include <QObject>
#include <QString>

namespace Audio {
class Output;
}

class DialerRing : public QObject {
    Q_OBJECT
public:
    explicit DialerRing(QObject *parent = nullptr);
    ~DialerRing() override;

    // Starts looping the wave file, cutting off any ring playing; false when the file cannot
    // be read as PCM or the sound output refuses it (nothing plays then).
    bool start(const QString &waveFile);
    void stop();
    bool isRinging() const;
    // The file of the ring playing now; empty while silent.
    QString file() const { return isRinging() ? m_file : QString(); }

private:
    Audio::Output *m_output;
    QString m_file;
};
