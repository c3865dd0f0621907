#pragma once
// kamailio as the office PBX of the end-to-end tests: a registrar on 127.0.0.1 that challenges
// REGISTER and INVITE with digest against the accounts the test gives it (or trusts the INVITE
// of a user whose registration it holds, as PBXs that know their phones may), keeps the
// registrations in memory, and relays a call to the called user's registered contact, staying
// in the dialog (Record-Route) so re-INVITEs and BYEs pass through it. It logs one "pbx:" line
// for each REGISTER and INVITE with its outcome, which the test reads. PbxCapture records the
// PBX's port with tshark and reads the packets back.

#include <QFile>
#include <QNetworkDatagram>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <signal.h>
#include <sys/prctl.h>

namespace OfficePbx {

inline const QString kRealm = QStringLiteral("office.test");
inline constexpr int kStartMs = 30000;
inline constexpr int kStopMs = 10000;

struct Account {
    QString user;
    QString password;
};

enum class Invites { Challenged, TrustedFromRegisteredUsers };

// The program's path, also where a user's PATH lacks the sbin folders; empty when missing.
inline QString executable(const QString &name)
{
    const QString onPath = QStandardPaths::findExecutable(name);
    return !onPath.isEmpty()
        ? onPath
        : QStandardPaths::findExecutable(name, { QStringLiteral("/usr/sbin"), QStringLiteral("/sbin") });
}

inline QString moduleFolder()
{
    for (const QString &folder :
        { QStringLiteral("/usr/lib/x86_64-linux-gnu/kamailio/modules"), QStringLiteral("/usr/lib/kamailio/modules") }) {
        if (QFile::exists(folder + QStringLiteral("/registrar.so")))
            return folder;
    }
    return {};
}

// The route that looks up the password of the credentials' user and checks them; a request
// without credentials, or with wrong ones, is challenged again and ends there.
inline QByteArray authRoute(const QList<Account> &accounts)
{
    // A user without an account is checked against a password nobody sends: the check takes
    // no empty one.
    QByteArray route = "route[AUTH] {\n    $var(password) = \"no account\";\n";
    for (const Account &account : accounts)
        route += "    if ($au == \"" + account.user.toUtf8() + "\") $var(password) = \"" + account.password.toUtf8()
            + "\";\n";
    route += R"cfg(    pv_auth_check("REALM", "$var(password)", "0", "1");
    $var(outcome) = $rc;
    if ($var(outcome) > 0) {
        consume_credentials();
        return;
    }
    if ($var(outcome) == -5)
        xlog("L_NOTICE", "pbx: $rm $fU challenged\n");
    else
        xlog("L_NOTICE", "pbx: $rm $fU refused ($var(outcome))\n");
    auth_challenge("REALM", "1");
    exit;
}
)cfg";
    return route.replace("REALM", kRealm.toUtf8());
}

inline QByteArray inviteAuthentication(Invites invites)
{
    if (invites == Invites::Challenged)
        return "route(AUTH);";
    return R"cfg(if (registered("location", "$fu"))
            xlog("L_NOTICE", "pbx: INVITE $fU trusted\n");
        else
            route(AUTH);)cfg";
}

inline QByteArray configuration(quint16 port, const QString &modules, const QList<Account> &accounts, Invites invites)
{
    QByteArray text = R"cfg(#!KAMAILIO
debug=2
log_stderror=yes
children=2
disable_tcp=yes
disable_sctp=yes
auto_aliases=no
dns=no
rev_dns=no
listen=udp:127.0.0.1:PORT
alias="127.0.0.1:PORT"

mpath="MODULES"
loadmodule "tm.so"
loadmodule "sl.so"
loadmodule "rr.so"
loadmodule "pv.so"
loadmodule "maxfwd.so"
loadmodule "textops.so"
loadmodule "siputils.so"
loadmodule "xlog.so"
loadmodule "usrloc.so"
loadmodule "registrar.so"
loadmodule "auth.so"

modparam("usrloc", "db_mode", 0)
modparam("rr", "enable_full_lr", 1)

request_route {
    if (!mf_process_maxfwd_header("10")) {
        sl_send_reply("483", "Too Many Hops");
        exit;
    }
    if (has_totag()) {
        if (loose_route()) {
            xlog("L_NOTICE", "pbx: $rm in a dialog relayed\n");
            t_relay();
        } else if (is_method("ACK")) {
            if (t_check_trans())
                t_relay();
        } else {
            sl_send_reply("404", "Not Here");
        }
        exit;
    }
    if (is_method("CANCEL")) {
        if (t_check_trans())
            t_relay();
        exit;
    }
    # The harness's probe whether the PBX serves yet.
    if (is_method("OPTIONS") && $rU == $null) {
        sl_send_reply("200", "OK");
        exit;
    }
    if (is_method("REGISTER")) {
        route(AUTH);
        if (save("location"))
            xlog("L_NOTICE", "pbx: REGISTER $tU registered\n");
        exit;
    }
    if (is_method("INVITE")) {
        INVITE_AUTH
        record_route();
        if (!lookup("location")) {
            xlog("L_NOTICE", "pbx: INVITE $fU to $rU not found\n");
            sl_send_reply("404", "Not Found");
            exit;
        }
        xlog("L_NOTICE", "pbx: INVITE $fU to $rU relayed\n");
        t_relay();
        exit;
    }
    sl_send_reply("405", "Method Not Allowed");
}

)cfg";
    return text.replace("PORT", QByteArray::number(port))
               .replace("MODULES", modules.toUtf8())
               .replace("INVITE_AUTH", inviteAuthentication(invites))
        + authRoute(accounts);
}

