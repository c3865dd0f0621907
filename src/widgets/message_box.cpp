/*
 * Shows message and input boxes and turns the outcome into an Answer or a text. Both message
 * functions end in ask(), and inputBox follows the same order on its own: first the test hook,
 * then the run without a display, and only then a modal Qt box. The first two return at once
 * without starting an event loop. Queued answers, queued inputs and the record of boxes share one
 * static HookState, which Msg::Hook fills and reads.
 */
#include "widgets/message_box.h"

#include "core/app_state.h"
#include "core/debug_log.h"
#include "widgets/waiting_windows.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

#include <cstdio>

namespace Msg {

namespace {

// The flag tells a cancelled box from one that was confirmed with an empty text.
struct QueuedInput {
    QString text;
    bool cancelled = false;
};

// Button answers and input texts wait apart: each box takes only what was meant for it.
struct HookState {
    bool enabled = false;
    QList<Answer> answers;
    QList<QueuedInput> inputs;
    QList<Shown> shown;
};

HookState &hook()
{
    static HookState state;
    return state;
}

QString titleOrDefault(const QString &title)
{
    return title.isEmpty() ? QStringLiteral("Parlomax") : title;
}

// The order counts: ask() takes the first entry as default when the caller's default is not in the
// set. OkOnly leaves the switch and shares the final return with any unknown value.
QList<Answer> buttonsOf(Buttons buttons)
{
    switch (buttons) {
    case OkCancel:
        return { Ok, Cancel };
    case AbortRetryIgnore:
        return { Abort, Retry, Ignore };
    case YesNoCancel:
        return { Yes, No, Cancel };
    case YesNo:
        return { Yes, No };
    case RetryCancel:
        return { Retry, Cancel };
    case OkOnly:
        break;
    }
    return { Ok };
}

QMessageBox::StandardButton standardButton(Answer answer)
{
    switch (answer) {
    case Ok:
        return QMessageBox::Ok;
    case Cancel:
        return QMessageBox::Cancel;
    case Abort:
        return QMessageBox::Abort;
    case Retry:
        return QMessageBox::Retry;
    case Ignore:
        return QMessageBox::Ignore;
    case Yes:
        return QMessageBox::Yes;
    case No:
        return QMessageBox::No;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon standardIcon(Icon icon)
{
    switch (icon) {
    case Critical:
        return QMessageBox::Critical;
    case Question:
        return QMessageBox::Question;
    case Exclamation:
        return QMessageBox::Warning;
    case Information:
        return QMessageBox::Information;
    case NoIcon:
        break;
    }
    return QMessageBox::NoIcon;
}

// A queued answer is used up even when the box does not offer it. With Yes queued, an OkCancel box
// whose default is Ok removes the Yes and returns Ok; the next box takes the answer after it.
Answer hookedAnswer(const QList<Answer> &offered, Answer defaultAnswer)
{
    HookState &state = hook();
    if (!state.answers.isEmpty()) {
        const Answer answer = state.answers.takeFirst();
        for (Answer candidate : offered) {
            if (candidate == answer)
                return candidate;
        }
    }
    return defaultAnswer;
}

Answer answerOnClose(const QList<Answer> &offered)
{
    return offered.contains(Cancel) ? Cancel : offered.first();
}

// Tells what a box would have asked, for a run without a display.
void reportUnasked(const QString &kind, const QString &title, const QString &text, const QString &answer)
{
    const QString line = kind + QStringLiteral(" \"") + titleOrDefault(title) + QStringLiteral("\": ") + text
        + QStringLiteral(" -> ") + answer;
    // The line is passed as an argument, so a percent sign in a box's text is printed as it
    // stands.
    fprintf(stderr, "%s\n", qPrintable(line));
    if (gDebugOn == 1)
        LogError(QStringLiteral("main"), 0, line, QStringLiteral("no display"));
}

} // namespace

bool nobodyToAsk()
{
    // The hook is checked as well because tests may run on the offscreen platform and still expect
    // their queued answers.
    return !hook().enabled && QGuiApplication::platformName() == QStringLiteral("offscreen");
}

namespace {

// The box over its parent (centred), or beside `beside` where one is given.
Answer ask(const QString &text, Buttons buttons, Icon icon, const QString &title, QWidget *parent, Answer defaultAnswer,
    QWidget *beside)
{
    const QList<Answer> offered = buttonsOf(buttons);
    // Settled before the paths part, so the hook, the run without a display and the real box all
    // use a default that is offered. For example, No asked for with OkCancel becomes Ok.
    if (!offered.contains(defaultAnswer))
        defaultAnswer = offered.first();
    if (hook().enabled) {
        hook().shown.append(
            { QStringLiteral("message"), titleOrDefault(title), text, buttons, icon, false, defaultAnswer });
        return hookedAnswer(offered, defaultAnswer);
    }
    if (nobodyToAsk()) {
        reportUnasked(QStringLiteral("message"), title, text, QString::number(defaultAnswer));
        return defaultAnswer;
    }
    QMessageBox box(standardIcon(icon), titleOrDefault(title), text, QMessageBox::NoButton,
        parent ? parent : QApplication::activeWindow());
    for (Answer answer : offered)
        box.addButton(standardButton(answer));
    box.setDefaultButton(standardButton(defaultAnswer));
    // The box has not been shown yet, so it is given its size first; standBeside can then place it
    // by its real extent.
    if (beside) {
        box.adjustSize();
        standBeside(&box, beside);
    }
    box.exec();
    QAbstractButton *clicked = box.clickedButton();
    if (!clicked)
        return answerOnClose(offered);
    const auto pressed = box.standardButton(clicked);
    // Translates the pressed button back by running standardButton over the offered set, so the
    // mapping is written down only once.
    for (Answer answer : offered) {
        if (standardButton(answer) == pressed)
            return answer;
    }
    return answerOnClose(offered);
}

} // namespace

Answer messageBox(
    const QString &text, Buttons buttons, Icon icon, const QString &title, QWidget *parent, Answer defaultAnswer)
{
    return ask(text, buttons, icon, title, parent, defaultAnswer, nullptr);
}

Answer messageBoxBeside(QWidget *window, const QString &text, Buttons buttons)
{
    // The window is both the parent and the thing to stand beside. Answer(0) leaves the default to
    // the first button.
    return ask(text, buttons, NoIcon, QString(), window, Answer(0), window);
}

QString inputBox(const QString &prompt, const QString &title, const QString &defaultText, bool *cancelled,
    bool hideTyping, QWidget *parent)
{
    // Cleared up front, so each return below that is not a cancel leaves it false.
    if (cancelled)
        *cancelled = false;
    if (hook().enabled) {
        // The initialiser stops at hideTyping, so defaultAnswer keeps its member default, Ok.
        hook().shown.append({ QStringLiteral("input"), titleOrDefault(title), prompt, OkCancel, NoIcon, hideTyping });
        if (hook().inputs.isEmpty())
            return defaultText;
        // Inputs are taken in the order they were queued, and a cancelled one uses up its place
        // like a text.
        const QueuedInput answer = hook().inputs.takeFirst();
        if (answer.cancelled) {
            if (cancelled)
                *cancelled = true;
            return QString();
        }
        return answer.text;
    }
    if (nobodyToAsk()) {
        // A default text for a hidden box is kept out of standard error and the log.
        reportUnasked(QStringLiteral("input"), title, prompt, hideTyping ? QStringLiteral("(hidden)") : defaultText);
        return defaultText;
    }
    bool ok = false;
    const QString text = QInputDialog::getText(parent ? parent : QApplication::activeWindow(), titleOrDefault(title),
        prompt, hideTyping ? QLineEdit::Password : QLineEdit::Normal, defaultText, &ok);
    // Cancelling and confirming an empty box both return an empty string; only *cancelled tells
    // them apart.
    if (!ok) {
        if (cancelled)
            *cancelled = true;
        return QString();
    }
    return text;
}

namespace Hook {

void setEnabled(bool enabled)
{
    // Switching the hook off keeps the queues and the record; clear() is what empties them.
    hook().enabled = enabled;
}
bool isEnabled()
{
    return hook().enabled;
}
void setNextAnswer(Answer answer)
{
    hook().answers.append(answer);
}
void setNextInput(const QString &text)
{
    hook().inputs.append({ text, false });
}
void setNextInputCancelled()
{
    hook().inputs.append({ QString(), true });
}
const QList<Shown> &shown()
{
    // This is the live list, not a copy: later boxes are added to it and clear() empties it.
    return hook().shown;
}

QStringList shownTexts()
{
    QStringList texts;
    for (const Shown &box : hook().shown)
        texts.append(box.text);
    return texts;
}

void clear()
{
    // Answers that no box took would otherwise reach the boxes of the next test.
    hook().answers.clear();
    hook().inputs.clear();
    hook().shown.clear();
}

} // namespace Hook

} // namespace Msg
