#pragma once
// Every message box and input box of the system goes through these two functions, so a
// test can give the next answers and read what was shown.

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace Msg {

// Values as the system compares them.
enum Answer { Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };
enum Buttons { OkOnly = 0, OkCancel = 1, AbortRetryIgnore = 2, YesNoCancel = 3, YesNo = 4, RetryCancel = 5 };
enum Icon { NoIcon = 0, Critical = 16, Question = 32, Exclamation = 48, Information = 64 };

// Shows a modal message box; an empty title gives "Parlomax". Returns the button pressed;
// closing the box answers Cancel where there is one, else the only or first button.
Answer messageBox(const QString &text, Buttons buttons = OkOnly, Icon icon = NoIcon, const QString &title = QString(),
    QWidget *parent = nullptr);

// Shows a modal input box; returns the text typed, or "" when cancelled (then *cancelled).
QString inputBox(const QString &prompt, const QString &title = QString(), const QString &defaultText = QString(),
    bool *cancelled = nullptr, bool hideTyping = false, QWidget *parent = nullptr);

// The executable's file name without extension, the title some boxes carry.
QString executableTitle();

struct Shown {
    QString kind; // "message" or "input"
    QString title;
    QString text;
    Buttons buttons = OkOnly;
    Icon icon = NoIcon;
    bool hideTyping = false; // an input box that does not show what is typed
};

// The test hook. While enabled no box is shown: each box takes the next queued answer (a
// message box its button, an input box its text, "\x01cancel" for Cancel), or the default
// (first button, default text) when none is queued, and is recorded.
namespace Hook {
void setEnabled(bool enabled);
bool isEnabled();
void setNextAnswer(Answer answer);
void setNextInput(const QString &text);
void setNextInputCancelled();
const QList<Shown> &shown();
QStringList shownTexts();
void clear();
} // namespace Hook

} // namespace Msg
