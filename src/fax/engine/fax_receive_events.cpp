// The receiving controls' events: the progress in the line window and the dialer, and at the
// end the received image stored as a new fax message of its mailbox.
#include "board/program_board.h"
#include "core/app_state.h"
#include "core/conversions.h"
#include "core/debug_log.h"
#include "core/kept_writes.h"
#include "core/settings.h"
#include "core/timer.h"
#include "fax/engine/fax_controls.h"
#include "fax/engine/fax_events_common.h"
#include "fax/engine/left_receptions.h"
#include "fax/engine/received_fax_printer.h"
#include "line/line_host.h"
#include "line/line_state.h"
#include "messages/message_counts.h"
#include "messages/message_store.h"

#include <QFileInfo>

#include <array>

namespace FaxReceiveEvents {

namespace {

void traceReceiveMain(const QString &text)
{
    if (gDebugOn == 1)
        DebugLog(QStringLiteral("main"), text);
}

// A step of the status event that found no owning line: reported while tracing.
void reportMissingReceiveOwner(const Fax::FaxStatus &fax)
{
    if (gDebugOn == 1)
        LogError(QStringLiteral("main"), 91, QStringLiteral("No line window owns the fax slot"),
            QStringLiteral("ScriptForm:receiveitman_Status") + QString::number(fax.statusCode) + QLatin1Char(' ')
                + fax.statusText);
}

// The image each slot receives into, whose details file names its caller until it is stored.
std::array<QString, FaxControls::kSlots + 1> &notedImages()
{
    static std::array<QString, FaxControls::kSlots + 1> images;
    return images;
}

void noteReception(qint16 slot, LineHost *owner, const Fax::FaxStatus &fax)
{
    if (slot < 1 || slot > FaxControls::kSlots || fax.receivedFile.isEmpty())
        return;
    notedImages()[size_t(slot)] = fax.receivedFile;
    LeftReceptions::noteReception(fax.receivedFile, owner ? owner->state().cCallerID : QString(),
        FaxEvents::printableIdent(fax.remoteIdentifier));
}

void showReceiveStatus(LineHost *owner, const Fax::FaxStatus &fax, const QString &text)
{
    if (!owner) {
        reportMissingReceiveOwner(fax);
        return;
    }
    owner->showFaxStatus(text);
}

void receiveStatus(qint16 slot, const Fax::FaxStatus &fax)
{
    LineHost *owner = FaxEvents::faxOwnerWindow(slot);
    traceReceiveMain(
        QStringLiteral("faxman status : ") + QString::number(fax.statusCode) + QLatin1Char(' ') + fax.statusText);
    ProgramBoard *dialer = FaxEvents::faxDialer();
    if (fax.statusCode == 21) {
        noteReception(slot, owner, fax);
        if (Fax::EngineControl *control = FaxControls::receiveItMan(slot))
            traceReceiveMain(control->property(Fax::EngineControl::FaxFolder).toString());
        if (owner)
            FaxEvents::showFaxRunning(*owner);
        else
            reportMissingReceiveOwner(fax);
        showReceiveStatus(owner, fax, QStringLiteral("Status: Receiving Fax, handshaking"));
        if (dialer) {
            emit dialer->dialStatusChanged(QStringLiteral("Rec. Fax, Handshaking"));
            emit dialer->faxRunning(QStringLiteral("receivefax"));
        }
    } else if (fax.statusCode == 23) {
        const QString page = QString::number(fax.pagesDone + 1);
        showReceiveStatus(owner, fax, QStringLiteral("Status: Receiving Fax, page ") + page);
        if (dialer)
            emit dialer->dialStatusChanged(QStringLiteral("Rec. fax, page ") + page);
    }
}

void receiveRemoteIdentifier(qint16 slot, const Fax::FaxStatus &fax)
{
    LineHost *owner = FaxEvents::faxOwnerWindow(slot);
    noteReception(slot, owner, fax);
    if (!owner || fax.remoteIdentifier.isEmpty())
        return;
    const QString remote = FaxEvents::printableIdent(fax.remoteIdentifier);
    owner->setPanelText(PanelCaller, QStringLiteral("Remote ID: ") + remote);
    if (ProgramBoard *dialer = FaxEvents::faxDialer())
        emit dialer->remoteStationShown(QStringLiteral("Rem.ID: ") + remote.trimmed());
}

struct FaxMessage {
    QString image;
    QString callerId;
    QString remoteId;
    int pages = 0;
};

// Faxes whose companions the disk had no room for: written once it has.
QList<FaxMessage> &keptFaxMessages()
{
    static QList<FaxMessage> kept;
    return kept;
}

// Once the companions are written the details file is not needed any more; until then it
// lets the next start complete them, should the program end first.
bool writeFaxMessage(const FaxMessage &fax)
{
    if (QFileInfo::exists(fax.image)
        && !MessageStore::writeFaxMessage(fax.image, fax.callerId, fax.remoteId, fax.pages))
        return false;
    LeftReceptions::forgetReception(fax.image);
    return true;
}

bool writeKeptFaxMessages()
{
    keptFaxMessages().removeIf(&writeFaxMessage);
    return keptFaxMessages().isEmpty();
}

void writeFaxMessageWhenPossible(const FaxMessage &fax)
{
    if (writeFaxMessage(fax))
        return;
    keptFaxMessages().append(fax);
    KeptWrites::keep(KeptWrites::Kind::FaxCompanions, &writeKeptFaxMessages);
}

// The received image becomes a new message of its mailbox; each step runs whatever the one
// before it gave. The print line goes in only once the printer has the job.
void storeReceivedFax(const QString &image, const QString &callerId, const Fax::FaxStatus &fax)
{
    writeFaxMessageWhenPossible({ image, callerId, FaxEvents::printableIdent(fax.remoteIdentifier), fax.pagesDone });
    if (Settings::read(QStringLiteral("fax"), QStringLiteral("enableautoprint"), QStringLiteral("0")) == u"1") {
        if (Fax::printReceivedFax(
                image, Settings::read(QStringLiteral("fax"), QStringLiteral("defaultprinter"), QString())))
            MessageStore::appendFaxDetailsLine(
                image, QStringLiteral("Automatically sent to printer on : ") + Conv::generalDate(Conv::now()));
    }
    ++gNewFaxMessages;
    UpdateMessageIndicator();
}

// The receiving line's error log tells of pages the disk could not take; the sender was not
// told they arrived.
void logUnstoredPages(LineHost *owner, const QString &image, const QString &callerId, const Fax::FaxStatus &fax)
{
    const QString from = callerId.isEmpty() ? QString() : QStringLiteral(" from ") + callerId;
    const QString kept = fax.pagesDone > 0
        ? QStringLiteral("the %1 pages before it are kept in %2").arg(fax.pagesDone).arg(QFileInfo(image).fileName())
        : QStringLiteral("no page of it is kept");
    LogError(owner ? owner->Tag() : QStringLiteral("main"), -1,
        QStringLiteral("The disk was full: %1 page(s) of the fax%2 were lost, %3 (%4)")
            .arg(fax.pagesNotStored)
            .arg(from, kept, fax.completionText),
        QStringLiteral("ScriptForm:receiveitman_Completion"));
}

void receiveCompletion(qint16 slot, const Fax::FaxStatus &fax)
{
    LineHost *owner = FaxEvents::faxOwnerWindow(slot);
    if (owner)
        FaxEvents::resetAfterFax(*owner);
    traceReceiveMain(QStringLiteral("receiveitman error: ") + FaxEvents::blankSigned(fax.completionCode)
        + QLatin1Char(' ') + fax.completionText);
    if (slot >= 1 && slot <= FaxControls::kSlots) {
        QString &received = gReceivedFaxFile[slot];
        received = received.trimmed();
        // A reception that got no page leaves no image: there is no message to keep.
        const QString callerId = owner ? owner->state().cCallerID : QString();
        if (!received.isEmpty() && QFileInfo::exists(received))
            storeReceivedFax(received, callerId, fax);
        if (fax.pagesNotStored > 0)
            logUnstoredPages(owner, received, callerId, fax);
        // No image stayed: nothing is left to complete.
        QString &noted = notedImages()[size_t(slot)];
        if (!noted.isEmpty() && !QFileInfo::exists(noted))
            LeftReceptions::forgetReception(noted);
        noted.clear();
        received.clear();
    }
    if (owner && owner->controlTimers().RestartTimer)
        owner->controlTimers().RestartTimer->setEnabled(true);
}

} // namespace

void connectControl(Fax::EngineControl *control)
{
    using Fax::EngineControl;
    QObject::connect(control, &EngineControl::status, control, &receiveStatus);
    QObject::connect(control, &EngineControl::trace, control, [](qint16, const QString &text, qint16 flag) {
        FaxEvents::traceFaxLine(QStringLiteral("receivefax"), text, flag);
    });
    QObject::connect(control, &EngineControl::remoteIdentifier, control, &receiveRemoteIdentifier);
    QObject::connect(control, &EngineControl::receivedFile, control, [](qint16 slot, const Fax::FaxStatus &fax) {
        if (slot < 1 || slot > FaxControls::kSlots)
            return;
        gReceivedFaxFile[slot] = fax.receivedFile;
        traceReceiveMain(fax.receivedFile);
    });
    QObject::connect(control, &EngineControl::completion, control, &receiveCompletion);
}

} // namespace FaxReceiveEvents
