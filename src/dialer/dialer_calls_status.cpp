// The statuses the lines and the dialer's own call report: the status line, the caller shown,
// the ring, the screening of IP callers, and the entries of missed and rejected calls.

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/debug_log.h"
#include "core/edition_and_units.h"
#include "core/routines.h"
#include "core/settings.h"
#include "core/timer.h"
#include "dialer/dialer_form.h"
#include "dialer/dialer_ring.h"
#include "dialer/directory_service.h"
#include "phonebook/phone_book_table.h"
#include "telephony/tapi2.h"

#include <QCheckBox>
#include <QDateTime>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

bool screensCalls()
{
    return Settings::read(QStringLiteral("general"), QStringLiteral("screencalls"), QStringLiteral("0")) == u"1";
}

// The editions that show every line's status, not only the dialer's own line.
bool showsEveryLine()
{
    return editionIn({ 5, 6, 7, 9, 11 });
}

bool showsCallerIdInStatus()
{
    return editionIn({ 4, 5, 9, 11 });
}

// The trimmed text between a tag pair, tags found without case; empty when either is missing.
QString taggedPart(const QString &record, const QString &tag)
{
    const QString open = u'<' + tag + u'>';
    const qsizetype start = record.indexOf(open, 0, Qt::CaseInsensitive);
    const qsizetype end = record.indexOf(QStringLiteral("</") + tag + u'>', 0, Qt::CaseInsensitive);
    if (start < 0 || end < start + open.size())
        return QString();
    return record.mid(start + open.size(), end - start - open.size()).trimmed();
}

void replaceWhenSet(QString &part, const std::optional<QString> &column)
{
    if (column)
        part = column->trimmed();
}

} // namespace

void DialerForm::ChangeStatus(const QString &StatusMessage, const QString &, int PortIndex, const QString &mCallerID,
    const QString &mCallerName, const QString &mKelmoraID)
{
    Inet1->abort();
    RejectTimer->setEnabled(false);
    if (!showsEveryLine() && PortIndex != gDialerPort)
        return;
    if (isIpPhoneEdition()) {
        if (StatusMessage.left(7).compare(QLatin1String("extraca"), Qt::CaseInsensitive) == 0) {
            identitySteps(mCallerID, mCallerName, mKelmoraID);
            if (gDebugOn == 1)
                DebugLog(QStringLiteral("dialer"), QStringLiteral("caller identity taken"));
            return;
        }
        showIpStatus(StatusMessage);
    } else {
        setDialStatus(StatusMessage);
    }
    const QString head = StatusMessage.left(7);
    if (head == u"Ringing")
        offeredCall(StatusMessage, mCallerID, mCallerName, mKelmoraID);
    else if (head == u"Waiting" && !m_ownCall->call())
        // A line back to waiting must not take the hang-up away from the dialer's own call.
        waitingReset();
}

// A line its registrar refuses takes no calls through it: the operator sees why rather than
// a line that seems to wait for calls.
void DialerForm::showRegistrationFailure(const QString &failure, int port)
{
    if (failure.isEmpty())
        m_registrationFailures.remove(port);
    else
        m_registrationFailures.insert(port, failure);
    if (state.EndReasonHeld)
        return;
    showDialStatus(failure.isEmpty() ? statusInPlaceOf(m_askedStatus) : failure);
}

QString DialerForm::statusInPlaceOf(const QString &asked) const
{
    if (asked != u"Waiting for Incoming Call" || m_registrationFailures.isEmpty())
        return asked;
    return m_registrationFailures.first();
}

void DialerForm::showIpStatus(const QString &StatusMessage)
{
    const QString head = StatusMessage.left(7).toLower();
    if (head == u"ringing") {
        startRingOrScreening();
        return;
    }
    m_ring->stop();
    if (head == u"in use ")
        setDialStatus(QStringLiteral("Connecting"));
    else if (head == u"disconn")
        setDialStatus(QStringLiteral("Waiting for Incoming Call"));
    else
        setDialStatus(StatusMessage);
}

void DialerForm::startRingOrScreening()
{
    if (screensCalls()) {
        setDialStatus(QStringLiteral("Screening Incoming Call"));
        RejectTimer->setEnabled(true);
        return;
    }
    setDialStatus(QStringLiteral("Incoming Call"));
    startRing();
}

void DialerForm::startRing()
{
    QString ringFile
        = Settings::read(QStringLiteral("ipdialer"), QStringLiteral("ringfile"), QStringLiteral("default/ring.wav"));
    ringFile.replace(u'\\', u'/');
    const QString path = gProgramDir + QStringLiteral("uservox/") + ringFile;
    if (FileExists(path))
        m_ring->start(path);
}

