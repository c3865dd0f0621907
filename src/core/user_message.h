#pragma once
// The kinds of message boxes the system shows, and the one way code without windows asks
// the user something: the window layer registers the function that shows the box.

#include <QString>

namespace Msg {

// Values as the system compares them.
enum Answer { Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };
enum Buttons { OkOnly = 0, OkCancel = 1, AbortRetryIgnore = 2, YesNoCancel = 3, YesNo = 4, RetryCancel = 5 };
enum Icon { NoIcon = 0, Critical = 16, Question = 32, Exclamation = 48, Information = 64 };

using MessageFunction = Answer (*)(const QString &text, Buttons buttons, Icon icon, const QString &title);

// The box shown for code that has no window of its own; without a registered function the
// first button answers.
void setMessageFunction(MessageFunction function);
Answer tell(const QString &text, Buttons buttons = OkOnly, Icon icon = NoIcon, const QString &title = QString());

// The first button of a set: the answer when nobody can be asked.
Answer firstButton(Buttons buttons);

// The executable's file name without extension, the title some boxes carry.
QString executableTitle();

} // namespace Msg
