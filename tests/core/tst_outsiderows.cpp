// The compact rows an outside table is kept in: every kind of value a driver
// gives comes back as it went in (its kind, its number, its text), rows of any
// size cross the blocks whole, and a copy shares what it copies.
//
// rowsOfRandomValues is seeded: TEXTORIA_OUTSIDEROWS_SEED replays a run (the
// seed is printed at the start).

#include "core/db/outsidedb.h"
#include "core/db/outsiderows.h"
#include "support/seededrun.h"

#include <QDate>
#include <QDateTime>
#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>

using Kind = OutsideRows::Kind;

namespace {
// What a value must read as: its kind, and the grid's text of it.
Kind kindFor(const QVariant &v)
{
    // An invalid variant and a typed null (such as a null QString) must both be stored as Null,
    // never as empty text.
    if (!v.isValid() || v.isNull())
        return Kind::Null;
    // Int, UInt and LongLong all share the signed Integer kind; only ULongLong is Unsigned. Bool,
    // dates, date-times and bytes fall to the default and are expected as Text.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        return Kind::Integer;
    case QMetaType::ULongLong:
        return Kind::Unsigned;
    case QMetaType::Double:
    case QMetaType::Float:
        return Kind::Real;
    default:
        return Kind::Text;
    }
}

// Where the stored cell and the value given differ; empty when alike.
QString differs(const OutsideRows &rows, int r, int f, const QVariant &given)
{
    // The prefix names the row, the field and the given type, so a failure points at the exact
    // cell.
    const QString where = QStringLiteral("row %1 field %2 (%3): ").arg(r).arg(f).arg(given.typeName());
    // Checks run in order (kind, then text, then the value read back), and the first mismatch is
    // the one reported.
    if (rows.kind(r, f) != kindFor(given))
        return where + QStringLiteral("kind %1").arg(int(rows.kind(r, f)));
    // The stored text must match the text OutsideDb::valueText gives for the value, whatever its
    // kind.
    if (rows.text(r, f) != OutsideDb::valueText(given))
        return where + QStringLiteral("text \"%1\" for \"%2\"").arg(rows.text(r, f).left(50),
                                                                   OutsideDb::valueText(given).left(50));
    const QVariant back = rows.value(r, f);
    switch (rows.kind(r, f)) {
    case Kind::Null:
        // A Null cell must read back as an invalid QVariant, not an empty one.
        return back.isValid() ? where + QStringLiteral("Null read back as a value") : QString();
    case Kind::Integer:
        // Every Integer reads back as LongLong whatever type was given, so int -42 and uint
        // 4000000000 both come back as qlonglong.
        return back.typeId() == QMetaType::LongLong && back.toLongLong() == given.toLongLong()
            ? QString()
            : where + QStringLiteral("integer %1").arg(back.toString());
    case Kind::Unsigned:
        return back.typeId() == QMetaType::ULongLong && back.toULongLong() == given.toULongLong()
            ? QString()
            : where + QStringLiteral("unsigned %1").arg(back.toString());
    case Kind::Real: {
        // A float is widened to double so that both branches compare doubles.
        const double want = given.typeId() == QMetaType::Float ? double(given.toFloat()) : given.toDouble();
        const double got = back.toDouble();
        // A float comes back as the double its shortest text reads as: the same float.
        const bool same = std::isnan(want) ? std::isnan(got)
                                           : (given.typeId() == QMetaType::Float ? float(got) == float(want)
                                                                                 : got == want);
        // The value read back must be a Double even when a Float was given.
        return back.typeId() == QMetaType::Double && same ? QString() : where + QStringLiteral("real %1").arg(got);
    }
    case Kind::Text:
        // Text-kind values such as dates, bools and bytes read back as a QString equal to their
        // valueText, not as their first type.
        return back.typeId() == QMetaType::QString && back.toString() == OutsideDb::valueText(given)
            ? QString()
            : where + QStringLiteral("text read back \"%1\"").arg(back.toString().left(50));
    }
    // Reached only by a kind outside the cases above; the message is not empty, so the test fails.
    return where;
}

// Builds n copies of first, with every seventh place taken from the 12 two-byte letters in turn.
// For example, i=0 gives ğ, i=7 gives Ğ and i=14 gives ş (14 % 12 = 2).
QString longText(int n, QChar first)
{
    QString s(n, first);
    for (int i = 0; i < n; i += 7)
        s[i] = QChar(u"ğüşıöçİĞÜŞÖÇ"[i % 12]);
    return s;
}
} // namespace

