// A contact date is one day wherever it comes from: every road that writes one
// (the editor, the import of .xlsx date cells and texts, .xls, text files in UTF-8
// and Windows-1254, an outside table, the older version's file, a field whose type
// becomes "Tarih" afterwards) and every reader (placeholders, the detail panel, the
// criteria of the advanced search and of "Gruba Kişi Ekle", Pellora's birthday,
// anniversary and custom-date greetings) agree on it. Seeded: the cases are drawn
// over road × written form × field, and a failing seed replays.
#include "../service/servicejobrig.h"
#include "core/db/contactcriteria.h"
#include "core/db/contactfilter.h"
#include "core/db/customfieldstore.h"
#include "core/db/undatedvalues.h"
#include "core/text/contactdate.h"
#include "core/text/placeholderexpansion.h"
#include "core/text/textcodec.h"
#include "import/contactimport.h"
#include "import/oldversionimport.h"
#include "import/outsidetableimport.h"
#include "import/spreadsheetimport.h"
#include "importfixtures.h"
#include "mdbwriter.h"
#include "service/automaticmessages.h"
#include "support/outsidesources.h"
#include "support/seededrun.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Each road is one way contacts reach TelDef. OldText and OldDate both use the old-version file,
// one with text date columns and one with Date columns. roadNames is indexed by Road, so its order
// must match.
enum Road { Editor, XlsxCell, XlsxText, Xls, CsvUtf8, Csv1254, Outside, OldText, OldDate, RoadCount };
const char *const roadNames[] = {"editor", "xlsx-cell", "xlsx-text", "xls", "csv-utf8", "csv-1254", "outside",
                                 "old-text", "old-date"};

// The fields every contact has: the two fixed dates, "Randevu" (of type "Tarih"
// from the start) and "Kontrol" (a text field whose type becomes "Tarih" after
// every import).
enum Field { Birthday, Anniversary, Randevu, Kontrol, FieldCount };
// Both arrays are indexed by Field: TelDef's columns, and the placeholder names used in templates,
// criteria and greetings.
const char *const columns[] = {"DGun", "EvYil", "cf01", "cf02"};
const char *const placeholders[] = {"DGun", "EvYil", "Randevu", "Kontrol"};

// How people write a day in a text.
const QStringList textForms{QStringLiteral("dd.MM.yyyy"), QStringLiteral("dd/MM/yyyy"), QStringLiteral("dd-MM-yyyy"),
                            QStringLiteral("d.M.yyyy"),   QStringLiteral("yyyy-MM-dd"), QStringLiteral("ddMMyyyy")};
// How a spreadsheet cell shows a date.
const QStringList cellFormats{QStringLiteral("DD.MM.YYYY"), QStringLiteral("D.M.YYYY"), QStringLiteral("YYYY-MM-DD"),
                              QStringLiteral("DD/MM/YYYY")};
// Values of a date field that are no date, as people type them.
const QStringList notDates{QStringLiteral("yarın"), QStringLiteral("31.02.2026"), QStringLiteral("17.12.26"),
                           QStringLiteral("Ocak sonu"), QStringLiteral("1712")};

// A valid day means the value is a date. written holds the typed text or, when cell is true, the
// cell's number format. A value with neither was left empty.
struct Value {
    QDate day;       // invalid: no date
    QString written; // the text written, or the cell's format for a date cell
    bool cell = false;
    bool isEmpty() const { return !day.isValid() && written.isEmpty(); }
};

// number is unique per contact and is the key used to find its row again in TelDef after any road.
struct Contact {
    Road road;
    QString number;
    QString name;
    Value values[FieldCount];
    int sourceRow = 0; // its row in the file it came from
};

// Failure text: the road, the number, the source row, and each field's written form with its ISO
// day.
QString describe(const Contact &c)
{
    QStringList parts;
    for (int f = 0; f < FieldCount; ++f)
        parts << QStringLiteral("%1=%2%3(%4)")
                     .arg(QLatin1String(columns[f]), c.values[f].cell ? QStringLiteral("cell:") : QString(),
                          c.values[f].written, c.values[f].day.toString(Qt::ISODate));
    return QStringLiteral("%1 %2 row %3: %4")
        .arg(QLatin1String(roadNames[c.road]), c.number)
        .arg(c.sourceRow)
        .arg(parts.join(u' '));
}

