#pragma once
// The two boxes of the dialer's chat panel: the history, which holds one rich-text document
// and shows it through the system's own reader, and the input box, which takes at most
// 1000 characters and turns Enter into a send.

#include <QPlainTextEdit>
#include <QTextEdit>

class ChatHistoryBox : public QTextEdit {
    Q_OBJECT
    Q_PROPERTY(QString rtfText READ rtfText WRITE setRtfText)
public:
    explicit ChatHistoryBox(QWidget *parent = nullptr);

    // The whole document as written; the view shows what it describes, scrolled to its end.
    QString rtfText() const { return m_rtfText; }
    void setRtfText(const QString &rtf);

private:
    QString m_rtfText;
};

class ChatInputBox : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 1000;

    explicit ChatInputBox(QWidget *parent = nullptr);

    // The text with its line breaks as CR LF, as it goes out.
    QString chatText() const;

Q_SIGNALS:
    // Enter was pressed; the key itself is swallowed.
    void enterPressed();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void keepWithinLimit();

    QString m_keptText;
};
