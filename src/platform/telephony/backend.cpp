/*
 * Holds the process's one telephony backend with its start parameters, and passes the line, phone
 * and object-creation calls on to it. startBackend swaps in a new backend, configures the shared
 * Provider and, when asked, opens the line console; stopBackend ends the SIP lines, the console
 * and the fax files. The forwarding functions look the backend up through running() at each call,
 * so they follow a restart without any change on the caller's side. Result codes come back from
 * the device unchanged.
 */
#include "platform/telephony/backend.h"

#include "platform/telephony/line_console_server.h"
#include "platform/telephony/sim_provider.h"
#include "platform/telephony/sip/sip_call.h"

#include <QCoreApplication>

#include <utility>

namespace Tel {

namespace {

// The line device is a member, so it ends with its backend: a reference from lineDevice() does not
// outlive the next successful startBackend.
class SimulatedBackend final : public Backend {
public:
    QString name() const override { return QStringLiteral("simulated"); }
    std::unique_ptr<TapiObject> createTapiObject() override { return std::make_unique<SimTapiObject>(); }
    LineDevice &lineDevice() override { return m_lines; }

private:
    SimLineDevice m_lines;
};

struct Running {
    BackendParameters parameters;
    KnownStations knownStations;
    // Set from the start so that backend() can dereference it without a test, even before
    // startBackend has run.
    std::unique_ptr<Backend> backend = std::make_unique<SimulatedBackend>();
    std::unique_ptr<LineConsoleServer> console;
};

Running &running()
{
    // Created at the first use and never deleted, so calls made while static objects are destroyed
    // at exit still find it.
    static Running *state = new Running();
    return *state;
}

LineDevice &lines()
{
    return backend().lineDevice();
}

} // namespace

bool startBackend(const BackendParameters &parameters, const QString &name)
{
    // Tested before anything is changed: an unknown name leaves the running backend, its
    // parameters and its console as they were.
    if (name != QLatin1String("simulated"))
        return false;
    Running &state = running();
    // Assigning the new server alone would build it while the earlier one still exists, and a
    // start without lineConsole would leave the earlier one up.
    state.console.reset();
    state.parameters = parameters;
    state.backend = std::make_unique<SimulatedBackend>();
    Provider::instance().configure(parameters);
    if (parameters.lineConsole) {
        state.console = std::make_unique<LineConsoleServer>(parameters.programDir);
        state.console->listen();
    }
    // The console's socket and the simulated far ends' fax files go when the program ends.
    static bool stopsWithTheProgram = false;
    // The flag is exchanged only when an application object exists, so a start before that leaves
    // the connection to a later start; once connected, further starts add no second one.
    if (QCoreApplication *app = QCoreApplication::instance(); app && !std::exchange(stopsWithTheProgram, true))
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { stopBackend(); });
    return true;
}

void stopBackend()
{
    // A registered SIP line takes its registration back before the program goes.
    stopSipLines();
    // Only the console is taken out of the state; the backend object stays, so backend() remains
    // valid afterwards.
    running().console.reset();
    Provider::instance().dropFaxFiles();
}

void setKnownStations(KnownStations stations)
{
    running().knownStations = std::move(stations);
}

QStringList knownStations()
{
    // An empty std::function throws when called, hence the test. The list is asked for anew each
    // time and not kept.
    const KnownStations &stations = running().knownStations;
    return stations ? stations() : QStringList();
}

const BackendParameters &backendParameters()
{
    return running().parameters;
}

Backend &backend()
{
    return *running().backend;
}

std::unique_ptr<TapiObject> createTapiObject()
{
    return backend().createTapiObject();
}

qint32 lineInitialize(quint32 *lineApp, LineCallback callback, const QString &appName, quint32 *numDevices)
{
    return lines().lineInitialize(lineApp, std::move(callback), appName, numDevices);
}

qint32 lineShutdown(quint32 lineApp)
{
    return lines().lineShutdown(lineApp);
}

qint32 lineOpen(quint32 lineApp, quint32 deviceId, quint32 *line, quint32 apiVersion, quint32 extVersion,
    quint32 callbackInstance, quint32 privileges, quint32 mediaModes, const QByteArray &callParams)
{
    return lines().lineOpen(
        lineApp, deviceId, line, apiVersion, extVersion, callbackInstance, privileges, mediaModes, callParams);
}

qint32 lineClose(quint32 line)
{
    return lines().lineClose(line);
}

qint32 lineMonitorMedia(quint32 call, quint32 mediaModes)
{
    return lines().lineMonitorMedia(call, mediaModes);
}

qint32 lineGetLineDevStatus(quint32 line, LineDevStatus *status)
{
    return lines().lineGetLineDevStatus(line, status);
}

qint32 lineDrop(quint32 call, const QByteArray &userUserInfo)
{
    return lines().lineDrop(call, userUserInfo);
}

qint32 lineSetCallPrivilege(quint32 call, quint32 privilege)
{
    return lines().lineSetCallPrivilege(call, privilege);
}

qint32 lineSetupTransfer(quint32 call, quint32 *consultCall, const QByteArray &callParams)
{
    return lines().lineSetupTransfer(call, consultCall, callParams);
}

qint32 lineDial(quint32 call, const QString &destination, quint32 countryCode)
{
    return lines().lineDial(call, destination, countryCode);
}

qint32 phoneInitialize(quint32 *phoneApp, PhoneCallback callback, const QString &appName, quint32 *numDevices)
{
    return lines().phoneInitialize(phoneApp, std::move(callback), appName, numDevices);
}

qint32 phoneShutdown(quint32 phoneApp)
{
    return lines().phoneShutdown(phoneApp);
}

qint32 phoneOpen(quint32 phoneApp, quint32 deviceId, quint32 *phone, quint32 apiVersion, quint32 extVersion,
    quint32 callbackInstance, quint32 privilege)
{
    return lines().phoneOpen(phoneApp, deviceId, phone, apiVersion, extVersion, callbackInstance, privilege);
}

qint32 phoneClose(quint32 phone)
{
    return lines().phoneClose(phone);
}

qint32 phoneSetHookSwitch(quint32 phone, quint32 hookSwitchDevices, quint32 hookSwitchMode)
{
    return lines().phoneSetHookSwitch(phone, hookSwitchDevices, hookSwitchMode);
}

qint32 phoneSetGain(quint32 phone, quint32 hookSwitchDevice, quint32 gain)
{
    return lines().phoneSetGain(phone, hookSwitchDevice, gain);
}

qint32 phoneSetVolume(quint32 phone, quint32 hookSwitchDevice, quint32 volume)
{
    return lines().phoneSetVolume(phone, hookSwitchDevice, volume);
}

} // namespace Tel
