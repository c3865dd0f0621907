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

#include <QFileInfo>

CallerIdentification::CallerIdentification(
    const ScriptModel &script, const LineState &state, std::function<QString()> tag)
    : m_script(script)
    , m_state(state)
    , m_tag(std::move(tag))
{
}

CallerIdentification::~CallerIdentification() = default;

void CallerIdentification::trace(const QString &text) const
{
    if (gDebugOn == 1)
        DebugLog(m_tag ? m_tag() : QString(), text);
}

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
    QString name = lookUp(true);
    if (name.isEmpty()) {
        const Tel::CallPtr call = m_state.CurrentCall;
        if (call)
            name = Conv::trimBlanks(QString(call->callerIdName()).replace(QChar(10), QChar(u'@')));
    }
    return name;
}

QString CallerIdentification::TapiCallerCompany() const
{
    trace(QStringLiteral("entering callercompany"));
    if (m_state.cCallerID.isEmpty())
        return QString();
    return lookUp(false);
}

QString CallerIdentification::TapiCalledID() const
{
    trace(QStringLiteral("entering calledid"));
    if (switchboardMode())
        return Settings::read(QStringLiteral("settings"),
            QStringLiteral("externalcid") + QString::number(m_script.LineDevice.PortIndex), QString());
    if (m_script.LineDevice.ProviderFile != QLatin1String("avmtapi.tsp"))
        return QString();
    const Tel::CallPtr call = m_state.CurrentCall;
    return call ? Conv::trimBlanks(call->calledIdNumber()) : QString();
}

QString CallerIdentification::lookUp(bool byName) const
{
    if (!QFileInfo(Db::voicePath()).isFile())
        return QString();
    using PhoneBook::Field;
    const PhoneBook::LookupKey key
        = byName && isIpPhoneEdition() ? PhoneBook::LookupKey::IpAddress : PhoneBook::LookupKey::PhoneOrFax;
    PhoneBook::PhoneBookFile *book = phoneBook();
    if (!book)
        return QString();
    const std::optional<PhoneBook::PhoneEntry> entry = book->findByKey(key, m_state.cCallerID);
    if (!entry)
        return QString();
    if (!byName)
        return Conv::trimBlanks(entry->text(Field::Company));
    QString name = Conv::trimBlanks(entry->text(Field::FirstName));
    if ((*entry)[Field::LastName])
        name += QLatin1Char(' ') + Conv::trimBlanks(entry->text(Field::LastName));
    return name;
}

PhoneBook::PhoneBookFile *CallerIdentification::phoneBook() const
{
    const QString path = Db::voicePath();
    if (!m_book || !m_book->isOpen() || m_bookPath != path) {
        m_book.reset(); // its connection goes before the next one opens
        m_book = std::make_unique<PhoneBook::PhoneBookFile>();
        m_bookPath = path;
    }
    return m_book->isOpen() ? m_book.get() : nullptr;
}
