/*
 * Looks up the Qt Multimedia device for an id, with one shared search behind both the output and
 * the input lookup.
 */
#include "platform/audio/sound_devices.h"

#include <QList>
#include <QMediaDevices>

namespace Audio {

namespace {

// An id that is not in the list gives a null device rather than the fallback, so sound never moves
// silently to a device the caller did not name. The fallback counts only for an empty id.
QAudioDevice chosen(const QAudioDevice &fallback, const QList<QAudioDevice> &devices, const QByteArray &id,
    const QString &kind, QString *error)
{
    QAudioDevice device = fallback;
    if (!id.isEmpty()) {
        device = {};
        for (const QAudioDevice &candidate : devices) {
            if (candidate.id() == id)
                device = candidate;
        }
    }
    // An empty id can fail too, when the system has no default device.
    if (device.isNull() && error)
        *error = id.isEmpty() ? QStringLiteral("no sound %1 is available").arg(kind)
                              : QStringLiteral("the sound %1 %2 is not available").arg(kind, QString::fromUtf8(id));
    return device;
}

} // namespace

QAudioDevice outputDevice(const QByteArray &id, QString *error)
{
    return chosen(QMediaDevices::defaultAudioOutput(), QMediaDevices::audioOutputs(), id, QStringLiteral("output"),
        error);
}

QAudioDevice inputDevice(const QByteArray &id, QString *error)
{
    return chosen(QMediaDevices::defaultAudioInput(), QMediaDevices::audioInputs(), id, QStringLiteral("input"),
        error);
}

} // namespace Audio
