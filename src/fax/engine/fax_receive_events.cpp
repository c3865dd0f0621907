// The receiving controls' events, traced on the slot's channel until received faxes are
// stored as messages.
#include "core/app_state.h"
#include "core/debug_log.h"
#include "fax/engine/fax_controls.h"

namespace FaxReceiveEvents {

namespace {

void traceReceiveEvent(qint16 slot, const QString &text)
{
    if (gDebugOn == 1)
        DebugLog(QStringLiteral("fax receive %1").arg(slot), text);
}

} // namespace

void connectControl(Fax::EngineControl *control)
{
    using Fax::EngineControl;
    QObject::connect(control, &EngineControl::status, control, [](qint16 slot, const Fax::FaxStatus &fax) {
        traceReceiveEvent(slot, QStringLiteral("Status %1 %2").arg(fax.statusCode).arg(fax.statusText));
    });
    QObject::connect(control, &EngineControl::trace, control,
        [](qint16 slot, const QString &text, qint16) { traceReceiveEvent(slot, text); });
    QObject::connect(control, &EngineControl::receivedFile, control, [](qint16 slot, const Fax::FaxStatus &fax) {
        traceReceiveEvent(slot, QStringLiteral("Received file ") + fax.receivedFile);
    });
    QObject::connect(control, &EngineControl::completion, control, [](qint16 slot, const Fax::FaxStatus &fax) {
        traceReceiveEvent(slot,
            QStringLiteral("Completion %1 %2, %3 pages from %4")
                .arg(fax.completionCode)
                .arg(fax.completionText)
                .arg(fax.pagesDone)
                .arg(fax.remoteIdentifier));
    });
}

} // namespace FaxReceiveEvents
