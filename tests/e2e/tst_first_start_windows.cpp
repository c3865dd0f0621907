// The first start of each dialer edition on a desktop with a window manager: the tip of the
// day stands beside the dialer, with nothing over it, and the first-use question comes once
// the tip is closed, beside the dialer too; on a small screen every window a first start shows
// lies wholly on it. Read from the display's server (stacking order and geometry), not from
// pictures.

#include "keyboard_session.h"

#include <QGuiApplication>
#include <QRect>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpServer>
#include <QTest>

#include <algorithm>

namespace {

const QString kTip = QStringLiteral("Tip of the Day");
const QString kQuestion = QStringLiteral("Parlomax");
// The fax server listens for its workstations; its settings root.
constexpr int kFaxServerEdition = 9;
const QString kFaxServerSettings = QStringLiteral("/config/parlomaxfaxserver/settings.ini");

// A port nothing listens on now.
quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

struct ShownWindow {
    QString id;
    QString title;
    QRect client; // the window's own area
    QRect frame; // with the frame the window manager drew around it
};

int number(const QString &text, const QString &pattern)
{
    return QRegularExpression(pattern, QRegularExpression::MultilineOption).match(text).captured(1).toInt();
}

// The managed windows that are shown, bottom to top; empty with the reason in the session's
// error() when the display cannot tell.
QList<ShownWindow> shownWindows(KeyboardSession &session)
{
    const QString stacking = session.displayTool(
        QStringLiteral("xprop"), { QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING") });
    QList<ShownWindow> shown;
    static const QRegularExpression ids(QStringLiteral("0x[0-9a-fA-F]+"));
    for (auto id = ids.globalMatch(stacking.section(u'#', 1)); id.hasNext();) {
        ShownWindow window { id.next().captured(), {}, {}, {} };
        const QString info = session.displayTool(QStringLiteral("xwininfo"), { QStringLiteral("-id"), window.id });
        if (!info.contains(QStringLiteral("IsViewable")))
            continue;
        window.title = QRegularExpression(QStringLiteral("Window id: \\S+ \"(.*)\"")).match(info).captured(1);
        window.client = QRect(number(info, QStringLiteral("Absolute upper-left X:\\s+(-?\\d+)")),
            number(info, QStringLiteral("Absolute upper-left Y:\\s+(-?\\d+)")),
            number(info, QStringLiteral("^\\s*Width:\\s+(\\d+)")),
            number(info, QStringLiteral("^\\s*Height:\\s+(\\d+)")));
        const QString extents = session.displayTool(
            QStringLiteral("xprop"), { QStringLiteral("-id"), window.id, QStringLiteral("_NET_FRAME_EXTENTS") });
        const auto sides = QRegularExpression(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)")).match(extents);
        window.frame = sides.hasMatch() ? window.client.adjusted(-sides.captured(1).toInt(), -sides.captured(3).toInt(),
                           sides.captured(2).toInt(), sides.captured(4).toInt())
                                        : window.client;
        shown.append(window);
    }
    return shown;
}

qsizetype indexOf(const QList<ShownWindow> &shown, const QString &title)
{
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (shown[i].title == title)
            return i;
    }
    return -1;
}

// The windows above the one titled `title` that cover part of it, "" when none does.
QString coveringWindows(const QList<ShownWindow> &shown, const QString &title)
{
    const qsizetype below = indexOf(shown, title);
    if (below < 0)
        return title + QStringLiteral(" is not shown");
    QStringList covering;
    for (qsizetype i = below + 1; i < shown.size(); ++i) {
        if (shown[i].frame.intersects(shown[below].client))
            covering << QStringLiteral("\"%1\" at %2,%3 %4x%5")
                            .arg(shown[i].title)
                            .arg(shown[i].frame.x())
                            .arg(shown[i].frame.y())
                            .arg(shown[i].frame.width())
                            .arg(shown[i].frame.height());
    }
    return covering.join(QStringLiteral(", "));
}

// True when the window titled `title` is shown, nothing stands over it and it covers no
// part of another window (the screen has room for all of them side by side).
bool standsApart(const QList<ShownWindow> &shown, const QString &title)
{
    const qsizetype at = indexOf(shown, title);
    if (at < 0 || shown.size() < 2 || !coveringWindows(shown, title).isEmpty())
        return false;
    for (const ShownWindow &other : shown) {
        if (other.title != title && other.frame.intersects(shown[at].frame))
            return false;
    }
    return true;
}

QString describe(const QList<ShownWindow> &shown)
{
    QStringList rows;
    for (const ShownWindow &window : shown)
        rows << QStringLiteral("\"%1\" %2,%3 %4x%5")
                    .arg(window.title)
                    .arg(window.frame.x())
                    .arg(window.frame.y())
                    .arg(window.frame.width())
                    .arg(window.frame.height());
    return QStringLiteral("bottom to top: ") + rows.join(QStringLiteral("; "));
}

// The edition installed as at its first start; the fax server on a port of its own: on the
// default one, another test's fax server started at the same time holds it, and the box
// saying so stands over the tip.
bool installFirstStart(InstalledProgram &installed, int edition)
{
    if (!installed.install(edition))
        return false;
    if (edition != kFaxServerEdition)
        return true;
    const quint16 port = freePort();
    QSettings settings(installed.root() + kFaxServerSettings, QSettings::IniFormat);
    settings.setValue(QStringLiteral("networksetup/listensock"), QString::number(port));
    settings.sync();
    return port != 0 && settings.status() == QSettings::NoError;
}

// The program on a screen with room for its windows side by side, under a window manager,
// held until the program's windows wait to be shown when `held`.
bool startOnDesktop(KeyboardSession &session, bool held)
{
    session.setScreenSize(QStringLiteral("1280x1024"));
    session.useWindowManager();
    if (held)
        session.holdWindowManager();
    return session.start();
}

// The windows whose titles match `pattern`, shown or not.
QStringList windowsTitled(KeyboardSession &session, const QString &pattern)
{
    return session
        .displayTool(QStringLiteral("xdotool"), { QStringLiteral("search"), QStringLiteral("--name"), pattern })
        .split(u'\n', Qt::SkipEmptyParts);
}

// A dialog, or a window the display cannot tell of.
bool isDialog(KeyboardSession &session, const QString &id)
{
    const QString types = session.displayTool(
        QStringLiteral("xprop"), { QStringLiteral("-id"), id, QStringLiteral("_NET_WM_WINDOW_TYPE") });
    return types.isEmpty() || types.contains(QStringLiteral("_NET_WM_WINDOW_TYPE_DIALOG"));
}

// A window of the window manager's normal kind: not the start-up's splash nor a dialog.
bool isMainWindow(KeyboardSession &session, const QString &id)
{
    return session
        .displayTool(QStringLiteral("xprop"), { QStringLiteral("-id"), id, QStringLiteral("_NET_WM_WINDOW_TYPE") })
        .contains(QStringLiteral("_NET_WM_WINDOW_TYPE_NORMAL"));
}

// The windows whose titles match `pattern` that are not dialogs: the start-up's splash, a
// dialog, bears the edition's name as the fax server's main window does, and goes.
QStringList mainWindowsTitled(KeyboardSession &session, const QString &pattern)
{
    QStringList windows = windowsTitled(session, pattern);
    windows.removeIf([&](const QString &id) { return isDialog(session, id); });
    return windows;
}

// There are windows titled so, and every one waits unmapped (the window manager has not
// shown it).
bool unmapped(KeyboardSession &session, const QStringList &windows)
{
    return !windows.isEmpty() && std::all_of(windows.begin(), windows.end(), [&](const QString &id) {
        return session.displayTool(QStringLiteral("xwininfo"), { QStringLiteral("-id"), id })
            .contains(QStringLiteral("IsUnMapped"));
    });
}

} // namespace

class TestFirstStartWindows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void eachWaitingWindowStandsUncovered_data()
    {
        QTest::addColumn<int>("edition");
        for (int edition : { 1, 5, 6, 7, 9, 11 })
            QTest::addRow("edition %d", edition) << edition;
    }
    void eachWaitingWindowStandsUncovered()
    {
        QFETCH(int, edition);
        InstalledProgram installed;
        QVERIFY(installFirstStart(installed, edition));
        KeyboardSession session(installed);
        QVERIFY2(startOnDesktop(session, false), qPrintable(session.error()));
        const qulonglong tip = session.waitForWindow(kTip);
        QVERIFY2(tip, qPrintable(session.error()));

        // Once the dialer has come up, the tip stands beside it with nothing over it.
        QList<ShownWindow> shown;
        const auto apart = [&](const QString &title) {
            shown = shownWindows(session);
            return standsApart(shown, title);
        };
        QVERIFY2(
            QTest::qWaitFor([&] { return apart(kTip); }, KeyboardSession::kWindowWaitMs), qPrintable(describe(shown)));
        QCOMPARE(indexOf(shown, kQuestion), -1);

        // The first-use question waits for the tip, then stands beside the dialer, over nothing.
        QVERIFY2(session.focus(tip) && session.key({ QStringLiteral("Return") }), qPrintable(session.error()));
        QVERIFY(session.waitUntilGone(tip));
        const qulonglong question = session.waitForWindow(kQuestion);
        QVERIFY2(question, qPrintable(session.error()));
        QVERIFY2(QTest::qWaitFor([&] { return apart(kQuestion); }, KeyboardSession::kWindowWaitMs),
            qPrintable(describe(shown)));
    }

