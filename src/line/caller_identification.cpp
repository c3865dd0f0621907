#include "line/caller_identification.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/database.h"
#include "core/debug_log.h"
#include "core/settings.h"
#include "line/line_state.h"
#include "script/script_model.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlQuery>
#include <QVariant>

namespace {

void yield()
{
    QCoreApplication::processEvents();
}

// Each lookup opens its own connection, so a name that no other lookup holds at the time.
QString lookupConnectionName()
{
    static int next = 0;
    return QStringLiteral("callerid lookup %1").arg(++next);
}

bool ipEdition()
{
    const int edition = int(Conv::val(gEditionCode));
    return edition == 6 || edition == 7;
}

} // namespace

CallerIdentification::CallerIdentification(
    const ScriptModel &script, const LineState &state, std::function<QString()> tag)
    : m_script(script)
    , m_state(state)
    , m_tag(std::move(tag))
{
}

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
    yield();
    const Tel::CallPtr call = m_state.CurrentCall;
    const QString number = call ? Conv::trimBlanks(call->callerIdNumber()) : QString();
    yield();
    yield();
    return number;
}

QString CallerIdentification::TapiCallerName() const
{
    trace(QStringLiteral("entering callername"));
    if (switchboardMode() || m_state.cCallerID.isEmpty())
        return QString();
    QString name = lookUp(true);
    if (name.isEmpty()) {
        yield();
        const Tel::CallPtr call = m_state.CurrentCall;
        if (call)
            name = Conv::trimBlanks(QString(call->callerIdName()).replace(QChar(10), QChar(u'@')));
        yield();
        yield();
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
    const QString number = call ? Conv::trimBlanks(call->calledIdNumber()) : QString();
    yield();
    return number;
}

QString CallerIdentification::lookUp(bool byName) const
{
    if (!QFileInfo(Db::voicePath()).isFile())
        return QString();
    const QString number = m_state.cCallerID;
    const bool byAddress = byName && ipEdition();
    const QString sql = byAddress
        ? QStringLiteral("SELECT fname, sname, cname FROM phone_book WHERE ipaddress = ?")
        : QStringLiteral("SELECT fname, sname, cname FROM phone_book WHERE phone = ? OR fax = ?");
    const QVariantList values = byAddress ? QVariantList { number } : QVariantList { number, number };
    const QString connection = lookupConnectionName();
    QString result;
    {
        const QSqlDatabase db = Db::open(connection, Db::voicePath());
        QSqlQuery rows = Db::select(db, sql, values);
        if (rows.next()) {
            if (byName) {
                result = Conv::trimBlanks(rows.value(0).toString());
                if (!rows.value(1).isNull())
                    result += QLatin1Char(' ') + Conv::trimBlanks(rows.value(1).toString());
            } else if (!rows.value(2).isNull()) {
                result = Conv::trimBlanks(rows.value(2).toString());
            }
        }
    }
    Db::close(connection);
    return result;
}
