#include "engine/sql_query_action.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/cp1252.h"
#include "core/debug_log.h"
#include "core/odbc_workspace.h"
#include "core/secret_box.h"
#include "script/script_model.h"
#include "script/script_sql.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPointer>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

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
// run, close. Failures are gathered and written by writeLog on the user-interface thread (the
// run itself may be on a worker), at the place on the line's debug channel while gDebugOn is 1,
// naming the data source but never the connect text, its password or a bound value.
class ScriptStatementRun {
public:
    ScriptStatementRun(const QString &connectText, const QString &logChannel, const QString &place)
        : m_connectText(ConnectSecret::forUse(connectText, &m_passwordUnreadable))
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
        OdbcConnection connection = gODBCWorkspace.openDatabase(m_connectText, false, &openError);
        if (opened)
            *opened = connection.isOpen();
        if (!connection.isOpen()) {
            if (m_passwordUnreadable)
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
    bool execute(QSqlQuery &query, const BoundStatement &bound)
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

    void logFailure(const QString &problem, const QString &nativeCode = QString())
    {
        m_failures.append({ problem + QStringLiteral(" (data source ") + m_dataSource + u')', nativeCode.toInt() });
    }

    void writeLog() const
    {
        if (gDebugOn != 1)
            return;
        for (const Failure &failure : m_failures)
            LogError(m_channel, failure.code, failure.text, m_place);
    }

private:
    struct Failure {
        QString text;
        int code = 0;
    };

    bool m_passwordUnreadable = false;
    const QString m_connectText;
    const QString m_channel;
    const QString m_place;
    const QString m_dataSource;
    QList<Failure> m_failures;
};

// What the statement gave the variable: nothing (a statement that is no select), the
// field's text or an error text.
struct StepResult {
    bool ran = false;
    bool selected = false; // a select ran: Param 3 is lower-cased
    std::optional<QString> variableText;
};

} // namespace

// Everything the statement needs, taken from the action and the variables on the
// user-interface thread, so that the run touches no window or script.
class SqlQueryJob {
public:
    SqlQueryJob(const ScriptAction &action, const ScriptModel &script, const QString &logChannel)
        : m_run(action.Param[1], logChannel, QStringLiteral("Scriptform:DoAction"))
        // Taken from the statement as the author wrote it: a leading blank makes it no select.
        , m_isSelect(action.Param[2].left(6).toLower() == QLatin1String("select"))
        , m_bound(bindScriptVariables(action.Param[2], script.Variables))
        , m_field(readFieldToGet(action.Param[3].toLower()))
    {
    }

    void run()
    {
        bool opened = false;
        m_result.ran = m_run.run([this](QSqlQuery &query) { return runStatement(query); }, &opened);
        if (!opened)
            m_result.variableText = kDatabaseError;
    }

    // The action's error texts for a statement that did not end in time.
    void timedOut(int milliseconds)
    {
        m_result = {};
        if (m_isSelect)
            m_result.variableText = kRecordsetError;
        m_run.logFailure(QStringLiteral("the statement did not end within %1 ms").arg(milliseconds));
    }

    bool apply(ScriptAction &action, ScriptModel &script) const
    {
        if (m_result.variableText)
            script.SetVariableValue(action.Param[4], *m_result.variableText);
        if (m_result.selected)
            action.Param[3] = action.Param[3].toLower();
        m_run.writeLog();
        return m_result.ran;
    }

private:
    bool runStatement(QSqlQuery &query)
    {
        if (m_isSelect)
            query.setForwardOnly(true);
        if (!m_run.execute(query, m_bound)) {
            if (m_isSelect)
                m_result.variableText = kRecordsetError;
            return false;
        }
        if (m_isSelect) {
            m_result.selected = true;
            m_result.variableText = fieldText(query);
        }
        return true;
    }

    // The field of the first row, whole or in part, or "FIELD ERROR".
    QString fieldText(QSqlQuery &query)
    {
        QString problem;
        int index = -1;
        if (!m_field.valid)
            problem = QStringLiteral("the field to get is not of the form mid(field,start[,length])");
        else if (!query.next())
            problem = QStringLiteral("the statement gave no row");
        else if ((index = query.record().indexOf(m_field.name)) < 0)
            problem = QStringLiteral("the result has no field ") + m_field.name;
        else if (query.isNull(index))
            problem = QStringLiteral("the field ") + m_field.name + QStringLiteral(" is null");
        if (!problem.isEmpty()) {
            m_run.logFailure(problem);
            return kFieldError;
        }
        const QString text = sqlFieldText(query.value(index));
        return m_field.isPart ? text.mid(m_field.start - 1, m_field.length) : text;
    }

    ScriptStatementRun m_run;
    const bool m_isSelect;
    const BoundStatement m_bound;
    const FieldToGet m_field;
    StepResult m_result;
};

namespace {

int gSqlStatementTimeoutMs = kSqlStatementTimeoutMs;

// The worker threads of the statements. Never deleted: the end of the program does not wait
// for a driver stuck on a lock.
QThreadPool &statementThreads()
{
    static QThreadPool *const pool = new QThreadPool;
    return *pool;
}

} // namespace

bool runSqlQueryAction(ScriptAction &action, ScriptModel &script, const QString &logChannel)
{
    SqlQueryJob job(action, script, logChannel);
    job.run();
    return job.apply(action, script);
}

void startSqlQueryAction(const ScriptAction &action, const ScriptModel &script, const QString &logChannel,
    QObject *context, std::function<void(const SqlQueryJob &job)> finished)
{
    const auto job = std::make_shared<SqlQueryJob>(action, script, logChannel);
    // Copied before the worker starts: the worker's job is never read here while it runs.
    const auto late = std::make_shared<SqlQueryJob>(*job);
    const auto settled = std::make_shared<std::atomic_bool>(false);
    const auto timeout = new QTimer(context);
    timeout->setSingleShot(true);
    const int milliseconds = gSqlStatementTimeoutMs;
    QObject::connect(timeout, &QTimer::timeout, context, [=] {
        timeout->deleteLater();
        if (settled->exchange(true))
            return;
        // What the worker finds later goes nowhere.
        late->timedOut(milliseconds);
        finished(*late);
    });
    timeout->start(milliseconds);
    const QPointer<QObject> guard(context);
    statementThreads().start([=] {
        job->run();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [=] {
                if (!guard || settled->exchange(true))
                    return;
                timeout->stop();
                timeout->deleteLater();
                finished(*job);
            },
            Qt::QueuedConnection);
    });
}

bool applySqlQueryResult(const SqlQueryJob &job, ScriptAction &action, ScriptModel &script)
{
    return job.apply(action, script);
}

void setSqlStatementTimeoutForTests(int milliseconds)
{
    gSqlStatementTimeoutMs = milliseconds > 0 ? milliseconds : kSqlStatementTimeoutMs;
}

int sqlStatementsRunning()
{
    return statementThreads().activeThreadCount();
}

bool runScriptStatement(const QString &connectText, const QString &statement, const ScriptModel &script,
    const QString &logChannel, const QString &place)
{
    ScriptStatementRun run(connectText, logChannel, place);
    const bool ran = run.run(
        [&](QSqlQuery &query) { return run.execute(query, bindScriptVariables(statement, script.Variables)); });
    run.writeLog();
    return ran;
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
