/*
 * Passes each question to the registered function, or answers with the first button of the set
 * while none is registered. Registering a null pointer brings that fallback back.
 */
#include "core/user_message.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace Msg {

namespace {
MessageFunction gMessageFunction = nullptr;
}

void setMessageFunction(MessageFunction function)
{
    gMessageFunction = function;
}

Answer tell(const QString &text, Buttons buttons, Icon icon, const QString &title)
{
    if (gMessageFunction)
        return gMessageFunction(text, buttons, icon, title);
    return firstButton(buttons);
}

Answer firstButton(Buttons buttons)
{
    switch (buttons) {
    case OkCancel:
    case OkOnly:
        return Ok;
    case AbortRetryIgnore:
        return Abort;
    case YesNoCancel:
    case YesNo:
        return Yes;
    case RetryCancel:
        return Retry;
    }
    // Reached only by a value outside the enumeration.
    return Ok;
}

QString executableTitle()
{
    // Only the last suffix is dropped: "fax.tool.exe" gives "fax.tool".
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

} // namespace Msg
