#pragma once
// What a screen reader hears of the program: a session bus of the test's own with the
// accessibility bus that at-spi-bus-launcher starts beside it. The program, started with
// environment(), shows its controls on that bus over AT-SPI; focused() walks them as an
// assistive tool does and answers the control that has the keyboard.

#include "installed_program.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

class AccessibilityBus {
public:
    // A control as AT-SPI names it.
    struct Control {
        QString name;
        QString role; // "push button", "tree", "menu item", ...
        QRect place; // on the screen
        bool showing = false;
    };

    AccessibilityBus() = default;
    AccessibilityBus(const AccessibilityBus &) = delete;
    AccessibilityBus &operator=(const AccessibilityBus &) = delete;
    ~AccessibilityBus() { stop(); }

    // Starts the two buses; false, with why in error(), when either does not come up.
    bool start()
    {
        if (!m_runtime.isValid())
            return fail(QStringLiteral("no runtime folder"));
        m_session.setProgram(QStringLiteral("dbus-daemon"));
        m_session.setArguments(
            { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
        m_session.start();
        if (!m_session.waitForStarted() || !QTest::qWaitFor([this] { return m_session.canReadLine(); }, kStartMs))
            return fail(QStringLiteral("dbus-daemon gives no address"));
        m_sessionAddress = QString::fromUtf8(m_session.readLine()).trimmed();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_sessionAddress);
        // The accessibility bus's socket goes below this folder: tests run at once keep apart.
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        m_launcher.setProcessEnvironment(environment);
        m_launcher.setProgram(QStringLiteral("/usr/libexec/at-spi-bus-launcher"));
        m_launcher.setArguments({ QStringLiteral("--launch-immediately") });
        m_launcher.start();
        if (!m_launcher.waitForStarted())
            return fail(QStringLiteral("at-spi-bus-launcher does not start"));
        const QDBusConnection session = QDBusConnection::connectToBus(m_sessionAddress, connectionName(u"session"));
        QString address;
        const bool answered = QTest::qWaitFor(
            [&] {
                const QDBusMessage reply
                    = QDBusConnection(session).call(QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"),
                        QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
                if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                    address = reply.arguments().constFirst().toString();
                return !address.isEmpty();
            },
            kStartMs);
        if (!answered)
            return fail(QStringLiteral("the accessibility bus has no address"));
        m_bus = QDBusConnection::connectToBus(address, connectionName(u"accessibility"));
        return m_bus.isConnected() || fail(QStringLiteral("the accessibility bus refuses the test"));
    }

    // The installed program, once started, shows its controls on the bus, whatever the
    // desktop says.
    void reach(InstalledProgram &installed) const
    {
        installed.setEnvironment(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_sessionAddress);
        installed.setEnvironment(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    }

    // The control with the keyboard: the deepest focused object below the program's windows
    // (a view's current item before the view); none while nothing is focused.
    std::optional<Control> focused()
    {
        for (const Object &application : children({ kRegistry, kRoot })) {
            if (const std::optional<Object> found = focusedBelow(application, 0))
                return Control { property(*found, QStringLiteral("Name")), roleName(*found), extents(*found),
                    (states(*found) & (quint64(1) << kShowing)) != 0 };
        }
        return std::nullopt;
    }

    // Waits until the focused control has this name; false when it never does.
    bool waitForFocus(const QString &name, int timeoutMs = kStartMs)
    {
        return QTest::qWaitFor(
            [&] {
                const std::optional<Control> control = focused();
                m_lastFocus
                    = control ? control->name + QStringLiteral(" (") + control->role + u')' : QStringLiteral("nothing");
                return control && control->name == name;
            },
            timeoutMs);
    }
    // What had the focus at the last look.
    QString lastFocus() const { return m_lastFocus; }

    QString error() const { return m_error; }

    void stop()
    {
        // A later bus at this object's address must not find these connections by their names.
        m_bus = QDBusConnection(QString());
        for (const QStringView which : { u"session", u"accessibility" })
            QDBusConnection::disconnectFromBus(connectionName(which));
        for (QProcess *process : { &m_launcher, &m_session }) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(kStartMs))
                process->kill();
            process->waitForFinished(kStartMs);
        }
    }

private:
    struct Object {
        QString service;
        QString path;
    };
    static constexpr int kStartMs = 30000;
    // AT-SPI's state bits.
    static constexpr int kFocused = 12;
    static constexpr int kShowing = 25;
    static constexpr int kMostDepth = 40;
    inline static const QString kRegistry = QStringLiteral("org.a11y.atspi.Registry");
    inline static const QString kRoot = QStringLiteral("/org/a11y/atspi/accessible/root");
    inline static const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");

    QString connectionName(QStringView which) const
    {
        return QStringLiteral("accessibility test %1 %2").arg(which).arg(quintptr(this));
    }

    QDBusMessage call(
        const Object &object, const QString &interface, const QString &method, const QVariantList &arguments = {}) const
    {
        QDBusMessage message = QDBusMessage::createMethodCall(object.service, object.path, interface, method);
        message.setArguments(arguments);
        return QDBusConnection(m_bus).call(message, QDBus::Block, 5000);
    }

    QList<Object> children(const Object &object) const
    {
        QList<Object> found;
        const QDBusMessage reply = call(object, kAccessible, QStringLiteral("GetChildren"));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return found;
        const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            Object child;
            QDBusObjectPath path;
            list.beginStructure();
            list >> child.service >> path;
            list.endStructure();
            child.path = path.path();
            found.append(child);
        }
        list.endArray();
        return found;
    }