// What the readers show for a value: its day dotted, or what was written.
QString shownFor(const Value &v)
{
    // An empty value stays empty, and a value that is no date is shown as it was written.
    if (v.day.isValid())
        return v.day.toString(QStringLiteral("dd.MM.yyyy"));
    return v.written;
}

} // namespace

class TestContactDates : public QObject
{
    Q_OBJECT

private slots:
    // Each test run gets a fresh rig and empty contacts. cf01 is relabelled as the date field
    // Randevu, and cf02 as the text field Kontrol.
    void init();
    void cleanup();
    void everyRoadEveryReaderOneDay();

private:
    void draw(SeededRun &run);
    Value drawValue(SeededRun &run, Road road, Field field);
    void writeEditor();
    void writeWorkbook(const QString &name, const char *module, Road cellRoad, Road textRoad);
    void writeText(Road road);
    void writeOutside();
    void writeOld(Road road);
    void importFile(const QString &path, const QList<Contact *> &rows);
    void checkStored();
    void checkPlaceholders();
    void checkCriteria();
    void checkGreetings();

    std::unique_ptr<ServiceJobRig> m_rig;
    QTemporaryDir m_dir;
    QList<Contact> m_contacts;
    QList<QPair<int, int>> m_dayMonths; // the (month, day) pairs the days are drawn around
};

void TestContactDates::init()
{
    qputenv("TEXTORIA_SECRET_BACKEND", "file");
    m_rig = std::make_unique<ServiceJobRig>();
    QVERIFY(m_rig->ok);
    m_contacts.clear();
    const QSqlDatabase db = Db::DbConnection();
    QVERIFY(Sql::exec(db, QStringLiteral("UPDATE CustomFields SET caption = 'Randevu', type = 'Tarih' WHERE name = 'cf01'")));
    QVERIFY(Sql::exec(db, QStringLiteral("UPDATE CustomFields SET caption = 'Kontrol', type = 'Text' WHERE name = 'cf02'")));
}

void TestContactDates::cleanup()
{
    m_rig.reset();
}

// Out of 10 picks, 1 leaves the value empty and 1 gives a text that is no date, except on Editor
// and OldDate, where that pick falls through to a day. The rest draw a day from m_dayMonths in
// 1930–2029. Old roads leave Randevu and Kontrol empty.
Value TestContactDates::drawValue(SeededRun &run, Road road, Field field)
{
    Value v;
    const bool oldFile = road == OldText || road == OldDate;
    if (oldFile && field >= Randevu)
        return v; // the older version had no custom fields
    const int pick = run.random.bounded(10);
    if (pick == 0)
        return v; // left empty
    if (pick == 1 && road != Editor && road != OldDate) {
        v.written = notDates.at(run.random.bounded(int(notDates.size())));
        return v;
    }
    const auto dm = m_dayMonths.at(run.random.bounded(int(m_dayMonths.size())));
    const int year = 1930 + run.random.bounded(100);
    v.day = QDate(year, dm.first, dm.second);
    // For example, a draw of 29 February 2023 becomes 1 March 2023. Such a contact is greeted only
    // on a run whose day is 1 March.
    if (!v.day.isValid()) // 29 February of a year without it
        v.day = QDate(year, 3, 1);
    // A date cell is always used for XlsxCell and OldDate, and half the time for Xls. The editor
    // writes the dotted text of its masked box, and text roads use a random text form.
    if (road == XlsxCell || road == OldDate || (road == Xls && run.random.bounded(2) == 0)) {
        v.cell = true;
        v.written = cellFormats.at(run.random.bounded(int(cellFormats.size())));
    } else if (road == Editor) {
        v.written = v.day.toString(QStringLiteral("dd.MM.yyyy")); // the masked box's text
    } else {
        v.written = v.day.toString(textForms.at(run.random.bounded(int(textForms.size()))));
    }
    return v;
}

