#include "widgets/modal_hook.h"

#include <QtGlobal>

namespace ModalWatchdog {

void arm(QDialog *dialog)
{
    // A child of the dialog, so it ends with it; named, so a test can run it out at once.
    auto *watchdog = new QTimer(dialog);
    watchdog->setObjectName(QLatin1String(kTimerName));
    watchdog->setSingleShot(true);
    QObject::connect(watchdog, &QTimer::timeout, dialog, [dialog, watchdog] {
        watchdog->deleteLater();
        if (!dialog->isVisible())
            return;
        qWarning("%s still open after its test driver ran", qPrintable(dialog->objectName()));
        dialog->hide();
    });
    watchdog->start(kGraceMs);
}

} // namespace ModalWatchdog
