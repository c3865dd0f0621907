/*
 * Fits a top-level window into its screen's free area and a label's text into its label.
 * fitWindowOnScreen takes the frame given by expectedFrameMargins off the free area, shrinks a
 * window that is larger (by resizing, or by scrollAboveButtons when it is fixed in size and has
 * buttons), then moves it with placeWithin. fitTextInLabel stands apart and changes nothing but
 * the label's font.
 */
#include "widgets/screen_fit.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace {

// A title bar and thin borders, for a window not shown yet while no other window shows
// what the window manager draws.
const QMargins kTypicalFrame(4, 28, 4, 8);
// Shrinking stops here, even if the text still does not fit.
const int kSmallestTextPixels = 7;

// All zero while the window has no frame yet, which expectedFrameMargins takes as "not known".
QMargins shownFrameMargins(const QWidget *window)
{
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
        frame.bottom() - client.bottom());
}

const QScreen *screenOf(const QWidget *window)
{
    return window->screen() ? window->screen() : QGuiApplication::primaryScreen();
}

bool isFixedSize(const QWidget *window)
{
    return window->minimumSize() == window->maximumSize();
}

// The window's frame moved the least way needed to lie within `room`.
QPoint placeWithin(const QRect &frame, const QRect &room)
{
    QPoint place = frame.topLeft();
    // The inner max keeps the upper bound from falling below the lower, which std::clamp requires;
    // a frame wider than the room lands on the left edge. With a room from 0 to 1023 and a frame
    // 300 wide, x = 900 becomes 724.
    place.setX(std::clamp(place.x(), room.left(), std::max(room.left(), room.right() + 1 - frame.width())));
    place.setY(std::clamp(place.y(), room.top(), std::max(room.top(), room.bottom() + 1 - frame.height())));
    return place;
}

// The controls above the buttons go on a page in a scrolling area; the buttons keep their
// distance from the window's bottom edge.
void scrollAboveButtons(QWidget *window, const QList<QWidget *> &buttons, const QSize &size)
{
    // The topmost button marks the cut: the page takes the height above it.
    int buttonsTop = window->height();
    for (const QWidget *button : buttons)
        buttonsTop = std::min(buttonsTop, button->y());
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("ScrolledPage"));
    page->setFixedSize(window->width(), buttonsTop);
    const QList<QWidget *> children = window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children) {
        if (child->isWindow() || buttons.contains(child))
            continue;
        // Setting a parent hides a widget, so its state is read first and restored after. isHidden
        // is asked because isVisible is false for everything in a window not yet shown.
        const bool shown = !child->isHidden();
        child->setParent(page);
        child->setVisible(shown);
    }
    // Negative when the window gets shorter: from 700 to 560 it is -140, and a button at 660 goes
    // to 520.
    const int moved = size.height() - window->height();
    for (QWidget *button : buttons)
        button->move(button->x(), button->y() + moved);
    auto *area = new QScrollArea(window);
    area->setObjectName(QStringLiteral("ScrollArea"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(page);
    area->setGeometry(0, 0, size.width(), buttonsTop + moved);
    // The new area would otherwise lie on top of its siblings, the buttons among them.
    area->lower();
    window->setFixedSize(size);
}

} // namespace

QMargins expectedFrameMargins(const QWidget *window)
{
    const QMargins own = shownFrameMargins(window);
    if (!own.isNull())
        return own;
    // Borrows the frame of another visible window, since the window manager likely draws the same
    // one; popups and tooltips have none.
    for (const QWidget *other : QApplication::topLevelWidgets()) {
        if (other->isVisible() && other->windowType() != Qt::Popup && other->windowType() != Qt::ToolTip
            && !(other->windowFlags() & Qt::FramelessWindowHint)) {
            const QMargins shown = shownFrameMargins(other);
            if (!shown.isNull())
                return shown;
        }
    }
    return window->windowFlags() & Qt::FramelessWindowHint ? QMargins() : kTypicalFrame;
}

void fitWindowOnScreen(QWidget *window, const QList<QWidget *> &buttons)
{
    const QScreen *screen = screenOf(window);
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    const QMargins frame = expectedFrameMargins(window);
    const QSize most = room.size().shrunkBy(frame);
    const QSize own = window->size();
    if (own.width() > most.width() || own.height() > most.height()) {
        if (isFixedSize(window) && !buttons.isEmpty()) {
            // Room beside the page for its scroll bar where the screen has it.
            const int bar = window->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, window);
            // A bar's width is added only when the height must shrink: 500 x 900 with a 16 pixel
            // bar and room for 1000 x 700 gives 516 x 700.
            scrollAboveButtons(window, buttons,
                QSize(std::min(own.width() + (own.height() > most.height() ? bar : 0), most.width()),
                    std::min(own.height(), most.height())));
        } else {
            // Must be read before the minimum changes, since fixed means minimum equals maximum.
            const bool fixed = isFixedSize(window);
            window->setMinimumSize(window->minimumSize().boundedTo(most));
            if (fixed)
                window->setMaximumSize(window->maximumSize().boundedTo(most));
            window->resize(own.boundedTo(most));
        }
    } else if (!window->testAttribute(Qt::WA_Moved)) {
        // It fits and nobody has placed it, so the window manager chooses the spot.
        return;
    }
    // pos() is the frame's corner but size() leaves the frame out, hence the margins.
    const QRect framed(window->pos(), window->size().grownBy(frame));
    window->move(placeWithin(framed, room));
}

void fitTextInLabel(QLabel *label)
{
    QFont font = label->font();
    // Starts from the parent's font, so a label shrunk for a long text grows back for a short one.
    // QFontInfo gives pixels even for a font set in points.
    font.setPixelSize(QFontInfo(label->parentWidget() ? label->parentWidget()->font() : label->font()).pixelSize());
    const auto fits = [&](const QFont &tried) {
        const QFontMetrics metrics(tried);
        const int flags = int(label->alignment()) | (label->wordWrap() ? int(Qt::TextWordWrap) : 0);
        const QRect room = label->contentsRect();
        return metrics.boundingRect(room, flags, label->text()).height() <= room.height();
    };
    while (font.pixelSize() > kSmallestTextPixels && !fits(font))
        font.setPixelSize(font.pixelSize() - 1);
    label->setFont(font);
}
