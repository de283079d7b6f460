#include "core/db/contactfilter.h"
#include "core/db/sqlutil.h"
#include "core/db/undatedvalues.h"
#include "core/text/contactdate.h"
#include "core/text/sharedprocs.h"
#include "support/seededrun.h"
#include "support/testdatabase.h"

#include <QTest>

// A contact date is read by its value, in every form people and spreadsheets write
// one, the same in C++ and in SQL; what is no date is kept and shown as it is.
class TestContactDate : public QObject
{
    Q_OBJECT

private slots:
    void forms_data();
    void forms();
    void sqlReadsAsCpp_data() { forms_data(); }
    void sqlReadsAsCpp();
    void writtenFormsReadAsTheirDay();
    void noDateIsNeverCut();
    void undatedCountsWhatImportsSay();
};

void TestContactDate::forms_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("stored"); // what a road writing a date stores
    QTest::addColumn<QString>("shown");  // the placeholder and the detail panel
    QTest::addColumn<bool>("date");

    QTest::newRow("digits") << "17122026" << "17122026" << "17.12.2026" << true;
    QTest::newRow("dots") << "17.12.2026" << "17122026" << "17.12.2026" << true;
    QTest::newRow("slashes") << "17/12/2026" << "17122026" << "17.12.2026" << true;
    QTest::newRow("dashes") << "17-12-2026" << "17122026" << "17.12.2026" << true;
    QTest::newRow("short") << "7.3.2026" << "07032026" << "07.03.2026" << true;
    QTest::newRow("iso") << "2026-12-17" << "17122026" << "17.12.2026" << true;
    QTest::newRow("iso-short") << "2026-3-7" << "07032026" << "07.03.2026" << true;
    QTest::newRow("cell-with-time") << "17.12.2026 00:00:00" << "17122026" << "17.12.2026" << true;
    QTest::newRow("iso-with-T") << "2026-12-17T10:30:00.000" << "17122026" << "17.12.2026" << true;
    QTest::newRow("blanks-around") << "  17.12.2026 " << "17122026" << "17.12.2026" << true;
    QTest::newRow("no-break-space-and-cr") << "\u00a017.12.2026\r" << "17122026" << "17.12.2026" << true;
    QTest::newRow("cell-with-short-time") << "17.12.2026 9:05" << "17122026" << "17.12.2026" << true;
    QTest::newRow("leap-day") << "29.02.2028" << "29022028" << "29.02.2028" << true;
    // Kept as they came.
    QTest::newRow("empty") << "" << "" << "" << false;
    QTest::newRow("blank") << " " << " " << " " << false;
    QTest::newRow("no-such-day") << "31.02.2026" << "31.02.2026" << "31.02.2026" << false;
    QTest::newRow("no-such-day-digits") << "31022026" << "31022026" << "31022026" << false;
    QTest::newRow("not-a-leap-year") << "29.02.2026" << "29.02.2026" << "29.02.2026" << false;
    QTest::newRow("mixed-separators") << "17.12/2026" << "17.12/2026" << "17.12/2026" << false;
    QTest::newRow("two-digit-year") << "17.12.26" << "17.12.26" << "17.12.26" << false;
    QTest::newRow("month-first-iso-dots") << "2026.12.17" << "2026.12.17" << "2026.12.17" << false;
    QTest::newRow("nine-digits") << "171220261" << "171220261" << "171220261" << false;
    QTest::newRow("year-dropped") << "1712" << "1712" << "1712" << false;
    QTest::newRow("words-after") << "17.12.2026 iptal" << "17.12.2026 iptal" << "17.12.2026 iptal" << false;
    // What follows a date and is no time is not dropped by reading the date alone.
    QTest::newRow("two-dates") << "17.12.2026 18.12.2026" << "17.12.2026 18.12.2026" << "17.12.2026 18.12.2026" << false;
    QTest::newRow("date-and-number") << "17.12.2026 2" << "17.12.2026 2" << "17.12.2026 2" << false;
    QTest::newRow("date-and-digits") << "17.12.2026 1430" << "17.12.2026 1430" << "17.12.2026 1430" << false;
    QTest::newRow("no-such-hour") << "17.12.2026 25:00" << "17.12.2026 25:00" << "17.12.2026 25:00" << false;
    QTest::newRow("iso-and-range") << "2026-12-17T10:30:00.000.5" << "2026-12-17T10:30:00.000.5"
                                   << "2026-12-17T10:30:00.000.5" << false;
    QTest::newRow("words") << "yarın öğleden sonra" << "yarın öğleden sonra" << "yarın öğleden sonra" << false;
    QTest::newRow("serial") << "46373" << "46373" << "46373" << false;
    QTest::newRow("ancient") << "01.01.0999" << "01.01.0999" << "01.01.0999" << false;
    QTest::newRow("arabic-digits") << "١٧.١٢.٢٠٢٦" << "١٧.١٢.٢٠٢٦" << "١٧.١٢.٢٠٢٦" << false;
}

