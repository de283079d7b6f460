/*
 * Tests the automatic greetings job (AutomaticMessages, which writes OtoMesaj) and its two
 * placeholder expanders, MesajHazirla and OtoMesajHazirla. settings() replaces the OtoMsg switches
 * and templates, contact() adds TelDef rows, the rig clock picks the day, and run() runs one job
 * pass. Tests then check the sent texts, the gateway request count, the GidenMesaj rows and the
 * days recorded in OtoMesaj. The cases cover when a day's greetings start, who receives each pass,
 * retired placeholders, empty or overlong texts and gateway failures. They also show when a day is
 * recorded and so not greeted again.
 */
#include "servicejobrig.h"

#include "service/automaticmessages.h"
#include "service/servicehelpers.h"

#include <QTest>

#include <memory>

// OtoMesaj: when the daily greetings run, to whom they go, and what a run records.
class TestAutomaticMessages : public QObject
{
    Q_OBJECT

private slots:
    // Builds a fresh rig and sets the clock to 2 March 2026 at 10:00. Birth dates starting "0203"
    // fall on that day.
    void init();
    void cleanup();

    void expansion_data();
    void expansion();
    void dailyClock_data();
    void dailyClock();
    void runCrossingMidnightRecordsTheDayItBegan();
    void retiredPlaceholder_data();
    void retiredPlaceholder();
    void sharedNumberGetsEachOwnName();
    void customDateGreetings();
    void emptyAndOverlongTextsAreNotSent();
    void outcomes_data();
    void outcomes();
    void passNotTakenIsTriedAgainAlone();
    void emptyTemplateIsSaidNotSent();
    void fileReadOnlyAfterThePost();

private:
    // Deletes and re-inserts, so OtoMsg ends with only this row. The positional INSERT relies on
    // the table's column order matching dgun, dgunmsg, evyil, evyilmsg, cust.
    void settings(const QString &dgun, const QString &dgunmsg, const QString &evyil = QStringLiteral("0"),
                  const QString &evyilmsg = QString(), const QString &cust = QStringLiteral("0"));
    // Dates are ddMMyyyy text, as the leap-day cases show: "29021992" is 29 February 1992.
    void contact(const QString &gsm, const QString &ad, const QString &dgun, const QString &evyil = QString());
    void run() { AutomaticMessages(*m_rig->context, Db::DbConnection()).run(); }
    // Keeps the first ten characters of each tarih, the date part, sorted so cases can compare
    // whole lists.
    QStringList days() const;
    int logRows() const { return m_rig->rows(QStringLiteral("SELECT count(*) FROM GidenMesaj")).first().first().toInt(); }

    std::unique_ptr<ServiceJobRig> m_rig;
};

void TestAutomaticMessages::init()
{
    qputenv("TEXTORIA_SECRET_BACKEND", "file");
    m_rig = std::make_unique<ServiceJobRig>();
    QVERIFY(m_rig->ok);
    m_rig->clock.set(QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0)));
}

void TestAutomaticMessages::cleanup()
{
    m_rig.reset();
}

void TestAutomaticMessages::settings(const QString &dgun, const QString &dgunmsg, const QString &evyil,
                                     const QString &evyilmsg, const QString &cust)
{
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("DELETE FROM OtoMsg")));
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("INSERT INTO OtoMsg VALUES (?, ?, ?, ?, ?)"),
                      {dgun, dgunmsg, evyil, evyilmsg, cust}));
}

void TestAutomaticMessages::contact(const QString &gsm, const QString &ad, const QString &dgun, const QString &evyil)
{
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("INSERT INTO TelDef (GsmNo, Ad, DGun, EvYil) VALUES (?, ?, ?, ?)"),
                      {gsm, ad, dgun, evyil}));
}

QStringList TestAutomaticMessages::days() const
{
    QStringList out;
    for (const Sql::Row &r : m_rig->rows(QStringLiteral("SELECT tarih FROM OtoMesaj ORDER BY tarih")))
        out << r.value(0).toString().left(10);
    return out;
}