void TestContactDates::draw(SeededRun &run)
{
    // A few days of the year that many values share, so that the greetings of one
    // day meet every road; 29 February among them now and then.
    m_dayMonths.clear();
    // Days are drawn from 1 to 28 so that they exist in every month and year. A third of runs
    // replace the first day-month with 29 February.
    for (int k = 0; k < 3; ++k)
        m_dayMonths.append({1 + int(run.random.bounded(12)), 1 + int(run.random.bounded(28))});
    if (run.random.bounded(3) == 0)
        m_dayMonths[0] = {2, 29};
    const QStringList names{QStringLiteral("Şükrü"), QStringLiteral("Ayşe"), QStringLiteral("İsmail"),
                            QStringLiteral("Gülçin"), QStringLiteral("Ömer")};
    for (int i = 0; i < run.cases; ++i) {
        Contact c;
        c.road = Road(run.random.bounded(int(RoadCount)));
        // The number is "53" followed by the index padded to 8 digits (index 7 gives 5300000007),
        // so no two contacts share a number.
        c.number = QStringLiteral("53%1").arg(i, 8, 10, QLatin1Char('0'));
        c.name = names.at(run.random.bounded(int(names.size())));
        for (int f = 0; f < FieldCount; ++f)
            c.values[f] = drawValue(run, c.road, Field(f));
        m_contacts.append(c);
    }
}

// Writes straight into TelDef as the editor would. Date fields pass through maskedDateValue, while
// Kontrol keeps its raw text.
void TestContactDates::writeEditor()
{
    // The editor's masked boxes give their digits (maskedDateValue), the form it stores.
    for (const Contact &c : std::as_const(m_contacts)) {
        if (c.road != Editor)
            continue;
        QVariantList binds{c.number, c.name};
        for (int f = 0; f < FieldCount; ++f) // Kontrol is a text box still
            binds << (f == Kontrol ? c.values[f].written : maskedDateValue(c.values[f].written));
        QVERIFY(Sql::exec(Db::DbConnection(),
                          QStringLiteral("INSERT INTO TelDef (GsmNo, Ad, DGun, EvYil, cf01, cf02) VALUES (?, ?, ?, ?, ?, ?)"),
                          binds));
    }
}

// Runs the spreadsheet import and rebuilds the summary line it should print. Only DGun, EvYil and
// Randevu count, since Kontrol is still text then. At most NamedRowsAtMost row numbers are listed.
// The expected line stops after the names, so nothing after them is compared.
void TestContactDates::importFile(const QString &path, const QList<Contact *> &rows)
{
    SpreadsheetImport source;
    QVERIFY2(source.open(path), qPrintable(source.errorText()));
    QString message;
    QVERIFY2(source.checkSheets(source.sheetNames(), &message), qPrintable(message));
    QVERIFY2(source.run(Db::DbConnection(), 0, nullptr, {}, &message), qPrintable(message));
    // The last box counts the values of the date columns (Kontrol is still text)
    // that are no date, and names their rows.
    int cells = 0;
    QStringList named;
    for (const Contact *c : rows) {
        int here = 0;
        for (int f = Birthday; f <= Randevu; ++f)
            here += !c->values[f].day.isValid() && !c->values[f].written.isEmpty() ? 1 : 0;
        cells += here;
        if (here > 0 && named.size() < ImportTally::NamedRowsAtMost)
            named << QString::number(c->sourceRow);
    }
    const QString line = QStringLiteral("%1 Adet Tarih Alanı Değeri Tarih Olarak Okunamadı, Geldiği Gibi Kaydedildi "
                                        "(Satır: %2")
                             .arg(cells)
                             .arg(named.join(QStringLiteral(", ")));
    // With no undated values the message must not mention them at all. Otherwise it must contain
    // the rebuilt line.
    QVERIFY2(cells == 0 ? !message.contains(QStringLiteral("Tarih Olarak Okunamadı")) : message.contains(line),
             qPrintable(path + QStringLiteral(": ") + message + QStringLiteral("\nexpected: ") + line));
}

