#pragma once
// The machine's sound devices as Qt Multimedia lists them: the default one, or the one with
// a given id. A null device, with the reason, when there is none (no sound server, no card).

#include <QAudioDevice>
#include <QByteArray>
#include <QString>

namespace Audio {

QAudioDevice outputDevice(const QByteArray &id, QString *error);
QAudioDevice inputDevice(const QByteArray &id, QString *error);

} // namespace Audio
