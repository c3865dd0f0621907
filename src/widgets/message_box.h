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
// closing the box answers Cancel where there is one, else the only or first button. The
// default button (Enter) is the first one unless defaultAnswer names another of the set.
Answer messageBox(const QString &text, Buttons buttons = OkOnly, Icon icon = NoIcon, const QString &title = QString(),
    QWidget *parent = nullptr, Answer defaultAnswer = Answer(0));

// As messageBox (no icon, the default title), the box standing beside `window` where the
// screen has room, so that it covers none of the window's controls.
Answer messageBoxBeside(QWidget *window, const QString &text, Buttons buttons = OkOnly);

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
    Answer defaultAnswer = Ok; // the button Enter presses
};

// The test hook. While enabled no box is shown: a message box takes the next queued
// button, an input box the next queued text (or Cancel); the two queues are apart. With
// nothing queued a box takes its default (default button, default text). Each is recorded.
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
