// The phone book on a voice.mdb of 100,000 generated contacts: the window's fill of the "All"
// and "S - Z" tabs against the bare forward-only read of the same query through QtSql in the
// same run; a caller lookup by phone number through its index on an open file, and as each
// ring makes it: the line's caller identification naming the caller over the connection it
// keeps, in turn with the bare query of QtSql for the same number (its median at most 100 us
// and 1.3 times the bare query's, or the benchmark is marked with an error).
//
// Counters: items processed are the listed entries; median_us_per_entry, and
// ratio_to_bare_read, the fill's median over the bare read's median; ratio_to_bare_query, the
// ring look-up's median over the bare query's.

#include "bench_stats.h"
#include "offscreen_main.h"
#include "support/fixture.h"
#include "support/generated_contacts.h"

#include "core/database.h"
#include "core/schema.h"
#include "line/caller_identification.h"
#include "line/line_state.h"
#include "phonebook/phone_book_table.h"
#include "phonebook/windows/phonebook_form.h"
#include "script/script_model.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kRows = 100000;
constexpr double kRingLimitUs = 100;
constexpr double kRingLimitRatio = 1.3;

struct Book {
    ProgramFolderFixture folder;
    QStringList phones;
};

std::unique_ptr<Book> makeBook()
{
    auto book = std::make_unique<Book>();
    createMissingDatabases();
    PhoneBook::PhoneBookFile file;
    book->phones = addGeneratedContacts(file.database(), kRows);
    return book;
}

// Made before the benchmarks run and gone before the application is.
Book *gBook = nullptr;

Book &book()
{
    return *gBook;
}

// The query the window's fill runs, read forward-only with every value taken as text.
qint64 bareRead(const QString &where, const QVariantList &values)
{
    PhoneBook::PhoneBookFile file;
    QSqlQuery query(file.database());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT phone_id, fname, sname, cname, fax, phone, ipaddress, handle FROM phone_book")
        + where + QStringLiteral(" ORDER BY sname"));
    for (const QVariant &value : values)
        query.addBindValue(value);
    query.exec();
    qint64 rows = 0;
    while (query.next()) {
        for (int i = 0; i < 8; ++i)
            benchmark::DoNotOptimize(query.value(i).toString());
        ++rows;
    }
    return rows;
}

void fill(benchmark::State &state, const QString &letters)
{
    QString where;
    QVariantList values;
    if (letters != QLatin1String("*")) {
        QStringList conditions;
        for (const QChar letter : letters) {
            conditions << QStringLiteral("sname LIKE ?");
            values << QString(letter) + u'%';
        }
        where = QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" OR "));
    }
    PhonebookForm window;
    std::vector<double> fills;
    std::vector<double> bare;
    qint64 listed = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        window.FillPhoneList(letters);
        const double filled = double(timer.nsecsElapsed()) / 1e9;
        fills.push_back(filled);
        state.SetIterationTime(filled);
        listed = window.model().rowCount();
        timer.restart();
        benchmark::DoNotOptimize(bareRead(where, values));
        bare.push_back(double(timer.nsecsElapsed()) / 1e9);
    }
    const double fillMedian = percentile(fills, 0.5);
    state.SetItemsProcessed(state.iterations() * listed);
    state.counters["listed"] = double(listed);
    state.counters["median_us_per_entry"] = listed ? fillMedian * 1e6 / double(listed) : 0;
    state.counters["ratio_to_bare_read"] = fillMedian / percentile(bare, 0.5);
}

