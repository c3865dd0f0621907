#pragma once
// Builds script files byte by byte from the file layout, independently of the program's
// writer, for fixtures and damaged files.

#include <QByteArray>
#include <QList>

class ScriptBytes {
public:
    QByteArray bytes;

    ScriptBytes &i16(int value)
    {
        bytes.append(char(value & 0xFF));
        bytes.append(char((value >> 8) & 0xFF));
        return *this;
    }
    ScriptBytes &i32(qint32 value)
    {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.append(char((quint32(value) >> shift) & 0xFF));
        return *this;
    }
    // A counted text of raw (Windows-1252) bytes.
    ScriptBytes &text(const QByteArray &value)
    {
        i16(int(value.size()));
        bytes.append(value);
        return *this;
    }
    ScriptBytes &header(int actions, int variables, int formatMark = 1)
    {
        i16(formatMark).i16(actions).i16(variables);
        for (int i = 0; i < 12; ++i) // ten reserved texts, Spare1, Spare2
            text(QByteArray());
        return *this;
    }
    // An action record; params fill the slots from 1 on, the rest stay empty.
    ScriptBytes &action(int type, const QByteArray &key, const QByteArray &parentKey,
        const QByteArray &description = {}, const QList<QByteArray> &params = {}, int canInsert = -1,
        int canDelete = -1)
    {
        i16(type).text(key).text(description);
        for (int slot = 0; slot < 25; ++slot)
            text(slot < params.size() ? params.at(slot) : QByteArray());
        return text(parentKey).i16(canInsert).i16(canDelete);
    }
    ScriptBytes &variable(const QByteArray &name, const QByteArray &value, qint32 useCount)
    {
        return text(name).text(value).i32(useCount);
    }
    ScriptBytes &notes(const QByteArray &raw)
    {
        bytes.append(raw);
        return *this;
    }
};