void TestAutomaticMessages::expansion_data()
{
    QTest::addColumn<QString>("text");
    // MesajHazirla puts a blank before each value it inserts ("Ali" gives " Ali"), while
    // OtoMesajHazirla inserts the value alone.
    QTest::addColumn<QString>("withBlank"); // MesajHazirla
    QTest::addColumn<QString>("plain");     // OtoMesajHazirla
    // A DGun value or a Tarih-typed custom field is shown dotted ("05031980" becomes
    // "05.03.1980"), but the lower-case [##dgun##] is left undotted. A caption such as "Ad" that
    // is also a column name takes the column's value ("Ali", not cf05's "X").
    QTest::newRow("cityAfterColon") << "Şehir:[##Sehir##]." << "Şehir: İzmir." << "Şehir:İzmir.";
    QTest::newRow("birthDateDotted") << "[##DGun##]" << " 05.03.1980" << "05.03.1980";
    QTest::newRow("lowerCaseColumnNotDotted") << "[##dgun##]" << " 05031980" << "05031980";
    QTest::newRow("captionDate") << "[##Üyelik##]" << " 01.02.2025" << "01.02.2025";
    QTest::newRow("captionTurkishCapitals") << "[##MÜŞTERİ NO##]" << " A-100" << "A-100";
    QTest::newRow("captionWithApostrophe") << "[##Eş'in adı##]" << " Ece" << "Ece";
    QTest::newRow("captionAlsoAColumnIsTheColumn") << "[##Ad##]" << " Ali" << "Ali";
    QTest::newRow("unknownVanishes") << "A[##Yok##]B" << "AB" << "AB";
    QTest::newRow("emptyValueVanishes") << "A[##Fax##]B" << "AB" << "AB";
    QTest::newRow("twice") << "[##Ad##][##Ad##]" << " Ali Ali" << "AliAli";
    // In malformed text, a stray "##]" stays, and text from an unclosed "[##" to the end is
    // dropped. The span from the first "[##" to the next "##]" is removed, so "[##a[##Ad##]!"
    // keeps only "!".
    QTest::newRow("noOpeningMarker") << "a##]b" << "a##]b" << "a##]b";
    QTest::newRow("closeBeforeOpen") << "x##]y[##Ad" << "x##]y" << "x##]y";
    QTest::newRow("unclosed") << "[##Ad" << "" << "";
    QTest::newRow("nestedOpening") << "[##a[##Ad##]!" << "!" << "!";
}

void TestAutomaticMessages::expansion()
{
    QFETCH(QString, text);
    QFETCH(QString, withBlank);
    QFETCH(QString, plain);
    const QSqlDatabase db = Db::DbConnection();
    QVERIFY(Sql::exec(db, QStringLiteral("UPDATE CustomFields SET caption = 'Müşteri No', type = 'Text' WHERE name = 'cf01'")));
    QVERIFY(Sql::exec(db, QStringLiteral("UPDATE CustomFields SET caption = 'Üyelik', type = 'Tarih' WHERE name = 'cf03'")));
    // The doubled quote is SQL escaping, so the stored caption is Eş'in adı.
    QVERIFY(Sql::exec(db, QStringLiteral("UPDATE CustomFields SET caption = 'Eş''in adı' WHERE name = 'cf04'")));
    QVERIFY(Sql::exec(db, QStringLiteral("UPDATE CustomFields SET caption = 'Ad' WHERE name = 'cf05'")));
    QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO TelDef (GsmNo, Ad, Sehir, DGun, cf01, cf03, cf04, cf05) VALUES "
                                         "('5321234567', 'Ali', 'İzmir', '05031980', 'A-100', '01022025', 'Ece', 'X')")));
    // Read after the caption updates, so the expanders see the new captions and types.
    const auto schema = Placeholders::ContactFieldSchema::read(db);
    QVERIFY(schema);
    const auto row = m_rig->rows(QStringLiteral("SELECT * FROM TelDef")).first();
    QCOMPARE(MesajHazirla(text, *schema, &row), withBlank);
    QCOMPARE(OtoMesajHazirla(text, *schema, &row), plain);
    // No contact: every placeholder vanishes, the rest stays.
    QCOMPARE(OtoMesajHazirla(QStringLiteral("x[##Ad##]y"), *schema, nullptr), QStringLiteral("xy"));
}

