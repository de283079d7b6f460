/*
 * Exercises the outside-database layer: the text form of a connection description, the value
 * helpers behind the filter builder, and OutsideSession's listing, lookup and filtered reads
 * against SQLite, PostgreSQL and ODBC sources built by OutsideSources. Each data-driven slot pairs
 * a _data method that fills QTest rows with a body that fetches them. The per-driver tests share
 * m_dir and m_files through source(), which gives each file-based source a fresh numbered file. In
 * every test here a session is opened before findTable, and the table it returns is what read,
 * readRows, selectStatement and textColumns take. Other tests check that saved passwords stay out
 * of the data file, and compare folded Turkish matching with an external Python reference.
 */
#include "core/db/database.h"
#include "core/db/outsidedb.h"
#include "core/db/savedconnections.h"
#include "core/platform/secretstore.h"
#include "core/text/namelookup.h"
#include "core/text/placeholderexpansion.h"
#include "support/outsidesources.h"
#include "support/seededrun.h"
#include "support/testdatabase.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <limits>
#include <memory>

using Kind = OutsideConnection::Kind;
using Type = OutsideCondition::Type;
// Registers OutsideConnection with Qt's meta-type system so QTest::addColumn and QFETCH can carry
// it as row data in descriptionRoundTrip; without it that column does not compile.
Q_DECLARE_METATYPE(OutsideConnection)

class TestOutsideDb : public QObject
{
    Q_OBJECT
private slots:
    // Rows hold one OutsideConnection per addressing style: a SQLite file, a PostgreSQL socket
    // folder, ODBC by DSN and ODBC by driver plus file.
    void descriptionRoundTrip_data();
    // toText followed by fromText must give back an equal description, with separators, braces,
    // blanks and non-ASCII text in the values kept.
    void descriptionRoundTrip();
    // Rows of description text that fromText must reject, each with a non-empty error message.
    void descriptionRefusesPasswordsAndDamage_data();
    void descriptionRefusesPasswordsAndDamage();
    // numberValue gives qlonglong for whole numbers and double for a point or comma decimal, and
    // nothing for any other text.
    void numberValue_data();
    void numberValue();
    // likePattern turns the typed * into SQL %, keeps a typed %, and escapes _ and backslash with
    // a backslash.
    void likePattern_data();
    void likePattern();
    // Checks the shown form of a condition, with Text values quoted and Number values bare, and
    // the exact order of the operator list.
    void conditionLine();
    // valueText turns read values into shown text: nulls empty, whole doubles without exponent or
    // fraction, non-finite doubles by name.
    void valueText_data();
    void valueText();

    // Lists the catalog of each driver's sample source, checks which entries the catalog calls
    // TABLE, and reads every kind it lists.
    void tableLists_data();
    void tableLists();
    // Runs one filter per row on each driver and compares the Ad values of the passing rows,
    // sorted by id, with the expected list.
    void conditions_data();
    void conditions();
    // selectStatement must refuse a column, operator or number that would change the SQL, and must
    // split conditions into bound ones and ones folded after the read.
    void unknownColumnNeverReachesTheDatabase();
    // Opening SQLite must neither create a missing file nor let a write through.
    void sqliteFileIsNeverCreatedNorWritten();
    // Server refusals reach the error text in the server's words, and a wrong password makes open
    // fail.
    void postgresRefusedTypeAndWrongPassword();
    // SQL-shaped values leave both tables unchanged and match only a row holding exactly that
    // text.
    void postgresInjection_data();
    void postgresInjection();
    // ODBC driver names that are library paths or carry braces, and an unknown DSN, make open
    // fail.
    void odbcRefusesLibraryPaths();

    // Saved connections list in Turkish order and keep their passwords in SecretStore, not in the
    // data file or its journal.
    void savedConnectionsKeepPasswordsOut();

    // OutsideTable::key and parseKey round-trip schema and name, and plainText gives the shorter
    // form saved lists show.
    void tableKeys_data();
    void tableKeys();
    // Folded Turkish matching on Ad, checked against the Python reference for each driver.
    void turkishFilters_data();
    void turkishFilters();
    // A read the source breaks off midway must fail through read and readRows alike.
    void readThatBreaksOffIsNoTable();
    // Columns whose names differ only in case, and placeholder names that fold to both.
    void caseDistinctColumnsAndPlaceholderNames_data();
    void caseDistinctColumnsAndPlaceholderNames();
    // Two PostgreSQL tables whose display text is the same must be told apart.
    void tablesThatShowAlike();

private:
    // Builds a source of the given driver: "sqlite" and "odbc" each get a new file in m_dir, and
    // any other name gets OutsideSources::postgres().
    OutsideSources::Source source(const QString &driver);
    // A source of `driver` with the awkward tables, open, and `table` of it found;
    // `error` says what failed before.
    struct Awkward
    {
        // The source as built; its error is copied into error before any later step runs.
        OutsideSources::Source source;
        // Created only once the source is ok and its awkward tables exist, so it stays null when
        // either fails.
        std::unique_ptr<OutsideSession> session;
        // Empty when the session failed to open or the table was not found; callers check only
        // this and print error.
        std::optional<OutsideTable> table;
        // The message of the first step that failed, or empty when table was found.
        QString error;
    };
    // Stops at the first step that fails and returns what it has so far.
    Awkward awkward(const QString &driver, const QString &table);
    // Holds every file the tests create; QTemporaryDir removes the folder with its contents when
    // the test object is destroyed.
    QTemporaryDir m_dir;
    // Keeps the names from source() distinct: the first call gives src1.db, the second src2.db.
    int m_files = 0;
};

// ---------------------------------------------------------------------------
// Descriptions and the filter builder's values

void TestOutsideDb::descriptionRoundTrip_data()
{
    QTest::addColumn<OutsideConnection>("connection");
    OutsideConnection s;
    s.kind = Kind::SQLite;
    s.file = QStringLiteral("/tmp/a b;c}{=.db");
    QTest::newRow("sqliteFileWithSeparators") << s;
    OutsideConnection p;
    p.kind = Kind::PostgreSQL;
    p.host = QStringLiteral("/run/pg sock");
    p.port = 5433;
    p.database = QStringLiteral("müşteri");
    p.user = QStringLiteral(" ali ");
    QTest::newRow("postgresSocketFolder") << p;
    OutsideConnection d;
    d.kind = Kind::Odbc;
    d.dsn = QStringLiteral("Satis");
    d.user = QStringLiteral("u");
    QTest::newRow("odbcDsn") << d;
    OutsideConnection v;
    v.kind = Kind::Odbc;
    v.driver = QStringLiteral("SQLite3");
    v.file = QStringLiteral("/data/x.db");
    QTest::newRow("odbcDriver") << v;
}

void TestOutsideDb::descriptionRoundTrip()
{
    QFETCH(OutsideConnection, connection);
    const QString text = connection.toText();
    const auto back = OutsideConnection::fromText(text);
    QVERIFY2(back.has_value(), qPrintable(text));
    QVERIFY2(*back == connection, qPrintable(text));
}