// The processes kamailio forked (it runs a few), read before it is killed so none outlives it.
inline QList<qint64> childrenOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    QList<qint64> children;
    if (!file.open(QIODevice::ReadOnly))
        return children;
    for (const QByteArray &child : file.readAll().split(' ')) {
        if (const qint64 id = child.trimmed().toLongLong(); id > 0)
            children.append(id);
    }
    return children;
}

// A process the harness starts ends with the test, also a test that crashes or is aborted by
// its watchdog.
inline void endWithTheTest(QProcess &process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

inline void stopProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (process.waitForFinished(kStopMs))
        return;
    for (const qint64 child : childrenOf(process.processId()))
        ::kill(pid_t(child), SIGKILL);
    process.kill();
    process.waitForFinished(kStopMs);
}

class Pbx {
public:
    Pbx() = default;
    Pbx(const Pbx &) = delete;
    Pbx &operator=(const Pbx &) = delete;
    ~Pbx() { stopProcess(m_kamailio); }

    static bool installed() { return !executable(QStringLiteral("kamailio")).isEmpty() && !moduleFolder().isEmpty(); }

    // Starts kamailio on the UDP port of 127.0.0.1 with the accounts, INVITEs challenged or not;
    // true once it answers there, else false with the reason in error().
    bool start(quint16 port, const QList<Account> &accounts, Invites invites = Invites::Challenged)
    {
        m_port = port;
        const QString folder = m_folder.path();
        const QString configPath = folder + QStringLiteral("/kamailio.cfg");
        QFile config(configPath);
        const QByteArray text = configuration(port, moduleFolder(), accounts, invites);
        if (!m_folder.isValid() || !config.open(QIODevice::WriteOnly) || config.write(text) != text.size())
            return fail(QStringLiteral("the configuration cannot be written"));
        config.close();
        m_kamailio.setProcessChannelMode(QProcess::MergedChannels);
        endWithTheTest(m_kamailio);
        m_kamailio.setWorkingDirectory(folder);
        // In the foreground (-DD) with its log on stderr (-E), its own pid file and runtime
        // folder, and a small share of memory: several PBXs may run at once.
        m_kamailio.start(executable(QStringLiteral("kamailio")),
            { QStringLiteral("-f"), configPath, QStringLiteral("-DD"), QStringLiteral("-E"), QStringLiteral("-m"),
                QStringLiteral("16"), QStringLiteral("-M"), QStringLiteral("4"), QStringLiteral("-P"),
                folder + QStringLiteral("/kamailio.pid"), QStringLiteral("-Y"), folder, QStringLiteral("-w"), folder });
        if (!m_kamailio.waitForStarted(kStartMs))
            return fail(QStringLiteral("kamailio does not start"));
        return waitUntilServing() || fail(QStringLiteral("kamailio does not answer on port %1").arg(port));
    }

    quint16 port() const { return m_port; }
    QString error() const { return m_error; }

    // The PBX's own lines ("REGISTER 201 registered", "INVITE 201 to 202 relayed", ...), in order.
    QStringList seen()
    {
        m_log += m_kamailio.readAll();
        QStringList lines;
        for (const QByteArray &line : m_log.split('\n')) {
            if (const qsizetype at = line.indexOf("pbx: "); at >= 0)
                lines.append(QString::fromUtf8(line.mid(at + 5)).trimmed());
        }
        return lines;
    }

    bool waitToSee(const QString &line, int timeoutMs = 60000)
    {
        return QTest::qWaitFor([&] { return seen().contains(line); }, timeoutMs);
    }

    // What the PBX saw and the end of kamailio's log, for a failure's message.
    QString log()
    {
        const QString lines = seen().join(u'\n');
        return lines + QStringLiteral("\n...\n") + QString::fromUtf8(m_log.right(1500));
    }

private:
    bool fail(const QString &why)
    {
        m_error = why + QStringLiteral("; it said: ") + log();
        return false;
    }

