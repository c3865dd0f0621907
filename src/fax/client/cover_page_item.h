#pragma once
// The attachment item that stands for the cover sheet: it names no file, and a fax's rows, the
// station link's requests and cover data files all carry it as this text.

#include <QString>

inline QString coverPageItem()
{
    return QStringLiteral("Cover Page");
}
