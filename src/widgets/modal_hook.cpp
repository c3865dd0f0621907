#include "widgets/modal_hook.h"

#include <QtGlobal>

namespace ModalWatchdog {

void arm(QDialog *dialog)
{
    QPointer<QDialog> guard(dialog);
    QTimer::singleShot(kGraceMs, dialog, [guard] {
        if (!guard || !guard->isVisible())
            return;
        qWarning("%s still open after its test driver ran", qPrintable(guard->objectName()));
        guard->hide();
    });
}

} // namespace ModalWatchdog
