#pragma once
// Every message box and input box of the system goes through these two functions, so a
// test can give the next answers and read what was shown.

#include "core/user_message.h"

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace Msg {

// Shows a modal message box; an empty title gives "Parlomax". Returns the button pressed;
// closing the box answers Cancel where there is one, else the only or first button.
Answer messageBox(const QString &text, Buttons buttons = OkOnly, Icon icon = NoIcon, const QString &title = QString(),
    QWidget *parent = nullptr);
// The same with another button than the first as the default: the one Enter presses, and
// the answer when nobody can be asked or the test hook has none queued.
Answer messageBoxWithDefault(const QString &text, Buttons buttons, Icon icon, const QString &title,
    Answer defaultAnswer, QWidget *parent = nullptr);

// Shows a modal input box; returns the text typed, or "" when cancelled (then *cancelled).
QString inputBox(const QString &prompt, const QString &title = QString(), const QString &defaultText = QString(),
    bool *cancelled = nullptr, bool hideTyping = false, QWidget *parent = nullptr);

// True when the program runs without a display (the offscreen platform) and no test hook
// answers: a modal window would wait for a person who cannot see it. Message and input
// boxes then take their default answer at once, after writing their text to standard error
// (and to the error log of channel "main" while debugging).
bool nobodyToAsk();

struct Shown {
    QString kind; // "message" or "input"
    QString title;
    QString text;
    Buttons buttons = OkOnly;
    Icon icon = NoIcon;
    bool hideTyping = false; // an input box that does not show what is typed
};

// The test hook. While enabled no box is shown: a message box takes the next queued
// button, an input box the next queued text (or Cancel); the two queues are apart. With
// nothing queued a box takes its default (first button, default text). Each is recorded.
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
