/*
 * Answers who is calling and which number was called from the line's current call, the settings
 * and the phone book. The caller's number comes first: the name and company look-ups both start
 * from the value stored in cCallerID and give nothing while it is empty. They share entryFor() for
 * the search and the phone-book object that phoneBook() keeps between calls.
 */
#include "line/caller_identification.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/database.h"
#include "core/debug_log.h"
#include "core/edition_and_units.h"
#include "core/settings.h"
#include "line/line_state.h"
#include "phonebook/phone_book_table.h"
#include "script/script_model.h"

// The script and the state are kept as references, so both must outlive this object.
CallerIdentification::CallerIdentification(
    const ScriptModel &script, const LineState &state, std::function<QString()> tag)
    : m_script(script)
    , m_state(state)
    , m_tag(std::move(tag))
{
}

// Defined here because the header only declares PhoneBookFile, and the unique_ptr needs the full
// type to delete it.
CallerIdentification::~CallerIdentification() = default;

void CallerIdentification::trace(const QString &text) const
{
    if (gDebugOn == 1)
        DebugLog(m_tag ? m_tag() : QString(), text);
}

namespace {

QString companyOf(const std::optional<PhoneBook::PhoneEntry> &entry)
{
    return entry ? Conv::trimBlanks(entry->text(PhoneBook::Field::Company)) : QString();
}

} // namespace

bool CallerIdentification::switchboardMode() const
{
    return gExternalCallerIdSource == 0;
}

QString CallerIdentification::TapicallerID() const
{
    trace(QStringLiteral("entering callerid"));
    if (switchboardMode())
        return QString();
    const Tel::CallPtr call = m_state.CurrentCall;
    return call ? Conv::trimBlanks(call->callerIdNumber()) : QString();
}

QString CallerIdentification::TapiCallerName() const
{
    trace(QStringLiteral("entering callername"));
    if (switchboardMode() || m_state.cCallerID.isEmpty())
        return QString();
    return nameOf(entryFor(true));
}

QString CallerIdentification::TapiCallerCompany() const
{
    trace(QStringLiteral("entering callercompany"));
    // There is no switchboard test here, unlike for the name: a number that reached cCallerID
    // another way still finds its company.
    if (m_state.cCallerID.isEmpty())
        return QString();
    return companyOf(entryFor(false));
}

CallerDetails CallerIdentification::TapiCallerDetails() const
{
    // One read cannot serve both in these cases: in switchboard mode the name is empty but the
    // company is still sought, and on an IP phone each goes by its own key.
    if (switchboardMode() || isIpPhoneEdition())
        return { TapiCallerName(), TapiCallerCompany() };
    trace(QStringLiteral("entering callername"));
    trace(QStringLiteral("entering callercompany"));
    if (m_state.cCallerID.isEmpty())
        return {};
    const std::optional<PhoneBook::PhoneEntry> entry = entryFor(false);
    return { nameOf(entry), companyOf(entry) };
}

QString CallerIdentification::TapiCalledID() const
{
    trace(QStringLiteral("entering calledid"));
    if (switchboardMode())
        return Settings::read(QStringLiteral("settings"),
            QStringLiteral("externalcid") + QString::number(m_script.LineDevice.PortIndex), QString());
    // The comparison is case-sensitive; a device of another provider gives no called number.
    if (m_script.LineDevice.ProviderFile != QLatin1String("avmtapi.tsp"))
        return QString();
    const Tel::CallPtr call = m_state.CurrentCall;
    return call ? Conv::trimBlanks(call->calledIdNumber()) : QString();
}

std::optional<PhoneBook::PhoneEntry> CallerIdentification::entryFor(bool byName) const
{
    const PhoneBook::LookupKey key
        = byName && isIpPhoneEdition() ? PhoneBook::LookupKey::IpAddress : PhoneBook::LookupKey::PhoneOrFax;
    // A caller is known by name and company: the rest of the entry is not read.
    static constexpr PhoneBook::Field kRead[]
        = { PhoneBook::Field::FirstName, PhoneBook::Field::LastName, PhoneBook::Field::Company };
    PhoneBook::PhoneBookFile *book = phoneBook();
    return book ? book->findByKey(key, m_state.cCallerID, kRead) : std::nullopt;
}

QString CallerIdentification::nameOf(const std::optional<PhoneBook::PhoneEntry> &entry) const
{
    using PhoneBook::Field;
    QString name;
    if (entry) {
        name = Conv::trimBlanks(entry->text(Field::FirstName));
        // The blank is added only together with a last name, so "Anna" without one stays "Anna"
        // and does not end in a blank.
        if ((*entry)[Field::LastName])
            name += QLatin1Char(' ') + Conv::trimBlanks(entry->text(Field::LastName));
    }
    if (name.isEmpty()) {
        const Tel::CallPtr call = m_state.CurrentCall;
        // A line feed in the call's name becomes "@": "Anna" and "Berg" on two lines give
        // "Anna@Berg".
        if (call)
            name = Conv::trimBlanks(QString(call->callerIdName()).replace(QChar(10), QChar(u'@')));
    }
    return name;
}

PhoneBook::PhoneBookFile *CallerIdentification::phoneBook() const
{
    // The long-lived connection checks at each lookup that its file is the one in place and
    // is there at all, and opens it again when it was replaced or is back.
    if (!m_book || m_bookFolder != gProgramDir) {
        m_book = std::make_unique<PhoneBook::PhoneBookFile>(PhoneBook::PhoneBookFile::OnSharedConnection {});
        // Remembered so that a later change of gProgramDir replaces the object at the next
        // look-up.
        m_bookFolder = gProgramDir;
    }
    return m_book.get();
}