void TestAutomaticMessages::dailyClock_data()
{
    QTest::addColumn<QStringList>("birthDates"); // one contact each
    QTest::addColumn<QList<QDateTime>>("runs");
    QTest::addColumn<int>("greetings");
    QTest::addColumn<QStringList>("recorded");

    const QDate d(2026, 3, 2);
    // Greetings start at 10:00. At 09:59:59 nothing is sent and no day is recorded, while the
    // 10:00 run sends once and marks the day. So the 10:01 and 18:00 runs send nothing more.
    QTest::newRow("oneSecondBeforeTen") << QStringList{"02031990"} << QList<QDateTime>{QDateTime(d, QTime(9, 59, 59))}
                                        << 0 << QStringList();
    QTest::newRow("atTenThenAgain") << QStringList{"02031990"}
                                    << QList<QDateTime>{QDateTime(d, QTime(10, 0)), QDateTime(d, QTime(10, 1)),
                                                        QDateTime(d, QTime(18, 0))}
                                    << 1 << QStringList{"2026-03-02"};
    // A run at 15:30 still greets today's birthday, and only it: the 3 March contact waits for its
    // own day.
    QTest::newRow("afternoonStart") << QStringList{"02031990", "03031990"}
                                    << QList<QDateTime>{QDateTime(d, QTime(15, 30))} << 1 << QStringList{"2026-03-02"};
    // A 29 February birthday is greeted only in a leap year. In 2025 neither 28 February nor 1
    // March greets it, yet both days are recorded as done.
    QTest::newRow("leapDay") << QStringList{"29021992"}
                             << QList<QDateTime>{QDateTime(QDate(2024, 2, 29), QTime(10, 0))} << 1
                             << QStringList{"2024-02-29"};
    QTest::newRow("noLeapDay") << QStringList{"29021992"}
                               << QList<QDateTime>{QDateTime(QDate(2025, 2, 28), QTime(10, 0)),
                                                   QDateTime(QDate(2025, 3, 1), QTime(10, 0))}
                               << 0 << QStringList{"2025-02-28", "2025-03-01"};
    QTest::newRow("yearTurn") << QStringList{"31121990", "01011985"}
                              << QList<QDateTime>{QDateTime(QDate(2026, 12, 31), QTime(10, 0)),
                                                  QDateTime(QDate(2027, 1, 1), QTime(10, 0))}
                              << 2 << QStringList{"2026-12-31", "2027-01-01"};
}

void TestAutomaticMessages::dailyClock()
{
    QFETCH(QStringList, birthDates);
    QFETCH(QList<QDateTime>, runs);
    QFETCH(int, greetings);
    QFETCH(QStringList, recorded);
    settings(QStringLiteral("1"), QStringLiteral("İyi ki doğdun [##Ad##]"));
    int n = 0;
    for (const QString &date : birthDates)
        contact(QStringLiteral("53200000%1").arg(++n, 2, 10, QLatin1Char('0')), QStringLiteral("Kişi%1").arg(n), date);
    for (const QDateTime &at : runs) {
        m_rig->clock.set(at);
        run();
    }
    QCOMPARE(m_rig->sentSms().size(), greetings);
    // Every case here greets at most one contact per run, so log rows equal greetings. The other
    // tests show one GidenMesaj row per accepted request, not per text.
    QCOMPARE(logRows(), greetings);
    QCOMPARE(days(), recorded);
}

