#pragma once
// The backend behind the call-control model (telephony.h) and the older line interface
// (line_device.h). The program starts one at start-up with its parameters; every telephony
// object and every line function then goes to it, so a backend for real lines can join
// without a change to any caller. The layer reads nothing else of the program.

#include "platform/telephony/line_device.h"
#include "platform/telephony/telephony.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace Tel {

struct BackendParameters {
    QString programDir; // the program folder, ending in "/": the description files live there
    int edition = 0; // the edition number: the default lines are of the kind it accepts
    // Whether the line console may reach the simulated lines over a local socket.
    bool lineConsole = false;
};

// The addresses of the stations the phone book lists, asked when the lines load: the SIP lines
// take direct calls from them as from their peers. The program sets it before the backend
// starts; an empty one lists none.
using KnownStations = std::function<QStringList()>;
void setKnownStations(KnownStations stations);
QStringList knownStations();

class Backend {
public:
    virtual ~Backend() = default;
    virtual QString name() const = 0;
    virtual std::unique_ptr<TapiObject> createTapiObject() = 0;
    virtual LineDevice &lineDevice() = 0;
};

// Starts the backend of the given name ("simulated", the only one so far) with the
// parameters, in place of the running one; false for an unknown name.
bool startBackend(const BackendParameters &parameters, const QString &name = QStringLiteral("simulated"));
// Ends the running backend: the SIP lines take their registrations back, the line console
// stops listening and the files of the simulated far ends go. It runs when the program ends,
// also when File > Exit ends it at once.
void stopBackend();
const BackendParameters &backendParameters();
// The running backend; a simulated one over an empty program folder before any start.
Backend &backend();

// A new telephony object of the running backend, owned by the caller.
std::unique_ptr<TapiObject> createTapiObject();

} // namespace Tel
