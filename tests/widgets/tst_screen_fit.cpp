// Windows on small and large screens: a window taller than the screen fits on it with its
// buttons in reach and the rest scrolling, a window the screen has room for keeps its size,
// and the menu a tool button's arrow opens stands clear of the button.

#include "widgets/popup_menus.h"
#include "widgets/screen_fit.h"

#include "support/offscreen_screens.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionToolButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// The test's screens, side by side.
const QRect kSmall(0, 0, 800, 600);
const QRect kLarge(800, 0, 1280, 1024);

QScreen *screenAt(const QRect &area)
{
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen->geometry() == area)
            return screen;
    }
    return nullptr;
}

// A dialog of fixed size with its controls at their places and its buttons in a row at the
// bottom, as the program's designed dialogs are.
struct PlacedDialog {
    QDialog window;
    QList<QWidget *> buttons;
    QLabel *lowestText = nullptr;

    explicit PlacedDialog(const QSize &size)
    {
        for (int top = 10; top + 30 < size.height() - 40; top += 40)
            lowestText = new QLabel(QStringLiteral("Setting at %1").arg(top), &window);
        int row = 0;
        for (QLabel *label : window.findChildren<QLabel *>())
            label->setGeometry(10, 10 + 40 * row++, 200, 30);
        for (const char *caption : { "&Ok", "&Cancel", "&Help" }) {
            auto *button = new QPushButton(QString::fromLatin1(caption), &window);
            button->setGeometry(20 + 100 * int(buttons.size()), size.height() - 35, 90, 25);
            buttons.append(button);
        }
        window.setFixedSize(size);
    }
};

// The part of `child` the window shows: inside the window and, in a scrolling area, inside
// its viewport.
QRect shownPart(const QWidget *child, const QWidget *window)
{
    QRect part(child->mapTo(window, QPoint(0, 0)), child->size());
    for (const QWidget *up = child->parentWidget(); up && up != window; up = up->parentWidget()) {
        if (const auto *area = qobject_cast<const QAbstractScrollArea *>(up))
            part &= QRect(area->viewport()->mapTo(window, QPoint(0, 0)), area->viewport()->size());
    }
    return part & window->rect();
}

bool frameOnScreen(const QWidget *window, const QRect &screen)
{
    return screen.contains(window->frameGeometry());
}

QString describe(const QRect &rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

} // namespace

class TestScreenFit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A designed dialog 418 x 629: wholly on the small screen with its three buttons shown
    // whole and the rest scrolling to its last control; its own size on the large one.
    void aTallDialogFitsWithItsButtonsInReach_data()
    {
        QTest::addColumn<QRect>("screen");
        QTest::addRow("800x600") << kSmall;
        QTest::addRow("1280x1024") << kLarge;
    }
    void aTallDialogFitsWithItsButtonsInReach()
    {
        QFETCH(QRect, screen);
        PlacedDialog dialog(QSize(418, 629));
        QScreen *shownOn = screenAt(screen);
        QVERIFY(shownOn);
        dialog.window.setScreen(shownOn);
        dialog.window.move(screen.topLeft() + QPoint(100, 100));
        fitWindowOnScreen(&dialog.window, dialog.buttons);
        dialog.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog.window));
        QVERIFY2(frameOnScreen(&dialog.window, shownOn->availableGeometry()),
            qPrintable(describe(dialog.window.frameGeometry())));
        for (QWidget *button : dialog.buttons)
            QCOMPARE(shownPart(button, &dialog.window).size(), button->size());
        const bool small = screen == kSmall;
        QCOMPARE(dialog.window.size() == QSize(418, 629), !small);
        // The last control scrolls into view.
        auto *area = dialog.window.findChild<QScrollArea *>();
        QCOMPARE(area != nullptr, small);
        if (area) {
            area->ensureWidgetVisible(dialog.lowestText);
            QCOMPARE(shownPart(dialog.lowestText, &dialog.window).size(), dialog.lowestText->size());
        }
    }

    // A main window of 800 x 600 fits the small screen frame and all, and keeps its size on
    // the large one.
    void aMainWindowFitsTheScreen_data()
    {
        QTest::addColumn<QRect>("screen");
        QTest::addRow("800x600") << kSmall;
        QTest::addRow("1280x1024") << kLarge;
    }
    void aMainWindowFitsTheScreen()
    {
        QFETCH(QRect, screen);
        QMainWindow window;
        window.setScreen(screenAt(screen));
        window.move(screen.topLeft());
        window.resize(800, 600);
        fitWindowOnScreen(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY2(frameOnScreen(&window, screen), qPrintable(describe(window.frameGeometry())));
        QCOMPARE(window.size() == QSize(800, 600), screen == kLarge);
    }

    // The arrow half of a tool button opens its menu under the button, above it where there is
    // no room below, and beside it where there is room for neither, never over it.
    void theArrowMenuStandsClearOfItsButton_data()
    {
        QTest::addColumn<int>("buttonTop");
        QTest::addColumn<QString>("where");
        QTest::addRow("top") << 20 << "under";
        QTest::addRow("middle") << 200 << "beside";
        QTest::addRow("bottom") << 540 << "above";
    }
    void theArrowMenuStandsClearOfItsButton()
    {
        QFETCH(int, buttonTop);
        QFETCH(QString, where);
        QWidget window(nullptr, Qt::FramelessWindowHint);
        window.setScreen(screenAt(kSmall));
        window.setGeometry(100, buttonTop, 120, 40);
        auto *button = new QToolButton(&window);
        button->setGeometry(0, 0, 60, 30);
        auto *menu = new QMenu(button);
        for (int entry = 0; entry < 24; ++entry)
            menu->addAction(QStringLiteral("Entry %1").arg(entry));
        button->setMenu(menu);
        button->setPopupMode(QToolButton::MenuButtonPopup);
        keepArrowMenuClear(button);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(menu->sizeHint().height() > 300);

        QRect opened;
        QTimer::singleShot(0, menu, [&] {
            opened = menu->geometry();
            menu->close();
        });
        QStyleOptionToolButton option;
        option.initFrom(button);
        option.features = QStyleOptionToolButton::MenuButtonPopup | QStyleOptionToolButton::HasMenu;
        option.subControls = QStyle::SC_ToolButton | QStyle::SC_ToolButtonMenu;
        const QRect arrow
            = button->style()->subControlRect(QStyle::CC_ToolButton, &option, QStyle::SC_ToolButtonMenu, button);
        QTest::mousePress(button, Qt::LeftButton, {}, arrow.center());
        QVERIFY(opened.isValid());
        const QRect placed(button->mapToGlobal(QPoint(0, 0)), button->size());
        QVERIFY2(
            !opened.intersects(placed), qPrintable(describe(opened) + QStringLiteral(" over ") + describe(placed)));
        QVERIFY2(kSmall.contains(opened), qPrintable(describe(opened)));
        const QString stands = opened.top() > placed.bottom() ? QStringLiteral("under")
            : opened.bottom() < placed.top()                  ? QStringLiteral("above")
                                                              : QStringLiteral("beside");
        QCOMPARE(stands, where);
    }
};

int main(int argc, char **argv)
{
    QTemporaryDir folder;
    if (!OffscreenScreens::use({ kSmall, kLarge }, folder))
        return 1;
    QApplication app(argc, argv);
    TestScreenFit test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_screen_fit.moc"