void TestAutomaticMessages::runCrossingMidnightRecordsTheDayItBegan()
{
    settings(QStringLiteral("1"), QStringLiteral("İyi ki doğdun"));
    contact(QStringLiteral("5321111111"), QStringLiteral("Eski"), QStringLiteral("31121990"));
    contact(QStringLiteral("5322222222"), QStringLiteral("Yeni"), QStringLiteral("01011990"));
    // The run starts at 23:59:59 on 31 December, and the timer moves the clock into 1 January
    // while the delayed gateway reply is pending. The run still greets only the 31 December
    // birthday and records 2026-12-31.
    m_rig->clock.set(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)));
    m_rig->sim.addSwitch({QStringLiteral("gateway"), 1, QStringLiteral("delay"), QStringLiteral("300"), 200, 1});
    QTimer::singleShot(100, [this] { m_rig->clock.set(QDateTime(QDate(2027, 1, 1), QTime(0, 0, 5))); });
    run();
    QCOMPARE(m_rig->sentSms(), QList<SentSms>({{"5321111111", "İyi ki doğdun"}}));
    QCOMPARE(days(), QStringList{"2026-12-31"});

    // The 1 January contact is greeted by that day's own 10:00 run.
    m_rig->clock.set(QDateTime(QDate(2027, 1, 1), QTime(10, 0)));
    run();
    QCOMPARE(m_rig->sentSms().size(), 2);
    QCOMPARE(m_rig->sentSms().last().number, QStringLiteral("5322222222"));
    QCOMPARE(days(), QStringList({"2026-12-31", "2027-01-01"}));
}

void TestAutomaticMessages::retiredPlaceholder_data()
{
    QTest::addColumn<QString>("dgunmsg");
    QTest::addColumn<QString>("evyilmsg");
    QTest::addColumn<QStringList>("customMsgs");
    QTest::addColumn<bool>("retired");
    // [##Ad Soyad##] counts as retired even in a switched-off anniversary template or in the first
    // of two custom rows, but not in lower case. When it is found, the job shows RetiredText,
    // clears all three switches and sends nothing.
    QTest::newRow("onlyInSwitchedOffAnniversary") << "Kutlarız" << "Sevgili [##Ad Soyad##]" << QStringList() << true;
    QTest::newRow("firstOfTwoCustomRows") << "Kutlarız" << "" << QStringList{"[##Ad Soyad##] hoş geldin", "Merhaba"}
                                          << true;
    QTest::newRow("lowerCaseIsNotRetired") << "Kutlarız [##ad soyad##]" << "" << QStringList() << false;
}

void TestAutomaticMessages::retiredPlaceholder()
{
    QFETCH(QString, dgunmsg);
    QFETCH(QString, evyilmsg);
    QFETCH(QStringList, customMsgs);
    QFETCH(bool, retired);
    settings(QStringLiteral("1"), dgunmsg, QStringLiteral("0"), evyilmsg, QStringLiteral("0"));
    for (const QString &m : customMsgs)
        QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("INSERT INTO OtoMsgCustF (CustFName, Msg) VALUES ('x', ?)"), {m}));
    contact(QStringLiteral("5321111111"), QStringLiteral("Ali"), QStringLiteral("02031990"));
    run();
    // Read back so the retired case can check that dgun, evyil and cust were all set to "0".
    const auto switches = m_rig->rows(QStringLiteral("SELECT dgun, evyil, cust FROM OtoMsg")).first();
    if (retired) {
        QCOMPARE(m_rig->prompt.texts(), QStringList{AutomaticMessages::RetiredText});
        QCOMPARE(m_rig->prompt.shown.first().title, QStringLiteral("Pellora"));
        QCOMPARE(switches, Sql::Row({"0", "0", "0"}));
        QCOMPARE(m_rig->sentSms().size(), 0);
        QCOMPARE(days(), QStringList());
    } else {
        QVERIFY(m_rig->prompt.shown.isEmpty());
        QCOMPARE(m_rig->sentSms().size(), 1);
        QCOMPARE(days(), QStringList{"2026-03-02"});
    }
}

void TestAutomaticMessages::sharedNumberGetsEachOwnName()
{
    settings(QStringLiteral("1"), QStringLiteral("Sevgili [##Ad##]"));
    contact(QStringLiteral("5321111111"), QStringLiteral("Ayşe"), QStringLiteral("02031990"));
    contact(QStringLiteral("5321111111"), QStringLiteral("Fatma"), QStringLiteral("02031995"));
    run();
    // Two contacts sharing one number each get their own name, and both texts go in one gateway
    // request.
    QCOMPARE(m_rig->sentSms(), QList<SentSms>({{"5321111111", "Sevgili Ayşe"}, {"5321111111", "Sevgili Fatma"}}));
    QCOMPARE(m_rig->requests(QStringLiteral("gateway")), 1);
}