void TestOutsideDb::descriptionRefusesPasswordsAndDamage_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("password") << "Provider=PostgreSQL;Database=x;User=u;Password=s3cret";
    QTest::newRow("pwd") << "Provider=ODBC;DSN=x;PWD=s3cret";
    QTest::newRow("unknownProvider") << "Provider=Jet;File=x";
    QTest::newRow("noProvider") << "File=/tmp/x.db";
    QTest::newRow("openBrace") << "Provider=SQLite;File={/tmp/x.db";
    QTest::newRow("badPort") << "Provider=PostgreSQL;Port=99999";
    QTest::newRow("empty") << "";
    // What an OLE DB data link held.
    QTest::newRow("oledb") << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=c:\\x.mdb";
}

void TestOutsideDb::descriptionRefusesPasswordsAndDamage()
{
    QFETCH(QString, text);
    QString error;
    QVERIFY(!OutsideConnection::fromText(text, &error).has_value());
    QVERIFY(!error.isEmpty());
}

void TestOutsideDb::numberValue_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QVariant>("bound");
    QTest::newRow("whole") << "18" << QVariant(qlonglong(18));
    QTest::newRow("negativeWithBlanks") << " -7 " << QVariant(qlonglong(-7));
    QTest::newRow("big") << "5321234567" << QVariant(qlonglong(5321234567));
    QTest::newRow("point") << "12.5" << QVariant(12.5);
    QTest::newRow("comma") << "0,25" << QVariant(0.25);
    QTest::newRow("letters") << "18a" << QVariant();
    QTest::newRow("quote") << "1' or '1'='1" << QVariant();
    QTest::newRow("statement") << "1; DROP TABLE t" << QVariant();
    QTest::newRow("exponent") << "1e5" << QVariant();
    QTest::newRow("twoSeparators") << "1.2.3" << QVariant();
    QTest::newRow("blank") << " " << QVariant();
}

void TestOutsideDb::numberValue()
{
    QFETCH(QString, typed);
    QFETCH(QVariant, bound);
    const auto v = OutsideCondition::numberValue(typed);
    QCOMPARE(v.has_value(), bound.isValid());
    if (v) {
        QCOMPARE(v->typeId(), bound.typeId());
        QCOMPARE(*v, bound);
    }
}

void TestOutsideDb::likePattern_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("pattern");
    QTest::newRow("star") << "A*" << "A%";
    QTest::newRow("percent") << "%x%" << "%x%";
    QTest::newRow("underscoreLiteral") << "a_b" << "a\\_b";
    QTest::newRow("backslashLiteral") << "a\\b" << "a\\\\b";
    QTest::newRow("apostrophe") << "O'B*" << "O'B%";
}

void TestOutsideDb::likePattern()
{
    QFETCH(QString, typed);
    QFETCH(QString, pattern);
    QCOMPARE(OutsideCondition::likePattern(typed), pattern);
}

void TestOutsideDb::conditionLine()
{
    QCOMPARE((OutsideCondition{QStringLiteral("Ad"), QStringLiteral("like"), QStringLiteral("A*"), Type::Text}).line(),
             QStringLiteral("Ad like 'A*'"));
    QCOMPARE((OutsideCondition{QStringLiteral("Yas"), QStringLiteral(">="), QStringLiteral("18"), Type::Number}).line(),
             QStringLiteral("Yas >= 18"));
    QCOMPARE(OutsideCondition::operators(), (QStringList{"<", ">", "=", "<=", ">=", "like"}));
}

void TestOutsideDb::valueText_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("null") << QVariant(QMetaType(QMetaType::QString)) << "";
    QTest::newRow("invalid") << QVariant() << "";
    QTest::newRow("bigint") << QVariant(qlonglong(5321234567)) << "5321234567";
    QTest::newRow("wholeDouble") << QVariant(5440000000.0) << "5440000000";
    QTest::newRow("smallDouble") << QVariant(1e-7) << "0.0000001";
    QTest::newRow("fraction") << QVariant(12.5) << "12.5";
    QTest::newRow("phoneAsDouble") << QVariant(5321234567.0) << "5321234567";
    QTest::newRow("tenBillion") << QVariant(1e10) << "10000000000";
    QTest::newRow("beyondInt64") << QVariant(1e20) << "100000000000000000000";
    QTest::newRow("negativeWhole") << QVariant(-3e9) << "-3000000000";
    QTest::newRow("negativeFraction") << QVariant(-12.75) << "-12.75";
    QTest::newRow("tenth") << QVariant(0.1) << "0.1";
    QTest::newRow("tiny") << QVariant(1.5e-10) << "0.00000000015";
    QTest::newRow("largeWithFraction") << QVariant(123456789.125) << "123456789.125";
    QTest::newRow("negativeZero") << QVariant(-0.0) << "0";
    QTest::newRow("floatTenth") << QVariant(0.1f) << "0.1";
    QTest::newRow("floatLarge") << QVariant(1e10f) << "10000000000";
    QTest::newRow("notANumber") << QVariant(std::numeric_limits<double>::quiet_NaN()) << "NaN";
    QTest::newRow("infinity") << QVariant(std::numeric_limits<double>::infinity()) << "Infinity";
    QTest::newRow("minusInfinity") << QVariant(-std::numeric_limits<double>::infinity()) << "-Infinity";
    QTest::newRow("int") << QVariant(-42) << "-42";
    QTest::newRow("text") << QVariant(QStringLiteral(" O'Brien ")) << " O'Brien ";
}

void TestOutsideDb::valueText()
{
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    QCOMPARE(OutsideDb::valueText(value), text);
}

// ---------------------------------------------------------------------------
// Per driver

OutsideSources::Source TestOutsideDb::source(const QString &driver)
{
    // The increment comes before the driver check, so a postgres call also uses up a number; the
    // path is simply unused then.
    const QString file = QDir(m_dir.path()).filePath(QStringLiteral("src%1.db").arg(++m_files));
    // The names are compared exactly, so "postgresql" or any other text falls through to the
    // postgres source.
    if (driver == QLatin1String("sqlite"))
        return OutsideSources::sqlite(file);
    if (driver == QLatin1String("odbc"))
        return OutsideSources::odbc(file);
    return OutsideSources::postgres();
}

TestOutsideDb::Awkward TestOutsideDb::awkward(const QString &driver, const QString &table)
{
    Awkward a;
    a.source = source(driver);
    // Copied first so that a source that failed to build reports its own message even though no
    // later step runs.
    a.error = a.source.error;
    // Short-circuit: addAwkwardTables runs only on a source that is ok, and if either fails,
    // session stays null and table empty.
    if (!a.source.ok() || !OutsideSources::addAwkwardTables(a.source, &a.error))
        return a;
    a.session = std::make_unique<OutsideSession>(a.source.connection, a.source.password);
    // findTable runs only after a successful open; if open fails, error holds the open's message
    // and table stays empty.
    if (a.session->open(&a.error))
        a.table = a.session->findTable(table, &a.error);
    return a;
}

void TestOutsideDb::tableLists_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("systemTable");
    // systemTable is the name under which each driver's listing shows a system entry.
    QTest::newRow("sqlite") << "sqlite" << "sqlite_sequence";
    QTest::newRow("postgresql") << "postgresql" << "pg_catalog.pg_class";
    // The SQLite ODBC driver lists no system table; it calls sqlite_sequence a table.
    QTest::newRow("odbc") << "odbc" << "sqlite_sequence";
}

