/*
 * Fills the history view from rich text and keeps the input box within its length. Each change of
 * the input text runs keepWithinLimit, which compares it with m_keptText, the text after the last
 * change, to find what was added.
 */
#include "dialer/chat_boxes.h"

#include "dialer/rtf_reader.h"

#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

ChatHistoryBox::ChatHistoryBox(QWidget *parent)
    : QTextEdit(parent)
{
    setReadOnly(true);
    setAcceptRichText(false);
}

void ChatHistoryBox::setRtfText(const QString &rtf)
{
    m_rtfText = rtf;
    RtfReader::read(rtf, *document());
    moveCursor(QTextCursor::End);
    ensureCursorVisible();
}

ChatInputBox::ChatInputBox(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setTabChangesFocus(true);
    // Typed, pasted or set: whatever the change, the text keeps to the limit.
    connect(this, &QPlainTextEdit::textChanged, this, [this] { keepWithinLimit(); });
}

QString ChatInputBox::chatText() const
{
    return toPlainText().replace(u'\n', QStringLiteral("\r\n"));
}

void ChatInputBox::keyPressEvent(QKeyEvent *event)
{
    // Both the main and the keypad key send, whatever modifiers are held, so no line break can be
    // typed; one can still come in by pasting.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        Q_EMIT enterPressed();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// The characters beyond the limit are dropped from the end of what the change added, found
// against the text before it.
void ChatInputBox::keepWithinLimit()
{
    const QString text = toPlainText();
    const qsizetype excess = text.size() - kMaxLength;
    if (excess > 0) {
        // The change lies between the common prefix and the common suffix. With a limit of 5,
        // "abcde" turned into "abXcde" has excess 1, prefix 2 and suffix 3, so end is 3 and the
        // cut takes position 2 to 3, the X.
        const qsizetype shorter = qMin(text.size(), m_keptText.size());
        qsizetype prefix = 0;
        while (prefix < shorter && text[prefix] == m_keptText[prefix])
            ++prefix;
        qsizetype suffix = 0;
        // Stopping at shorter - prefix keeps repeated characters, as in "aaa" grown to "aaaa",
        // from counting in both prefix and suffix.
        while (
            suffix < shorter - prefix && text[text.size() - 1 - suffix] == m_keptText[m_keptText.size() - 1 - suffix])
            ++suffix;
        const qsizetype end = text.size() - suffix;
        QTextCursor cut(document());
        cut.setPosition(int(qMax(prefix, end - excess)));
        cut.setPosition(int(end), QTextCursor::KeepAnchor);
        // This emits textChanged and so enters keepWithinLimit again; that inner run finds no
        // excess and only stores the text.
        cut.removeSelectedText();
    }
    m_keptText = toPlainText();
}