void TestAutomaticMessages::customDateGreetings()
{
    settings(QStringLiteral("0"), QString(), QStringLiteral("0"), QString(), QStringLiteral("1"));
    const QSqlDatabase db = Db::DbConnection();
    // Custom date fields are matched through their captions. The OtoMsgCustF name "ÜYE'LİK"
    // matches the caption "Üye'lik" regardless of case, while "Yok" matches no caption.
    QVERIFY(Sql::exec(db, QStringLiteral("UPDATE CustomFields SET caption = 'Üye''lik', type = 'Tarih' WHERE name = 'cf03'")));
    // Renaming cf04 and cf05 to DGun and id gives captions whose names are no custom column. The
    // assertion below shows such rows are skipped.
    QVERIFY(Sql::exec(db, QStringLiteral("UPDATE CustomFields SET caption = 'Kimlik', name = 'DGun' WHERE name = 'cf04'")));
    QVERIFY(Sql::exec(db, QStringLiteral("UPDATE CustomFields SET caption = 'Numara', name = 'id' WHERE name = 'cf05'")));
    QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO OtoMsgCustF (CustFName, Msg) VALUES ('Kimlik', 'x'), "
                                         "('ÜYE''LİK', 'Üyeliğiniz [##Ad##]'), ('Yok', 'y'), ('Numara', 'z')")));
    QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO TelDef (GsmNo, Ad, DGun, cf03) VALUES ('5321111111', 'Can', '02031990', "
                                         "'02032020'), ('5322222222', 'Nur', '', '03032020')")));
    run();
    // A caption whose name is no custom column (DGun, id) is skipped: Can's birthday
    // does not get the custom greeting "x".
    QCOMPARE(m_rig->sentSms(), QList<SentSms>({{"5321111111", "Üyeliğiniz Can"}}));
    QCOMPARE(days(), QStringList{"2026-03-02"});
}

void TestAutomaticMessages::emptyAndOverlongTextsAreNotSent()
{
    // The birthday template is empty, and the anniversary template is 170 characters before the
    // name is even added, so no text can go.
    settings(QStringLiteral("1"), QString(), QStringLiteral("1"), QString(170, QLatin1Char('x')) + QStringLiteral("[##Ad##]"));
    contact(QStringLiteral("5321111111"), QStringLiteral("Ali"), QStringLiteral("02031990"), QStringLiteral("02032000"));
    contact(QStringLiteral("5322222222"), QStringLiteral("Can"), QStringLiteral("02031991"), QStringLiteral("02032001"));
    run();
    QCOMPARE(m_rig->requests(QStringLiteral("gateway")), 0);
    // One notice for each pass: the empty template, named; the texts too long.
    QCOMPARE(m_rig->prompt.shown.size(), 2);
    QVERIFY(m_rig->prompt.shown.first().text.contains(QStringLiteral("\"Doğum günü\" mesaj şablonu boş")));
    QVERIFY(m_rig->prompt.shown.last().text.contains(QStringLiteral("2 kişiye")));
    // The day is recorded although nothing was sent, so these cases are not tried again on later
    // runs.
    QCOMPARE(days(), QStringList{"2026-03-02"});
}

void TestAutomaticMessages::outcomes_data()
{
    ServiceJobRig::gatewayOutcomes_data();
}

void TestAutomaticMessages::outcomes()
{
    QFETCH(bool, recorded);
    settings(QStringLiteral("1"), QStringLiteral("Kutlarız"));
    contact(QStringLiteral("5321111111"), QStringLiteral("Ali"), QStringLiteral("02031990"));
    contact(QStringLiteral("5322222222"), QStringLiteral("Can"), QStringLiteral("02031991"));
    m_rig->runAgainstGatewayOutcome(60, [this] { run(); });
    QCOMPARE(days(), recorded ? QStringList{"2026-03-02"} : QStringList());
}

