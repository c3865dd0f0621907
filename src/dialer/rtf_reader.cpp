#include "dialer/rtf_reader.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QTextCursor>
#include <QTextDocument>

namespace RtfReader {

namespace {

enum class Destination { Body, FontTable, ColourTable };

// What a group sets; a closing brace brings back the enclosing group's.
struct GroupState {
    Destination destination = Destination::Body;
    bool bold = false;
    int colour = 0;
    // Font 0 unless a group chooses another.
    int font = 0;
    int halfPoints = 24;
};

struct ControlWord {
    QString word;
    // The parameter's text, sign included; empty when the word has none.
    QString parameter;
    // The whole control word as it stands in the text, its delimiting blank included.
    QString source;
};

class Reader {
public:
    Reader(const QString &rtf, QTextDocument &document)
        : m_rtf(rtf)
        , m_cursor(&document)
    {
    }

    void run()
    {
        while (m_at < m_rtf.size()) {
            const QChar character = m_rtf[m_at];
            if (character == u'{') {
                flush();
                m_groups.append(m_groups.constLast());
                ++m_at;
            } else if (character == u'}') {
                closeGroup();
                ++m_at;
            } else if (character == u'\\') {
                readBackslash();
            } else {
                if (character != u'\r' && character != u'\n')
                    text(QString(character));
                ++m_at;
            }
        }
        flush();
    }

private:
    GroupState &group() { return m_groups.last(); }

    void closeGroup()
    {
        flush();
        if (group().destination == Destination::FontTable)
            endFont();
        if (m_groups.size() > 1)
            m_groups.removeLast();
    }

    void readBackslash()
    {
        const qsizetype next = m_at + 1;
        if (next >= m_rtf.size()) {
            text(QStringLiteral("\\"));
            ++m_at;
            return;
        }
        const QChar symbol = m_rtf[next];
        if (!isAsciiLetter(symbol)) {
            const bool escape = symbol == u'\\' || symbol == u'{' || symbol == u'}';
            text(escape ? QString(symbol) : QStringLiteral("\\") + symbol);
            m_at = next + 1;
            return;
        }
        controlWord(readControlWord());
    }

    static bool isAsciiLetter(QChar character)
    {
        return (character >= u'a' && character <= u'z') || (character >= u'A' && character <= u'Z');
    }

    ControlWord readControlWord()
    {
        ControlWord control;
        const qsizetype start = m_at;
        qsizetype at = m_at + 1;
        while (at < m_rtf.size() && isAsciiLetter(m_rtf[at]))
            ++at;
        control.word = m_rtf.mid(start + 1, at - start - 1);
        const qsizetype parameterStart = at;
        if (at < m_rtf.size() && m_rtf[at] == u'-')
            ++at;
        while (at < m_rtf.size() && m_rtf[at].isDigit() && m_rtf[at].unicode() < 128)
            ++at;
        control.parameter = m_rtf.mid(parameterStart, at - parameterStart);
        if (control.parameter == u"-") {
            control.parameter.clear();
            at = parameterStart;
        }
        if (at < m_rtf.size() && m_rtf[at] == u' ')
            ++at;
        control.source = m_rtf.mid(start, at - start);
        m_at = at;
        return control;
    }

    void controlWord(const ControlWord &control)
    {
        const QString &word = control.word;
        const bool hasNumber = !control.parameter.isEmpty();
        const int number = control.parameter.toInt();
        if (word == u"fonttbl") {
            group().destination = Destination::FontTable;
        } else if (word == u"colortbl") {
            group().destination = Destination::ColourTable;
        } else if (group().destination == Destination::FontTable) {
            if (word == u"f" && hasNumber)
                m_fontNumber = number;
        } else if (group().destination == Destination::ColourTable) {
            colourComponent(word, number);
        } else if (!bodyControlWord(word, hasNumber, number)) {
            text(control.source);
        }
    }

    // False for a word the body does not know.
    bool bodyControlWord(const QString &word, bool hasNumber, int number)
    {
        if ((word == u"rtf" && number == 1) || (word == u"ansi" && !hasNumber))
            return true;
        if (word == u"par" && !hasNumber) {
            flush();
            m_cursor.insertBlock();
            return true;
        }
        if (word == u"b" && (!hasNumber || number == 0)) {
            change([hasNumber](GroupState &state) { state.bold = !hasNumber; });
            return true;
        }
        if (word == u"cf" && hasNumber && number >= 0 && number < m_colours.size() + 1) {
            change([number](GroupState &state) { state.colour = number; });
            return true;
        }
        if (word == u"f" && hasNumber && m_fonts.contains(number)) {
            change([number](GroupState &state) { state.font = number; });
            return true;
        }
        if (word == u"fs" && hasNumber && number > 0) {
            change([number](GroupState &state) { state.halfPoints = number; });
            return true;
        }
        return false;
    }

    template <typename Change> void change(Change apply)
    {
        flush();
        apply(group());
    }

    void colourComponent(const QString &word, int number)
    {
        const int value = qBound(0, number, 255);
        if (word == u"red")
            m_colour.setRed(value);
        else if (word == u"green")
            m_colour.setGreen(value);
        else if (word == u"blue")
            m_colour.setBlue(value);
        else
            return;
        m_colourSet = true;
    }

    void text(const QString &characters)
    {
        switch (group().destination) {
        case Destination::Body:
            m_run += characters;
            break;
        case Destination::FontTable:
            if (characters == u";")
                endFont();
            else
                m_fontName += characters;
            break;
        case Destination::ColourTable:
            if (characters == u";")
                endColour();
            break;
        }
    }

    void endFont()
    {
        if (m_fontNumber >= 0 && !m_fontName.trimmed().isEmpty())
            m_fonts.insert(m_fontNumber, m_fontName.trimmed());
        m_fontNumber = -1;
        m_fontName.clear();
    }

    // The entry before the first ";" is the automatic colour (0); the table's entries follow.
    void endColour()
    {
        if (m_autoColourSeen)
            m_colours.append(m_colourSet ? m_colour : QColor());
        m_autoColourSeen = true;
        m_colour = QColor(0, 0, 0);
        m_colourSet = false;
    }

    void flush()
    {
        if (m_run.isEmpty())
            return;
        const GroupState &state = group();
        QTextCharFormat format;
        format.setFontWeight(state.bold ? QFont::Bold : QFont::Normal);
        format.setFontPointSize(state.halfPoints / 2.0);
        if (const auto font = m_fonts.constFind(state.font); font != m_fonts.cend())
            format.setFontFamilies({ *font });
        if (state.colour > 0 && m_colours.at(state.colour - 1).isValid())
            format.setForeground(m_colours.at(state.colour - 1));
        m_cursor.insertText(m_run, format);
        m_run.clear();
    }

    const QString &m_rtf;
    qsizetype m_at = 0;
    QTextCursor m_cursor;
    QList<GroupState> m_groups { GroupState() };
    QString m_run;
    QMap<int, QString> m_fonts;
    int m_fontNumber = -1;
    QString m_fontName;
    QList<QColor> m_colours;
    QColor m_colour { 0, 0, 0 };
    bool m_colourSet = false;
    bool m_autoColourSeen = false;
};

} // namespace

void read(const QString &rtf, QTextDocument &document)
{
    document.clear();
    Reader(rtf, document).run();
}

} // namespace RtfReader
