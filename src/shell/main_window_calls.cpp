/*
 * Free functions that look up the loaded MainForm anew on each call and forward to it, so callers
 * need neither its type nor a kept pointer. With no form loaded they return false and change
 * nothing.
 */
#include "shell/main_window_calls.h"

#include "shell/main_form.h"
#include "widgets/forms.h"

#include <QMenu>

bool mainWindowSetReceiveFaxEnabled(bool enabled)
{
    MainForm *main = loadedForm<MainForm>();
    if (!main)
        return false;
    main->setReceiveFaxEnabled(enabled);
    return true;
}

bool mainWindowShowMessageIndicator(const QString &captionShort, const QString &captionFull, bool messagesWaiting)
{
    MainForm *main = loadedForm<MainForm>();
    if (!main)
        return false;
    main->setWindowTitle(main->isMinimized() ? captionShort : captionFull);
    main->setToolbarImage(
        QStringLiteral("buttonmessage"), messagesWaiting ? QStringLiteral("mail") : QStringLiteral("nomail"));
    return true;
}

bool mainWindowRequestClose()
{
    MainForm *main = loadedForm<MainForm>();
    // False also when the window is loaded but its close event was refused.
    return main && main->close();
}

bool mainWindowPopupActionMenu(const QPoint &globalPos)
{
    MainForm *main = loadedForm<MainForm>();
    if (!main)
        return false;
    main->mAction->popup(globalPos);
    return true;
}