void TestOutsideDb::tableLists()
{
    QFETCH(QString, driver);
    QFETCH(QString, systemTable);
    // Each row gets its own source, so one driver's rows never see another's files.
    const auto src = source(driver);
    QVERIFY2(src.ok(), qPrintable(src.error));
    OutsideSession session(src.connection, src.password);
    QString error;
    QVERIFY2(session.open(&error), qPrintable(error));
    const auto list = session.tables(&error);
    QVERIFY2(list.has_value(), qPrintable(error));
    QStringList tablesOnly;
    QStringList every;
    for (const OutsideTable &t : *list) {
        every << t.display();
        // Only the catalog's type word "TABLE" puts an entry in tablesOnly; display() gives the
        // compared text.
        if (t.type == QLatin1String("TABLE"))
            tablesOnly << t.display();
    }
    // Tables only: the user's table, never the view nor a system table; the
    // catalog's word decides.
    QVERIFY2(tablesOnly.contains(QStringLiteral("Kisiler")), qPrintable(tablesOnly.join(',')));
    // Gencler is a view, so it may appear in every but never in tablesOnly.
    QVERIFY2(!tablesOnly.contains(QStringLiteral("Gencler")), qPrintable(tablesOnly.join(',')));
    // The system entry counts as a TABLE only under ODBC, as the comment in tableLists_data says.
    QCOMPARE(tablesOnly.contains(systemTable), driver == QLatin1String("odbc"));
    // ODBC therefore expects 2 tables, Kisiler and sqlite_sequence; the other drivers expect only
    // Kisiler.
    QCOMPARE(tablesOnly.size(), driver == QLatin1String("odbc") ? 2 : 1);
    QVERIFY2(every.contains(QStringLiteral("Gencler")), qPrintable(every.join(',')));
    QVERIFY2(every.contains(systemTable), qPrintable(every.join(',')));
    // Kisiler is expected at the head of the full listing, before the view and system entries.
    QCOMPARE(every.first(), QStringLiteral("Kisiler"));

    // Every listed kind reads: the table, the view and the system table.
    for (const QString &shown : {QStringLiteral("Kisiler"), QStringLiteral("Gencler"), systemTable}) {
        const auto table = session.findTable(shown, &error);
        QVERIFY2(table.has_value(), qPrintable(error));
        // No conditions and no column list: a plain read of the whole entry, which must succeed
        // for a view and a system table too.
        const auto rows = session.read(*table, {}, {}, &error);
        QVERIFY2(rows.has_value(), qPrintable(shown + ": " + error));
    }
    // Dereferences findTable's result directly, since the loop above has already found Gencler,
    // and reads with the defaults.
    const auto view = session.read(*session.findTable(QStringLiteral("Gencler")));
    QVERIFY(view.has_value());
    QCOMPARE(view->recordCount(), 1); // ayşe, 17
    // A name the source does not hold gives an empty optional and sets error.
    QVERIFY(!session.findTable(QStringLiteral("Yok"), &error).has_value());
}

void TestOutsideDb::conditions_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QStringList>("lines"); // column|op|value|T or N
    QTest::addColumn<QStringList>("names"); // Ad of the rows that pass, in id order
    // Every driver gets the same rows, tagged with the driver in front, e.g. "sqlite_likeStar".
    const QStringList drivers{QStringLiteral("sqlite"), QStringLiteral("postgresql"), QStringLiteral("odbc")};
    for (const QString &d : drivers) {
        // Captures d by reference and streams it into the new row, so each call below only appends
        // lines and names.
        auto row = [&](const char *tag) -> QTestData & {
            return QTest::newRow(qPrintable(d + QLatin1Char('_') + QLatin1String(tag))) << d;
        };
        row("likeStar") << QStringList{"Ad|like|A*|T"} << QStringList{"Ahmet", "ayşe", "Ali"};
        row("equals") << QStringList{"Ad|=|Ahmet|T"} << QStringList{"Ahmet"};
        row("numberAtLeast") << QStringList{"Yas|>=|18|N"}
                             << QStringList{"Ahmet", "O'Brien", "100%_done", "100xdone", "Ali"};
        // Below 1000 every row with an age passes; against numberAtLeast this adds ayşe, whose age
        // is under 18.
        row("nullNeverMatches") << QStringList{"Yas|<|1000|N"}
                                << QStringList{"Ahmet", "ayşe", "O'Brien", "100%_done", "100xdone", "Ali"};
        row("apostrophe") << QStringList{"Ad|=|O'Brien|T"} << QStringList{"O'Brien"};
        row("apostropheLike") << QStringList{"Ad|like|O'*|T"} << QStringList{"O'Brien"};
        row("percentUnderscoreEquals") << QStringList{"Ad|=|100%_done|T"} << QStringList{"100%_done"};
        // A typed _ is literal: *_done matches only the row with a real underscore, not 100xdone.
        row("underscoreLiteralInLike") << QStringList{"Ad|like|*_done|T"} << QStringList{"100%_done"};
        // A typed % keeps its wildcard meaning, so 100%done matches both 100%_done and 100xdone.
        row("percentIsAnyInLike") << QStringList{"Ad|like|100%done|T"} << QStringList{"100%_done", "100xdone"};
        // A column name with a blank must reach the source quoted.
        row("columnWithBlank") << QStringList{"Cep No|like|5*|T"} << QStringList{"Ahmet", "100%_done"};
        // Conditions are joined with AND: likeStar's three names cut down by numberAtLeast leave
        // Ahmet and Ali.
        row("twoJoinedByAnd") << QStringList{"Ad|like|A*|T", "Yas|>=|18|N"} << QStringList{"Ahmet", "Ali"};
        // The bound value 5400000000 is larger than a 32-bit int can hold, so a 64-bit bind is
        // needed.
        row("bigintColumn") << QStringList{"Buyuk|>|5400000000|N"} << QStringList{"ayşe", "100%_done"};
        // Numbers typed as text compare as numbers, as before, whatever the driver calls the column.
        row("bigintEqualsText") << QStringList{"Buyuk|=|0123|T"} << QStringList{"O'Brien"};
        row("realEqualsText") << QStringList{"Tutar|=|12.50|T"} << QStringList{"ayşe"};
        // The folded match lets the upper-case AYŞE find ayşe.
        row("foldedEquals") << QStringList{"Ad|=|AYŞE|T"} << QStringList{"ayşe"};
        // The apostrophes stay part of the value, so no row holds that text and none passes.
        row("injectionAsValue") << QStringList{"Ad|=|x' or '1'='1|T"} << QStringList{};
    }
}