    // An OPTIONS without a user, sent again every quarter second, until the 200 comes.
    bool waitUntilServing()
    {
        QUdpSocket probe;
        if (!probe.bind(QHostAddress::LocalHost, 0))
            return false;
        const QByteArray request = QStringLiteral("OPTIONS sip:127.0.0.1:%1 SIP/2.0\r\n"
                                                  "Via: SIP/2.0/UDP 127.0.0.1:%2;branch=z9hG4bK-pbx-probe\r\n"
                                                  "From: <sip:probe@127.0.0.1:%2>;tag=probe\r\n"
                                                  "To: <sip:127.0.0.1:%1>\r\nCall-ID: pbx-probe\r\n"
                                                  "CSeq: 1 OPTIONS\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n")
                                       .arg(m_port)
                                       .arg(probe.localPort())
                                       .toUtf8();
        QTimer again;
        QObject::connect(
            &again, &QTimer::timeout, &probe, [&] { probe.writeDatagram(request, QHostAddress::LocalHost, m_port); });
        again.start(250);
        probe.writeDatagram(request, QHostAddress::LocalHost, m_port);
        bool answered = false;
        return QTest::qWaitFor(
                   [&] {
                       while (probe.hasPendingDatagrams())
                           answered = answered || probe.receiveDatagram().data().startsWith("SIP/2.0 200");
                       return answered || m_kamailio.state() == QProcess::NotRunning;
                   },
                   kStartMs)
            && answered;
    }

    QTemporaryDir m_folder;
    QProcess m_kamailio;
    QByteArray m_log;
    QString m_error;
    quint16 m_port = 0;
};

// tshark recording what passes the PBX's port on the loopback interface (or what a capture
// filter of the test's takes, such as the calls' media ports too) into a file, read back with a
// display filter, the PBX's port decoded as SIP.
class PbxCapture {
public:
    PbxCapture() = default;
    PbxCapture(const PbxCapture &) = delete;
    PbxCapture &operator=(const PbxCapture &) = delete;
    ~PbxCapture() { stopProcess(m_tshark); }

    // True once tshark captures; else false with the reason (tshark missing, or capturing not
    // allowed here) in error().
    bool start(quint16 port, const QString &captureFilter = QString())
    {
        m_port = port;
        if (executable(QStringLiteral("tshark")).isEmpty())
            return fail(QStringLiteral("tshark is not installed"));
        m_tshark.setProcessChannelMode(QProcess::MergedChannels);
        endWithTheTest(m_tshark);
        m_tshark.start(executable(QStringLiteral("tshark")),
            { QStringLiteral("-i"), QStringLiteral("lo"), QStringLiteral("-f"),
                captureFilter.isEmpty() ? QStringLiteral("udp port %1").arg(port) : captureFilter, QStringLiteral("-w"),
                file(), QStringLiteral("-q") });
        const bool capturing = QTest::qWaitFor(
            [&] {
                m_said += m_tshark.readAll();
                return m_said.contains("Capturing on") || m_tshark.state() == QProcess::NotRunning;
            },
            OfficePbx::kStartMs);
        return (capturing && m_tshark.state() == QProcess::Running)
            || fail(QStringLiteral("tshark cannot capture here: ") + QString::fromUtf8(m_said.right(1000)));
    }

    // Until a packet matching the display filter is in the file: tshark hands what it captured
    // to the file in batches, and a capture ended at once may lose the last one.
    bool waitFor(const QString &filter, int timeoutMs = 60000) const
    {
        return QTest::qWaitFor(
            [&] { return !packets(filter, { QStringLiteral("frame.number") }).isEmpty(); }, timeoutMs);
    }

    void stop() { stopProcess(m_tshark); }

    // Reads another UDP port as the protocol too, such as a call's fax stream as "t38" (tshark
    // reads UDPTL with its T.38 dissector).
    void decodeAs(quint16 port, const QString &protocol)
    {
        m_decodes += QStringLiteral("udp.port==%1,%2").arg(port).arg(protocol);
    }

    // The captured packets that match the display filter, each the fields asked for joined by
    // "|", the port decoded as SIP; none when tshark cannot read the file in time.
    QStringList packets(const QString &filter, const QStringList &fields) const
    {
        QStringList arguments { QStringLiteral("-r"), file(), QStringLiteral("-d"),
            QStringLiteral("udp.port==%1,sip").arg(m_port), QStringLiteral("-Y"), filter, QStringLiteral("-T"),
            QStringLiteral("fields"), QStringLiteral("-E"), QStringLiteral("separator=|") };
        for (const QString &decode : m_decodes)
            arguments += { QStringLiteral("-d"), decode };
        for (const QString &field : fields)
            arguments += { QStringLiteral("-e"), field };
        QProcess reader;
        reader.start(executable(QStringLiteral("tshark")), arguments);
        if (!reader.waitForFinished(OfficePbx::kStartMs)) {
            stopProcess(reader);
            return {};
        }
        return QString::fromUtf8(reader.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }

    QString error() const { return m_error; }

private:
    QString file() const { return m_folder.filePath(QStringLiteral("pbx.pcapng")); }

    bool fail(const QString &why)
    {
        m_error = why;
        return false;
    }

    QTemporaryDir m_folder;
    QProcess m_tshark;
    QByteArray m_said;
    QString m_error;
    QStringList m_decodes;
    quint16 m_port = 0;
};

} // namespace OfficePbx
