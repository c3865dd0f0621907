#pragma once
// The call records a switchboard sends on its serial caller-ID output.

#include <QByteArray>

// A switchboard record: a call number in columns 1 to 5, the extension in 6 to 8, the
// call's details up to column 79 and the caller's number from column 80, cut to a length.
inline QByteArray record(const QByteArray &extension, const QByteArray &number, int length = 89)
{
    QByteArray line = "T0042" + extension.leftJustified(3, ' ', true)
        + QByteArray(" 12/14 17:25 00:01:12 TRUNK 04 INCOMING").leftJustified(71, ' ', true) + number;
    return line.leftJustified(length, ' ', true);
}

inline QByteArray recordLine(const QByteArray &extension, const QByteArray &number, int length = 89)
{
    return record(extension, number, length) + "\r\n";
}