void TestOutsideDb::conditions()
{
    QFETCH(QString, driver);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, names);
    const auto src = source(driver);
    QVERIFY2(src.ok(), qPrintable(src.error));
    OutsideSession session(src.connection, src.password);
    QString error;
    QVERIFY2(session.open(&error), qPrintable(error));
    const auto table = session.findTable(QStringLiteral("Kisiler"), &error);
    QVERIFY2(table.has_value(), qPrintable(error));
    const auto all = session.read(*table, {}, {}, &error);
    QVERIFY2(all.has_value(), qPrintable(error));
    // Without conditions the read gives every sample row, so later counts start from a known
    // whole.
    QCOMPARE(all->recordCount(), OutsideSources::sampleRowCount());

    QList<OutsideCondition> conditions;
    for (const QString &l : lines) {
        // Each line splits into column, operator, value and type; only "N" gives Type::Number,
        // anything else Text.
        const QStringList p = l.split(QLatin1Char('|'));
        conditions.append({p[0], p[1], p[2], p[3] == QLatin1String("N") ? Type::Number : Type::Text});
    }
    const auto rows = session.read(*table, conditions, all->fieldNames(), &error);
    QVERIFY2(rows.has_value(), qPrintable(error));
    const int ad = rows->fieldIndex(QStringLiteral("Ad"));
    const int id = rows->fieldIndex(QStringLiteral("id"));
    // Pairs of id and Ad are sorted by id, so the order in which a driver returns rows does not
    // matter.
    QList<std::pair<qlonglong, QString>> ordered;
    for (int r = 0; r < rows->recordCount(); ++r)
        ordered.append({rows->value(r, id).toLongLong(), rows->value(r, ad).toString()});
    std::sort(ordered.begin(), ordered.end());
    QStringList got;
    for (const auto &o : ordered)
        got << o.second;
    QCOMPARE(got, names);
    // The sending page's compact reader keeps the same rows.
    const auto compact = session.readRows(*table, conditions, all->fieldNames(), &error);
    QVERIFY2(compact.has_value(), qPrintable(error));
    QList<std::pair<qlonglong, QString>> kept;
    for (int r = 0; r < compact->recordCount(); ++r)
        kept.append({compact->value(r, id).toLongLong(), compact->text(r, ad)});
    std::sort(kept.begin(), kept.end());
    // Both lists are sorted by id first, so equal lists mean the same ids with the same names.
    QCOMPARE(kept, ordered);
}

void TestOutsideDb::unknownColumnNeverReachesTheDatabase()
{
    const auto src = source(QStringLiteral("sqlite"));
    QVERIFY2(src.ok(), qPrintable(src.error));
    OutsideSession session(src.connection, src.password);
    QVERIFY(session.open());
    const auto table = session.findTable(QStringLiteral("Kisiler"));
    QVERIFY(table.has_value());
    // Dereferences the read directly; the column list gives selectStatement the names it may
    // accept.
    const QStringList columns = session.read(*table)->fieldNames();
    QString error;
    const QList<OutsideCondition> bad{{QStringLiteral("Ad = Ad OR 1"), QStringLiteral("="), QStringLiteral("x"), Type::Text}};
    // A column name that is not among columns is refused, and the error quotes it back.
    QVERIFY(!session.selectStatement(*table, bad, columns, columns, &error).has_value());
    QVERIFY(error.contains(QStringLiteral("Ad = Ad OR 1")));
    const QList<OutsideCondition> badOp{{QStringLiteral("Ad"), QStringLiteral("<> 1 OR"), QStringLiteral("x"), Type::Text}};
    // An operator outside operators() is refused as well.
    QVERIFY(!session.selectStatement(*table, badOp, columns, columns).has_value());
    const QList<OutsideCondition> badNumber{
        {QStringLiteral("Yas"), QStringLiteral("="), QStringLiteral("1 OR 1=1"), Type::Number}};
    // A Number value that numberValue would refuse never reaches the statement.
    QVERIFY(!session.selectStatement(*table, badNumber, columns, columns).has_value());

    // On a column that does not hold text, "like" goes to the source as a bound pattern.
    const auto s = session.selectStatement(
        *table, {{QStringLiteral("Cep No"), QStringLiteral("like"), QStringLiteral("5*"), Type::Text}}, columns, {});
    QVERIFY(s.has_value());
    // With an empty text-column list Cep No is not text, so like stays in SQL as a bound pattern
    // with a backslash ESCAPE, matching likePattern's escaping.
    QCOMPARE(s->sql, QStringLiteral("SELECT * FROM \"Kisiler\" WHERE \"Cep No\" LIKE ? ESCAPE '\\'"));
    QCOMPARE(s->binds, QVariantList{QStringLiteral("5%")});
    // On text columns, "like" and "=" are matched folded after the read: never in the statement.
    const auto text = session.textColumns(*table, &error);
    QVERIFY2(text.has_value(), qPrintable(error));
    // As the driver describes them: SQLite's BIGINT reads as text to Qt.
    QCOMPARE(*text, (QStringList{"Ad", "Cep No", "Buyuk"}));
    const QList<OutsideCondition> folded{{QStringLiteral("Cep No"), QStringLiteral("like"), QStringLiteral("5*"), Type::Text},
                                         {QStringLiteral("Ad"), QStringLiteral("="), QStringLiteral("x' OR '1'='1"), Type::Text},
                                         {QStringLiteral("Ad"), QStringLiteral(">="), QStringLiteral("A"), Type::Text}};
    // With the text columns given, like on Cep No and = on Ad both go to folded (two), and only Ad
    // >= A stays in SQL, bound as "A"; the quote-laden value is never in sql.
    const auto f = session.selectStatement(*table, folded, columns, *text);
    QVERIFY(f.has_value());
    QCOMPARE(f->sql, QStringLiteral("SELECT * FROM \"Kisiler\" WHERE \"Ad\" >= ?"));
    QCOMPARE(f->binds, QVariantList{QStringLiteral("A")});
    QCOMPARE(f->folded.size(), 2);
}

void TestOutsideDb::sqliteFileIsNeverCreatedNorWritten()
{
    OutsideConnection missing;
    // Only file is set; kind keeps whatever OutsideConnection gives by default.
    missing.file = QDir(m_dir.path()).filePath(QStringLiteral("nothere.db"));
    {
        OutsideSession session(missing, {});
        QString error;
        // Opening a file that does not exist must fail with a message.
        QVERIFY(!session.open(&error));
        QVERIFY(!error.isEmpty());
    }
    // Checked after the session's scope ends, so a file the session created would be seen here.
    QVERIFY(!QFile::exists(missing.file));

    const auto src = source(QStringLiteral("sqlite"));
    QVERIFY2(src.ok(), qPrintable(src.error));
    {
        // Opened with no password, which a SQLite file does not need.
        OutsideSession session(src.connection, {});
        QVERIFY(session.open());
        QSqlQuery q(session.database());
        // The test expects the session's own connection to refuse a DELETE.
        QVERIFY(!q.exec(QStringLiteral("DELETE FROM Kisiler")));
    }
    // Counted through a separate OutsideSources::scalar call; the sample count shows no row was
    // removed.
    QCOMPARE(OutsideSources::scalar(src, QStringLiteral("SELECT COUNT(*) FROM \"Kisiler\"")).toInt(),
             OutsideSources::sampleRowCount());
}