// Each value goes to the script as [cell, ISO day or written text, format]. The header is row 1,
// so the n-th contact written sits on row n + 1. The pointers in written stay valid because
// m_contacts does not change size after draw.
void TestContactDates::writeWorkbook(const QString &name, const char *module, Road cellRoad, Road textRoad)
{
    QJsonArray rows;
    QList<Contact *> written;
    for (Contact &c : m_contacts) {
        if (c.road != cellRoad && c.road != textRoad)
            continue;
        QJsonArray values;
        for (const Value &v : c.values)
            values.append(QJsonArray{v.cell, v.cell ? v.day.toString(Qt::ISODate) : v.written, v.cell ? v.written : QString()});
        rows.append(QJsonArray{c.number, c.name, values});
        c.sourceRow = int(rows.size()) + 1;
        written << &c;
    }
    if (rows.isEmpty())
        return;
    const QString path = m_dir.filePath(name);
    // openpyxl counts columns from 1 and xlwt from 0, so DGun is column 9 in one and 8 in the
    // other. Both write the same header. A cell gets a real datetime with its format, and an empty
    // text writes nothing.
    const QString script = QString::fromLatin1(module) == QLatin1String("openpyxl") ? QStringLiteral(R"(
import sys, json, datetime, openpyxl
wb = openpyxl.Workbook(); ws = wb.active
ws.append(['GsmNo', 'Ad', 'Soyad', 'Adres', 'Sehir', 'Telefon', 'Fax', 'EMail', 'DGun', 'EvYil', 'Randevu', 'Kontrol'])
for r, (number, ad, values) in enumerate(json.loads(sys.argv[2]), start=2):
    ws.cell(r, 1, number); ws.cell(r, 2, ad)
    for k, (cell, value, fmt) in enumerate(values):
        if cell:
            c = ws.cell(r, 9 + k, datetime.datetime.strptime(value, '%Y-%m-%d')); c.number_format = fmt
        elif value:
            ws.cell(r, 9 + k, value)
wb.save(sys.argv[1])
)")
                                                                                     : QStringLiteral(R"(
import sys, json, datetime, xlwt
wb = xlwt.Workbook(encoding='utf-8'); ws = wb.add_sheet('Hastalar')
for k, h in enumerate(['GsmNo', 'Ad', 'Soyad', 'Adres', 'Sehir', 'Telefon', 'Fax', 'EMail', 'DGun', 'EvYil', 'Randevu', 'Kontrol']):
    ws.write(0, k, h)
for r, (number, ad, values) in enumerate(json.loads(sys.argv[2]), start=1):
    ws.write(r, 0, number); ws.write(r, 1, ad)
    for k, (cell, value, fmt) in enumerate(values):
        if cell:
            ws.write(r, 8 + k, datetime.datetime.strptime(value, '%Y-%m-%d'), xlwt.easyxf(num_format_str=fmt))
        elif value:
            ws.write(r, 8 + k, value)
wb.save(sys.argv[1])
)");
    // The helper returns an error text, which is empty when the script succeeded.
    const QString why = runDebianPython(script, {path, QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact))});
    QVERIFY2(why.isEmpty(), qPrintable(why));
    importFile(path, written);
}

void TestContactDates::writeText(Road road)
{
    QString text = QStringLiteral("GsmNo;Ad;Soyad;Adres;Sehir;Telefon;Fax;EMail;DGun;EvYil;Randevu;Kontrol\r\n");
    QList<Contact *> written;
    int line = 1;
    for (Contact &c : m_contacts) {
        if (c.road != road)
            continue;
        text += c.number + QLatin1Char(';') + c.name + QStringLiteral(";;;;;;");
        for (const Value &v : c.values)
            text += QLatin1Char(';') + v.written;
        text += QStringLiteral("\r\n");
        c.sourceRow = ++line;
        written << &c;
    }
    if (written.isEmpty())
        return;
    const QString path = m_dir.filePath(QStringLiteral("%1.csv").arg(QLatin1String(roadNames[road])));
    // Only Csv1254 is encoded as Windows-1254. The other text road writes UTF-8.
    QVERIFY(writeBytes(path, road == Csv1254 ? Windows1254::encode(text) : text.toUtf8()));
    importFile(path, written);
}

