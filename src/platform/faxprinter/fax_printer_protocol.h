#pragma once
// What the fax printer's CUPS backend (tools/parlomax-fax-backend) and the program's port
// share. The backend streams one job per connection as chunks, each a 4-byte big-endian
// length and that many bytes of CUPS raster; a chunk of length 0 ends the job, so a job cut
// short is told from a whole one. The port answers one line: "ok " + the page file, or
// "error " + why. Header only, QtCore only, so the backend compiles it alone.

#include "core/program_socket.h"

#include <QDir>
#include <QString>

#include <cstdint>

namespace FaxPrinter {

constexpr std::uint32_t kMaxChunkBytes = 1024 * 1024;

inline QString socketPath(const QString &programDir, QString *error = nullptr)
{
    return ProgramSocket::path(programDir, QStringLiteral("parlomax-fax-"), error);
}

// The file in the program folder in which the running program notes its socket: the backend
// runs without the user's runtime folder.
inline QString socketNotePath(const QString &programDir)
{
    return QDir(programDir).filePath(QStringLiteral("fax-printer.socket"));
}

} // namespace FaxPrinter
