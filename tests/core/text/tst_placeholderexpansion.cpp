// Placeholder expansion: the marker scan, the name lookup over contact rows and
// custom-field captions, and the contact fields read from data.mdb.
#include "core/text/placeholderexpansion.h"

#include <QtTest>

using namespace Placeholders;

namespace {
// Name -> value; counts the names asked for.
class MapLookup : public FieldLookup
{
public:
    // Each value() call records the name it was asked for, so tests can check which names a scan
    // resolved and in what order.
    explicit MapLookup(QHash<QString, QString> values) : m_values(std::move(values)) {}
    QString value(QStringView name) const override
    {
        asked << name.toString();
        return m_values.value(name.toString());
    }
    // Mutable because value() is const but still records each request.
    mutable QStringList asked;

private:
    QHash<QString, QString> m_values;
};

// Column order of a contact row; contact() places values by their index here.
const QStringList TelDefColumns = {"id", "GsmNo", "Ad", "Soyad", "Adres", "Sehir", "Telefon", "Fax", "EMail", "DGun",
                                   "EvYil", "cf01", "cf02", "cf03", "cf04", "cf05", "cf06", "cf07", "cf08", "cf09",
                                   "cf10", "resim", "RejectedNumber"};

// Every name given must appear in TelDefColumns. Columns not given stay null QVariants, which the
// null-vanishes row relies on for Fax.
QVariantList contact(std::initializer_list<std::pair<const char *, QVariant>> values)
{
    QVariantList row(TelDefColumns.size());
    for (const auto &v : values)
        row[TelDefColumns.indexOf(QLatin1String(v.first))] = v.second;
    return row;
}
} // namespace

class TestPlaceholderExpansion : public QObject
{
    Q_OBJECT

private slots:
    void hasFieldPlaceholders_data();
    void hasFieldPlaceholders();
    void scan_data();
    void scan();
    void separatorOnlyBeforeValues();
    void noLookupMeansEverythingVanishes();
    void rowLookup_data();
    void rowLookup();
    void outsideColumnsStayUnformatted();
};

void TestPlaceholderExpansion::hasFieldPlaceholders_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("has");
    QTest::newRow("pair") << "a [##Ad##] b" << true;
    // Both markers present, in any order, counts as having placeholders.
    QTest::newRow("reversed") << "##] x [##" << true;
    QTest::newRow("open-only") << "a [## b" << false;
    QTest::newRow("close-only") << "a ##] b" << false;
    QTest::newRow("none") << "merhaba" << false;
    QTest::newRow("empty") << "" << false;
}

void TestPlaceholderExpansion::hasFieldPlaceholders()
{
    QFETCH(QString, text);
    QFETCH(bool, has);
    QCOMPARE(HasFieldPlaceholders(text), has);
}

// Each row gives the text, its expansion with Ad=Ayşe and Soyad=Kaya, and the names looked up, in
// order.
void TestPlaceholderExpansion::scan_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("asked");
    QTest::newRow("two-names") << "Sayın [##Ad##] [##Soyad##]," << "Sayın Ayşe Kaya," << QStringList{"Ad", "Soyad"};
    QTest::newRow("no-marker") << "merhaba" << "merhaba" << QStringList{};
    QTest::newRow("close-only") << "a ##] b" << "a ##] b" << QStringList{};
    QTest::newRow("twice") << "[##Ad##] [##Ad##]" << "Ayşe Ayşe" << QStringList{"Ad", "Ad"};
    QTest::newRow("unknown-vanishes") << "Merhaba [##Yaş##]!" << "Merhaba !" << QStringList{"Yaş"};
    // An empty name is still looked up, and its missing value expands to nothing.
    QTest::newRow("empty-name") << "a[####]b" << "ab" << QStringList{""};
    QTest::newRow("blanks-belong-to-name") << "a[## Ad ##]b" << "ab" << QStringList{" Ad "};
    // From an opener with no closer to the end, the text is dropped and nothing is looked up.
    QTest::newRow("lone-open") << "Merhaba [##Ad devam" << "Merhaba " << QStringList{};
    QTest::newRow("lone-open-after-pair") << "[##Ad##] x [##y" << "Ayşe x " << QStringList{"Ad"};
    QTest::newRow("close-before-open") << "a##]b[##Ad##]c" << "a##]bAyşec" << QStringList{"Ad"};
    // In "x[###]y" the closer is sought only after the three characters of "[##". What remains,
    // "#]y", holds no "##]", so the rest is dropped as a lone opener.
    QTest::newRow("overlap") << "x[###]y" << "x" << QStringList{};
    // The name runs from the first opener to the first closer, so "a[##b" is looked up whole and,
    // being unknown, vanishes.
    QTest::newRow("no-nesting") << "[##a[##b##]c" << "c" << QStringList{"a[##b"};
    QTest::newRow("adjacent") << "[##Ad##][##Soyad##]" << "AyşeKaya" << QStringList{"Ad", "Soyad"};
}

void TestPlaceholderExpansion::scan()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(QStringList, asked);
    MapLookup lookup({{"Ad", "Ayşe"}, {"Soyad", "Kaya"}});
    QCOMPARE(expand(text, &lookup), expected);
    QCOMPARE(lookup.asked, asked);
}