void TestContactDates::writeOutside()
{
    const QString path = m_dir.filePath(QStringLiteral("dis.db"));
    OutsideSources::Source source = OutsideSources::sqlite(path);
    QVERIFY2(source.ok(), qPrintable(source.error));
    QStringList statements{QStringLiteral("CREATE TABLE Hasta (Tel TEXT, Isim TEXT, Dogum TEXT, Evlilik TEXT, "
                                          "Randevu TEXT, Kontrol TEXT)")};
    for (const Contact &c : std::as_const(m_contacts)) {
        if (c.road != Outside)
            continue;
        QStringList values{c.number, c.name};
        for (const Value &v : c.values)
            values << v.written;
        // Each value becomes an SQL string literal with its single quotes doubled, so a value such
        // as O'Neil stays one value.
        for (QString &v : values)
            v = QLatin1Char('\'') + v.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
        statements << QStringLiteral("INSERT INTO Hasta VALUES (%1)").arg(values.join(u','));
    }
    // With only the CREATE statement there are no Outside contacts, so nothing is imported.
    if (statements.size() == 1)
        return;
    QString error;
    QVERIFY2(OutsideSources::exec(source, statements, &error), qPrintable(error));
    OutsideTableImport import;
    QVERIFY2(import.load(source.connection, source.password, QStringLiteral("Hasta"), &error), qPrintable(error));
    OutsideTableImport::Mapping mapping;
    // Each pair ticks a field and names the Hasta column it comes from. The first number follows
    // the order of the workbook header above (GsmNo 0, Ad 1, DGun 8 … Kontrol 11). The second is
    // the column of Hasta (Tel 0 … Kontrol 5).
    const int valueColumns[][2] = {{0, 0}, {1, 1}, {8, 2}, {9, 3}, {10, 4}, {11, 5}};
    for (const auto &vc : valueColumns) {
        mapping.ticked[vc[0]] = true;
        mapping.column[vc[0]] = vc[1];
    }
    QString message;
    QVERIFY2(import.run(Db::DbConnection(), mapping, 0, nullptr, {}, &message), qPrintable(message));
}

void TestContactDates::writeOld(Road road)
{
    QList<QVariantList> rows;
    // Only Birthday and Anniversary can hold values here. On OldDate a value that is no date is
    // never drawn, so the count stays 0 there.
    int notDates = 0;
    QStringList named;
    for (const Contact &c : std::as_const(m_contacts)) {
        if (c.road != road)
            continue;
        int here = 0;
        for (int f : {Birthday, Anniversary})
            here += !c.values[f].day.isValid() && !c.values[f].written.isEmpty() ? 1 : 0;
        notDates += here;
        if (here > 0 && named.size() < ImportTally::NamedRowsAtMost)
            named << QString::number(rows.size() + 1);
        // On OldDate a valid day becomes a QDate, which is written into a Date column, and
        // anything else becomes Null. On OldText the written text goes in as it stands.
        const auto value = [road](const Value &v) -> QVariant {
            if (road == OldDate)
                return v.day.isValid() ? QVariant(v.day) : QVariant();
            return v.written;
        };
        // The values follow oldVersionTables' TelDef order: id, number, name, six empty texts,
        // DGun, EvYil.
        rows.append({int(rows.size()) + 1, c.number, c.name, QString(), QString(), QString(), QString(), QString(),
                     QString(), value(c.values[Birthday]), value(c.values[Anniversary])});
    }
    if (rows.isEmpty())
        return;
    const QString path = m_dir.filePath(QStringLiteral("%1.mdb").arg(QLatin1String(roadNames[road])));
    QString error;
    // One group named "Eski" and no memberships. The default options give Jet 4 with code page
    // 1254.
    QVERIFY2(MdbWriter::write(path,
                              MdbWriter::oldVersionTables(rows, {{1, QStringLiteral("Eski")}}, {},
                                                          road == OldDate ? MdbWriter::Type::Date : MdbWriter::Type::Text),
                              {}, &error),
             qPrintable(error));
    OldVersionImport import(Db::DbConnection());
    QCOMPARE(import.run(path), OldVersionImport::Outcome::Completed);
    // Its last box counts the values that are no date and names their rows.
    const QString message = OldVersionImport::messageFor(OldVersionImport::Outcome::Completed, import.counts());
    QCOMPARE(import.counts().notDates, notDates);
    QVERIFY2(notDates == 0 ? !message.contains(QStringLiteral("Tarih Olarak Okunamadı"))
                           : message.contains(QStringLiteral("(Satır: %1").arg(named.join(QStringLiteral(", ")))),
             qPrintable(message));
}