void DialerForm::offeredCall(
    const QString &StatusMessage, const QString &mCallerID, const QString &mCallerName, const QString &mKelmoraID)
{
    if (showsCallerIdInStatus() && !mCallerID.trimmed().isEmpty())
        setDialStatus(StatusMessage + QStringLiteral(" - CID: ") + mCallerID);
    state.CallOffered = 1;
    if (DialHangupButton->property("tag").toString() == u"Dial")
        setDialButton(QStringLiteral("Pickup"), QStringLiteral("dial"));
    if (!NumberToDial->property("tag").toString().isEmpty())
        return;
    NumberToDial->setProperty("tag", QStringLiteral("1"));
    state.CallerIP = mCallerID;
    state.CallerFirstName = mCallerName;
    state.CallerDirectoryID = mKelmoraID;
    if (mCallerID != Settings::read(QStringLiteral("ipdialer"), QStringLiteral("lastlocalip"), QString())) {
        NumberToDial->setPlainText(mCallerName.isEmpty() ? mCallerID : mCallerID + u'\n' + mCallerName);
        return;
    }
    const QString shown = mCallerName.isEmpty() ? QStringLiteral("unknown caller") : mCallerName;
    NumberToDial->setPlainText(shown);
    state.CallerIP = shown;
}

void DialerForm::waitingReset()
{
    if (isIpPhoneEdition() && state.CallOffered)
        writeUnansweredCallEntry();
    state.CallRejected = 0;
    // Only the caller an offer showed goes: a line that reports waiting with no call offered
    // (as it does when it activates) must not take away what the operator is typing.
    if (NumberToDial->property("tag").toString() == u"1") {
        NumberToDial->clear();
        NumberToDial->setProperty("tag", QString());
    }
    state.talkThrough(nullptr);
    setDialButton(QStringLiteral("Dial"), QStringLiteral("dial"));
    if (gPhoneHandle != 0)
        ClosePhoneDevice();
}

void DialerForm::writeUnansweredCallEntry()
{
    QString text = state.CallRejected ? QStringLiteral("Rejected call on ") : QStringLiteral("You missed a call on ");
    text += Conv::generalDateAndTime(QDateTime::currentDateTime()) + QStringLiteral(" from : ");
    for (const QString &part : { state.CallerSalutation, state.CallerFirstName, state.CallerLastName }) {
        if (!part.isEmpty())
            text += part + u' ';
    }
    if (!state.CallerDirectoryID.isEmpty())
        text += QStringLiteral(", directory id: ") + state.CallerDirectoryID;
    UpdateChatBox(state.CallRejected ? QStringLiteral("dialerrejected") : QStringLiteral("dialermissed"), text);
}

void DialerForm::identitySteps(const QString &mCallerID, const QString &mCallerName, const QString &mKelmoraID)
{
    state.CallerIP = mCallerID.trimmed();
    state.CallerDirectoryID = mKelmoraID.trimmed();
    state.CallerSalutation = taggedPart(mCallerName, QStringLiteral("SALUTATION"));
    state.CallerFirstName = taggedPart(mCallerName, QStringLiteral("FIRSTNAME"));
    state.CallerLastName = taggedPart(mCallerName, QStringLiteral("LASTNAME"));
    if (!m_phoneBook || !m_phoneBook->isOpen())
        m_phoneBook = std::make_unique<PhoneBook::PhoneBookFile>();
    const bool readable = m_phoneBook->isOpen();
    // A caller without a directory ID is nobody in the book, not every entry saved without one.
    const std::optional<PhoneBook::PhoneEntry> entry = readable && !state.CallerDirectoryID.isEmpty()
        ? m_phoneBook->findByKey(PhoneBook::LookupKey::Handle, state.CallerDirectoryID)
        : std::nullopt;
    if (entry) {
        replaceWhenSet(state.CallerSalutation, (*entry)[PhoneBook::Field::Salutation]);
        replaceWhenSet(state.CallerFirstName, (*entry)[PhoneBook::Field::FirstName]);
        replaceWhenSet(state.CallerLastName, (*entry)[PhoneBook::Field::LastName]);
        if (screensCalls()) {
            setDialStatus(QStringLiteral("Incoming Call"));
            startRing();
        }
    } else if (readable && screensCalls()) {
        // An unreadable phone book rejects nobody.
        RejectOfferedCall();
    }
    QString name = (state.CallerSalutation + u' ' + state.CallerFirstName).trimmed();
    name = (name + u' ' + state.CallerLastName).trimmed();
    const bool unnamed
        = state.CallerSalutation.isEmpty() && state.CallerFirstName.isEmpty() && state.CallerLastName.isEmpty();
    // An identity that names nobody leaves the caller's address the ring showed.
    if (unnamed && state.CallerDirectoryID.isEmpty())
        return;
    NumberToDial->setPlainText(unnamed ? state.CallerDirectoryID : name);
}

void DialerForm::StartTalking()
{
    if (gDebugOn == 1)
        DebugLog(QStringLiteral("dialer"), QStringLiteral("StartTalking"));
    DialHangupButton->setEnabled(true);
    setDialButton(QStringLiteral("Hangup"), QStringLiteral("hangup"));
    if (SpeakerPhone->property("tag").toString() == u"1" && SpeakerPhone->isChecked()) {
        gPhoneStep = QStringLiteral("gain");
        SetHookSwitch(QStringLiteral("on"));
    }
}