void TestAutomaticMessages::passNotTakenIsTriedAgainAlone()
{
    settings(QStringLiteral("1"), QStringLiteral("Doğum"), QStringLiteral("1"), QStringLiteral("Yıldönümü"));
    contact(QStringLiteral("5321111111"), QStringLiteral("Ali"), QStringLiteral("02031990"), QStringLiteral("02032010"));
    contact(QStringLiteral("5322222222"), QStringLiteral("Can"), QStringLiteral("02031991"), QStringLiteral("02032011"));
    // The birthday request is taken, the anniversary request refused.
    m_rig->sim.addSwitch({QStringLiteral("gateway"), 1, QStringLiteral("reply"), QStringLiteral("ID 1"), 200, 1});
    m_rig->sim.addSwitch({QStringLiteral("gateway"), 1, QStringLiteral("reply"), QStringLiteral("01"), 200, 1});
    run();
    QCOMPARE(m_rig->requests(QStringLiteral("gateway")), 2);
    // No day is recorded while one pass's request was refused.
    QCOMPARE(days(), QStringList());
    m_rig->clock.advanceSecs(60);
    run();
    m_rig->clock.advanceSecs(60);
    run();
    // Each contact once per pass.
    QCOMPARE(m_rig->sentSms(), QList<SentSms>({{"5321111111", "Doğum"}, {"5322222222", "Doğum"},
                                               {"5321111111", "Yıldönümü"}, {"5322222222", "Yıldönümü"},
                                               {"5321111111", "Yıldönümü"}, {"5322222222", "Yıldönümü"}}));
    // Two rows: one for the accepted birthday request and one for the accepted anniversary retry.
    // The refused request leaves none.
    QCOMPARE(logRows(), 2);
    QCOMPARE(days(), QStringList{"2026-03-02"});
}

void TestAutomaticMessages::fileReadOnlyAfterThePost()
{
    settings(QStringLiteral("1"), QStringLiteral("Kutlarız"));
    contact(QStringLiteral("5321111111"), QStringLiteral("Ali"), QStringLiteral("02031990"));
    // The day cannot be marked done either: said as a trouble of the records.
    m_rig->runWithFileReadOnlyAfterThePost([this] { run(); }, 2);
    if (QTest::currentTestFailed())
        return;
    // The last notice must mention "salt okunur", the record trouble the existing comment refers
    // to.
    QVERIFY2(m_rig->prompt.shown.last().text.contains(QStringLiteral("salt okunur")), qPrintable(m_rig->prompt.shown.last().text));
    // The next run: the greeting is not sent a second time.
    m_rig->clock.advanceSecs(60);
    run();
    QCOMPARE(m_rig->sentSms().size(), 1);
    QCOMPARE(days(), QStringList{"2026-03-02"});
}

void TestAutomaticMessages::emptyTemplateIsSaidNotSent()
{
    // A template of blanks only counts as empty for the birthday pass, while the anniversary pass
    // has text.
    settings(QStringLiteral("1"), QStringLiteral("  "), QStringLiteral("1"), QStringLiteral("Yıldönümü"));
    contact(QStringLiteral("5321111111"), QStringLiteral("Ali"), QStringLiteral("02031990"), QStringLiteral("02032010"));
    run();
    m_rig->clock.advanceSecs(60);
    // The second run, a minute later, neither repeats the notice nor resends the anniversary.
    run();
    // Nothing of the empty template went; the other pass did; said once, naming the template.
    QCOMPARE(m_rig->sentSms(), QList<SentSms>({{"5321111111", "Yıldönümü"}}));
    QCOMPARE(m_rig->prompt.shown.size(), 1);
    const QString text = m_rig->prompt.shown.first().text;
    QVERIFY2(text.contains(QStringLiteral("Doğum günü")) && text.contains(QStringLiteral("şablonu boş")), qPrintable(text));
}

QTEST_GUILESS_MAIN(TestAutomaticMessages)
#include "tst_automaticmessages.moc"