    quint64 states(const Object &object) const
    {
        const QDBusMessage reply = call(object, kAccessible, QStringLiteral("GetState"));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return 0;
        const QVariant value = reply.arguments().constFirst();
        QList<uint> words;
        if (value.canConvert<QDBusArgument>())
            value.value<QDBusArgument>() >> words;
        else
            words = value.value<QList<uint>>();
        return words.size() < 2 ? 0 : quint64(words[0]) | (quint64(words[1]) << 32);
    }

    std::optional<Object> focusedBelow(const Object &object, int depth) const
    {
        if (depth > kMostDepth)
            return std::nullopt;
        for (const Object &child : children(object)) {
            const quint64 state = states(child);
            // A closed window's control may still say it is focused.
            if (!(state & (quint64(1) << kShowing)))
                continue;
            if (state & (quint64(1) << kFocused)) {
                // A view's current item carries the focus too.
                const std::optional<Object> inner = focusedBelow(child, depth + 1);
                return inner ? inner : child;
            }
            // A view's current item says it is focused whether or not the view has the focus.
            if (isView(child))
                continue;
            if (const std::optional<Object> found = focusedBelow(child, depth + 1))
                return found;
        }
        return std::nullopt;
    }

    bool isView(const Object &object) const
    {
        static const QStringList views { QStringLiteral("tree"), QStringLiteral("tree table"), QStringLiteral("table"),
            QStringLiteral("list"), QStringLiteral("list box") };
        return views.contains(roleName(object));
    }

    QString property(const Object &object, const QString &name) const
    {
        const QDBusMessage reply = call(
            object, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"), { kAccessible, name });
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().constFirst().value<QDBusVariant>().variant().toString();
    }

    // Where the object stands on the screen (AT-SPI's screen coordinates).
    QRect extents(const Object &object) const
    {
        const QDBusMessage reply = call(object, QStringLiteral("org.a11y.atspi.Component"),
            QStringLiteral("GetExtents"), { QVariant::fromValue(uint(0)) });
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        int x = 0, y = 0, width = 0, height = 0;
        const QDBusArgument box = reply.arguments().constFirst().value<QDBusArgument>();
        box.beginStructure();
        box >> x >> y >> width >> height;
        box.endStructure();
        return QRect(x, y, width, height);
    }

    QString roleName(const Object &object) const
    {
        const QDBusMessage reply = call(object, kAccessible, QStringLiteral("GetRoleName"));
        return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
            ? reply.arguments().constFirst().toString()
            : QString();
    }

    bool fail(const QString &why)
    {
        m_error = why;
        return false;
    }

    QTemporaryDir m_runtime;
    QProcess m_session;
    QProcess m_launcher;
    QString m_sessionAddress;
    QDBusConnection m_bus { QString() };
    QString m_error;
    QString m_lastFocus;
};
