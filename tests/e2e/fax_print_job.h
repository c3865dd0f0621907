#pragma once
// A print job on the "Parlomax-Fax" queue, handed to the installed backend as CUPS hands it.

#include "e2e_support.h"

#include "support/user_name.h"

#include <QProcess>

namespace E2e {

using TestSupport::userName;

// The installed backend as CUPS runs it for a job of this user: "7 <user> memo 1 ''", the
// raster file's bytes on standard input.
inline ConsoleRun printFaxJob(const InstalledProgram &installed, const QString &raster)
{
    QProcess backend;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DEVICE_URI"), QStringLiteral("parlomaxfax:") + installed.program());
    backend.setProcessEnvironment(environment);
    backend.start(installed.program() + QStringLiteral("parlomax-fax-backend"),
        { QStringLiteral("7"), userName(), QStringLiteral("memo"), QStringLiteral("1"), QString() });
    if (backend.waitForStarted()) {
        backend.write(readFile(raster));
        backend.closeWriteChannel();
    }
    return finishRun(backend, QStringLiteral("the fax backend"), 60000);
}

} // namespace E2e
