#include "widgets/waiting_windows.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace {

// Room between the two windows, so that a frame the window manager adds later still stands clear.
constexpr int kGap = 12;

// Tells once when the watched window is hidden or gone, then goes itself.
class HiddenWatch : public QObject {
public:
    HiddenWatch(QWidget *watched, std::function<void()> gone)
        : QObject(watched)
        , m_gone(std::move(gone))
    {
        watched->installEventFilter(this);
    }
    ~HiddenWatch() override { tell(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide) {
            tell();
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void tell()
    {
        if (m_gone)
            std::exchange(m_gone, nullptr)();
    }

    std::function<void()> m_gone;
};

} // namespace

void standBeside(QWidget *window, QWidget *anchor)
{
    const QScreen *screen = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect room = screen->availableGeometry();
        const QRect own = window->frameGeometry();
        QRect beside = anchor->frameGeometry();
        const int pairWidth = beside.width() + kGap + own.width();
        if (beside.right() + kGap + own.width() > room.right() && pairWidth <= room.width()) {
            beside.moveLeft(room.left() + (room.width() - pairWidth) / 2);
            anchor->move(beside.topLeft());
        }
        if (beside.right() + kGap + own.width() <= room.right()) {
            const int top = qBound(room.top(), beside.top(), qMax(room.top(), room.bottom() - own.height()));
            window->move(beside.right() + 1 + kGap, top);
        }
    }
    window->raise();
    window->activateWindow();
}

void afterWaitingWindows(QObject *context, std::function<void()> then)
{
    QWidget *waiting = QApplication::activeModalWidget();
    if (!waiting) {
        then();
        return;
    }
    // Another may wait behind the one closed: look again once it has gone.
    new HiddenWatch(waiting, [guard = QPointer<QObject>(context), then = std::move(then)] {
        if (guard)
            QTimer::singleShot(0, guard.data(), [guard, then] { afterWaitingWindows(guard, then); });
    });
}
