#include "engine/sql_query_action.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/cp1252.h"
#include "core/debug_log.h"
#include "core/odbc_workspace.h"
#include "core/secret_box.h"
#include "script/script_model.h"
#include "script/script_sql.h"

#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <functional>

namespace {

const QString kDatabaseError = QStringLiteral("DATABASE ERROR");
const QString kRecordsetError = QStringLiteral("RECORDSET ERROR");
const QString kFieldError = QStringLiteral("FIELD ERROR");

// A real number with a point, no leading blank and no trailing zeros, 15 significant digits.
QString realText(double value)
{
    if (value == 0)
        return QStringLiteral("0");
    return QString::number(value, 'g', 15).toUpper();
}

// The date part and the time part of the general date, each on its own.
QString dateOnlyText(const QDate &value)
{
    return QLocale::c().toString(value, QStringLiteral("M/d/yyyy"));
}

QString timeOnlyText(const QTime &value)
{
    return QLocale::c().toString(value, QStringLiteral("h:mm:ss AP"));
}

// The item that names the data source: its DSN, or its Driver when it has none. The rest
// of a connect text (the password above all) stays out of the log.
QString dataSourceOf(const QString &connectText)
{
    const QList<ConnectItem> items = parseConnectText(connectText);
    const QString dsn = connectItemValue(items, QStringLiteral("DSN"));
    if (!dsn.isEmpty())
        return QStringLiteral("DSN=") + dsn;
    return QStringLiteral("Driver=") + connectItemValue(items, QStringLiteral("Driver"));
}

// "mid(field,start[,length])": part of a field's text, start counted from 1.
struct FieldToGet {
    QString name;
    bool valid = true;
    bool isPart = false;
    qint64 start = 1;
    qint64 length = -1; // to the end
};

qint64 wholeNumberOf(const QString &item)
{
    // Far beyond any text's length either way; keeps the rounding in range.
    constexpr double kLimit = 1e15;
    return Conv::roundHalfEven(std::clamp(Conv::val(item), -kLimit, kLimit));
}

FieldToGet readFieldToGet(const QString &text)
{
    FieldToGet field;
    if (!text.startsWith(QLatin1String("mid("))) {
        field.name = text;
        return field;
    }
    field.isPart = true;
    const qsizetype close = text.indexOf(u')');
    const QStringList items = text.mid(4, close - 4).split(u',');
    if (close < 0 || !Conv::trimBlanks(text.mid(close + 1)).isEmpty() || items.size() < 2 || items.size() > 3) {
        field.valid = false;
        return field;
    }
    field.name = Conv::trimBlanks(items[0]);
    field.start = wholeNumberOf(items[1]);
    if (items.size() == 3)
        field.length = wholeNumberOf(items[2]);
    field.valid = field.start >= 1 && (items.size() == 2 || field.length >= 0);
    return field;
}

// One statement of the script's own SQL on a data source opened for it alone: open, bind,
// run, close. A failure is logged at the place on the window's channel while gDebugOn is 1,
// naming the data source but never the connect text, its password or a bound value.
class ScriptStatementRun {
public:
    ScriptStatementRun(const QString &connectText, const QString &logChannel, const QString &place)
        : m_connectText(connectText)
        , m_channel(logChannel)
        , m_place(place)
        , m_dataSource(dataSourceOf(connectText))
    {
    }

    // Runs the body on a query of the open source; false when the source does not open
    // (the body does not run then) or the body fails.
    bool run(const std::function<bool(QSqlQuery &)> &body, bool *opened = nullptr)
    {
        QString openError;
        bool passwordUnreadable = false;
        const QString connectText = ConnectSecret::forUse(m_connectText, &passwordUnreadable);
        OdbcConnection connection = gODBCWorkspace.openDatabase(connectText, false, &openError);
        if (opened)
            *opened = connection.isOpen();
        if (!connection.isOpen()) {
            if (passwordUnreadable)
                openError += QStringLiteral("; the stored password could not be read on this machine");
            logFailure(openError);
            return false;
        }
        bool ran = false;
        {
            QSqlQuery query(connection.database());
            ran = body(query);
        } // the query goes before its connection
        connection.close();
        return ran;
    }

