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

class SqlQueryStep {
public:
    SqlQueryStep(ScriptAction &action, ScriptModel &script, const QString &logChannel)
        : m_action(action)
        , m_script(script)
        , m_channel(logChannel)
        , m_dataSource(dataSourceOf(action.Param[1]))
    {
    }

    bool run()
    {
        QString openError;
        bool passwordUnreadable = false;
        const QString connectText = ConnectSecret::forUse(m_action.Param[1], &passwordUnreadable);
        OdbcConnection connection = gODBCWorkspace.openDatabase(connectText, false, &openError);
        if (!connection.isOpen()) {
            storeResult(kDatabaseError);
            if (passwordUnreadable)
                openError += QStringLiteral("; the stored password could not be read on this machine");
            logFailure(openError);
            return false;
        }
        bool ran = false;
        {
            QSqlQuery query(connection.database());
            ran = runStatement(query);
        } // the query goes before its connection
        connection.close();
        return ran;
    }

private:
    void storeResult(const QString &text) { m_script.SetVariableValue(m_action.Param[4], text); }

    void logFailure(const QString &problem, const QString &nativeCode = QString()) const
    {
        if (gDebugOn != 1)
            return;
        LogError(m_channel, nativeCode.toInt(), problem + QStringLiteral(" (data source ") + m_dataSource + u')',
            QStringLiteral("Scriptform:DoAction"));
    }

    bool runStatement(QSqlQuery &query)
    {
        // Taken from the statement as the author wrote it: a leading blank makes it no select.
        const bool isSelect = m_action.Param[2].left(6).toLower() == QLatin1String("select");
        const BoundStatement bound = bindScriptVariables(m_action.Param[2], m_script.Variables);
        if (!bound.isUsable()) {
            if (isSelect)
                storeResult(kRecordsetError);
            logFailure(QStringLiteral("the statement cannot run: ") + bound.refusal);
            return false;
        }
        if (isSelect)
            query.setForwardOnly(true);
        if (!execute(query, bound)) {
            if (isSelect)
                storeResult(kRecordsetError);
            logFailure(query.lastError().text(), query.lastError().nativeErrorCode());
            return false;
        }
        if (isSelect) {
            m_action.Param[3] = m_action.Param[3].toLower();
            storeField(query);
        }
        return true;
    }

    static bool execute(QSqlQuery &query, const BoundStatement &bound)
    {
        if (!query.prepare(bound.statement))
            return false;
        for (const QVariant &value : bound.values)
            query.addBindValue(value);
        return query.exec();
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
            logFailure(problem);
            return;
        }
        const QString text = sqlFieldText(query.value(index));
        storeResult(field.isPart ? text.mid(field.start - 1, field.length) : text);
    }

    ScriptAction &m_action;
    ScriptModel &m_script;
    const QString m_channel;
    const QString m_dataSource;
};

} // namespace

bool runSqlQueryAction(ScriptAction &action, ScriptModel &script, const QString &logChannel)
{
    return SqlQueryStep(action, script, logChannel).run();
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
