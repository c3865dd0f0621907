#pragma once
// The full mailbox of the message overview's benchmarks: mailbox 100 with 9,000 voice
// messages (headers of 1 to 60 s, written sparse) and 1,000 faxes with a ".vif", each with
// a ".txt" and a marker; or any other number of voice messages and faxes in that mix.

#include "core/app_state.h"
#include "core/wave_header.h"

#include <QDir>
#include <QFile>
#include <QString>

constexpr int kVoice = 9000;
constexpr int kFax = 1000;

inline QString folder()
{
    return gMessagesDir + QStringLiteral("box100/");
}

inline void writeFile(const QString &path, const QByteArray &bytes, qint64 size = -1)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || (size >= 0 && !file.resize(size)))
        qFatal("cannot write %s", qPrintable(path));
}

inline void layOutStore(int voice = kVoice, int fax = kFax)
{
    QDir().mkpath(folder());
    const std::string format = Wave::pcmFormat(1, 8000, 16);
    for (int i = 1; i <= voice; ++i) {
        const std::uint32_t data = std::uint32_t((i % 60 + 1) * 16000);
        const std::string header = Wave::header(format, data);
        const QString stem = folder() + QStringLiteral("v%1.").arg(i);
        writeFile(stem + QStringLiteral("wav"), QByteArray(header.data(), qsizetype(header.size())), qint64(data) + 44);
        writeFile(stem + QStringLiteral("txt"), "Caller ID: 5550100\r\n");
        writeFile(stem + (i % 3 ? QStringLiteral("new") : QStringLiteral("old")), {});
    }
    for (int i = 1; i <= fax; ++i) {
        const QString stem = folder() + QStringLiteral("f%1.").arg(i);
        writeFile(stem + QStringLiteral("tif"), QByteArray(512, 'I'));
        writeFile(stem + QStringLiteral("vif"), "5550100\r\nREMOTE\r\n" + QByteArray::number(i % 9 + 1) + "\r\n");
        writeFile(stem + QStringLiteral("txt"), "Caller ID: 5550100\r\n");
        writeFile(stem + QStringLiteral("new"), {});
    }
}