void TestContactDate::forms()
{
    QFETCH(QString, value);
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QFETCH(bool, date);
    bool notDate = false;
    QCOMPARE(ContactDate::storedForm(value, &notDate), stored);
    QCOMPARE(ContactDate::read(value).has_value(), date);
    QCOMPARE(notDate, !date && !value.trimmed().isEmpty());
    QCOMPARE(ContactDate::shown(value), shown);
    QCOMPARE(TarihAyraci(value), shown);
    // The stored form reads as the same day as the value.
    QCOMPARE(ContactDate::read(stored), ContactDate::read(value));
}

void TestContactDate::sqlReadsAsCpp()
{
    QFETCH(QString, value);
    QFETCH(QString, stored);
    TestDatabase tdb;
    const auto day = ContactDate::read(value);
    const auto row = Sql::rows(tdb.db(), QStringLiteral("SELECT contact_date(?), contact_daymonth(?)"), {value, value});
    QVERIFY(row && row->size() == 1);
    QCOMPARE(row->first().at(0).isNull(), !day.has_value());
    QCOMPARE(row->first().at(1).isNull(), !day.has_value());
    if (day) {
        QCOMPARE(row->first().at(0).toString(), stored);
        QCOMPARE(row->first().at(1).toString(), stored.left(4));
    }
}

// Every day of the years people use, written in every form, reads as that day in
// C++ and in SQL, and the conditions of the searches find it by its day alone.
void TestContactDate::writtenFormsReadAsTheirDay()
{
    SeededRun run("TEXTORIA_DATES_SEED", "TEXTORIA_DATES_CASES", 400);
    TestDatabase tdb;
    const QSqlDatabase db = tdb.db();
    const QStringList forms{QStringLiteral("ddMMyyyy"),   QStringLiteral("dd.MM.yyyy"), QStringLiteral("dd/MM/yyyy"),
                            QStringLiteral("dd-MM-yyyy"), QStringLiteral("d.M.yyyy"),   QStringLiteral("d/M/yyyy"),
                            QStringLiteral("yyyy-MM-dd"), QStringLiteral("dd.MM.yyyy HH:mm:ss"),
                            QStringLiteral("yyyy-MM-ddTHH:mm:ss")};
    const QDate first(1900, 1, 1);
    for (int i = 0; i < run.cases; ++i) {
        const QDate day = first.addDays(run.random.bounded(int(first.daysTo(QDate(2100, 12, 31)))));
        const QString form = forms.at(run.random.bounded(int(forms.size())));
        QString value = QDateTime(day, QTime(run.random.bounded(24), run.random.bounded(60))).toString(form);
        if (run.random.bounded(4) == 0)
            value = QStringLiteral(" ") + value + QStringLiteral(" ");
        const QString what = QStringLiteral("case %1: %2 as \"%3\"").arg(i).arg(day.toString(Qt::ISODate), value);
        QVERIFY2(ContactDate::read(value) == day, qPrintable(what));
        QVERIFY2(ContactDate::storedForm(value) == day.toString(QStringLiteral("ddMMyyyy")), qPrintable(what));
        QVERIFY2(ContactDate::shown(value) == day.toString(QStringLiteral("dd.MM.yyyy")), qPrintable(what));
        const auto sql = Sql::scalar(db, QStringLiteral("SELECT contact_date(?)"), {value});
        QVERIFY2(sql && sql->toString() == day.toString(QStringLiteral("ddMMyyyy")), qPrintable(what));
        // The search conditions over this one value, in memory.
        const auto valueOf = [&value](const QString &) { return QVariant(value); };
        const QString key = day.toString(QStringLiteral("ddMMyyyy"));
        const QString other = day.addDays(1 + run.random.bounded(400)).toString(QStringLiteral("ddMMyyyy"));
        using Op = ContactCondition::Op;
        QVERIFY2(ContactFilter::matches({{QStringLiteral("cf01"), Op::SameDay, key}}, valueOf), qPrintable(what));
        QVERIFY2(!ContactFilter::matches({{QStringLiteral("cf01"), Op::SameDay, other}}, valueOf), qPrintable(what));
        QVERIFY2(ContactFilter::matches({{QStringLiteral("cf01"), Op::DayMonth, key}}, valueOf), qPrintable(what));
        QVERIFY2(ContactFilter::matches({{QStringLiteral("cf01"), Op::DayMonth, other}}, valueOf)
                     == (other.left(4) == key.left(4)),
                 qPrintable(what));
    }
}