    // Prepares the bound statement, binds its values and executes it; a failure is logged.
    bool execute(QSqlQuery &query, const BoundStatement &bound) const
    {
        if (!bound.isUsable()) {
            logFailure(QStringLiteral("the statement cannot run: ") + bound.refusal);
            return false;
        }
        bool ran = query.prepare(bound.statement);
        if (ran) {
            for (const QVariant &value : bound.values)
                query.addBindValue(value);
            ran = query.exec();
        }
        if (!ran)
            logFailure(query.lastError().text(), query.lastError().nativeErrorCode());
        return ran;
    }

    void logFailure(const QString &problem, const QString &nativeCode = QString()) const
    {
        if (gDebugOn != 1)
            return;
        LogError(
            m_channel, nativeCode.toInt(), problem + QStringLiteral(" (data source ") + m_dataSource + u')', m_place);
    }

private:
    const QString m_connectText;
    const QString m_channel;
    const QString m_place;
    const QString m_dataSource;
};

class SqlQueryStep {
public:
    SqlQueryStep(ScriptAction &action, ScriptModel &script, const QString &logChannel)
        : m_action(action)
        , m_script(script)
        , m_run(action.Param[1], logChannel, QStringLiteral("Scriptform:DoAction"))
    {
    }

    bool run()
    {
        bool opened = false;
        const bool ran = m_run.run([this](QSqlQuery &query) { return runStatement(query); }, &opened);
        if (!opened)
            storeResult(kDatabaseError);
        return ran;
    }

private:
    void storeResult(const QString &text) { m_script.SetVariableValue(m_action.Param[4], text); }

    bool runStatement(QSqlQuery &query)
    {
        // Taken from the statement as the author wrote it: a leading blank makes it no select.
        const bool isSelect = m_action.Param[2].left(6).toLower() == QLatin1String("select");
        if (isSelect)
            query.setForwardOnly(true);
        if (!m_run.execute(query, bindScriptVariables(m_action.Param[2], m_script.Variables))) {
            if (isSelect)
                storeResult(kRecordsetError);
            return false;
        }
        if (isSelect) {
            m_action.Param[3] = m_action.Param[3].toLower();
            storeField(query);
        }
        return true;
    }

    // The field of the first row, whole or in part, or "FIELD ERROR".
    void storeField(QSqlQuery &query)
    {
        const FieldToGet field = readFieldToGet(m_action.Param[3]);
        QString problem;
        int index = -1;
        if (!field.valid)
            problem = QStringLiteral("the field to get is not of the form mid(field,start[,length])");
        else if (!query.next())
            problem = QStringLiteral("the statement gave no row");
        else if ((index = query.record().indexOf(field.name)) < 0)
            problem = QStringLiteral("the result has no field ") + field.name;
        else if (query.isNull(index))
            problem = QStringLiteral("the field ") + field.name + QStringLiteral(" is null");
        if (!problem.isEmpty()) {
            storeResult(kFieldError);
            m_run.logFailure(problem);
            return;
        }
        const QString text = sqlFieldText(query.value(index));
        storeResult(field.isPart ? text.mid(field.start - 1, field.length) : text);
    }

    ScriptAction &m_action;
    ScriptModel &m_script;
    ScriptStatementRun m_run;
};

} // namespace

bool runSqlQueryAction(ScriptAction &action, ScriptModel &script, const QString &logChannel)
{
    return SqlQueryStep(action, script, logChannel).run();
}

bool runScriptStatement(const QString &connectText, const QString &statement, const ScriptModel &script,
    const QString &logChannel, const QString &place)
{
    ScriptStatementRun run(connectText, logChannel, place);
    return run.run(
        [&](QSqlQuery &query) { return run.execute(query, bindScriptVariables(statement, script.Variables)); });
}

QString sqlFieldText(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return QString::number(value.toULongLong());
    case QMetaType::Float:
    case QMetaType::Double:
        return realText(value.toDouble());
    case QMetaType::QDate:
        return dateOnlyText(value.toDate());
    case QMetaType::QTime:
        return timeOnlyText(value.toTime());
    case QMetaType::QDateTime:
        return Conv::generalDate(value.toDateTime());
    case QMetaType::QByteArray:
        return Cp1252::decode(value.toByteArray());
    default:
        return value.toString();
    }
}
