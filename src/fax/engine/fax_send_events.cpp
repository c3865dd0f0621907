// The sending controls' events: the progress in the line window and the dialer, and at the
// end the outcome kept in the fax queue row (sent, retried a minute later, or failed).
#include "board/program_board.h"
#include "core/app_state.h"
#include "core/conversions.h"
#include "core/database.h"
#include "core/debug_log.h"
#include "core/timer.h"
#include "fax/engine/fax_controls.h"
#include "fax/engine/fax_events_common.h"
#include "fax/engine/fax_queue_outcome.h"
#include "line/line_host.h"

namespace FaxSendEvents {

namespace {

QString numberBeingDialled(qint16 slot)
{
    Fax::EngineControl *control = FaxControls::senditMan(slot);
    return control ? control->property(Fax::EngineControl::NumberToDial).toString() : QString();
}

// The panel text of a status other than dialling: the first prefix of the lower-cased
// text that matches decides.
QString sendProgressText(qint16 slot, const Fax::FaxStatus &fax)
{
    const QString lower = fax.statusText.toLower();
    const QString pageOfCount
        = QString::number(fax.pagesDone + 1) + QStringLiteral(" of ") + QString::number(fax.pageCount);
    if (lower.startsWith(u"sending fax page.."))
        return QStringLiteral("Status: Sending Fax Page ") + pageOfCount;
    if (lower.startsWith(u"sending page,"))
        return QStringLiteral("Status: Sending Page ") + pageOfCount + fax.statusText.mid(fax.statusText.indexOf(u','));
    if (lower.startsWith(u"end of page"))
        return QStringLiteral("Status: End Of Page ") + pageOfCount;
    if (lower.startsWith(u"waiting to connect"))
        return QStringLiteral("Status: Dialing ") + numberBeingDialled(slot);
    return QStringLiteral("Status: ") + fax.statusText;
}

void sendStatus(qint16 slot, const Fax::FaxStatus &fax)
{
    LineHost *owner = FaxEvents::faxOwnerWindow(slot);
    if (!owner)
        return;
    if (gDebugOn == 1)
        DebugLog(QStringLiteral("main"),
            QStringLiteral("sendfaxman status : ") + QString::number(fax.statusCode) + QLatin1Char(' ')
                + fax.statusText);
    ProgramBoard *dialer = FaxEvents::faxDialer();
    const bool dialling = fax.statusCode == 5;
    const QString text
        = dialling ? QStringLiteral("Status: Dialing ") + numberBeingDialled(slot) : sendProgressText(slot, fax);
    owner->showFaxStatus(text);
    if (dialling) {
        FaxEvents::showFaxRunning(*owner);
        if (dialer)
            emit dialer->faxRunning(QStringLiteral("sendfax"));
    }
    if (dialer)
        emit dialer->dialStatusChanged(text.mid(8));
}

void sendRemoteIdentifier(qint16 slot, const Fax::FaxStatus &fax)
{
    LineHost *owner = FaxEvents::faxOwnerWindow(slot);
    if (!owner || fax.remoteIdentifier.isEmpty())
        return;
    const QString remote = FaxEvents::printableIdent(fax.remoteIdentifier).trimmed();
    owner->setPanelText(PanelCaller, QStringLiteral("Remote ID: ") + remote);
    if (ProgramBoard *dialer = FaxEvents::faxDialer())
        emit dialer->remoteStationShown(QStringLiteral("Rem.ID: ") + remote);
}

QString sendResultText(const Fax::FaxStatus &fax)
{
    switch (fax.completionCode) {
    case 0:
        return QStringLiteral("Send Ok");
    case 1:
        return QStringLiteral("Command was not acknowledged with OK");
    case 13:
        return QStringLiteral("Could not connect to remote fax machine");
    case 1001:
        // The engine names the page file that could not be made and why; that is what the
        // operator needs to mend the fax.
        return fax.completionText.isEmpty() ? QStringLiteral("Could not Load Import Library for image")
                                            : fax.completionText;
    default:
        return fax.completionText;
    }
}

// The outcome of the fax in its queue row, with the pages the far end confirmed; one that
// cannot be written yet is kept until it can be.
void updateQueueRow(qint16 slot, const Fax::FaxStatus &fax, const QString &result)
{
    const FaxQueueOutcome::Completion completion { Db::faxPath(), gSendFaxId[slot], fax.completionCode, result,
        fax.pagesDone, Conv::now() };
    QString problem;
    if (!FaxQueueOutcome::record(completion, &problem))
        LogError(QStringLiteral("main"), 0,
            QStringLiteral("The outcome of fax %1 is kept to be written again: ").arg(completion.faxid) + problem,
            QStringLiteral("ScriptForm:sendfaxman_CompletionStatus") + FaxEvents::blankSigned(fax.completionCode)
                + QLatin1Char(' ') + fax.completionText);
}

void sendCompletion(qint16 slot, const Fax::FaxStatus &fax)
{
    LineHost *owner = FaxEvents::faxOwnerWindow(slot);
    if (owner)
        FaxEvents::resetAfterFax(*owner);
    const QString result = sendResultText(fax);
    if (gDebugOn == 1)
        DebugLog(QStringLiteral("sendfax"),
            QStringLiteral("faxitman error: ") + FaxEvents::blankSigned(fax.completionCode) + QLatin1Char(' ')
                + fax.completionText);
    if (slot >= 1 && slot <= FaxControls::kSlots)
        updateQueueRow(slot, fax, result);
    if (!owner)
        return;
    owner->showFaxStatus(QStringLiteral("Status: ") + result);
    if (Timer *restart = owner->controlTimers().RestartTimer)
        restart->setEnabled(true);
}

} // namespace

void connectControl(Fax::EngineControl *control)
{
    using Fax::EngineControl;
    QObject::connect(control, &EngineControl::status, control, &sendStatus);
    QObject::connect(control, &EngineControl::trace, control, [](qint16, const QString &text, qint16 flag) {
        FaxEvents::traceFaxLine(QStringLiteral("sendfax"), text, flag);
    });
    QObject::connect(control, &EngineControl::remoteIdentifier, control, &sendRemoteIdentifier);
    QObject::connect(control, &EngineControl::completion, control, &sendCompletion);
}

} // namespace FaxSendEvents