void TestOutsideDb::postgresRefusedTypeAndWrongPassword()
{
    const auto src = source(QStringLiteral("postgresql"));
    QVERIFY2(src.ok(), qPrintable(src.error));
    {
        OutsideSession session(src.connection, src.password);
        QString error;
        QVERIFY2(session.open(&error), qPrintable(error));
        const auto table = session.findTable(QStringLiteral("Kisiler"));
        QVERIFY(table.has_value());
        // The column list is taken from a full read, so the condition below passes the column
        // check and reaches the server.
        const QStringList columns = session.read(*table)->fieldNames();
        // Text against an integer column: the server refuses it in its own words.
        const auto refused = session.read(
            *table, {{QStringLiteral("Yas"), QStringLiteral("="), QStringLiteral("abc"), Type::Text}}, columns, &error);
        // The text "abc" against the integer Yas column is sent, and the server's refusal comes
        // back as the read's failure.
        QVERIFY(!refused.has_value());
        QVERIFY2(error.contains(QStringLiteral("integer")), qPrintable(error));
        // The connection is read-only: the server refuses a write as well.
        QSqlQuery q(session.database());
        // The test expects the server to refuse a write on this connection.
        QVERIFY(!q.exec(QStringLiteral("DELETE FROM Kisiler")));
    }
    QCOMPARE(OutsideSources::scalar(src, QStringLiteral("SELECT COUNT(*) FROM \"Kisiler\"")).toInt(),
             OutsideSources::sampleRowCount());
    // The right password with one character added must make open fail, with "password" in the
    // message.
    OutsideSession wrong(src.connection, src.password + QStringLiteral("x"));
    QString error;
    QVERIFY(!wrong.open(&error));
    QVERIFY2(error.contains(QStringLiteral("password")), qPrintable(error));
}

void TestOutsideDb::postgresInjection_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("orTrue") << "x' or '1'='1";
    QTest::newRow("drop") << "1; DROP TABLE t";
    QTest::newRow("commentOut") << "x'--";
}

void TestOutsideDb::postgresInjection()
{
    QFETCH(QString, value);
    const auto src = source(QStringLiteral("postgresql"));
    QVERIFY2(src.ok(), qPrintable(src.error));
    // The odd table's second row holds the value itself, inserted inside PostgreSQL dollar quotes
    // so its apostrophes need no escaping; table t holds only a and b.
    QString error;
    // A table whose name holds both quote characters, with the value in one row.
    QVERIFY2(OutsideSources::exec(src,
                                  {QStringLiteral("CREATE TABLE t (v TEXT)"),
                                   QStringLiteral("INSERT INTO t VALUES ('a'), ('b')"),
                                   QStringLiteral("CREATE TABLE \"we'ird\"\"x\" (v TEXT)"),
                                   QStringLiteral("INSERT INTO \"we'ird\"\"x\" VALUES ('a'), ($$%1$$)").arg(value)},
                                  &error),
             qPrintable(error));
    // The row count of t and an md5 of each table's sorted values, joined with slashes: a change
    // to either table changes the string.
    const QString checksum = QStringLiteral(
        "SELECT (SELECT COUNT(*) FROM t) || '/' || (SELECT md5(string_agg(v, ',' ORDER BY v)) FROM t) || '/' || "
        "(SELECT md5(string_agg(v, ',' ORDER BY v)) FROM \"we'ird\"\"x\")");
    // In PostgreSQL, || with a NULL gives NULL, so a non-empty result shows that all three parts
    // were computed.
    const QString before = OutsideSources::scalar(src, checksum).toString();
    QVERIFY(!before.isEmpty());

    OutsideSession session(src.connection, src.password);
    QVERIFY2(session.open(&error), qPrintable(error));
    // The second shown name holds an apostrophe and a double quote, unescaped, as the listing
    // shows it.
    for (const QString &shown : {QStringLiteral("t"), QStringLiteral("we'ird\"x")}) {
        const auto table = session.findTable(shown, &error);
        QVERIFY2(table.has_value(), qPrintable(error));
        const auto all = session.read(*table, {}, {}, &error);
        QVERIFY2(all.has_value(), qPrintable(error));
        // Each table holds two rows: a and b, or a and the value.
        QCOMPARE(all->recordCount(), 2);
        // Taken literally: only a row that holds exactly that text passes.
        const int expected = shown == QLatin1String("t") ? 0 : 1;
        // None of the values holds *, % or _, so like is an exact match here as well as =.
        for (const QString &op : {QStringLiteral("="), QStringLiteral("like")}) {
            const auto rows = session.read(*table, {{QStringLiteral("v"), op, value, Type::Text}}, all->fieldNames(),
                                           &error);
            QVERIFY2(rows.has_value(), qPrintable(error));
            QCOMPARE(rows->recordCount(), expected);
        }
        // As a number the value is refused before anything is sent.
        QVERIFY(!session.selectStatement(*table, {{QStringLiteral("v"), QStringLiteral("="), value, Type::Number}},
                                         all->fieldNames(), all->fieldNames())
                     .has_value());
    }
    // The checksum taken after all reads must equal the one from before.
    QCOMPARE(OutsideSources::scalar(src, checksum).toString(), before);
}