    // The window manager held until the main window and the tip both wait to be shown, then
    // let go: it maps them together and handles the program's moves and raises after, as a
    // busy desktop does. The tip still stands in front of the main window (and beside the
    // dialer), with nothing over it.
    void tipStandsInFrontWhenMappedTogether_data()
    {
        QTest::addColumn<int>("edition");
        // The main window's title as a pattern: the fax server's counts follow its name.
        QTest::addColumn<QString>("mainWindow");
        QTest::addColumn<bool>("beside");
        QTest::addRow("edition 7") << 7 << QStringLiteral("^Parlomax IP Phone$") << true;
        QTest::addRow("edition 9") << kFaxServerEdition << QStringLiteral("^Fax Server( |$)") << false;
    }
    void tipStandsInFrontWhenMappedTogether()
    {
        QFETCH(int, edition);
        QFETCH(QString, mainWindow);
        QFETCH(bool, beside);
        InstalledProgram installed;
        QVERIFY(installFirstStart(installed, edition));
        KeyboardSession session(installed);
        QVERIFY2(startOnDesktop(session, true), qPrintable(session.error()));
        const QString tipPattern = u'^' + kTip + u'$';
        QStringList tips;
        QStringList mains;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         tips = windowsTitled(session, tipPattern);
                         mains = mainWindowsTitled(session, mainWindow);
                         return !tips.isEmpty() && !mains.isEmpty();
                     },
                     KeyboardSession::kWindowWaitMs),
            qPrintable(session.error()));
        QVERIFY(unmapped(session, tips));
        QVERIFY(unmapped(session, mains));
        QVERIFY2(session.releaseWindowManager(), qPrintable(session.error()));

        QList<ShownWindow> shown;
        const auto inFront = [&] {
            shown = shownWindows(session);
            const QRegularExpression mainTitle(mainWindow);
            const auto found = std::find_if(shown.cbegin(), shown.cend(),
                [&](const ShownWindow &window) { return mainTitle.match(window.title).hasMatch(); });
            const qsizetype main = found == shown.cend() ? -1 : found - shown.cbegin();
            return main >= 0 && indexOf(shown, kTip) > main && coveringWindows(shown, kTip).isEmpty()
                && (!beside || standsApart(shown, kTip));
        };
        QVERIFY2(QTest::qWaitFor(inFront, KeyboardSession::kWindowWaitMs), qPrintable(describe(shown)));
    }

    // On an 800 x 600 screen every window a first start shows lies wholly on the screen, frame
    // and all: the main windows of the line editions and the video phone's setup, opened by
    // Ok on the first-use question; on a large screen each keeps its own size.
    void everyWindowLiesOnTheScreen_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("screen");
        // The window looked at: the setup by its title, else the main window.
        QTest::addColumn<QString>("title");
        QTest::addColumn<QSize>("ownSize");
        const QString setup = QStringLiteral("ZodedUvuvar Setup");
        for (int edition : { 2, 3, 4, 8, 10 })
            QTest::addRow("edition %d at 800x600", edition) << edition << "800x600" << QString() << QSize();
        QTest::addRow("edition 6 setup at 800x600") << 6 << "800x600" << setup << QSize();
        QTest::addRow("edition 2 at 1280x1024") << 2 << "1280x1024" << QString() << QSize(800, 600);
        QTest::addRow("edition 6 setup at 1280x1024") << 6 << "1280x1024" << setup << QSize(416, 608);
    }
    void everyWindowLiesOnTheScreen()
    {
        QFETCH(int, edition);
        QFETCH(QString, screen);
        QFETCH(QString, title);
        QFETCH(QSize, ownSize);
        InstalledProgram installed;
        QVERIFY(installFirstStart(installed, edition));
        KeyboardSession session(installed);
        session.setScreenSize(screen);
        session.useWindowManager();
        QVERIFY2(session.start(), qPrintable(session.error()));
        if (!title.isEmpty()) {
            // The tip waits for the dialer, which would take the keys sent before it is shown.
            const qulonglong tip = session.waitForWindow(kTip);
            QVERIFY2(tip && session.waitForWindow(QStringLiteral("Parlomax VideoPhone")), qPrintable(session.error()));
            QVERIFY2(session.focus(tip) && session.key({ QStringLiteral("Return") }), qPrintable(session.error()));
            QVERIFY(session.waitUntilGone(tip));
            const qulonglong question = session.waitForWindow(kQuestion);
            QVERIFY2(question && session.focus(question) && session.key({ QStringLiteral("Return") }),
                qPrintable(session.error()));
            QVERIFY2(session.waitForWindow(title), qPrintable(session.error()));
        }
        const QRect room(QPoint(0, 0), QSize(screen.section(u'x', 0, 0).toInt(), screen.section(u'x', 1).toInt()));
        QList<ShownWindow> shown;
        ShownWindow looked;
        const auto allOnScreen = [&] {
            shown = shownWindows(session);
            looked = {};
            for (const ShownWindow &window : shown) {
                const bool waiting = window.title == kTip || window.title == kQuestion;
                if (title.isEmpty() ? !waiting && isMainWindow(session, window.id) : window.title == title)
                    looked = window;
            }
            // A window is mapped before the program gives it its size: the size is judged once
            // it has come, or when the wait ends.
            return !looked.id.isEmpty() && (!ownSize.isValid() || looked.client.size() == ownSize)
                && std::all_of(shown.cbegin(), shown.cend(), [&](const ShownWindow &window) {
                return room.contains(window.frame);
            });
        };
        QVERIFY2(QTest::qWaitFor(allOnScreen, KeyboardSession::kWindowWaitMs), qPrintable(describe(shown)));
        if (ownSize.isValid())
            QCOMPARE(looked.client.size(), ownSize);
    }
};

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    TestFirstStartWindows test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_first_start_windows.moc"