void BM_FillAll(benchmark::State &state)
{
    fill(state, QStringLiteral("*"));
}
BENCHMARK(BM_FillAll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

void BM_FillSToZ(benchmark::State &state)
{
    fill(state, QStringLiteral("stuvwxyz"));
}
BENCHMARK(BM_FillSToZ)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

// Finds random rows by phone number on an open file.
void BM_LookUpByPhone(benchmark::State &state)
{
    const QStringList &phones = book().phones;
    QRandomGenerator random(42);
    PhoneBook::PhoneBookFile file;
    std::vector<double> lookups;
    for (auto _ : state) {
        const QString phone = phones.at(random.bounded(int(phones.size())));
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(file.findByKey(PhoneBook::LookupKey::PhoneOrFax, phone));
        const double took = double(timer.nsecsElapsed()) / 1e9;
        lookups.push_back(took);
        state.SetIterationTime(took);
    }
    state.counters["median_us"] = percentile(lookups, 0.5) * 1e6;
}
BENCHMARK(BM_LookUpByPhone)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

// The ring's statement run by QtSql alone on a connection of its own, prepared once: bound,
// run, its one row's names read and the statement reset.
class BareRingQuery {
public:
    BareRingQuery()
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnection);
        db.setDatabaseName(Db::voicePath());
        db.open();
        m_query = QSqlQuery(db);
        m_query.setForwardOnly(true);
        m_query.prepare(
            PhoneBook::lookupStatement(PhoneBook::LookupKey::PhoneOrFax)
                .replace(QStringLiteral("SELECT *"), QStringLiteral("SELECT phone_id, fname, sname, cname")));
    }
    ~BareRingQuery()
    {
        m_query = QSqlQuery();
        QSqlDatabase::database(kConnection, false).close();
        QSqlDatabase::removeDatabase(kConnection);
    }
    QString name(const QString &phone)
    {
        m_query.bindValue(0, phone);
        m_query.bindValue(1, phone);
        QString name;
        if (m_query.exec() && m_query.next())
            name = m_query.value(1).toString() + u' ' + m_query.value(2).toString() + m_query.value(3).toString();
        m_query.finish();
        return name;
    }

private:
    static inline const QString kConnection = QStringLiteral("bare ring query");
    QSqlQuery m_query;
};

// A ringing caller named as the line names it, from the number the call gave, in turn with the
// bare query for the same number.
void BM_RingLookUp(benchmark::State &state)
{
    const QStringList &phones = book().phones;
    QRandomGenerator random(42);
    const ScriptModel script;
    LineState line;
    const CallerIdentification callerId(script, line, nullptr);
    BareRingQuery bare;
    std::vector<double> lookups;
    std::vector<double> bareLookups;
    for (auto _ : state) {
        const QString phone = phones.at(random.bounded(int(phones.size())));
        line.cCallerID = phone;
        QString name;
        QString bareName;
        double took = 0;
        runInTurn(
            lookups.size(),
            [&] {
                QElapsedTimer timer;
                timer.start();
                name = callerId.TapiCallerName();
                took = double(timer.nsecsElapsed()) / 1e9;
            },
            [&] {
                QElapsedTimer timer;
                timer.start();
                bareName = bare.name(phone);
                bareLookups.push_back(double(timer.nsecsElapsed()) / 1e9);
            });
        lookups.push_back(took);
        state.SetIterationTime(took);
        if (name.isEmpty() || bareName.isEmpty()) {
            state.SkipWithError("a caller in the phone book was not named");
            return;
        }
    }
    const double medianUs = percentile(lookups, 0.5) * 1e6;
    const double ratio = percentile(lookups, 0.5) / percentile(bareLookups, 0.5);
    state.counters["median_us"] = medianUs;
    state.counters["ratio_to_bare_query"] = ratio;
    std::fprintf(stderr, "ring look-up: median %.1f us, %.2f times the bare query\n", medianUs, ratio);
    if (medianUs > kRingLimitUs)
        state.SkipWithError("a ring's look-up takes more than 100 us");
    else if (ratio > kRingLimitRatio)
        state.SkipWithError("a ring's look-up takes more than 1.3 times the bare query");
}
BENCHMARK(BM_RingLookUp)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1000);

} // namespace

int main(int argc, char **argv)
{
    return offscreenBenchmarkMain(argc, argv, [] {
        std::unique_ptr<Book> made = makeBook();
        gBook = made.get();
        benchmark::RunSpecifiedBenchmarks();
        gBook = nullptr;
    });
}
