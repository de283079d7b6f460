// Contact dates read by value, at 10k, 100k and 1M contacts whose Randevu (a
// "Tarih" field) holds a day in the forms imports leave (ddmmyyyy, dd.mm.yyyy,
// d/m/yyyy, yyyy-mm-dd) and now and then a text that is no date:
//   peer       the bare statements the old readers ran: the column equal to the
//              eight digits, and its first four characters equal to ddmm
//   (a)        the search's and "Gruba Kişi Ekle"'s date criterion (ContactCriteria
//              -> ContactFilter::sqlWhere), the whole day and day and month
//   (b)        Pellora's pass: the contacts of a day and month, and its count of
//              the values that are no date
//
//   bench_contactdates [--benchmark_filter=...]

#include "benchmain.h"
#include "core/db/contactcriteria.h"
#include "core/db/customfieldstore.h"
#include "core/db/sqlutil.h"
#include "core/db/undatedvalues.h"
#include "standins/scratchdatabase.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <map>
#include <memory>

namespace {

// The data.mdb of one size, filled when the size changes (the benchmarks run size
// by size, main() registers them so).
QSqlDatabase folderOf(int contacts)
{
    static std::unique_ptr<ScratchDatabase> scratch;
    static int filled = -1;
    if (filled != contacts) {
        scratch.reset();
        scratch = std::make_unique<ScratchDatabase>();
        filled = contacts;
        QSqlDatabase db = scratch->db();
        Sql::exec(db, QStringLiteral("UPDATE CustomFields SET caption = 'Randevu', type = 'Tarih' WHERE name = 'cf01'"));
        QRandomGenerator random(7);
        const QStringList forms{QStringLiteral("ddMMyyyy"), QStringLiteral("dd.MM.yyyy"), QStringLiteral("d/M/yyyy"),
                                QStringLiteral("yyyy-MM-dd")};
        Sql::exec(db, QStringLiteral("BEGIN"));
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral("INSERT INTO TelDef (GsmNo, Ad, cf01) VALUES (?, ?, ?)"));
        for (int i = 0; i < contacts; ++i) {
            const QDate day = QDate(2026, 1, 1).addDays(random.bounded(365));
            insert.addBindValue(QStringLiteral("53%1").arg(i, 8, 10, QLatin1Char('0')));
            insert.addBindValue(QStringLiteral("Ad %1").arg(i));
            insert.addBindValue(i % 50 == 0 ? QStringLiteral("yarın") : day.toString(forms.at(i % forms.size())));
            insert.exec();
        }
        Sql::exec(db, QStringLiteral("COMMIT"));
    }
    return scratch->db();
}

int rowsOf(const QSqlDatabase &db, const QString &sql, const QVariantList &binds)
{
    const auto rows = Sql::rows(db, sql, binds);
    return rows ? int(rows->size()) : -1;
}

void peerWholeDay(benchmark::State &state)
{
    const QSqlDatabase db = folderOf(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(rowsOf(db, QStringLiteral("SELECT GsmNo FROM TelDef WHERE cf01 = ?"), {"17122026"}));
}

void peerDayMonth(benchmark::State &state)
{
    const QSqlDatabase db = folderOf(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            rowsOf(db, QStringLiteral("SELECT * FROM TelDef WHERE substr(cf01, 1, 4) = ? ORDER BY id"), {"1712"}));
}

void criterion(benchmark::State &state, bool dayMonth)
{
    const QSqlDatabase db = folderOf(int(state.range(0)));
    ContactCriteria criteria;
    criteria.custom[0] = {true, QStringLiteral("Randevu"), QStringLiteral("17122026")};
    criteria.customDayMonth = dayMonth;
    const auto built = criteria.build(CustomFieldStore(db));
    QVariantList binds;
    const QString where = ContactFilter::sqlWhere(built.conditions, &binds).value_or(QStringLiteral("0"));
    int found = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(found = rowsOf(db, QStringLiteral("SELECT GsmNo FROM TelDef WHERE ") + where, binds));
    state.counters["found"] = found;
}

void criterionWholeDay(benchmark::State &state) { criterion(state, false); }
void criterionDayMonth(benchmark::State &state) { criterion(state, true); }

void greetingPass(benchmark::State &state)
{
    const QSqlDatabase db = folderOf(int(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            rowsOf(db, QStringLiteral("SELECT * FROM TelDef WHERE contact_daymonth(cf01) = ? ORDER BY id"), {"1712"}));
        benchmark::DoNotOptimize(UndatedValues::count(db, QStringLiteral("cf01")));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const std::pair<const char *, void (*)(benchmark::State &)> runs[] = {
        {"peerWholeDay", peerWholeDay},           {"criterionWholeDay", criterionWholeDay},
        {"peerDayMonth", peerDayMonth},           {"criterionDayMonth", criterionDayMonth},
        {"greetingPass", greetingPass}};
    for (int contacts : {10000, 100000, 1000000})
        for (const auto &[name, run] : runs)
            benchmark::RegisterBenchmark(name, run)->Arg(contacts)->Unit(benchmark::kMillisecond);
    return runRegisteredBenchmarks(argc, argv);
}
