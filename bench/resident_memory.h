#pragma once
// The memory the benchmark's own process holds, for the benchmarks that check it stays flat
// over many calls or frames.

#include <QFile>
#include <QList>

#include <unistd.h>

// The resident pages the process allocated, in KiB: those of its program and libraries, which
// come in as code first runs, are left out. 0 when it cannot be read.
inline double residentKib()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 2 ? (fields[1].toDouble() - fields[2].toDouble()) * double(sysconf(_SC_PAGESIZE)) / 1024 : 0;
}