// A read the source breaks off midway (here a view's computed column that fails
// on one row) is no table, through both readers and whatever the conditions: it is
// refused in the program's words, never given as the rows that came before it.
// Seeded: TEXTORIA_BROKENREAD_SEED replays a run.
void TestOutsideDb::readThatBreaksOffIsNoTable()
{
    // The loop below uses run.random for every choice and run.cases for the number of cases.
    SeededRun run("TEXTORIA_BROKENREAD_SEED", nullptr, 12);
    const auto src = source(QStringLiteral("sqlite"));
    QVERIFY2(src.ok(), qPrintable(src.error));
    const int count = int(run.random.bounded(1, 3000));
    QString error;
    // Kaynak gets ids 1 to count, with Ad "Kişi n" and t "[n]", which is valid JSON; the view's j
    // column calls json(t) on each row.
    QVERIFY2(OutsideSources::exec(src,
                                  {QStringLiteral("CREATE TABLE \"Kaynak\" (id INTEGER PRIMARY KEY, \"Ad\" TEXT, t TEXT)"),
                                   QStringLiteral("CREATE VIEW \"Kirik\" AS SELECT id, \"Ad\", t, json(t) AS j FROM \"Kaynak\""),
                                   QStringLiteral("INSERT INTO \"Kaynak\" (id, \"Ad\", t) WITH RECURSIVE c(x) AS (SELECT 1 "
                                                  "UNION ALL SELECT x + 1 FROM c WHERE x < %1) SELECT x, 'Kişi ' || x, "
                                                  "'[' || x || ']' FROM c")
                                       .arg(count)},
                                  &error),
             qPrintable(error));
    OutsideSession session(src.connection, src.password);
    QVERIFY2(session.open(&error), qPrintable(error));
    const auto table = session.findTable(QStringLiteral("Kirik"), &error);
    QVERIFY2(table.has_value(), qPrintable(error));
    const QStringList columns = {QStringLiteral("id"), QStringLiteral("Ad"), QStringLiteral("t"), QStringLiteral("j")};
    // Only the last assignment matters: each case sets bad to the row broken in that case.
    int bad = 0; // the row whose computed column fails; 0: none yet
    for (int c = 0; c < run.cases; ++c) {
        // Move the failing row: the old one mended, a new one (or none) broken.
        const int next = run.random.bounded(4) ? int(run.random.bounded(1, count + 1)) : 0;
        // The first UPDATE mends every row and the second breaks row next with text json() cannot
        // parse.
        QVERIFY2(OutsideSources::exec(src,
                                      {QStringLiteral("UPDATE \"Kaynak\" SET t = '[' || id || ']'"),
                                       QStringLiteral("UPDATE \"Kaynak\" SET t = 'bozuk' WHERE id = %1").arg(next)},
                                      &error),
                 qPrintable(error));
        bad = next;
        QList<OutsideCondition> conditions;
        int upTo = count; // the rows the statement itself gives
        // Half the cases add id <= upTo as a Number condition, so the failing row may lie outside
        // what the statement gives.
        if (run.random.bounded(2)) {
            upTo = int(run.random.bounded(1, count + 1));
            conditions.append({QStringLiteral("id"), QStringLiteral("<="), QString::number(upTo), Type::Number});
        }
        const bool folded = run.random.bounded(2);
        if (folded) // matched after the read, as the phone book's search matches
            conditions.append({QStringLiteral("Ad"), QStringLiteral("like"), QStringLiteral("KİŞİ 1*"), Type::Text});
        int expected = 0;
        // Example: with upTo 25 and the fold, ids 1 and 10 to 19 pass, so expected is 11; without
        // the fold it is 25.
        for (int id = 1; id <= upTo; ++id)
            expected += !folded || QString::number(id).startsWith(QLatin1Char('1'));
        // Breaking depends only on the statement's rows, not on the fold: with bad 5 and the fold
        // on, row 5 would be dropped later but still breaks the read.
        const bool breaks = bad > 0 && bad <= upTo;
        const QString what = QStringLiteral("case %1: %2 rows, row %3 failing, %4 condition(s), rows up to %5")
                                 .arg(c).arg(count).arg(bad).arg(conditions.size()).arg(upTo);
        QString whyRecords;
        QString whyRows;
        // Both readers run on the same conditions, each with its own error string.
        const auto records = session.read(*table, conditions, columns, &whyRecords);
        const auto rows = session.readRows(*table, conditions, columns, &whyRows);
        if (!breaks) {
            QVERIFY2(records && records->recordCount() == expected, qPrintable(what + u' ' + whyRecords));
            QVERIFY2(rows && rows->recordCount() == expected, qPrintable(what + u' ' + whyRows));
            continue;
        }
        QVERIFY2(!records, qPrintable(what + QStringLiteral(": read gave %1 rows").arg(records->recordCount())));
        QVERIFY2(!rows, qPrintable(what + QStringLiteral(": readRows gave %1 rows").arg(rows->recordCount())));
        for (const QString &why : {whyRecords, whyRows}) {
            // Both errors must open with the program's fixed sentence and still carry SQLite's
            // mention of JSON.
            QVERIFY2(why.startsWith(QStringLiteral("Veri dosyasında işlem yapılamadı.")) && why.contains(u"JSON"),
                     qPrintable(what + QStringLiteral(": said \"%1\"").arg(why)));
        }
    }
}

void TestOutsideDb::odbcRefusesLibraryPaths()
{
    // A separate ODBC source whose connection the loop copies, changing only the driver.
    const QString file = QDir(m_dir.path()).filePath(QStringLiteral("lib.db"));
    const auto src = OutsideSources::odbc(file);
    QVERIFY2(src.ok(), qPrintable(src.error));
    // An absolute library path, a bare library file name, and a name whose braces try to add a
    // second Driver key.
    for (const QString &driver : {QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so"),
                                  QStringLiteral("libsqlite3odbc.so"), QStringLiteral("SQLite3};Driver={x")}) {
        OutsideConnection c = src.connection;
        c.driver = driver;
        OutsideSession session(c, {});
        QString error;
        QVERIFY2(!session.open(&error), qPrintable(driver));
        // Each refusal must name ODBC in its message.
        QVERIFY2(error.contains(QStringLiteral("ODBC")), qPrintable(error));
    }
    OutsideConnection dsn = src.connection;
    // With the driver cleared the description uses only the DSN, and a DSN that does not exist
    // must make open fail.
    dsn.driver.clear();
    dsn.dsn = QStringLiteral("NoSuchSource");
    OutsideSession session(dsn, {});
    QVERIFY(!session.open());
}

// ---------------------------------------------------------------------------
// Saved connections

void TestOutsideDb::savedConnectionsKeepPasswordsOut()
{
    TestDatabase data;
    QVERIFY(data.isValid());
    // The file backend keeps secrets under the test database's folder.
    SecretStore secrets(data.folder(), SecretStore::Backend::File);
    SavedConnections saved(data.db(), &secrets);
    const QString password = QStringLiteral("Gizli-Parola-9137");
    OutsideConnection c;
    c.kind = Kind::PostgreSQL;
    c.host = QStringLiteral("/tmp/sock");
    c.database = QStringLiteral("d");
    c.user = QStringLiteral("u");
    QString error;
    // A name with an apostrophe and a password; the returned id is used later to fetch and remove
    // it.
    const auto b = saved.save(QStringLiteral("b'nin"), c.toText(), QStringLiteral("Kisiler"), password, &error);
    QVERIFY2(b.has_value(), qPrintable(error));
    // Saved with an empty password, so password() for it must come back empty.
    const auto a = saved.save(QStringLiteral("ayşe"), c.toText(), QStringLiteral("T"), QString(), &error);
    const auto i = saved.save(QStringLiteral("ılık"), c.toText(), QStringLiteral("T"), QString(), &error);
    QVERIFY(a && i);
    const auto list = saved.list(&error);
    QVERIFY2(list.has_value(), qPrintable(error));
    // Three saves give three entries, whatever their names.
    QCOMPARE(list->size(), 3);
    // Turkish order: ı comes after b.
    QCOMPARE(list->at(0).Ack, QStringLiteral("ayşe"));
    QCOMPARE(list->at(1).Ack, QStringLiteral("b'nin"));
    QCOMPARE(list->at(2).Ack, QStringLiteral("ılık"));
    // CnnStr holds the description text unchanged.
    QCOMPARE(list->at(1).CnnStr, c.toText());
    // The password comes back through SavedConnections from the secret store.
    QCOMPARE(saved.password(*b), password);
    QVERIFY(saved.password(*a).isEmpty());

    // The password is nowhere in data.mdb or its journal, in UTF-8 or UTF-16.
    const QByteArray utf16(reinterpret_cast<const char *>(password.utf16()), password.size() * 2);
    // The database file and its SQLite -wal and -shm companions; a companion that does not exist
    // is skipped.
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        QFile f(data.path() + suffix);
        if (!f.exists())
            continue;
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY2(!bytes.contains(password.toUtf8()), qPrintable(suffix));
        QVERIFY2(!bytes.contains(utf16), qPrintable(suffix));
    }

    // Removing the entry must also remove its password, and the list shrinks from 3 to 2.
    QVERIFY(saved.remove(*b, &error));
    QVERIFY(saved.password(*b).isEmpty());
    QCOMPARE(saved.list()->size(), 2);
}

// ---------------------------------------------------------------------------
// Awkward names and Turkish text