// What the roads stored: a date of a date column in its one form, anything else as it came.
void TestContactDates::checkStored()
{
    // A dated value must be stored as ddMMyyyy, so 7 March 1985 becomes "07031985". A value that
    // is no date, or an empty one, is stored as it came. Kontrol was text at import, so a date
    // cell arrives there dotted.
    for (const Contact &c : std::as_const(m_contacts)) {
        const QStringList stored = singleRowTexts(
            Db::DbConnection(), QStringLiteral("SELECT DGun, EvYil, cf01, cf02 FROM TelDef WHERE GsmNo = ?"), {c.number});
        for (int f = 0; f < FieldCount; ++f) {
            const Value &v = c.values[f];
            QString expected = v.day.isValid() ? v.day.toString(QStringLiteral("ddMMyyyy")) : v.written;
            if (f == Kontrol) // a text field when it was written: what came, a cell as the reader shows it
                expected = v.cell ? v.day.toString(QStringLiteral("dd.MM.yyyy")) : v.written;
            QVERIFY2(stored.value(f) == expected,
                     qPrintable(describe(c) + QStringLiteral(" stored %1").arg(stored.join(u'|'))));
        }
    }
}

// The placeholders of a send, and the detail panel: the day dotted, or the value as stored.
void TestContactDates::checkPlaceholders()
{
    // The four placeholders are joined by "|", so one expansion yields every field to compare.
    // Kontrol is stored as text in any form a person wrote, and it must still show the dotted day
    // now that it is a date field.
    const QSqlDatabase db = Db::DbConnection();
    const auto schema = Placeholders::ContactFieldSchema::read(db);
    QVERIFY(schema);
    QStringList names;
    for (const char *p : placeholders)
        names << QStringLiteral("[##%1##]").arg(QLatin1String(p));
    const QString templ = names.join(u'|');
    for (const Contact &c : std::as_const(m_contacts)) {
        const auto rows = Sql::rows(db, QStringLiteral("SELECT * FROM TelDef WHERE GsmNo = ?"), {c.number});
        QVERIFY(rows && rows->size() == 1);
        const Placeholders::ContactRowLookup lookup(*schema, &rows->first());
        // The detail panel shows each stored date value through TarihAyraci.
        QStringList expected, panel = singleRowTexts(
            db, QStringLiteral("SELECT DGun, EvYil, cf01, cf02 FROM TelDef WHERE GsmNo = ?"), {c.number});
        for (int f = 0; f < FieldCount; ++f)
            expected << shownFor(c.values[f]);
        for (QString &v : panel)
            v = TarihAyraci(v);
        const QString got = Placeholders::expand(templ, &lookup);
        QVERIFY2(got == expected.join(u'|'), qPrintable(describe(c) + QStringLiteral(" shows ") + got));
        QVERIFY2(panel == expected, qPrintable(describe(c) + QStringLiteral(" panel ") + panel.join(u'|')));
    }
}