class TestOutsideRows : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs valueKeptAsGiven once for each row this data function adds.
    void valueKeptAsGiven_data();
    void valueKeptAsGiven();
    // Each of the 9 cases is equally likely; cases 6 to 8 all fall to the default, so about a
    // third of the values are text.
    void rowsOfRandomValues();
    void rowLargerThanABlock();
    void copySharesAndNamesFold();
    void rowsReadOnceAreLetGo();
    void modelShowsTextAndValue();
};

void TestOutsideRows::valueKeptAsGiven_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::newRow("null") << QVariant();
    // Null, though typed, unlike the empty text of the next row, which must stay Text.
    QTest::newRow("typed null") << QVariant(QMetaType::fromType<QString>());
    QTest::newRow("empty text") << QVariant(QString(""));
    QTest::newRow("turkish") << QVariant(QStringLiteral("İĞÜŞÖÇ ığüşöç Iı"));
    QTest::newRow("leading zeros") << QVariant(QStringLiteral("05321234567"));
    QTest::newRow("quotes and like") << QVariant(QStringLiteral("O'Neil %_* \"x\" \\"));
    QTest::newRow("beyond the basic plane") << QVariant(QStringLiteral("😀 𝄞"));
    QTest::newRow("int") << QVariant(int(-42));
    // Above the int range but within qlonglong, so it is still expected as Integer.
    QTest::newRow("uint") << QVariant(uint(4000000000u));
    QTest::newRow("longlong min") << QVariant(std::numeric_limits<qlonglong>::min());
    QTest::newRow("longlong max") << QVariant(std::numeric_limits<qlonglong>::max());
    QTest::newRow("ulonglong max") << QVariant(std::numeric_limits<qulonglong>::max());
    QTest::newRow("double as number") << QVariant(5321234567.0);
    QTest::newRow("double small") << QVariant(1e-7);
    QTest::newRow("double third") << QVariant(1.0 / 3.0);
    QTest::newRow("double max") << QVariant(std::numeric_limits<double>::max());
    QTest::newRow("double subnormal") << QVariant(std::numeric_limits<double>::denorm_min());
    QTest::newRow("double minus zero") << QVariant(-0.0);
    // NaN never equals itself, so differs compares it with isnan.
    QTest::newRow("nan") << QVariant(std::numeric_limits<double>::quiet_NaN());
    QTest::newRow("infinity") << QVariant(std::numeric_limits<double>::infinity());
    QTest::newRow("minus infinity") << QVariant(-std::numeric_limits<double>::infinity());
    QTest::newRow("float") << QVariant(0.1f);
    QTest::newRow("bool") << QVariant(true);
    QTest::newRow("date") << QVariant(QDate(2026, 2, 28));
    QTest::newRow("datetime") << QVariant(QDateTime(QDate(2026, 6, 15), QTime(14, 30, 5)));
    // Bytes with a control byte and non-ASCII letters must round-trip through their text.
    QTest::newRow("bytes") << QVariant(QByteArray("çiçek\x01"));
    QTest::newRow("long text") << QVariant(longText(100000, QLatin1Char('a')));
}