// Texts of the characters dates are made of, in any order: whatever does not read
// as a date is stored and shown exactly as it came; whatever does is a real day
// that its stored form names again.
void TestContactDate::noDateIsNeverCut()
{
    SeededRun run("TEXTORIA_DATES_SEED", "TEXTORIA_DATES_CASES", 2000);
    TestDatabase tdb;
    const QString alphabet = QStringLiteral("0123456789012345678901234567890123456789./- T:aış\t\u00a0\r");
    for (int i = 0; i < run.cases; ++i) {
        QString value;
        const int length = run.random.bounded(14);
        for (int k = 0; k < length; ++k)
            value += alphabet.at(run.random.bounded(int(alphabet.size())));
        const QString what = QStringLiteral("case %1: \"%2\"").arg(i).arg(value);
        const auto day = ContactDate::read(value);
        bool notDate = false;
        const QString stored = ContactDate::storedForm(value, &notDate);
        if (!day) {
            QVERIFY2(stored == value && ContactDate::shown(value) == value, qPrintable(what));
            QVERIFY2(notDate == !value.trimmed().isEmpty(), qPrintable(what));
        } else {
            QVERIFY2(day->isValid() && ContactDate::read(stored) == day && !notDate, qPrintable(what));
        }
        const auto sql = Sql::scalar(tdb.db(), QStringLiteral("SELECT contact_date(?)"), {value});
        QVERIFY2(sql && sql->isNull() == !day && (!day || sql->toString() == stored), qPrintable(what));
    }
}

// Pellora counts as unreadable exactly the values an import says are no date:
// blanks of any kind (a no-break space, a tab a Turkish PC's file carries) are
// nothing, not a value it failed to read.
void TestContactDate::undatedCountsWhatImportsSay()
{
    TestDatabase tdb;
    const QStringList values{QStringLiteral("17.12.2026"), QStringLiteral("sonra bakılacak"), QStringLiteral(" "),
                             QStringLiteral("\u00a0"), QStringLiteral("\t"), QStringLiteral("\u00a0\u2003\r\n"),
                             QStringLiteral("12/17/2026"), QString(), QStringLiteral("\u00a012/17/2026")};
    int notDates = 0;
    for (int i = 0; i < values.size(); ++i) {
        bool notDate = false;
        ContactDate::storedForm(values.at(i), &notDate);
        notDates += notDate ? 1 : 0;
        QVERIFY(Sql::exec(tdb.db(), QStringLiteral("INSERT INTO TelDef (GsmNo, Ad, DGun) VALUES (?, 'a', ?)"),
                          {QStringLiteral("53200000%1").arg(i, 2, 10, QLatin1Char('0')), values.at(i)}));
    }
    QCOMPARE(notDates, 3);
    QCOMPARE(UndatedValues::count(tdb.db(), QStringLiteral("DGun")), std::optional<int>(notDates));
}

QTEST_GUILESS_MAIN(TestContactDate)
#include "tst_contactdate.moc"