void TestOutsideDb::tableKeys_data()
{
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("plain"); // as saved lists show it
    // No schema: the key is the quoted name alone.
    QTest::newRow("plain") << "" << "Kisiler" << "\"Kisiler\"" << "Kisiler";
    // In the public schema the plain form drops the schema.
    QTest::newRow("schema") << "public" << "Kisiler" << "\"public\".\"Kisiler\"" << "Kisiler";
    QTest::newRow("otherSchema") << "satis" << "Kisiler" << "\"satis\".\"Kisiler\"" << "satis.Kisiler";
    // Points inside names force the quoted form even in plain text, since "a.b.c" would be
    // ambiguous.
    QTest::newRow("pointsInBoth") << "a.b" << "c.d" << "\"a.b\".\"c.d\"" << "\"a.b\".\"c.d\"";
    // Double quotes inside names are doubled in the key.
    QTest::newRow("quotes") << "x\"y" << "\"z\"" << "\"x\"\"y\".\"\"\"z\"\"\"" << "\"x\"\"y\".\"\"\"z\"\"\"";
}

void TestOutsideDb::tableKeys()
{
    QFETCH(QString, schema);
    QFETCH(QString, name);
    QFETCH(QString, key);
    QFETCH(QString, plain);
    const OutsideTable t{schema, name, {}};
    QCOMPARE(t.key(), key);
    QCOMPARE(t.plainText(), plain);
    // parseKey must give back exactly the schema and name the key was made from.
    const auto back = OutsideTable::parseKey(key);
    QVERIFY(back.has_value());
    QCOMPARE(back->first, schema);
    QCOMPARE(back->second, name);
    // Shown names and damaged keys are no keys: they are looked up as shown names.
    for (const QString &other : {schema + QLatin1Char('.') + name, key + QLatin1Char('.'),
                                 key.chopped(1), QStringLiteral("\"a\".\"b\".\"c\""), QStringLiteral("\"\"")}) {
        // Schema and name joined by a point, a key with a trailing point, a key with its last
        // quote cut, three parts and an empty quoted name must all parse to nothing.
        QVERIFY2(!OutsideTable::parseKey(other).has_value() || other == key, qPrintable(other));
    }
}

namespace {
// The positions of `values` that pass `conditions` by the independent reference
// (tests/support/fold_reference.py under Debian's interpreter).
QList<int> referenceChoice(const QVariantList &values, const QList<OutsideCondition> &conditions, QString *error)
{
    QJsonArray v;
    for (const QVariant &value : values)
        v.append(value.isNull() ? QJsonValue() : QJsonValue(value.toString()));
    QJsonArray c;
    for (const OutsideCondition &condition : conditions)
        c.append(QJsonObject{{QStringLiteral("op"), condition.op}, {QStringLiteral("value"), condition.value}});
    QProcess python;
    // The script's path comes from a build-time macro; the interpreter is given by absolute path.
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(TEXTORIA_FOLD_REFERENCE)});
    python.write(QJsonDocument(QJsonObject{{QStringLiteral("values"), v}, {QStringLiteral("conditions"), c}}).toJson());
    // Closing stdin lets the script see the end of its input.
    python.closeWriteChannel();
    // A timeout of 20 seconds or a nonzero exit gives an empty list, with the script's stderr as
    // error.
    if (!python.waitForFinished(20000) || python.exitCode() != 0) {
        *error = QString::fromUtf8(python.readAllStandardError());
        return {};
    }
    QList<int> out;
    // The script answers with a JSON array of positions into values.
    for (const QJsonValue &i : QJsonDocument::fromJson(python.readAllStandardOutput()).array())
        out << i.toInt();
    return out;
}
} // namespace

void TestOutsideDb::turkishFilters_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QStringList>("lines"); // op|value
    // Each driver gets the same rows, tagged with the driver in front.
    for (const char *d : {"sqlite", "postgresql", "odbc"}) {
        // Streams the driver name and the lines into the new row.
        auto row = [&](const char *tag, const QStringList &lines) {
            QTest::newRow(qPrintable(QLatin1String(d) + QLatin1Char('_') + QLatin1String(tag))) << QString::fromLatin1(d)
                                                                                                 << lines;
        };
        row("likeSedilla", {QStringLiteral("like|ş*")});
        row("likeDottedSmall", {QStringLiteral("like|i*")});
        row("likeDotlessCapital", {QStringLiteral("like|I*")});
        row("likeDotlessSmall", {QStringLiteral("like|ı*")});
        row("likeDottedCapital", {QStringLiteral("like|İ*")});
        row("likeInside", {QStringLiteral("like|*ŞIL")});
        row("equalsSule", {QStringLiteral("=|Şule")});
        row("equalsIsmailDotted", {QStringLiteral("=|İsmail")});
        row("equalsIsilDotless", {QStringLiteral("=|Işıl")});
        row("equalsIlginSmall", {QStringLiteral("=|ılgın")});
        row("equalsIsmailPlain", {QStringLiteral("=|ismail")});
        // Two folded conditions at once, both of which must hold.
        row("twoFolded", {QStringLiteral("like|i*"), QStringLiteral("=|ISMAİL")});
    }
}