// The advanced search and "Gruba Kişi Ekle": a date criterion finds exactly the
// contacts whose value is that day (or that day and month), in SQL and in memory.
void TestContactDates::checkCriteria()
{
    // Each distinct field-and-day pair among the drawn values is asked twice: as an exact day and
    // as day and month. The expected set is computed from the drawn days alone. The SQL result and
    // the in-memory match must both equal it.
    const QSqlDatabase db = Db::DbConnection();
    const CustomFieldStore fields(db);
    QSet<QString> asked;
    for (const Contact &probe : std::as_const(m_contacts)) {
        for (int f = 0; f < FieldCount; ++f) {
            const QDate day = probe.values[f].day;
            if (!day.isValid() || asked.contains(QStringLiteral("%1 %2").arg(f).arg(day.toString(Qt::ISODate))))
                continue;
            asked.insert(QStringLiteral("%1 %2").arg(f).arg(day.toString(Qt::ISODate)));
            for (const bool dayMonth : {false, true}) {
                ContactCriteria criteria;
                if (f == Birthday)
                    criteria.dgun = {true, day, dayMonth};
                else if (f == Anniversary)
                    criteria.evyil = {true, day, dayMonth};
                else
                    criteria.custom[f - Randevu] = {true, QLatin1String(placeholders[f]),
                                                    day.toString(QStringLiteral("ddMMyyyy"))};
                criteria.customDayMonth = dayMonth;
                const ContactCriteria::Result built = criteria.build(fields);
                QCOMPARE(int(built.kind), int(ContactCriteria::Result::Kind::Ok));
                QVariantList binds;
                const auto where = ContactFilter::sqlWhere(built.conditions, &binds);
                QVERIFY(where);
                const auto found = Sql::rows(db, QStringLiteral("SELECT GsmNo FROM TelDef WHERE ") + *where, binds);
                QVERIFY(found);
                QSet<QString> inSql, expected;
                for (const Sql::Row &r : *found)
                    inSql.insert(r.value(0).toString());
                for (const Contact &c : std::as_const(m_contacts)) {
                    const QDate d = c.values[f].day;
                    if (d.isValid() && (dayMonth ? d.month() == day.month() && d.day() == day.day() : d == day))
                        expected.insert(c.number);
                }
                const QString what = QStringLiteral("%1 %2 %3: SQL finds %4, expected %5")
                                         .arg(QLatin1String(columns[f]), day.toString(Qt::ISODate),
                                              dayMonth ? QStringLiteral("day-month") : QStringLiteral("day"),
                                              QStringList(inSql.values()).join(u','),
                                              QStringList(expected.values()).join(u','));
                QVERIFY2(inSql == expected, qPrintable(what));
                // The same in memory, as lists kept on a page filter them.
                const auto rows = Sql::rows(db, QStringLiteral("SELECT GsmNo, DGun, EvYil, cf01, cf02 FROM TelDef"));
                QVERIFY(rows);
                QSet<QString> inMemory;
                for (const Sql::Row &r : *rows) {
                    // Maps a column name to its place in the SELECT above. Any other column gives
                    // an invalid QVariant.
                    const auto valueOf = [&r](const QString &column) {
                        const int k = QStringList{"GsmNo", "DGun", "EvYil", "cf01", "cf02"}.indexOf(column);
                        return k < 0 ? QVariant() : r.value(k);
                    };
                    if (ContactFilter::matches(built.conditions, valueOf))
                        inMemory.insert(r.value(0).toString());
                }
                QVERIFY2(inMemory == expected, qPrintable(what + QStringLiteral(" (in memory)")));
            }
        }
    }
}