void TestOutsideRows::valueKeptAsGiven()
{
    QFETCH(QVariant, value);
    // Beside other cells, in each place of a row.
    OutsideRows rows({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    // The value sits at (r, r) in each row, in the first, middle and last field, so differs is
    // called on the diagonal.
    rows.appendRow({value, QStringLiteral("orta"), QVariant()});
    rows.appendRow({QVariant(7), value, QStringLiteral("son")});
    rows.appendRow({QVariant(), QVariant(2.5), value});
    // The reads below must hold after squeeze as well.
    rows.squeeze();
    QCOMPARE(rows.recordCount(), 3);
    for (int r = 0; r < 3; ++r) {
        const QString d = differs(rows, r, r, value);
        QVERIFY2(d.isEmpty(), qPrintable(d));
    }
    QCOMPARE(rows.text(0, 1), QStringLiteral("orta"));
    // An int given reads back as qlonglong.
    QCOMPARE(rows.value(1, 0), QVariant(qlonglong(7)));
    QCOMPARE(rows.text(1, 2), QStringLiteral("son"));
    QVERIFY(rows.isNull(2, 0));
    QCOMPARE(rows.value(2, 1), QVariant(2.5));
}

void TestOutsideRows::rowsOfRandomValues()
{
    // The environment variable named here replays a run with a given seed.
    SeededRun run("TEXTORIA_OUTSIDEROWS_SEED", nullptr, 0);
    const quint32 seed = run.seed;
    QRandomGenerator &random = run.random;
    static const QString letters = QStringLiteral("abcçdefgğhıijklmnoöprsştuüvyzİIĞÜŞÖÇ 0123456789'%_*\"");
    // The value lambda captures mayBeLong by reference, and each round sets it anew.
    bool mayBeLong = false; // texts longer than a screen, in the small tables only
    const auto value = [&]() -> QVariant {
        switch (random.bounded(9)) {
        case 0: return QVariant();
        case 1: return QVariant(qlonglong(random.generate64()));
        case 2: return QVariant(qulonglong(random.generate64()));
        case 3: {
            double d;
            const quint64 bits = random.generate64();
            // Copies raw random bits into a double, so any bit pattern can be stored.
            std::memcpy(&d, &bits, sizeof d); // every double: NaNs, infinities, subnormals
            return QVariant(d);
        }
        // Non-negative doubles below 1e12.
        case 4: return QVariant(random.generateDouble() * 1e12);
        // Digits with a leading zero must stay text and never become a number.
        case 5: return QVariant(QStringLiteral("0%1").arg(random.bounded(1000000)));
        default: {
            QString s;
            // With a chance of 1 in 20, and only in small rounds, a text may be up to 69999
            // letters.
            const int n = int(random.bounded(mayBeLong && random.bounded(20) == 0 ? 70000 : 30));
            for (int i = 0; i < n; ++i)
                s += letters.at(int(random.bounded(letters.size())));
            return QVariant(s);
        }
        }
    };
    for (int round = 0; round < 6; ++round) {
        // bounded(1, hi) gives 1 to hi-1: up to 8 fields three times in four, otherwise up to 40.
        const int fields = int(random.bounded(1, random.bounded(4) ? 9 : 41)); // wide tables too
        // Either 0 to 199 rows or 0 to 19999; a round may have no rows at all.
        const int count = int(random.bounded(random.bounded(2) ? 200 : 20000));
        // Long texts are allowed only in rounds under 200 rows, which keeps the large rounds small
        // in memory.
        mayBeLong = count < 200;
        QStringList names;
        for (int f = 0; f < fields; ++f)
            names << QStringLiteral("Alan %1").arg(f);
        OutsideRows rows(names);
        QList<QVariantList> given;
        for (int r = 0; r < count; ++r) {
            QVariantList row;
            for (int f = 0; f < fields; ++f)
                row << value();
            rows.appendRow(row);
            given << row;
        }
        // Only about half the rounds squeeze, so reads are checked both before and after it.
        if (random.bounded(2))
            rows.squeeze();
        QCOMPARE(rows.recordCount(), count);
        // The list is reused from row to row, so texts must set its size to the field count each
        // time.
        QVariantList whole;
        for (int r = 0; r < count; ++r) {
            for (int f = 0; f < fields; ++f) {
                const QString d = differs(rows, r, f, given.at(r).at(f));
                QVERIFY2(d.isEmpty(), qPrintable(d + QStringLiteral(" (seed %1)").arg(seed)));
            }
            // The whole row in one walk: what each cell gives, Null kept apart from "".
            rows.texts(r, whole);
            QVERIFY2(whole.size() == fields, qPrintable(QStringLiteral("row %1 (seed %2)").arg(r).arg(seed)));
            for (int f = 0; f < fields; ++f) {
                const QVariant &want = given.at(r).at(f);
                const bool same = want.isNull() ? !whole.at(f).isValid()
                                                : whole.at(f).typeId() == QMetaType::QString
                        && whole.at(f).toString() == OutsideDb::valueText(want);
                QVERIFY2(same, qPrintable(QStringLiteral("row %1 field %2 whole-row text \"%3\" (seed %4)")
                                              .arg(r).arg(f).arg(whole.at(f).toString().left(50)).arg(seed)));
            }
        }
    }
}

void TestOutsideRows::rowLargerThanABlock()
{
    // Every character is two bytes in UTF-8 (ş and the letters longText puts in), so one row
    // carries exactly 2 × BlockBytes of text.
    const QString big = longText(int(OutsideRows::BlockBytes), QStringLiteral("ş").at(0)); // twice a block in UTF-8
    OutsideRows rows({QStringLiteral("id"), QStringLiteral("metin")});
    // The rows around the big one check that it does not spill into its neighbours.
    rows.appendRow({1, QStringLiteral("kısa")});
    rows.appendRow({2, big});
    rows.appendRow({3, QStringLiteral("sonra")});
    QCOMPARE(rows.text(1, 1), big);
    QCOMPARE(rows.text(0, 1), QStringLiteral("kısa"));
    QCOMPARE(rows.text(2, 1), QStringLiteral("sonra"));
    QCOMPARE(rows.value(2, 0), QVariant(qlonglong(3)));
    QVERIFY(rows.bytesHeld() >= big.toUtf8().size());
}

void TestOutsideRows::copySharesAndNamesFold()
{
    OutsideRows rows({QStringLiteral("Cep No"), QStringLiteral("İsim")});
    // Numbers padded to 7 digits: i=49999 gives "05320049999".
    for (int i = 0; i < 50000; ++i)
        rows.appendRow({QStringLiteral("0532%1").arg(i, 7, 10, QLatin1Char('0')), QStringLiteral("Işık %1").arg(i)});
    rows.squeeze();
    const qint64 held = rows.bytesHeld();
    QVERIFY(held > 0);
    // A few bytes a row, not a QVariant and a QString a cell.
    QVERIFY2(held < 50000 * 40, qPrintable(QString::number(held)));
    // The copy must outlive the reset of the original below.
    const OutsideRows copy = rows;
    QCOMPARE(copy.text(49999, 0), QStringLiteral("05320049999"));
    rows = OutsideRows();
    // A default-made OutsideRows holds no bytes.
    QCOMPARE(rows.bytesHeld(), 0);
    QCOMPARE(copy.text(12345, 1), QStringLiteral("Işık 12345"));
    // Lookup by name ignores case with Turkish letters: "isim" and "ISIM" both find "İsim".
    QCOMPARE(copy.fieldIndex(QStringLiteral("isim")), 1);
    QCOMPARE(copy.fieldIndex(QStringLiteral("Cep No")), 0);
    // An unknown name gives -1.
    QCOMPARE(copy.fieldIndex(QStringLiteral("yok")), -1);
    QCOMPARE(copy.value(3, QStringLiteral("ISIM")), QVariant(QStringLiteral("Işık 3")));
}

void TestOutsideRows::rowsReadOnceAreLetGo()
{
    OutsideRows rows({QStringLiteral("Cep No"), QStringLiteral("Mesaj")});
    const QString text = longText(200, QLatin1Char('m'));
    // With a 200-character text in each row, these rows fill more than three blocks.
    const int count = 60000; // a few blocks' worth
    for (int i = 0; i < count; ++i)
        rows.appendRow({QStringLiteral("0532%1").arg(i, 7, 10, QLatin1Char('0')), text});
    rows.squeeze();
    const qint64 whole = rows.bytesHeld();
    QVERIFY(whole > 3 * OutsideRows::BlockBytes);
    // Releasing before row 0 frees nothing.
    rows.releaseBefore(0);
    QCOMPARE(rows.bytesHeld(), whole);
    rows.releaseBefore(count / 2);
    // The blocks wholly before the row let go (half the rows span more than one), every row from there on whole.
    QVERIFY2(rows.bytesHeld() < whole - OutsideRows::BlockBytes / 2,
             qPrintable(QStringLiteral("%1 of %2").arg(rows.bytesHeld()).arg(whole)));
    // Every row from the release point on must still read in full.
    for (int i = count / 2; i < count; ++i) {
        QCOMPARE(rows.text(i, 0), QStringLiteral("0532%1").arg(i, 7, 10, QLatin1Char('0')));
        QCOMPARE(rows.text(i, 1), text);
    }
    // Releasing before the last row leaves less than a block, yet recordCount still counts every
    // row.
    rows.releaseBefore(count);
    QVERIFY(rows.bytesHeld() < OutsideRows::BlockBytes);
    QCOMPARE(rows.recordCount(), count);
}

void TestOutsideRows::modelShowsTextAndValue()
{
    OutsideRows rows({QStringLiteral("Tutar"), QStringLiteral("Ad")});
    rows.appendRow({1e10, QStringLiteral("Ümit")});
    rows.appendRow({QVariant(), QStringLiteral("")});
    OutsideRowsModel model;
    // A model with no rows set shows no rows.
    QCOMPARE(model.rowCount(), 0);
    model.setRows(&rows);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.columnCount(), 2);
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Ad"));
    // Display shows the text "10000000000", while EditRole gives back the double 1e10.
    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("10000000000"));
    QCOMPARE(model.index(0, 0).data(Qt::EditRole), QVariant(1e10));
    // For a Null cell, EditRole is invalid and display is an empty string.
    QVERIFY(!model.index(1, 0).data(Qt::EditRole).isValid());
    QCOMPARE(model.index(1, 0).data().toString(), QString());
    QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("Ümit"));
    // Setting null detaches the rows, and both counts drop to zero.
    model.setRows(nullptr);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), 0);
}

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TestOutsideRows)
#include "tst_outsiderows.moc"