void TestOutsideDb::turkishFilters()
{
    QFETCH(QString, driver);
    QFETCH(QStringList, lines);
    // Adlar is one of the awkward tables, holding the Turkish names.
    Awkward a = awkward(driver, QStringLiteral("Adlar"));
    QVERIFY2(a.table.has_value(), qPrintable(a.error));
    OutsideSession &session = *a.session;
    const auto &table = a.table;
    QString error;
    QList<OutsideCondition> conditions;
    for (const QString &l : lines) {
        const QStringList p = l.split(QLatin1Char('|'));
        // Every condition is a Text condition on Ad.
        conditions.append({QStringLiteral("Ad"), p[0], p[1], Type::Text});
    }
    // Nothing of the folded comparison reaches the source's own LIKE or "=".
    const auto text = session.textColumns(*table, &error);
    QVERIFY2(text.has_value(), qPrintable(error));
    QVERIFY(text->contains(QStringLiteral("Ad")));
    // id is not text, so it must not be in the text-column list.
    QVERIFY(!text->contains(QStringLiteral("id")));
    const auto statement = session.selectStatement(*table, conditions, {QStringLiteral("id"), QStringLiteral("Ad")}, *text);
    QVERIFY(statement.has_value());
    // All conditions are folded, so the statement carries no WHERE at all.
    QVERIFY2(!statement->sql.contains(QLatin1String("WHERE")), qPrintable(statement->sql));

    const auto rows = session.read(*table, conditions, {QStringLiteral("id"), QStringLiteral("Ad")}, &error);
    QVERIFY2(rows.has_value(), qPrintable(error));
    QStringList chosen;
    for (int r = 0; r < rows->recordCount(); ++r)
        chosen << rows->value(r, 1).toString();

    QVariantList values;
    for (const QString &n : OutsideSources::turkishNames())
        values << n;
    // reference positions count into this list: the names first, then the null at the end.
    values << QVariant(); // the Null row
    const QList<int> reference = referenceChoice(values, conditions, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QStringList expected;
    for (int i : reference)
        expected << values.at(i).toString();
    // An empty expected list would let an empty read pass.
    QVERIFY(!expected.isEmpty()); // every case chooses something
    // Both lists are sorted, so neither the read's order nor the reference's order counts.
    std::sort(chosen.begin(), chosen.end());
    std::sort(expected.begin(), expected.end());
    QCOMPARE(chosen, expected);
}

void TestOutsideDb::caseDistinctColumnsAndPlaceholderNames_data()
{
    QTest::addColumn<QString>("driver");
    // Only SQLite and PostgreSQL keep two column names that differ only in case.
    QTest::newRow("sqlite") << "sqlite";
    QTest::newRow("postgresql") << "postgresql";
}

void TestOutsideDb::caseDistinctColumnsAndPlaceholderNames()
{
    QFETCH(QString, driver);
    Awkward a = awkward(driver, QStringLiteral("Rehber"));
    QVERIFY2(a.table.has_value(), qPrintable(a.error));
    const OutsideSources::Source &src = a.source;
    QString error;
    const auto rows = a.session->read(*a.table, {}, {}, &error);
    QVERIFY2(rows.has_value(), qPrintable(error));
    const QStringList columns = rows->fieldNames();
    const QStringList numbers = OutsideSources::numberColumns(src);
    // numberColumns gives the two case-distinct names; at(0) is expected second in the table's
    // columns and at(1) third.
    const QString upper = numbers.at(0);
    const QString lower = numbers.at(1);
    QCOMPARE(columns, (QStringList{"id", upper, lower, "Ad", "[##Ad##]"}));

    // Chosen names find their own column, whatever comes first.
    QCOMPARE(rows->value(0, rows->fieldIndex(lower)).toString(), QStringLiteral("5552220002"));
    QCOMPARE(rows->value(1, rows->fieldIndex(upper)).toString(), QStringLiteral("5551110003"));
    // A name that only folds to both is said, naming them, never picked.
    const QString both = OutsideSources::foldsToBoth(src);
    const NameLookup::Match match = NameLookup::find(columns, both);
    // No index is picked, and the candidates list both, in column order.
    QCOMPARE(match.index, -1);
    QCOMPARE(match.candidates, (QStringList{upper, lower}));
    const QString named = QStringLiteral("\"%1\", \"%2\"").arg(upper, lower);
    QVERIFY(NameLookup::ambiguityText(both, match.candidates).contains(named));
    // fieldIndex refuses the ambiguous name as well.
    QCOMPARE(rows->fieldIndex(both), -1);
    // The fold still finds a name that only one column folds to.
    QCOMPARE(NameLookup::find(columns, u"AD").index, 3);

    // Placeholders go by the same lookup; a value's own "[##...##]" stays text.
    const auto schema = Placeholders::ContactFieldSchema::forOutsideColumns(columns);
    // Exact names find their own columns, and [##ad##] folds only to Ad, since the other name
    // holding Ad also holds the markers.
    const QString exact = QStringLiteral("[##Ad##]/[##%1##]/[##%2##]/[##ad##]").arg(lower, upper);
    // None of these names is ambiguous, so no ambiguity text comes back.
    QVERIFY(schema.ambiguity(exact).isEmpty());
    // The ambiguous name yields a text naming both columns.
    QVERIFY(schema.ambiguity(QStringLiteral("Sn [##%1##]").arg(both)).contains(named));
    QVariantList row;
    // Copies row 0 in field order, which is the order the schema was made from.
    for (int f = 0; f < rows->fieldCount(); ++f)
        row << rows->value(0, f);
    const Placeholders::ContactRowLookup lookup(schema, &row);
    // Traced: Ad and ad give Şule, lower gives 5552220002, upper gives 5551110001.
    QCOMPARE(Placeholders::expand(exact, &lookup), QStringLiteral("Şule/5552220002/5551110001/Şule"));
    QCOMPARE(Placeholders::expand(u"[##[##Ad##]##]", &lookup), QStringLiteral("##]"));
    // Only the closed placeholder is a name; the unclosed "[##y" is not listed.
    QCOMPARE(Placeholders::names(u"a [##x##] b [##y"), QStringList{"x"});
}

void TestOutsideDb::tablesThatShowAlike()
{
    const auto src = source(QStringLiteral("postgresql"));
    QVERIFY2(src.ok(), qPrintable(src.error));
    QString error;
    // The awkward tables add the two tables whose display is a.b.c.
    QVERIFY2(OutsideSources::addAwkwardTables(src, &error), qPrintable(error));
    OutsideSession session(src.connection, src.password);
    QVERIFY2(session.open(&error), qPrintable(error));
    const auto list = session.tables(&error);
    QVERIFY2(list.has_value(), qPrintable(error));
    QList<OutsideTable> alike;
    for (const OutsideTable &t : *list) {
        // Schema "a" with table "b.c" and schema "a.b" with table "c" both show as a.b.c.
        if (t.display() == QLatin1String("a.b.c"))
            alike.append(t);
    }
    QCOMPARE(alike.size(), 2);
    // The list tells them apart; everything else shows as before.
    const QStringList shown = OutsideDb::shownNames(*list);
    QVERIFY(shown.contains(QStringLiteral("\"a\".\"b.c\"")));
    QVERIFY(shown.contains(QStringLiteral("\"a.b\".\"c\"")));
    QVERIFY(!shown.contains(QStringLiteral("a.b.c")));
    QVERIFY(shown.contains(QStringLiteral("Kisiler")));

    // Each pair reads its own rows.
    for (const auto &[schema, name, number] : {std::tuple{"a", "b.c", "5553330001"}, std::tuple{"a.b", "c", "5554440002"}}) {
        // The two-argument findTable names schema and table apart, so each twin is found alone.
        const auto table = session.findTable(QString::fromLatin1(schema), QString::fromLatin1(name), &error);
        QVERIFY2(table.has_value(), qPrintable(error));
        const auto rows = session.read(*table, {}, {}, &error);
        QVERIFY2(rows.has_value(), qPrintable(error));
        QCOMPARE(rows->recordCount(), 1);
        // Column 0 of the single row holds a number that tells the two tables apart.
        QCOMPARE(rows->value(0, 0).toString(), QString::fromLatin1(number));
        // A saved key finds it again, alone.
        const auto again = session.findTable(table->key(), &error);
        // The key finds the same table again, by schema and by name.
        QVERIFY2(again.has_value(), qPrintable(error));
        QCOMPARE(again->schema, table->schema);
        QCOMPARE(again->name, table->name);
    }
    // A text saved before keys were kept means both: an error naming both, never the first.
    QCOMPARE(OutsideDb::tablesMeant(*list, QStringLiteral("a.b.c")).size(), 2);
    // The ambiguous text finds nothing, and the error names both keys.
    QVERIFY(!session.findTable(QStringLiteral("a.b.c"), &error).has_value());
    QVERIFY2(error.contains(QLatin1String("\"a\".\"b.c\"")) && error.contains(QLatin1String("\"a.b\".\"c\"")),
             qPrintable(error));
    // An old text that one table shows still finds it.
    QCOMPARE(OutsideDb::tablesMeant(*list, QStringLiteral("Kisiler")).size(), 1);
    // Kisiler in the public schema is also found by its full quoted key.
    QVERIFY(session.findTable(QStringLiteral("\"public\".\"Kisiler\""), &error).has_value());
}

// Runs the tests with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestOutsideDb)
#include "tst_outsidedb.moc"
