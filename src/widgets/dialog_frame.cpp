/*
 * Sets up small dialogs: their window frame and position, their buttons, and the font and pixel
 * places of controls laid out in twips. fixDialogFrame sizes the dialog from its contents and then
 * passes it to centreOnScreen, so the buttons and the font have to be in place before it runs. The
 * buttons made here end up as descendants of the dialog, and Qt deletes them with it.
 */
#include "widgets/dialog_frame.h"

#include "core/edition_and_units.h"
#include "widgets/screen_fit.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include <algorithm>

void fixDialogFrame(QWidget *dialog, TitleButtons buttons)
{
    // CustomizeWindowHint drops the default title bar buttons, so the close box appears only
    // through its own flag.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (buttons == TitleButtons::CloseBox)
        flags |= Qt::WindowCloseButtonHint;
    // Changing the flags hides a window that is already showing, so this has to happen before the
    // dialog is shown.
    dialog->setWindowFlags(flags);
    dialog->adjustSize();
    dialog->setFixedSize(dialog->size());
    centreOnScreen(dialog);
}

void centreOnScreen(QWidget *window)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    // move() places the outer frame while size() leaves the frame out, so the expected margins are
    // added before centring.
    QRect frame(window->pos(), window->size().grownBy(expectedFrameMargins(window)));
    frame.moveCenter(room.center());
    // A window larger than the screen keeps its title bar on it.
    window->move(std::max(frame.left(), room.left()), std::max(frame.top(), room.top()));
}

QDialogButtonBox *okCancelButtons(QWidget *dialog, QPushButton *&ok, QPushButton *&cancel)
{
    ok = new QPushButton(QStringLiteral("&Ok"), dialog);
    ok->setObjectName(QStringLiteral("OkButton"));
    ok->setDefault(true);
    cancel = new QPushButton(QStringLiteral("&Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    // With autoDefault on, Cancel would take over Enter from Ok while it has the focus.
    cancel->setAutoDefault(false);
    auto *buttons = new QDialogButtonBox(dialog);
    buttons->addButton(ok, QDialogButtonBox::AcceptRole);
    buttons->addButton(cancel, QDialogButtonBox::RejectRole);
    return buttons;
}

void useDesignFont(QWidget *dialog)
{
    QFont font = dialog->font();
    // 8 points at 96 dpi are 8 * 96 / 72 = 10.67 pixels, rounded to 11.
    font.setPixelSize(11);
    dialog->setFont(font);
}

QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(left / kTwipsPerPixel, top / kTwipsPerPixel, width / kTwipsPerPixel, height / kTwipsPerPixel);
}

QPushButton *dialogButton(QWidget *dialog, const char *name, const char *caption, const QRect &place)
{
    auto *button = new QPushButton(QString::fromLatin1(caption), dialog);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(place);
    button->setAutoDefault(false);
    return button;
}
