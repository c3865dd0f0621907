#pragma once
// Shows a dialog modally, always in its own event loop. A test sets a driver per dialog
// class; the driver is posted into that dialog's loop and acts as the operator would, through
// the dialog's own operator methods. Boxes and dialogs it opens in turn answer through their
// own hooks. A dialog still open two seconds after its driver ran is hidden with a warning,
// so a driver that forgets to close its dialog fails the test instead of hanging it.

#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace ModalWatchdog {
constexpr int kGraceMs = 2000;
// The object name of the watchdog's timer, a child of the dialog.
constexpr const char *kTimerName = "ModalWatchdog";
// Hides the dialog when it is still shown after the grace time.
void arm(QDialog *dialog);
} // namespace ModalWatchdog

template <class Dialog> class ModalHook {
public:
    using Driver = std::function<void(Dialog &)>;

    static void setDriver(Driver driver) { slot() = std::move(driver); }
    static bool hasDriver() { return bool(slot()); }

    // Runs the dialog's exec(); with a driver set, the driver runs first thing inside it.
    static int showModal(Dialog &dialog)
    {
        if (slot()) {
            Driver driver = slot();
            QPointer<Dialog> guard(&dialog);
            QTimer::singleShot(0, &dialog, [guard, driver] {
                if (!guard)
                    return;
                driver(*guard);
                if (guard)
                    ModalWatchdog::arm(guard);
            });
        }
        return dialog.exec();
    }

private:
    static Driver &slot()
    {
        static Driver driver;
        return driver;
    }
};
