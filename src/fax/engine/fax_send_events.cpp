// The sending controls' events, traced on the slot's channel until the fax queue takes them.
#include "core/app_state.h"
#include "core/debug_log.h"
#include "fax/engine/fax_controls.h"

namespace FaxSendEvents {

namespace {

void traceSendEvent(qint16 slot, const QString &text)
{
    if (gDebugOn == 1)
        DebugLog(QStringLiteral("fax send %1").arg(slot), text);
}

} // namespace

void connectControl(Fax::EngineControl *control)
{
    using Fax::EngineControl;
    QObject::connect(control, &EngineControl::status, control, [](qint16 slot, const Fax::FaxStatus &fax) {
        traceSendEvent(slot, QStringLiteral("Status %1 %2").arg(fax.statusCode).arg(fax.statusText));
    });
    QObject::connect(control, &EngineControl::trace, control,
        [](qint16 slot, const QString &text, qint16) { traceSendEvent(slot, text); });
    QObject::connect(control, &EngineControl::completion, control, [](qint16 slot, const Fax::FaxStatus &fax) {
        traceSendEvent(slot,
            QStringLiteral("Completion %1 %2, %3 of %4 pages")
                .arg(fax.completionCode)
                .arg(fax.completionText)
                .arg(fax.pagesDone)
                .arg(fax.pageCount));
    });
}

} // namespace FaxSendEvents
