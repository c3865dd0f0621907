// The fax edition's window at the keyboard under a window manager, as a screen reader hears it:
// every control Tab reaches is shown inside the window (nothing below its edge takes the
// focus), the toolbar's buttons are among them, and Send a Fax opens from the keyboard, both by
// Space on the focused Send button and by its key.

#include "accessibility_bus.h"
#include "e2e_support.h"
#include "keyboard_session.h"
#include "keyboard_steps.h"
#include "xwd_screen.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int kFaxEdition = 5;
const QString kShots = QStringLiteral("/tmp/shots-fax-window");

// The fax window's title carries the count of waiting faxes after its name.
qulonglong waitForFaxWindow(KeyboardSession &session)
{
    // The tip, then the first start's question whether to set the fax up now (not now) and its
    // word on where the setup is.
    for (const QString &title :
        { QStringLiteral("Tip of the Day"), QStringLiteral("Parlomax"), QStringLiteral("Parlomax") }) {
        const qulonglong window = session.waitForWindow(title);
        if (!window || !KeyboardSteps::keyUntilGone(session, window, QStringLiteral("Escape")))
            return 0;
    }
    const QString search = session.displayTool(QStringLiteral("xdotool"),
        { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
            QStringLiteral("^Fax -") });
    const qulonglong window = search.split(u'\n', Qt::SkipEmptyParts).value(0).toULongLong();
    return window && session.focus(window) ? window : 0;
}

} // namespace

class TestFaxWindowKeyboard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyTabStopIsShownInsideTheWindowAndSendOpensFromTheKeyboard_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("Space on the focused Send") << QStringList { QStringLiteral("space") };
        QTest::newRow("Send's key") << QStringList { QStringLiteral("alt+s") };
    }

    void everyTabStopIsShownInsideTheWindowAndSendOpensFromTheKeyboard()
    {
        QFETCH(QStringList, keys);
        InstalledProgram installed;
        QVERIFY(installed.install(kFaxEdition));
        AccessibilityBus bus;
        QVERIFY2(bus.start(), qPrintable(bus.error()));
        bus.reach(installed);
        KeyboardSession session(installed);
        session.setScreenSize(QStringLiteral("1024x768"));
        session.useWindowManager();
        QTemporaryDir screen;
        session.keepScreenIn(screen.path());
        QVERIFY2(session.start(), qPrintable(session.error()));
        const qulonglong window = waitForFaxWindow(session);
        QVERIFY2(window, qPrintable(session.error()));
        const QRect area = session.windowArea(window);
        QVERIFY(!area.isEmpty());

        // Round the Tab order once: each stop is shown and lies inside the window.
        QVERIFY2(bus.waitForFocus(QStringLiteral("Send")), qPrintable(bus.lastFocus()));
        QStringList reached;
        for (int tabs = 0; tabs < 20; ++tabs) {
            std::optional<AccessibilityBus::Control> control;
            QVERIFY(QTest::qWaitFor([&] { return (control = bus.focused()).has_value(); }));
            if (!reached.isEmpty() && control->name == reached.constFirst())
                break;
            reached.append(control->name);
            XwdScreen::keep(
                session.screenFile(), kShots, QStringLiteral("focus-%1-on-%2").arg(tabs).arg(control->name));
            QVERIFY2(control->showing, qPrintable(control->name));
            QVERIFY2(area.contains(control->place),
                qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 outside the window at %6,%7 %8x%9")
                               .arg(control->name)
                               .arg(control->place.x())
                               .arg(control->place.y())
                               .arg(control->place.width())
                               .arg(control->place.height())
                               .arg(area.x())
                               .arg(area.y())
                               .arg(area.width())
                               .arg(area.height())));
            QVERIFY(session.key({ QStringLiteral("Tab") }));
            QVERIFY(QTest::qWaitFor([&] {
                const std::optional<AccessibilityBus::Control> next = bus.focused();
                return next && next->name != control->name;
            }));
        }
        for (const char *button : { "Send", "Rec.", "Msgs.", "P. Book", "Setup", "Help" })
            QVERIFY2(reached.contains(QString::fromLatin1(button)), qPrintable(reached.join(u',')));

        // Send a Fax, from the keyboard alone.
        QVERIFY2(bus.waitForFocus(QStringLiteral("Send")), qPrintable(bus.lastFocus()));
        QVERIFY(session.key(keys));
        const qulonglong compose = session.waitForWindow(QStringLiteral("Send a Fax"));
        QVERIFY2(compose, qPrintable(session.error()));
        XwdScreen::keep(session.screenFile(), kShots, QStringLiteral("send-a-fax-opened"));
        QVERIFY(session.programRunning());
    }
};

QTEST_MAIN(TestFaxWindowKeyboard)
#include "tst_fax_window_keyboard.moc"
