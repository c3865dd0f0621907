#pragma once
// Tones for the tests of sound over SIP calls: a wave to play or speak, and what a recording
// holds of it, measured so that G.711's own error and a late packet's silent frame pass.

#include "platform/telephony/sim_media.h"

#include <QByteArray>
#include <QList>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace SipTones {

// 16-bit mono samples of 8000 Hz: a tone of the frequency and amplitude.
inline QByteArray toneSamples(int frequency, int amplitude, int toneMs)
{
    QByteArray samples(qsizetype(toneMs) * 16, '\0');
    for (int i = 0; i < toneMs * 8; ++i)
        qToLittleEndian(
            qint16(std::lround(amplitude * std::sin(2 * M_PI * frequency * i / 8000.0))), samples.data() + 2 * i);
    return samples;
}

// A 16-bit mono wave of 8000 Hz: a tone of the frequency and amplitude, then silence.
inline QByteArray toneWave(int frequency, int amplitude, int toneMs, int silenceMs)
{
    const QByteArray samples = toneSamples(frequency, amplitude, toneMs) + QByteArray(qsizetype(silenceMs) * 16, '\0');
    const QByteArray format = Tel::Media::pcmFormat(1, 8000, 16);
    QByteArray wave = "RIFF" + QByteArray(4, '\0') + "WAVEfmt " + QByteArray(4, '\0') + format + "data"
        + QByteArray(4, '\0') + samples;
    qToLittleEndian(quint32(wave.size() - 8), wave.data() + 4);
    qToLittleEndian(quint32(format.size()), wave.data() + 16);
    qToLittleEndian(quint32(samples.size()), wave.data() + 24 + format.size());
    return wave;
}

// What a recording holds of a tone: how long it sounds from its first to its last sample at
// the threshold, its peak and its zero crossings per second while it sounds.
struct HeardTone {
    int ms = 0;
    int peak = 0;
    int frequency = 0;
};

inline HeardTone toneIn(const QByteArray &samples, int threshold)
{
    const int count = int(samples.size() / 2);
    auto at = [&samples](int i) { return int(qFromLittleEndian<qint16>(samples.constData() + 2 * i)); };
    int first = -1;
    int last = -1;
    int peak = 0;
    for (int i = 0; i < count; ++i) {
        peak = std::max(peak, std::abs(at(i)));
        if (std::abs(at(i)) >= threshold) {
            first = first < 0 ? i : first;
            last = i;
        }
    }
    HeardTone tone;
    if (first < 0)
        return tone;
    int crossings = 0;
    for (int i = first + 1; i <= last; ++i)
        crossings += (at(i - 1) < 0) != (at(i) < 0);
    tone.ms = (last - first) / 8;
    tone.peak = peak;
    tone.frequency = tone.ms ? crossings * 500 / tone.ms : 0;
    return tone;
}

// How long a tone of the peak sounds, in 5 ms blocks that reach half its peak: a frame of
// silence that a late packet left in the middle does not count.
inline int soundingMs(const QByteArray &samples, int peak)
{
    constexpr int kBlock = 40;
    int blocks = 0;
    for (qsizetype at = 0; at + 2 * kBlock <= samples.size(); at += 2 * kBlock) {
        int loudest = 0;
        for (int i = 0; i < kBlock; ++i)
            loudest = std::max(loudest, std::abs(int(qFromLittleEndian<qint16>(samples.constData() + at + 2 * i))));
        blocks += loudest >= peak / 2;
    }
    return blocks * 5;
}

// How long the tone of the peak falls silent between its first and its last sound, in 5 ms
// blocks that stay under an eighth of its peak: a frame of silence inside counts.
inline int silentMsInside(const QByteArray &samples, int peak)
{
    constexpr int kBlock = 40;
    QList<bool> loud;
    QList<bool> quiet;
    for (qsizetype at = 0; at + 2 * kBlock <= samples.size(); at += 2 * kBlock) {
        int loudest = 0;
        for (int i = 0; i < kBlock; ++i)
            loudest = std::max(loudest, std::abs(int(qFromLittleEndian<qint16>(samples.constData() + at + 2 * i))));
        loud.append(loudest >= peak / 2);
        quiet.append(loudest < peak / 8);
    }
    const qsizetype first = loud.indexOf(true);
    const qsizetype last = loud.lastIndexOf(true);
    return first < 0 ? 0 : int(std::count(quiet.begin() + first, quiet.begin() + last, true)) * 5;
}

// The tone's frequency from its zero crossings over the time it sounds.
inline int frequencyOf(const QByteArray &samples, int peak)
{
    const HeardTone tone = toneIn(samples, peak / 8);
    const int ms = soundingMs(samples, peak);
    return ms ? tone.frequency * tone.ms / ms : 0;
}

} // namespace SipTones