// Pellora on each of the drawn days: every contact whose birthday, anniversary,
// Randevu or Kontrol falls on it gets its greeting with the day dotted; the values
// that are no date are said, field by field, and nobody is greeted for them.
void TestContactDates::checkGreetings()
{
    const QSqlDatabase db = Db::DbConnection();
    // Replaces the automatic messages with one row of birthday and anniversary templates, and adds
    // one template for each custom date field. Each text begins with the prefix that the expected
    // texts use.
    QVERIFY(Sql::exec(db, QStringLiteral("DELETE FROM OtoMsg")));
    QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO OtoMsg VALUES ('1', 'DG [##Ad##] [##DGun##]', '1', "
                                         "'EY [##Ad##] [##EvYil##]', '1')")));
    QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO OtoMsgCustF (CustFName, Msg) VALUES ('Randevu', "
                                         "'RV [##Ad##] [##Randevu##]'), ('Kontrol', 'KT [##Ad##] [##Kontrol##]')")));
    const char *const prefixes[] = {"DG", "EY", "RV", "KT"};
    const QString labels[] = {QStringLiteral("Doğum günü"), QStringLiteral("Evlilik yıldönümü"),
                              QStringLiteral("Özel tarih (Randevu)"), QStringLiteral("Özel tarih (Kontrol)")};
    const QString fieldNames[] = {QStringLiteral("Doğum Günü"), QStringLiteral("Evlilik Yıldönümü"),
                                  QStringLiteral("Randevu"), QStringLiteral("Kontrol")};
    // Counts the written values that are no date in each field over all contacts. The notice for a
    // field is expected on every run whenever its count is above zero.
    int undated[FieldCount] = {};
    for (const Contact &c : std::as_const(m_contacts))
        for (int f = 0; f < FieldCount; ++f)
            undated[f] += !c.values[f].day.isValid() && !c.values[f].written.isEmpty() ? 1 : 0;

    QList<QPair<int, int>> runs;
    for (const auto &dm : std::as_const(m_dayMonths))
        if (!runs.contains(dm))
            runs.append(dm);
    // 2028, 2032, 2036 and so on are all leap years, so a 29 February run has a real day. Giving
    // each run its own year keeps earlier runs from counting as today.
    int year = 2028; // leap years, each run a day of its own
    for (const auto &dm : std::as_const(runs)) {
        const QDate today(year, dm.first, dm.second);
        year += 4;
        const qsizetype sentBefore = m_rig->sentSms().size();
        m_rig->prompt.shown.clear();
        m_rig->clock.set(QDateTime(today, QTime(10, 0)));
        AutomaticMessages(*m_rig->context, db).run();
        QList<SentSms> expected;
        for (int f = 0; f < FieldCount; ++f) {
            for (const Contact &c : std::as_const(m_contacts)) {
                const QDate d = c.values[f].day;
                if (d.isValid() && d.month() == today.month() && d.day() == today.day())
                    expected.append({c.number, QStringLiteral("%1 %2 %3")
                                                   .arg(QLatin1String(prefixes[f]), c.name,
                                                        d.toString(QStringLiteral("dd.MM.yyyy")))});
            }
        }
        // Only the messages sent during this run are compared. Both lists are sorted by prefix and
        // number because the sending order is not checked, and each (prefix, number) pair occurs
        // at most once.
        QList<SentSms> sent = m_rig->sentSms().mid(sentBefore);
        const auto order = [](const SentSms &a, const SentSms &b) {
            return std::pair(a.text.left(2), a.number) < std::pair(b.text.left(2), b.number);
        };
        std::sort(sent.begin(), sent.end(), order);
        std::sort(expected.begin(), expected.end(), order);
        QCOMPARE(sent, expected);
        QStringList said;
        for (const auto &shown : std::as_const(m_rig->prompt.shown))
            said << shown.text;
        QStringList expectedSaid;
        QList<UndatedValues::Met> expectedMet;
        for (int f = 0; f < FieldCount; ++f) {
            if (undated[f] > 0) {
                expectedSaid << UndatedValues::noticeText(labels[f], fieldNames[f], undated[f]);
                expectedMet.append({labels[f], fieldNames[f], undated[f]});
            }
        }
        QCOMPARE(said, expectedSaid);
        // Textoria's Pellora strip reads the same for that day.
        QCOMPARE(UndatedValues::said(db, today), expectedMet);
    }
}

void TestContactDates::everyRoadEveryReaderOneDay()
{
    // Every writer below reads m_contacts, which draw fills, and some keep pointers into it, so
    // the list must not change afterwards.
    SeededRun run("TEXTORIA_CONTACT_DATES_SEED", "TEXTORIA_CONTACT_DATES_CASES", 60);
    draw(run);
    writeEditor();
    writeWorkbook(QStringLiteral("hastalar.xlsx"), "openpyxl", XlsxCell, XlsxText);
    writeWorkbook(QStringLiteral("hastalar.xls"), "xlwt", Xls, Xls);
    writeText(CsvUtf8);
    writeText(Csv1254);
    writeOutside();
    writeOld(OldText);
    writeOld(OldDate);
    // QVERIFY inside a helper returns only from that helper, so a failure in any writer is caught
    // here, before the readers run.
    if (QTest::currentTestFailed())
        return;
    // Every contact must have reached TelDef exactly once, including those whose values were all
    // empty.
    QCOMPARE(countRows(Db::DbConnection(), QStringLiteral("SELECT count(*) FROM TelDef")), int(m_contacts.size()));
    // Kontrol becomes a date field once every road has written it as text.
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("UPDATE CustomFields SET type = 'Tarih' WHERE name = 'cf02'")));
    checkStored();
    checkPlaceholders();
    checkCriteria();
    checkGreetings();
}

QTEST_GUILESS_MAIN(TestContactDates)
#include "tst_contactdates.moc"
