#pragma once
// The file terminals of a SIP call. Playback sends the play list's audio in place
// of silence; recording writes what the line hears as it comes, in the layout recordings take,
// and a multitrack recording the conversation: what the line sends mixed with what it hears.

#include "platform/telephony/sim_media.h"
#include "platform/telephony/telephony.h"

#include <QFile>

namespace Tel {

class SipCall;

class SipFileTerminal final : public Terminal {
public:
    SipFileTerminal(bool playback, int mediaType, int direction);

    QString terminalClass() const override;
    QString name() const override;
    int mediaType() const override { return m_mediaType; }
    int direction() const override { return m_direction; }
    int state() const override { return m_state; }
    int setPlayList(const QStringList &files) override;
    QStringList playList() const override { return m_playList; }
    int setFileName(const QString &path) override;
    QString fileName() const override { return m_fileName; }
    int start() override;
    int stop() override;

    // From the call's audio.
    void playedOut();
    void heard(const QByteArray &samples);

    std::weak_ptr<SipCall> m_call;

private:
    int startPlayback(SipCall &call);
    int startRecording(SipCall &call);
    void finish(int cause);
    void postState(int state, int cause);

    bool m_playback;
    int m_mediaType;
    int m_direction;
    int m_state = TMS_IDLE;
    QStringList m_playList;
    QString m_fileName;
    std::unique_ptr<QFile> m_file;
    std::unique_ptr<Media::AviRecorder> m_recorder;
    bool m_writeFailed = false;
};

} // namespace Tel