// The separator is inserted only before a non-empty value. With no value, "A" and "B" meet
// directly.
void TestPlaceholderExpansion::separatorOnlyBeforeValues()
{
    MapLookup lookup({{"Sehir", "İzmir"}});
    QCOMPARE(expand(u"Şehir:[##Sehir##].", &lookup, u" "), QStringLiteral("Şehir: İzmir."));
    QCOMPARE(expand(u"Şehir:[##Sehir##].", &lookup), QStringLiteral("Şehir:İzmir."));
    QCOMPARE(expand(u"A[##Yok##]B", &lookup, u" "), QStringLiteral("AB"));
}

void TestPlaceholderExpansion::noLookupMeansEverythingVanishes()
{
    // With no lookup, every placeholder expands to nothing while the text around it stays.
    QCOMPARE(expand(u"Sayın [##Ad##], iyi günler", nullptr), QStringLiteral("Sayın , iyi günler"));
}

// A name matches a column in any case before any caption. DGun spelled exactly shows the date
// dotted, while "dgun" gives the stored digits. A Tarih caption is dotted too, and a Sayı caption
// keeps its stored leading zeros.
void TestPlaceholderExpansion::rowLookup_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("column") << "[##Ad##]" << "Ayşe";
    QTest::newRow("column-any-case") << "[##ad##]" << "Ayşe";
    QTest::newRow("id-upper") << "[##ID##]" << "42";
    QTest::newRow("id") << "[##id##]" << "42";
    QTest::newRow("dgun-dotted") << "[##DGun##]" << "05.03.1980";
    QTest::newRow("dgun-lower-raw") << "[##dgun##]" << "05031980";
    QTest::newRow("evyil-empty") << "x[##EvYil##]y" << "xy";
    QTest::newRow("caption-text") << "[##Unvan##]" << "Dr.";
    QTest::newRow("caption-any-case") << "[##UNVAN##]" << "Dr.";
    QTest::newRow("caption-dotted-i") << "[##İL KODU##]" << "35"; // tr_fold: "il kodu"
    QTest::newRow("caption-tarih") << "[##Kayıt Tarihi##]" << "12.12.1990";
    QTest::newRow("caption-sayi") << "[##Puan##]" << "0012";
    QTest::newRow("caption-ad-loses-to-column") << "[##Ad##]" << "Ayşe";
    QTest::newRow("caption-with-apostrophe") << "[##Şirket'in Adı##]" << "Acme";
    QTest::newRow("null-vanishes") << "a[##Fax##]b" << "ab";
}

void TestPlaceholderExpansion::rowLookup()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // Each entry pairs a column with its caption and type. cf04's caption "Ad" collides with the
    // Ad column, and the column's value wins.
    const ContactFieldSchema schema(TelDefColumns, {{"cf01", "Unvan", "Text"},
                                                    {"cf02", "Kayıt Tarihi", "Tarih"},
                                                    {"cf03", "Puan", "Sayı"},
                                                    {"cf04", "Ad", "Text"},
                                                    {"cf05", "Şirket'in Adı", "Text"},
                                                    {"cf06", "il kodu", "Sayı"}});
    const QVariantList row = contact({{"id", 42}, {"Ad", "Ayşe"}, {"DGun", "05031980"}, {"EvYil", ""},
                                      {"cf01", "Dr."}, {"cf02", "12121990"}, {"cf03", "0012"}, {"cf04", "Yanlış"},
                                      {"cf05", "Acme"}, {"cf06", "35"}});
    // The lookup keeps a pointer to row, which must outlive it.
    const ContactRowLookup lookup(schema, &row);
    QCOMPARE(expand(text, &lookup), expected);
    // Resolving a name twice gives the same (the run caches resolutions).
    QCOMPARE(expand(text, &lookup), expected);
}

void TestPlaceholderExpansion::outsideColumnsStayUnformatted()
{
    // For outside columns, names match in any case, but no value is reformatted. DGun stays as
    // digits, and the number 12.5 shows as "12.5".
    const auto schema = ContactFieldSchema::forOutsideColumns({"Numara", "DGun", "Tutar"});
    const QVariantList row{"5321234567", "05031980", 12.5};
    const ContactRowLookup lookup(schema, &row);
    QCOMPARE(expand(u"[##dgun##]/[##DGun##]/[##TUTAR##]/[##numara##]", &lookup),
             QStringLiteral("05031980/05031980/12.5/5321234567"));
    const auto contacts = ContactFieldSchema(TelDefColumns, {});
    // "1203" reads as no date and so is shown as stored, while "7.3.1980" below reads as a day and
    // is shown dotted with two-digit day and month.
    const QVariantList c = contact({{"DGun", "1203"}});
    const ContactRowLookup byPosition(contacts, &c);
    // A contact date that is no date is shown as stored, never cut into pieces.
    QCOMPARE(expand(u"[##DGun##]", &byPosition), QStringLiteral("1203"));
    const QVariantList imported = contact({{"DGun", "7.3.1980"}});
    const ContactRowLookup byValue(contacts, &imported);
    QCOMPARE(expand(u"[##DGun##]", &byValue), QStringLiteral("07.03.1980"));
}

QTEST_GUILESS_MAIN(TestPlaceholderExpansion)
#include "tst_placeholderexpansion.moc"
